#include "motion/vjoy_motion_output.h"

#include <cstdio>

#include "tavik/core/service_life.h"

namespace tavik {

VJoyMotionOutput::VJoyMotionOutput(const MotorConverter& converter) : m_converter(converter) {
    // No vJoy driver on this platform yet.
    m_enabled = false;
    printf("VJoy is %s\n", m_enabled ? "enabled" : "NOT enabled");
    internal::ReportServiceLife("VJoyMotionOutput", this, true);
}

VJoyMotionOutput::~VJoyMotionOutput() { internal::ReportServiceLife("VJoyMotionOutput", this, false); }

void VJoyMotionOutput::Pause(double) {}

void VJoyMotionOutput::Push(const MotionOutputVehicleData&, const TVec3<float>&, double) {}

}  // namespace tavik
