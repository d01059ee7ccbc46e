/*
 * Decodes the input once directly and once through ReplayState, and requires the same verdict and
 * the same record counts from both. An accepted replay is then queried at times taken from its own
 * records and at a few fixed extremes.
 */
#include "fuzz/replay_fuzz_driver.h"

#include <cmath>

#include "ai/replay_file.h"
#include "ai/replay_read.h"

namespace tavik::fuzz {
namespace {

constexpr u32 kRfQueries = 24;

bool RfQuery(const ReplayState& s, float time, s32 lap) {
    const VehiclePhysicsResult current;
    // Any sample will do (a file may hold negative times): it must only be read safely.
    (void)ReadReplaySample(s, time, lap, current, 0);
    VehicleUserInput in{};
    // A marker value: when no inputs are found, it must still be there afterwards.
    in.accel.value = -7.0f;
    const bool found = ReadReplayInputs(s, time, lap, in);
    if (!found && in.accel.value != -7.0f) return false;
    if (lap < 0 && !s.m_lapStartTimes.empty()) {
        const float last = s.m_lapStartTimes[s.m_lapStartTimes.size() - 1];
        // With a single lap start, the last lap is measured from zero.
        const float prev = s.m_lapStartTimes.size() > 1 ? s.m_lapStartTimes[s.m_lapStartTimes.size() - 2] : 0.0f;
        const float wrapped = WrapReplayTime(s, time);
        // For starts 10 and 25, time 40 has to wrap to 25 or less. A last lap without positive
        // length is exempt.
        if (last - prev > 0.0f && time > last && wrapped > last) return false;
    }
    return true;
}

}  // namespace

bool RunReplayInput(const u8* data, size_t size) {
    rde::vector<u8> scratch;
    ReplayPayloadView view;
    const bool valid = DecodeReplayFile(data, size, scratch, view);
    ReplayState state;
    if (state.Load(data, size, false) != valid) return false;
    // A rejected file has to leave the state empty and inactive.
    if (!valid) return state.m_samples.Count() == 0 && !state.active;
    if (state.m_samples.Count() != view.ns || state.m_inputs.Count() != view.ni ||
        state.m_lapStartTimes.size() != view.nl)
        return false;
    // Times the records hold, and a few around them.
    u32 queries = 0;
    for (u32 i = 0; i < state.m_samples.Count() && queries < kRfQueries; ++i, ++queries) {
        const VehicleSampleKeyframe2& k = state.m_samples[i];
        if (!RfQuery(state, k.time, -1) || !RfQuery(state, k.lapTime, s32(k.lap)) ||
            !RfQuery(state, k.time * 3.0f + 1.0f, -1))
            return false;
    }
    // The counter carries on from the samples: after 5 of them, up to 43 inputs are queried.
    for (u32 i = 0; i < state.m_inputs.Count() && queries < 2 * kRfQueries; ++i, ++queries) {
        const VehicleInputs2& r = state.m_inputs[i];
        if (!RfQuery(state, r.time, -1) || !RfQuery(state, r.lapTime, r.lap)) return false;
    }
    // These run even for a replay without records; 3e38 is near the largest float, so doubling it
    // overflows.
    for (float t : {-1.0f, 0.0f, 1e6f, 3e38f})
        if (!RfQuery(state, t, -1) || !RfQuery(state, t, 1)) return false;
    return true;
}

}  // namespace tavik::fuzz
