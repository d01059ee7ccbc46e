#pragma once
// The camera of the finished race: cuts between track-side shots and orbit
// shots with random lengths and short fades; consecutive track shots follow
// the secondary and the primary vehicle in turn.
#include "camera/motion_drone.h"
#include "camera/motion_simple.h"

namespace tavik {
class Scope;
}

namespace tavik::camera::motion {

class ReplayMixer : public VehicleMotion {
public:
    // Both children live in scope and follow the vehicle.
    ReplayMixer(Scope& scope, GameVehicleId vehicle);
    ~ReplayMixer() = default;

    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;
    // A new track shot.
    void Activate(const UpdateContext& context, const CameraConfig& config) override;
    bool CanBlend() const override { return false; }
    void SetTarget(GameVehicleId vehicle, CameraTarget* second) override;
    void SetSecondaryTarget(GameVehicleId vehicle) override;
    // The vehicle the current child follows.
    GameVehicleId GetTarget() const override;

    // m_vehicle is the primary vehicle.
    GameVehicleId m_secondary;
    Orbit* m_orbit = nullptr;
    Track* m_track = nullptr;
    float m_airTimer = 0.0f;
    float m_shotTime = 0.0f;
    float m_shotLength = 0.0f;  // of an orbit shot
    bool m_useTrack = true;
    bool m_followSecondary = true;

private:
    Motion& Current() const;
};

}  // namespace tavik::camera::motion
