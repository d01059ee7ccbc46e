#pragma once
// Motion mode 6: the axes of virtual joystick 1 follow a two-axis converter.
// Without the vJoy driver the output is not enabled and every call does
// nothing; the converter is kept all the same.
#include "motion/motor_converters.h"

namespace tavik {

class VJoyMotionOutput final : public IMotionOutput {
public:
    explicit VJoyMotionOutput(const MotorConverter& converter);
    ~VJoyMotionOutput() override;

    void Pause(double time) override;
    void Push(const MotionOutputVehicleData& data, const TVec3<float>& camera, double time) override;

    MotorConverter m_converter;
    u8 m_deviceId = 1;
    bool m_enabled = false;
};

}  // namespace tavik
