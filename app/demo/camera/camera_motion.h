#pragma once
// The base of every camera behaviour: blend bookkeeping, the output pose the
// owning camera blends, and the helpers the motions share (one-component
// springs, smoothstep, reading the followed vehicle).
#include <cmath>

#include "camera/camera_config.h"
#include "camera/camera_state.h"
#include "vehicle/vehicle_physics.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/spring.h"
#include "tavik/core/math/vec.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class GameVehicleSystem;
namespace gx {
struct GeoCurvedPath;
}

namespace camera {

// The free developer camera the editors copy poses from.
struct DevCamera {
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
    TVec4<float> m_position;
};
// Its world transform: turned by -pitch about X, then by -yaw about Y.
Mat4 DevCameraTransform(const DevCamera& camera);

// The damping that makes a spring of this stiffness critical, times factor.
// A negative stiffness (bad tuning) gets no damping rather than a NaN.
inline float CriticalDamping(float stiffness, float factor = 1.0f) {
    return stiffness > 0.0f ? 2.0f * std::sqrt(stiffness) * factor : 0.0f;
}

// A spring of one value, stepped like Spring4.
struct Spring1 {
    float m_position = 0.0f;
    float m_target = 0.0f;
    float m_velocity = 0.0f;
    float m_stiffness = 0.0f;
    float m_damping = 0.0f;

    void Update(float dt) {
        m_velocity += dt * (m_stiffness * (m_target - m_position) - m_damping * m_velocity);
        m_position += dt * m_velocity;
    }
    // Critically damped.
    void SetStiffness(float stiffness);
    void Reset(float value) { m_position = m_target = value, m_velocity = 0.0f; }
};
void SetCriticalStiffness(Spring4& spring, float stiffness, float dampingFactor = 1.0f);
void ResetSpring(Spring4& spring, const TVec4<float>& value);

// t^2 (3 - 2t) of x between a and b; a = b gives the step at b.
float Smoothstep(float a, float b, float x);
// The process-wide 15-bit generator scaled into [0, 1].
float RandUnit();
// v rotated about the unit axis by angle (right-hand rule).
TVec4<float> RotateAbout(const TVec4<float>& v, const TVec4<float>& unitAxis, float angle);
inline TVec4<float> Vec4Mad(const TVec4<float>& a, const TVec4<float>& b, float s) {
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s, a.w + b.w * s};
}
inline TVec4<float> Direction(const TVec3<float>& v) { return {v.x, v.y, v.z, 0.0f}; }

// The followed vehicle's physics result copied into out; false (out the
// default result at the origin) when the vehicle has none.
bool ReadVehicle(const UpdateContext& context, GameVehicleId vehicle, VehiclePhysicsResult& out);

// A motion is the pose it outputs (its State) and the steps that move it.
class Motion : public State {
public:
    explicit Motion(const char* typeName);

    virtual void Update(float dt, const UpdateContext& context, const CameraConfig& config) = 0;
    virtual void Activate(const UpdateContext& context, const CameraConfig& config);
    virtual void DrawEditor(const DevCamera& devCamera, GameVehicleSystem* vehicles);
    virtual bool CanBlend() const;
    // second: the motion's own meaning (the target-driven motions take a
    // CameraTarget); may be null.
    virtual void SetTarget(GameVehicleId vehicle, CameraTarget* second) = 0;
    virtual GameVehicleId GetTarget() const = 0;
    virtual void SetSecondaryTarget(GameVehicleId vehicle);
    virtual void SetSpline(const gx::GeoCurvedPath* spline);

    // Advances the current blend (smoothstep of the elapsed share), then updates.
    void Step(float dt, const UpdateContext& context, const CameraConfig& config);
    // Starts a blend from the current weight to `to` over duration seconds.
    void BlendTo(float to, float duration);
    State GetState() const;

    float m_blendFrom = 0.0f;
    float m_blendTo = 0.0f;
    float m_blendTime = 0.0f;
    float m_blendDuration = 0.0f;
    rde::basic_string<char> m_name;
    bool m_vr = false;

protected:
    // Motions live in a scope, which destroys them by their own type.
    ~Motion() = default;
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;
};

// A motion that follows one vehicle.
class VehicleMotion : public Motion {
public:
    VehicleMotion(const char* typeName, GameVehicleId vehicle) : Motion(typeName), m_vehicle(vehicle) {}

    // A new non-zero vehicle is followed and requests a reset.
    void SetTarget(GameVehicleId vehicle, CameraTarget* second) override;
    GameVehicleId GetTarget() const override { return m_vehicle; }

    GameVehicleId m_vehicle;
    bool m_reset = false;

protected:
    ~VehicleMotion() = default;
    // The start of every update: false when no vehicle is followed; a pending
    // reset clears m_active and activates.
    bool BeginUpdate(const UpdateContext& context, const CameraConfig& config);
};

}  // namespace camera
}  // namespace tavik
