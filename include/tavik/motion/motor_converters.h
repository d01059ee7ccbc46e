#pragma once
// Two-axis motion platform converters: one tick of vehicle telemetry becomes
// the positions of two motors in -1..1, motor 0 following roll and motor 1
// pitch. A converter belongs to the output that calls it, on the simulation
// task; its state carries from tick to tick.
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

struct MotionOutputVehicleData;

// The two operations of one converter, bound to it: both return the
// converter's motor values and write their count.
struct MotorConverter {
    using ConvertFn = const float* (*)(void* converter, const MotionOutputVehicleData& data, double time,
                                       s32& out_numMotors);
    using PauseFn = const float* (*)(void* converter, double time, s32& out_numMotors);

    void* converter = nullptr;
    ConvertFn convert = nullptr;  // null: no converter bound
    PauseFn pause = nullptr;      // null: the output centres the platform itself
};

// The pair of c's own Convert and Pause; a copy of c binds its own pair.
template <class C>
MotorConverter BindMotorConverter(C& c) {
    MotorConverter out;
    out.converter = &c;
    out.convert = [](void* p, const MotionOutputVehicleData& data, double time, s32& n) {
        return static_cast<C*>(p)->Convert(data, time, n);
    };
    out.pause = [](void* p, double time, s32& n) { return static_cast<C*>(p)->Pause(time, n); };
    return out;
}

// The vehicle's tilt.
class Telemetry2Motor_2DOF_VehicleOrientation {
public:
    const float* Convert(const MotionOutputVehicleData& data, double time, s32& out_numMotors);
    const float* Pause(double time, s32& out_numMotors);
    MotorConverter Callables() { return BindMotorConverter(*this); }

    float m_motors[2] = {};
};

// Smoothed accelerations and rotation rates in the vehicle's frame.
class Telemetry2Motor_2DOF_VehicleAcceleration {
public:
    const float* Convert(const MotionOutputVehicleData& data, double time, s32& out_numMotors);
    const float* Pause(double time, s32& out_numMotors);
    MotorConverter Callables() { return BindMotorConverter(*this); }

    float m_motors[2] = {};
    TVec4<float> m_lastLocalVelocity;
    double m_lastTime = -9000.0;
    TVec4<float> m_smoothedAcceleration;
    TVec4<float> m_smoothedAngularVelocity;
    static constexpr TVec4<float> kAngularVelocityFactors{-1.0f, 1.0f, 1.0f, 0.0f};
    static constexpr TVec4<float> kAccelerationFactors{-0.1f, 0.05f, 0.07f, 0.0f};

private:
    void UpdateMotors();
};

// Tilt and accelerations blended, with speed, surface and steering effects.
class Telemetry2Motor_2DOF_KorvoVehicleEffects {
public:
    const float* Convert(const MotionOutputVehicleData& data, double time, s32& out_numMotors);
    const float* Pause(double time, s32& out_numMotors);
    MotorConverter Callables() { return BindMotorConverter(*this); }

    // The largest roughness among the surface types under the four wheels.
    static float Roughness(const s32 (&wheelSurfaces)[4]);

    Telemetry2Motor_2DOF_VehicleOrientation m_orientation;
    Telemetry2Motor_2DOF_VehicleAcceleration m_acceleration;
    float m_motors[2] = {};
};

}  // namespace tavik
