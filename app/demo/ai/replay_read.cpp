#include "ai/replay_read.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tavik/core/math/quat.h"
#include "tavik/core/profile.h"

namespace tavik {

namespace {

// A lap period from a file may be tiny: a few subtractions, then fmod.
constexpr int kReplayWrapSteps = 4;

bool KeyframeBeforeKey(const ReplayState& state, const VehicleSampleKeyframe2& k, float time, s32 lap,
                       s32 replayIndex) {
    if (lap < 0) return k.time < time;
    if (k.replayIndex != replayIndex) return k.replayIndex < replayIndex;
    const s32 keyframeLap = KeyframeLap(state, k);
    if (keyframeLap != lap) return keyframeLap < lap;
    return k.lapTime < time;
}

bool InputBeforeKey(const VehicleInputs2& r, float time, s32 lap) {
    if (lap < 0) return r.time < time;
    if (r.lap == lap) return r.lapTime < time;
    return r.lap < lap;
}

template <class T, class Before>
u32 ReplayLowerBound(const ChunkedVector<T>& list, Before before) {
    tqPROFILE_ZONE("Search");
    u32 lo = 0, hi = list.Count();
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (before(list[mid])) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

float ReplayRound(float a, float b, float g, float f) { return std::trunc((a + 0.5f) * g + (b + 0.5f) * f); }

u8 ReplayRoundByte(float v) {
    if (!std::isfinite(v) || v < 0.0f) return 0;
    return v > 255.0f ? 255 : u8(v);
}

}  // namespace

s32 KeyframeLap(const ReplayState& state, const VehicleSampleKeyframe2& k) {
    const s32 low = s32(k.lap & kKeyframeLapMask);
    const rde::vector<float>& starts = state.m_lapStartTimes;
    // The last lap begun by the keyframe's time, then down to the first
    // with the same low bits.
    s32 lap = s32(std::upper_bound(starts.begin(), starts.end(), k.time) - starts.begin()) - 1;
    for (s32 steps = 0; lap >= 0 && steps <= s32(kKeyframeLapMask); ++steps, --lap)
        if ((lap & s32(kKeyframeLapMask)) == low) return lap;
    return low;
}

float WrapReplayTime(const ReplayState& state, float time) {
    const size_t n = state.m_lapStartTimes.size();
    if (n == 0) return time;
    const float last = state.m_lapStartTimes[n - 1];
    const float prev = n >= 2 ? state.m_lapStartTimes[n - 2] : 0.0f;
    const float period = last - prev;
    if (!(period > 0.0f)) return time;
    for (int i = 0; i < kReplayWrapSteps && time > last; ++i) time -= period;
    if (time > last) {
        const float r = std::fmod(time - last, period);
        time = r == 0.0f ? last : last - period + r;
    }
    return time;
}

VehicleSample CurrentStateSample(const VehiclePhysicsResult& current) {
    VehicleSample s;
    s.position = Vec3FromVec4(current.transform[3]);
    s.velocity = current.velocity;
    s.angularVelocity = current.avelocity;
    s.rotation = QuatFromMatrix(current.transform);
    s.lapTime = 0.0f;
    s.time = -1.0f;
    return s;
}

VehicleSample ReadReplaySample(const ReplayState& state, float time, s32 lap, const VehiclePhysicsResult& current,
                               s32 replayIndex) {
    if (lap < 0) time = WrapReplayTime(state, time);
    const ChunkedVector<VehicleSampleKeyframe2>& list = state.m_samples;
    const u32 count = list.Count();
    u32 e = ReplayLowerBound(list, [&](const VehicleSampleKeyframe2& k) {
        return KeyframeBeforeKey(state, k, time, lap, replayIndex);
    });
    auto key = [lap](const VehicleSample& s) { return lap < 0 ? s.time : s.lapTime; };
    if (e == count) {
        if (count == 0) return CurrentStateSample(current);
        const VehicleSampleKeyframe2& last = list[count - 1];
        if ((lap < 0 ? last.time : last.lapTime) < time) return CurrentStateSample(current);
        e = count - 1;
    }
    if (e == 0) return UnpackKeyframe(list[0]);
    tqPROFILE_ZONE("Lerp");
    const VehicleSampleKeyframe2& k0 = list[e - 1];
    const VehicleSampleKeyframe2& k1 = list[e];
    if ((k0.lap & 0xFu) != (k1.lap & 0xFu)) {
        tqPROFILE_ZONE("Copy");
        return UnpackKeyframe(k1);
    }
    const VehicleSample a = UnpackKeyframe(k0), b = UnpackKeyframe(k1);
    const float span = key(b) - key(a);
    // Keyframes from a file may share a time: no division by zero.
    const float f = span > 0.0f ? (time - key(a)) / span : 1.0f;
    return InterpolateSamples(a, b, f);
}

bool ReadReplayInputs(const ReplayState& state, float time, s32 lap, VehicleUserInput& out) {
    tqPROFILE_ZONE("ReadInputs");
    if (lap < 0) time = WrapReplayTime(state, time);
    const ChunkedVector<VehicleInputs2>& list = state.m_inputs;
    const u32 e = ReplayLowerBound(list, [&](const VehicleInputs2& r) { return InputBeforeKey(r, time, lap); });
    if (e == list.Count()) return false;
    list[e == 0 ? 0 : e - 1].ToUserInput(out);
    return true;
}

VehicleUserInput LerpVehicleInputs(const VehicleUserInput& a, const VehicleUserInput& b, float f) {
    VehicleUserInput r;
    memset(static_cast<void*>(&r), 0, sizeof(r));
    const float g = 1.0f - f;
    InputSlot VehicleUserInput::*const analogue[] = {&VehicleUserInput::accel,   &VehicleUserInput::brake,
                                                     &VehicleUserInput::slot2,   &VehicleUserInput::hbrake,
                                                     &VehicleUserInput::steer,   &VehicleUserInput::steer_v,
                                                     &VehicleUserInput::aux_h,   &VehicleUserInput::aux_v,
                                                     &VehicleUserInput::slot19,  &VehicleUserInput::slot20};
    for (auto slot : analogue) (r.*slot).value = g * (a.*slot).value + f * (b.*slot).value;
    InputSlot VehicleUserInput::*const bytes[] = {&VehicleUserInput::boost, &VehicleUserInput::downforce,
                                                  &VehicleUserInput::slot21, &VehicleUserInput::slot22};
    for (auto slot : bytes)
        (r.*slot).presses = ReplayRoundByte(ReplayRound(float((a.*slot).presses), float((b.*slot).presses), g, f));
    InputSlot VehicleUserInput::*const flags[] = {&VehicleUserInput::reverseCam, &VehicleUserInput::hmdReset};
    for (auto slot : flags)
        (r.*slot).presses = ReplayRound(float((a.*slot).presses), float((b.*slot).presses), g, f) != 0.0f;
    return r;
}

}  // namespace tavik
