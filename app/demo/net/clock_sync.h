#pragma once
// The client's estimate of the server's clock from time-request round trips,
// the round-trip filter, and the correction of the client's fixed-step clock
// on every snapshot so that it leads the server by the prediction window.
//
// Threads: all of it belongs to the thread that runs the game client; the
// trim alternation and the correction counter are process-wide.
#include <cmath>

#include "tavik/core/log.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"

namespace tavik {

class FixedTimeStepper;
class GameClient;
template <int>
class BitStream;
struct SnapshotData;
struct TimeRequestData;

// Seconds as the whole microseconds the time messages carry.
inline u64 Microseconds(double seconds) { return u64(std::llround(seconds * 1000000.0)); }

// The scene's answer to a received state: true when taken.
struct NetAcceptState {
    void* user = nullptr;
    bool (*call)(void* user, BitStream<0>& state, double time) = nullptr;
    bool operator()(BitStream<0>& state, double time) const { return call && call(user, state, time); }
};

// INFO lines of the clock corrections; on by default.
struct NetworkLog {
    static constinit inline Atomic on{1};
};
#define tqNetInfo(...)                                         \
    do {                                                       \
        if (::tavik::NetworkLog::on) tqLogInfo("Network", __VA_ARGS__); \
    } while (0)

// State shared by every client of the process.
struct ClockSyncGlobals {
    bool trimFromFront = false;  // the ping window's next overflow drops its smallest
    s32 corrections = 0;         // correction counter of FixDeltaError
};
ClockSyncGlobals& GetClockSyncGlobals();
// Back to the start (tests).
void ResetClockSyncGlobals();

// Median-centred mean of round trips, over at most 121 samples kept sorted.
struct PingFilter {
    static constexpr u32 kMaxSamples = 121;
    float filteredPing = 0;
    float pingDeviation = 0;
    float window[kMaxSamples] = {};
    u32 count = 0;

    void AddSample(float roundTrip);
};

class ClockSyncClient {
public:
    static constexpr u32 kMaxSamples = 21;  // the window restarts past 20
    static constexpr float kInitialGoal = 0.98f;

    ClockSyncClient() { Reset(); }
    void Reset();

    // The request sent at now: [0] now, [1] the predicted server clock at
    // arrival, [2] 0, in microseconds. Notes now as the last request time.
    void MakeRequest(double now, TimeRequestData& request);
    // One answer, read at now; the round trip goes to ping too. An answer
    // not sent before now is dropped (logged).
    void Receive(const TimeRequestData& answer, double now, PingFilter& ping);
    // One offset and error sample; false when the window restarted.
    bool AddSample(float offset, float error);

    // One snapshot: sets up or corrects clock so it leads the snapshot's
    // simulation time by the prediction window, sets the client's clock
    // rate, then hands block to accept. False when the snapshot was ignored.
    bool FixDeltaError(GameClient& client, const SnapshotData& snapshot, BitStream<0>& block, double now,
                       FixedTimeStepper& clock, const NetAcceptState& accept);

    u32 numOffsets = 0;
    u32 numErrors = 0;
    float offsets[kMaxSamples] = {};
    float errors[kMaxSamples] = {};
    float offsetEstimate = 0;
    float confidence = 0;
    float meanError = 0;
    float confidenceGoal = kInitialGoal;
    double lastRequestTime = -1;
    float lastRoundTrip = 0;
};

}  // namespace tavik
