#pragma once
// The cameras fixed to the vehicle (cockpit, bonnet, bumper): the vehicle's
// own camera point of the attachment index when its model has one, else the
// motion's attachment transform; a jostle spring and an optional blackout
// while the vehicle spins.
#include "camera/camera_motion.h"

namespace tavik::camera::motion {

class Hardpoint : public VehicleMotion {
public:
    enum Attachment : s32 { Cockpit = 0, Bonnet = 1, Bumper = 2, Custom = 3 };

    // name replaces the type name when given.
    Hardpoint(GameVehicleId vehicle, const TVec4<float>& offset, s32 attachment, const char* name = nullptr);
    ~Hardpoint() = default;

    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;
    void Activate(const UpdateContext& context, const CameraConfig& config) override;
    void DrawEditor(const DevCamera& devCamera, GameVehicleSystem* vehicles) override;
    // The developer camera, brought into the followed vehicle's space, as the
    // attachment transform; false without a vehicle.
    bool SetFromDevCamera(const DevCamera& devCamera, const GameVehicleSystem* vehicles);

    Mat4 m_attachTransform;  // vehicle space
    TVec4<float> m_lastVelocity;
    Spring4 m_jostleSpring;
    s32 m_attachment = Cockpit;
};

// The offsets the camera gives its three attached views (right, up, forward).
inline constexpr TVec4<float> kCockpitOffset{0.0f, 0.6f, 1.0f, 0.0f};
inline constexpr TVec4<float> kBonnetOffset{0.0f, 0.9f, 1.0f, 0.0f};
inline constexpr TVec4<float> kBumperOffset{-0.8f, 1.0f, -2.0f, 0.0f};

}  // namespace tavik::camera::motion
