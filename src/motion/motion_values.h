#pragma once
// Conversions the motion writers share: clamped bytes, millisecond stamps,
// the flag tests and the feedback values they report.
#include <cmath>
#include <limits>

#include "motion/motion_frame.h"
#include "tavik/input/controller_feedback.h"

namespace tavik::motion {

// NaN gives lo.
inline float Clamp(float v, float lo, float hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }
inline double ClampD(double v, double lo, double hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }
// Truncated into 0..255.
inline u8 Byte(float v) { return u8(Clamp(v, 0.0f, 255.0f)); }
// A 0..1 value as a truncated 0..100 byte.
inline u8 Percent(float v) { return u8(Clamp(v * 100.0f + 0.5f, 0.0f, 100.0f)); }
inline s32 Int32(double v) { return s32(ClampD(v, -2147483648.0, 2147483647.0)); }
inline u64 Milliseconds(double seconds) { return u64(ClampD(std::trunc(seconds * 1000.0), 0.0, 1.8e19)); }
inline s32 LapMilliseconds(float seconds) { return Int32(std::round(double(seconds) * 1000.0)); }
inline float SteerMaxRadians(float degrees) { return float(double(degrees) * 0.017453292519943295); }

// Shift light, ABS, ESP and clutch warning.
inline u32 Flags(const MotionVehicleReadout& r, const Frame& f) {
    u32 flags = 0;
    if (r.rpm > r.maxRpm * 0.9f) flags |= motion_flags::ShiftLight;
    if (r.abs > 0.0f) flags |= motion_flags::AbsIsWorking;
    if (f.esp > 0.0f) flags |= motion_flags::EspIsWorking;
    if (r.internals && r.internals->torqueClutchSlip != 0.0f) flags |= motion_flags::ClutchWarning;
    return flags;
}

// The steering-wheel effects as the motion outputs report them.
struct FeedbackValues {
    float smallVibration, bumpiness, squareWaveMagnitude, squareWavePeriod;
    float steeringForce, steeringDamping, steeringSlip;
};
inline FeedbackValues ReadFeedback(const VehicleFeedbackEffects& e) {
    const FeedbackEffectOutputs& o = e.outputs;
    return {o.rumble, o.dirtMagnitude, o.surfaceMagnitude, o.surfacePeriod, o.constantForce, o.damper, o.slipMagnitude};
}

}  // namespace tavik::motion
