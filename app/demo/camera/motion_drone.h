#pragma once
// The drone above and behind the followed vehicle, and the track-side
// cameras. Least form: both look at the vehicle.
#include "camera/camera_motion.h"

namespace tavik::camera::motion {

class Drone : public VehicleMotion {
public:
    explicit Drone(GameVehicleId vehicle);
    ~Drone() = default;
    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;
};

class Track : public VehicleMotion {
public:
    Track(GameVehicleId vehicle, float seaLevel);
    ~Track() = default;
    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;

    float m_seaLevel = 0.0f;
};

}  // namespace tavik::camera::motion
