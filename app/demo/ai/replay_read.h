#pragma once
// Reading a replay state back by time. lap < 0: the time counts from the
// start of the recording and is first wrapped into the last lap; lap >= 0:
// the time is a lap time of that lap. The readers take no lock.
#include "ai/vehicle_replay.h"
#include "gameplay/user_input.h"

namespace tavik {

// Keyframes keep only the low bits of their lap.
constexpr u32 kKeyframeLapMask = 0xFu;
// A keyframe's full lap number, from its time and the lap start times; the
// stored low bits when those times do not place it.
s32 KeyframeLap(const ReplayState& state, const VehicleSampleKeyframe2& k);

// Wraps a time from the start of the recording into the last lap.
float WrapReplayTime(const ReplayState& state, float time);

// The recorded state at the time, interpolated between two keyframes; past
// the recording the vehicle's own state with time -1.
VehicleSample ReadReplaySample(const ReplayState& state, float time, s32 lap, const VehiclePhysicsResult& current,
                               s32 replayIndex);
// The inputs of the last record before the time (or the first); false past
// the last record, out then untouched.
bool ReadReplayInputs(const ReplayState& state, float time, s32 lap, VehicleUserInput& out);
// The factor is not clamped.
VehicleUserInput LerpVehicleInputs(const VehicleUserInput& a, const VehicleUserInput& b, float f);

// The vehicle's own state as a sample: lap time 0, time -1, no gameplay.
VehicleSample CurrentStateSample(const VehiclePhysicsResult& current);

}  // namespace tavik
