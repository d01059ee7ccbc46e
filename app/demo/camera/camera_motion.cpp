/*
 * Implements the shared part of every motion: timed weight blends, resets on a new target, and the
 * spring and math helpers. A camera starts a blend with BlendTo, then calls Step, which advances
 * the weight before running the motion's own Update. A VehicleMotion only marks a reset in
 * SetTarget; BeginUpdate carries it out at the next update, when the context and tuning are at
 * hand.
 */
#include "camera/camera_motion.h"

#include <cmath>

#include "tavik/core/math/quat.h"
#include "tavik/core/math/random.h"
#include "vehicle/game_vehicle.h"

namespace tavik::camera {

Mat4 DevCameraTransform(const DevCamera& camera) {
    Mat4 m = MulMat4(Mat4RotationY(-camera.m_yaw), Mat4RotationX(-camera.m_pitch));
    m[3] = {camera.m_position.x, camera.m_position.y, camera.m_position.z, 1.0f};
    return m;
}

void SetCriticalStiffness(Spring4& spring, float stiffness, float dampingFactor) {
    spring.m_stiffness = stiffness;
    spring.m_damping = CriticalDamping(stiffness, dampingFactor);
}

void Spring1::SetStiffness(float stiffness) {
    m_stiffness = stiffness;
    m_damping = CriticalDamping(stiffness);
}

void ResetSpring(Spring4& spring, const TVec4<float>& value) {
    spring.m_position = value;
    spring.m_target = value;
    spring.m_velocity = {};
}

float Smoothstep(float a, float b, float x) {
    // Equal ends: the step the formula gives everywhere but at x = a (0/0).
    if (a == b) return x >= b ? 1.0f : 0.0f;
    // The ends may also fall: a = 10, b = 0, x = 2.5 gives t = 0.75 and a result of 0.84375.
    float t = (x - a) / (b - a);
    t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    return t * t * (3.0f - 2.0f * t);
}

// The factor is 1/32767, so the largest 15-bit value gives 1.
float RandUnit() { return float(Rand()) * 3.0518509e-05f; }

TVec4<float> RotateAbout(const TVec4<float>& v, const TVec4<float>& unitAxis, float angle) {
    const float s = std::sin(0.5f * angle);
    // A quaternion holds the half angle, and it is a unit one only if the axis is.
    const TVec4<float> q{unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(0.5f * angle)};
    const TVec4<float> r = TransformVec4(Mat4::FromQuat(q), {v.x, v.y, v.z, 0.0f});
    return {r.x, r.y, r.z, v.w};
}

bool ReadVehicle(const UpdateContext& context, GameVehicleId vehicle, VehiclePhysicsResult& out) {
    out = VehiclePhysicsResult();
    const GameVehicleSystem* vehicles = context.m_vehicleSystem.Get();
    if (!vehicles || vehicle == GameVehicleId()) return false;
    const VehiclePhysicsResult* result = vehicles->GetPhysicsResult(vehicle);
    if (!result) return false;
    out = *result;
    return true;
}

// Unlike a bare pose, a motion's view collides with the world unless it says otherwise.
Motion::Motion(const char* typeName) : m_name(typeName) { m_collide = true; }

void Motion::Activate(const UpdateContext&, const CameraConfig&) {}
void Motion::DrawEditor(const DevCamera&, GameVehicleSystem*) {}
bool Motion::CanBlend() const { return true; }
void Motion::SetSecondaryTarget(GameVehicleId) {}
void Motion::SetSpline(const gx::GeoCurvedPath*) {}

void Motion::Step(float dt, const UpdateContext& context, const CameraConfig& config) {
    // Set before Update, so that a reset inside it can clear the flag and mark this tick's pose as
    // inactive.
    m_active = true;
    if (m_blendTime < m_blendDuration) {
        m_blendTime += dt;
        if (m_blendTime > m_blendDuration) m_blendTime = m_blendDuration;
        const float s = m_blendTime / m_blendDuration;
        const float w = s * s * (3.0f - 2.0f * s);
        // Blending from 1 to 0 over 0.5 s, a first step of 0.125 s gives s = 0.25, w = 0.15625 and
        // a weight of 0.84375.
        m_weight = (1.0f - w) * m_blendFrom + w * m_blendTo;
    }
    Update(dt, context, config);
}

void Motion::BlendTo(float to, float duration) {
    // Starting from the current weight lets a new blend interrupt a running one without a jump.
    m_blendFrom = m_weight;
    m_blendTo = to;
    m_blendTime = 0.0f;
    m_blendDuration = duration;
    // Step skips a blend of no length, so the final weight has to be set here.
    if (duration <= 0.0f) m_weight = to;
}

State Motion::GetState() const { return *this; }

void VehicleMotion::SetTarget(GameVehicleId vehicle, CameraTarget*) {
    // Sending the same vehicle again is harmless and does not restart the motion.
    if (vehicle == GameVehicleId() || vehicle == m_vehicle) return;
    m_vehicle = vehicle;
    m_reset = true;
}

bool VehicleMotion::BeginUpdate(const UpdateContext& context, const CameraConfig& config) {
    if (m_vehicle == GameVehicleId()) return false;
    if (m_reset) {
        m_reset = false;
        m_active = false;
        Activate(context, config);
    }
    return true;
}

}  // namespace tavik::camera
