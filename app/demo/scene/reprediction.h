#pragma once
// A network client runs ahead of the server. When the server's state for an
// older tick arrives, the simulation goes back to it and steps forward again
// to the present with the inputs recorded since. At most maxTicks ticks are
// repredicted per frame; a longer gap is saved as a partial reprediction and
// continued in the following frames while the live simulation carries on
// from where it was.
#include "tavik/core/replication/bitstream.h"
#include "tavik/core/types.h"

namespace tavik {

class FixedTimeStepper;
class GameClient;
class Scope;
class Simulation;
struct FrameTime;

// The state an unfinished reprediction reached; buffer is null when none is
// in progress.
struct PartialReprediction {
    u64* buffer = nullptr;  // 1 MiB
    u32 size = 0;           // bytes of the snapshot (whole words x 8)
    double time = 0.0;      // its simulated time
};

// Built once per frame by the network step; the acceptance callbacks use it.
struct RepredictionContext {
    Scope* frameScope = nullptr;
    Simulation* sim = nullptr;
    PartialReprediction* partial = nullptr;
    u32 maxTicks = 1;
    float smoothing = 0.5f;
};

// ceil(0.15 s / step) with the 0.15 in single precision widened: 46 at
// 300 Hz, 10 at 60 Hz. At least 1.
u32 GetMaxRepredictTicks(double step);

// The state in stream at time restored and repredicted to the present (or
// maxTicks of it). A state from the future or under half a tick old changes
// nothing and is taken. A state that is not usable (time not finite, older
// than the clock, more users than the scene's, not readable) leaves the live
// state as it was and is refused.
bool Repredict(RepredictionContext& context, BitStream<0>& stream, double time);

// The client's acceptance of a received state: with no partial reprediction
// in progress, and while one is.
bool AcceptNetworkState(RepredictionContext& context, BitStream<0>& stream, double time);
bool AcceptNetworkStateInProgress(RepredictionContext& context, BitStream<0>& stream, double time);

// Runs the saved partial reprediction on by up to maxTicks; nothing when
// none is in progress.
void ContinuePartialReprediction(RepredictionContext& context);
void DiscardPartialReprediction(PartialReprediction& partial);

// The client's part of the frame's network step: its update with the
// acceptance callback that fits, then the continuation of a partial
// reprediction.
void UpdateNetworkClient(RepredictionContext& context, GameClient& client, double time, FixedTimeStepper* clock);

}  // namespace tavik
