#pragma once
// The racing camera: behind and above the followed vehicle, looking along its
// travel, lagging through springs, widening into a crash framing when the
// vehicle tumbles or stays in the air, pulled in front of static walls, and
// shaken by boosts and speed.
#include "camera/camera_motion.h"

namespace tavik::camera::motion {

class ThirdPerson : public VehicleMotion {
public:
    explicit ThirdPerson(GameVehicleId vehicle);
    ~ThirdPerson() = default;

    void Update(float dt, const UpdateContext& context, const CameraConfig& config) override;
    // Only requests the reset; the next update performs it.
    void Activate(const UpdateContext& context, const CameraConfig& config) override;

    Spring4 m_directionSpring;
    Spring4 m_upSpring;
    Spring4 m_pitchRateSpring;
    Spring4 m_jostleSpring;
    Spring4 m_boostShakeSpring;
    Spring4 m_boostTiltSpring;
    TVec4<float> m_crashPoint;
    Spring1 m_distance;
    Spring1 m_height;
    Spring1 m_lookVelocityBlend;
    Spring1 m_crashBlend;
    float m_smoothedFov = 66.0f;
    float m_lastBoostForce = 0.0f;
    TVec4<float> m_lastVelocity;
    TVec4<float> m_camPos;
    TVec4<float> m_lookAt;
    TVec4<float> m_camUp;
    float m_vibrationPhase = 0.0f;
    float m_vibrationAmplitude = 0.0f;
    float m_grounded = 0.0f;
    bool m_stable = true;
    bool m_wasGliding = false;
    float m_crashTimer = 0.0f;

private:
    void ResetState(const VehiclePhysicsResult& body, const CameraConfig& config);
};

}  // namespace tavik::camera::motion
