#include "motion/motor_converters.h"

#include <algorithm>
#include <cmath>

#include "motion/motion_frame.h"

namespace tavik {

namespace {

float Clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

float SurfaceRoughness(s32 surface) {
    switch (surface) {
        case 3:
        case 4:
            return 0.8f;
        case 5:
        case 6:
        case 7:
        case 10:
            return 1.0f;
        default:
            return 0.05f;
    }
}

// Paused: the motors drift back towards the platform's centre.
const float* Decay(float (&motors)[2], s32& out_numMotors) {
    out_numMotors = 2;
    motors[0] *= 0.995f;
    motors[1] *= 0.995f;
    return motors;
}

}  // namespace

const float* Telemetry2Motor_2DOF_VehicleOrientation::Convert(const MotionOutputVehicleData& data, double,
                                                              s32& out_numMotors) {
    out_numMotors = 2;
    if (!data.readout) return motors;
    const Mat4& p = data.readout->pose;
    motors[0] = Clamp1(p.rows[0].y);
    // Up to half of the pitch again while the vehicle is upside down.
    motors[1] = Clamp1(0.5f * std::clamp(-p.rows[1].y, 0.0f, 1.0f) + p.rows[2].y);
    return motors;
}

const float* Telemetry2Motor_2DOF_VehicleOrientation::Pause(double, s32& out_numMotors) {
    return Decay(motors, out_numMotors);
}

void Telemetry2Motor_2DOF_VehicleAcceleration::Outputs() {
    const TVec4<float>& d = smoothedAngularVelocity;
    const TVec4<float>& c = smoothedAcceleration;
    motors[0] = Clamp1(0.5f * (1.0f * d.y) + 0.5f * (1.0f * d.z) + 0.5f * (-0.1f * c.x));
    motors[1] = Clamp1(0.5f * (0.05f * c.y) + 0.5f * (0.07f * c.z) + 0.5f * (-1.0f * d.x));
}

const float* Telemetry2Motor_2DOF_VehicleAcceleration::Convert(const MotionOutputVehicleData& data, double time,
                                                               s32& out_numMotors) {
    out_numMotors = 2;
    if (!data.readout) return motors;
    const double dt = time - lastTime;
    lastTime = time;
    const Mat4 inverse = InverseMat4(data.readout->pose);
    const TVec4<float> w = motion::ToVehicleFrame(inverse, data.readout->angularVelocity);
    const TVec4<float> v = motion::ToVehicleFrame(inverse, data.readout->linearVelocity);
    smoothedAngularVelocity = Vec4Add(Vec4Scale(smoothedAngularVelocity, 0.995f), Vec4Scale(w, 0.004999995f));
    // A repeated time stamp gives no acceleration estimate.
    if (dt > 0.0) {
        const float inv = float(1.0 / dt);
        const TVec4<float> a = Vec4Scale(Vec4Sub(v, lastLocalVelocity), inv);
        smoothedAcceleration = Vec4Add(Vec4Scale(smoothedAcceleration, 0.995f), Vec4Scale(a, 0.004999995f));
    }
    lastLocalVelocity = v;
    Outputs();
    return motors;
}

const float* Telemetry2Motor_2DOF_VehicleAcceleration::Pause(double, s32& out_numMotors) {
    out_numMotors = 2;
    lastLocalVelocity = {};
    smoothedAngularVelocity = Vec4Scale(smoothedAngularVelocity, 0.995f);
    smoothedAcceleration = Vec4Scale(smoothedAcceleration, 0.995f);
    Outputs();
    return motors;
}

const float* Telemetry2Motor_2DOF_KorvoVehicleEffects::Convert(const MotionOutputVehicleData& data, double time,
                                                               s32& out_numMotors) {
    out_numMotors = 2;
    s32 n = 0;
    const float* o = orientation.Convert(data, 0.0, n);
    tqAssertMsg(n == 2, "out_numMotors == 2");
    const float* a = acceleration.Convert(data, time, n);
    tqAssertMsg(n == 2, "out_numMotors == 2");
    if (!data.readout) return motors;
    const MotionVehicleReadout& r = *data.readout;
    float roughness = 0.0f;
    for (s32 surface : r.surface) roughness = std::max(roughness, SurfaceRoughness(surface));
    const float speed = r.speed;
    const float boost = data.boost;
    const float h = (boost + 1.0f) * 0.5f * std::clamp((speed - 100.0f) * 0.0011111111f, 0.0f, 1.0f);
    const double phase = (double(h) * 50.0 + 30.0) * time;
    const float s = float(std::sin(phase));
    const float c = float(std::cos(phase));
    const float m = std::clamp((speed - 600.0f) * 0.0025f + boost, 0.0f, 1.0f);
    motors[0] = Clamp1((s * h * roughness + r.steerAngle) * 0.125f + (a[0] + o[0]) * 0.75f);
    motors[1] = Clamp1((c * h * roughness + m) * 0.125f + (a[1] + o[1]) * 0.75f);
    return motors;
}

const float* Telemetry2Motor_2DOF_KorvoVehicleEffects::Pause(double, s32& out_numMotors) {
    return Decay(motors, out_numMotors);
}

}  // namespace tavik
