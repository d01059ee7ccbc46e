/*
 * Converts vehicle readouts into two motor values between -1 and 1. One converter follows the
 * vehicle's orientation, one its smoothed motion, and the third blends both with steering and a
 * speed-dependent shake. Results point into the converter's own array and are overwritten by its
 * next call. Smoothing and decay advance once per call, not by elapsed time, so the call rate sets
 * how fast the motors respond.
 */
#include "tavik/motion/motor_converters.h"

#include <algorithm>
#include <cmath>

#include "motion/motion_frame.h"
#include "tavik/core/assert.h"
#include "tavik/core/math/mat4.h"
#include "tavik/motion/motion_output.h"

namespace tavik {
namespace {

constexpr float kDecay = 0.995f;
// Together with the decay this adds up to almost one, which makes Smoothed a running average: from
// 0, a sample of 10 moves the value to about 0.05.
constexpr float kSmoothing = 0.004999995f;

float Clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

TVec4<float> Scaled(const TVec4<float>& v, float k) { return {v.x * k, v.y * k, v.z * k, v.w * k}; }

TVec4<float> Smoothed(const TVec4<float>& old, const TVec4<float>& sample) {
    return {kDecay * old.x + kSmoothing * sample.x, kDecay * old.y + kSmoothing * sample.y,
            kDecay * old.z + kSmoothing * sample.z, kDecay * old.w + kSmoothing * sample.w};
}

// Each call takes off half a percent, so 0.8 becomes 0.796. The returned pointer is the caller's
// own array.
const float* DecayTowardsCentre(float (&motors)[2], s32& out_numMotors) {
    motors[0] *= kDecay;
    motors[1] *= kDecay;
    out_numMotors = 2;
    return motors;
}

}  // namespace

const float* Telemetry2Motor_2DOF_VehicleOrientation::Convert(const MotionOutputVehicleData& data, double,
                                                              s32& out_numMotors) {
    out_numMotors = 2;
    // Without a readout the motors hold their last position.
    if (!data.readout) return m_motors;
    const Mat4& pose = data.readout->pose;
    // The height of the sideways axis drives motor 0 and that of the forward axis motor 1. Fully
    // upside down, a forward height of 0.2 gives 0.5 + 0.2 = 0.7.
    m_motors[0] = Clamp1(pose.rows[0].y);
    // Up to half the pitch again while the vehicle's up axis points down.
    m_motors[1] = Clamp1(0.5f * std::clamp(-pose.rows[1].y, 0.0f, 1.0f) + pose.rows[2].y);
    return m_motors;
}

const float* Telemetry2Motor_2DOF_VehicleOrientation::Pause(double, s32& out_numMotors) {
    return DecayTowardsCentre(m_motors, out_numMotors);
}

const float* Telemetry2Motor_2DOF_VehicleAcceleration::Convert(const MotionOutputVehicleData& data, double time,
                                                               s32& out_numMotors) {
    out_numMotors = 2;
    if (!data.readout) return m_motors;
    const MotionVehicleReadout& vehicle = *data.readout;
    const double dt = time - m_lastTime;
    m_lastTime = time;
    // InverseRigid suits a pose made of rotation and translation only.
    const Mat4 inversePose = InverseRigid(vehicle.pose);
    const TVec4<float> w = motion::ToVehicleFrame(inversePose, vehicle.angularVelocity);
    const TVec4<float> v = motion::ToVehicleFrame(inversePose, vehicle.linearVelocity);
    m_smoothedAngularVelocity = Smoothed(m_smoothedAngularVelocity, w);
    // A repeated (or earlier) time stamp has no rate of change to estimate.
    if (dt > 0.0) {
        const float rate = float(1.0 / dt);
        // The velocities are already in the vehicle frame, so a change of heading counts as
        // acceleration here too.
        const TVec4<float> change{v.x - m_lastLocalVelocity.x, v.y - m_lastLocalVelocity.y, v.z - m_lastLocalVelocity.z,
                                  v.w - m_lastLocalVelocity.w};
        const TVec4<float> acceleration = Scaled(change, rate);
        m_smoothedAcceleration = Smoothed(m_smoothedAcceleration, acceleration);
    }
    // Stored after the difference is taken, and also when the time stamp did not advance.
    m_lastLocalVelocity = v;
    UpdateMotors();
    return m_motors;
}

// Decays the smoothed inputs rather than the motors, so the next Convert carries on from the
// decayed state.
const float* Telemetry2Motor_2DOF_VehicleAcceleration::Pause(double, s32& out_numMotors) {
    m_lastLocalVelocity = {};
    m_smoothedAngularVelocity = Scaled(m_smoothedAngularVelocity, kDecay);
    m_smoothedAcceleration = Scaled(m_smoothedAcceleration, kDecay);
    UpdateMotors();
    out_numMotors = 2;
    return m_motors;
}

// Motor 0 takes rotation about y and z with acceleration along x; motor 1 takes the remaining
// three. Three halves can exceed one, hence the clamp.
void Telemetry2Motor_2DOF_VehicleAcceleration::UpdateMotors() {
    const TVec4<float>& d = m_smoothedAngularVelocity;
    const TVec4<float>& c = m_smoothedAcceleration;
    const TVec4<float>& fd = kAngularVelocityFactors;
    const TVec4<float>& fc = kAccelerationFactors;
    m_motors[0] = Clamp1(0.5f * (fd.y * d.y) + 0.5f * (fd.z * d.z) + 0.5f * (fc.x * c.x));
    m_motors[1] = Clamp1(0.5f * (fc.y * c.y) + 0.5f * (fc.z * c.z) + 0.5f * (fd.x * d.x));
}

// The roughest wheel decides: one wheel on surface 5 gives 1.0 even if the others are at 0.05.
float Telemetry2Motor_2DOF_KorvoVehicleEffects::Roughness(const s32 (&wheelSurfaces)[4]) {
    float roughness = 0.0f;
    for (s32 type : wheelSurfaces) {
        float r = 0.05f;
        if (type == 3 || type == 4) r = 0.8f;
        if ((type >= 5 && type <= 7) || type == 10) r = 1.0f;
        roughness = std::max(roughness, r);
    }
    return roughness;
}

const float* Telemetry2Motor_2DOF_KorvoVehicleEffects::Convert(const MotionOutputVehicleData& data, double time,
                                                               s32& out_numMotors) {
    s32 count = 0;
    // The orientation converter ignores its time argument, so zero will do.
    const float* tilt = m_orientation.Convert(data, 0.0, count);
    tqAssertMsg(count == 2, "out_numMotors == 2");
    const float* accel = m_acceleration.Convert(data, time, count);
    tqAssertMsg(count == 2, "out_numMotors == 2");
    out_numMotors = 2;
    if (!data.readout) return m_motors;

    const MotionVehicleReadout& vehicle = *data.readout;
    const float roughness = Roughness(vehicle.surface);
    const float speed = vehicle.speed;
    const float boost = data.boost;
    // Speed shakes the platform from 100 km/h, faster as it grows.
    const double h = (double(boost) + 1.0) * 0.5 * std::clamp((double(speed) - 100.0) * 0.0011111111, 0.0, 1.0);
    // At 550 km/h without boost, h is 0.25 and the phase advances 42.5 radians a second; with
    // boost 1 it is 0.5 and 55.
    const double phase = (h * 50.0 + 30.0) * time;
    const double s = std::sin(phase);
    const double c = std::cos(phase);
    // Without boost this rises from 0 at 600 km/h to 1 at 1000; boost is added directly.
    const float m = std::clamp((speed - 600.0f) * 0.0025f + boost, 0.0f, 1.0f);
    // Sine here and cosine below keep the two motors a quarter turn apart, so the shake moves in a
    // circle.
    m_motors[0] = Clamp1(float((s * h * roughness + vehicle.steerAngle) * 0.125 + (accel[0] + tilt[0]) * 0.75));
    m_motors[1] = Clamp1(float((c * h * roughness + m) * 0.125 + (accel[1] + tilt[1]) * 0.75));
    return m_motors;
}

// Only the blended values decay; the two inner converters keep their state.
const float* Telemetry2Motor_2DOF_KorvoVehicleEffects::Pause(double, s32& out_numMotors) {
    return DecayTowardsCentre(m_motors, out_numMotors);
}

}  // namespace tavik
