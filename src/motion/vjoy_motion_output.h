#pragma once
// Motion mode 6: a two-axis converter's motors on the axes of vJoy device 1,
// for motion software that follows a joystick. Runs on the simulation task.
#include "tavik/motion/motion_output.h"
#include "tavik/motion/motor_converters.h"

struct JOYSTICK_POSITION_V2;

namespace tavik {

// The driver's device states 0-4, then any other, as reported.
inline constexpr const char* kVJoyStatusTexts[] = {
    "vJoy Device %d is already owned by this feeder",
    "vJoy Device %d is free",
    "vJoy Device %d is already owned by another feeder\nCannot continue",
    "vJoy Device %d is not installed or disabled\nCannot continue",
    "vJoy Device %d general error\nCannot continue",
};

class VJoyMotionOutput final : public IMotionOutput {
public:
    // converter: callables whose converter outlives this output.
    explicit VJoyMotionOutput(const MotorConverter& converter);
    ~VJoyMotionOutput() override;
    VJoyMotionOutput(const VJoyMotionOutput&) = delete;
    VJoyMotionOutput& operator=(const VJoyMotionOutput&) = delete;

    void Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) override;
    void Pause(double time) override;

    // The axis value of motor value m: -1 -> 1, 0 -> 16384, +1 -> 32768.
    static s32 AxisValue(float m);

    MotorConverter m_converter;
    u8 m_deviceId = 1;
    bool m_enabled = false;

private:
    void Send(const float* motors, s32 count);
};

}  // namespace tavik
