#pragma once
// What a reprediction needs of the simulation it rewinds: its clock, stepping
// by whole ticks, snapshots of the inputs and the gameplay, correction
// smoothing and the repredicting marks. The game scene is the one real
// simulation; tests drive the reprediction over a counting one.
#include "tavik/core/array.h"
#include "tavik/core/replication/bitstream.h"
#include "tavik/core/types.h"

namespace tavik {

class Scope;
struct ControllerFrame;
struct FrameTime;

class Simulation {
public:
    // The physics scene's clock.
    struct Clock {
        double simTime = 0.0;
        u32 simFrame = 0;
        double step = 0.0;
    };
    static constexpr u32 kBufferWords = 131072;  // 1 MiB snapshots

    virtual Clock Time() const = 0;
    // The clock at a restored state; clearOwed: nothing owed and no
    // smoothing carried either.
    virtual void SetTime(double simTime, u32 simFrame, bool clearOwed) = 0;

    // Marks the physics scene and its vehicles as repredicting and builds the
    // tick callbacks in repredicting mode over timer, which must outlive the
    // matching EndRepredicting.
    virtual void BeginRepredicting(const FrameTime& timer) = 0;
    virtual void EndRepredicting() = 0;
    // Runs ticks fixed steps between the two calls above; the steps run.
    virtual u32 Step(u32 ticks) = 0;

    // The scene's user count; a snapshot never holds more records.
    virtual u32 NumUsers() const = 0;
    // withInputs: the 8-bit count and every user's record first; then the
    // gameplay. False when it did not fit (the stream's error flag).
    virtual bool WriteSnapshot(BitStream<1>& out, bool withInputs) = 0;
    // The count and the records into the scene's inputs. False, with the
    // inputs possibly half read, on a count above the users or a short stream.
    virtual bool ReadInputs(BitStream<0>& in) = 0;
    // The gameplay from the stream; false when it could not be restored.
    virtual bool ReadGameplay(BitStream<0>& in) = 0;
    // One recorded input of user, then its one-shot inputs cleared when reset
    // is set. False (nothing changed) for a user outside the inputs.
    virtual bool ApplyReplay(u32 user, BitStream<0>& in, bool reset) = 0;
    // The local players' recorded inputs for ticks [from, to], in scope.
    virtual ArrayView<const ControllerFrame> GetControllerReplays(Scope& scope, u32 from, u32 to) = 0;

    // Around a complete reprediction: what is shown stays put and eases over
    // to the corrected state.
    virtual void BeginCorrectionSmoothing(Scope& scope, float smoothing) = 0;
    virtual void EndCorrectionSmoothing() = 0;

    // Two buffers of kBufferWords words that live as long as the
    // simulation, made on first use: the saved partial reprediction and the
    // backup of the live state.
    virtual u64* PartialBuffer() = 0;
    virtual u64* BackupBuffer() = 0;

protected:
    ~Simulation() = default;
};

}  // namespace tavik
