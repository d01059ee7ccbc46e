#pragma once
// Two-axis motion platforms: converters from one tick of telemetry to two
// motor positions in -1..1 (motor 0 roll, motor 1 pitch). Their constants
// are fixed. A converter is a plain value: copying it copies its state.
#include <functional>
#include <memory>

#include "tavik/motion/motion_output.h"

namespace tavik {

// The two callables of one converter; both share that converter's state,
// which they own, so they outlive the converter they were made from.
struct MotorConverter {
    std::function<const float*(const MotionOutputVehicleData& data, double time, s32& out_numMotors)> Convert;
    std::function<const float*(double time, s32& out_numMotors)> Pause;
};

struct Telemetry2Motor_2DOF_VehicleOrientation {
    const float* Convert(const MotionOutputVehicleData& data, double time, s32& out_numMotors);
    const float* Pause(double time, s32& out_numMotors);
    float motors[2] = {};
};

struct Telemetry2Motor_2DOF_VehicleAcceleration {
    const float* Convert(const MotionOutputVehicleData& data, double time, s32& out_numMotors);
    const float* Pause(double time, s32& out_numMotors);
    float motors[2] = {};
    TVec4<float> lastLocalVelocity;
    double lastTime = -9000.0;
    TVec4<float> smoothedAcceleration;
    TVec4<float> smoothedAngularVelocity;

private:
    void Outputs();
};

struct Telemetry2Motor_2DOF_KorvoVehicleEffects {
    const float* Convert(const MotionOutputVehicleData& data, double time, s32& out_numMotors);
    const float* Pause(double time, s32& out_numMotors);
    Telemetry2Motor_2DOF_VehicleOrientation orientation;
    Telemetry2Motor_2DOF_VehicleAcceleration acceleration;
    float motors[2] = {};
};

// A copy of converter behind the two callables.
template <class T>
MotorConverter BindMotorConverter(const T& converter) {
    auto state = std::make_shared<T>(converter);
    MotorConverter c;
    c.Convert = [state](const MotionOutputVehicleData& d, double t, s32& n) { return state->Convert(d, t, n); };
    c.Pause = [state](double t, s32& n) { return state->Pause(t, n); };
    return c;
}

}  // namespace tavik
