/*
 * Rewinds the simulation to an older network state and replays the recorded inputs to bring it
 * back to the present. UpdateNetworkClient drives this: the client hands states to one of two
 * accept callbacks, and both lead to Repredict. One pass runs a limited number of ticks; if that
 * does not reach the live tick, the progress is saved in the context's partial record and the live
 * state is put back. A later update resumes from that record unless a state at least as recent
 * replaces it.
 */
#include "scene/reprediction.h"

#include <cmath>

#include "gameplay/controller_task.h"
#include "records/frame_time.h"
#include "net/game_client.h"
#include "scene/simulation.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"

namespace tavik {

namespace {

// Byte size of a written stream: every word begun.
u32 RepredictionStreamBytes(const BitStream<1>& out) { return (out.cursor + (out.bit ? 1 : 0)) * 8; }

// The nearest tick to a time; false when it is no 32-bit tick count.
bool RepredictionTickOf(double time, double step, u32& tick) {
    const double ticks = std::round(time / step);
    // Written as a negated range test so that NaN is refused too. On false, tick is left
    // untouched, and callers rely on this by presetting a fallback.
    if (!(ticks >= 0.0 && ticks <= 4294967295.0)) return false;
    tick = u32(ticks);
    return true;
}

// Steps n ticks; false (asserted) when the simulation ran another count.
bool RepredictionStepTicks(Simulation& sim, u32 n, u32& frame) {
    if (n == 0) return true;
    const u32 run = sim.Step(n);
    // Advances by what really ran, not by n, before it is compared with the simulation's own
    // clock.
    frame += run;
    return tqVerifyMsg(run == n && frame == sim.Time().simFrame, "frame == m_game.m_physicsScene->Time().simFrame");
}

// Replays the recorded inputs over [snapshotFrame, predictToFrame]. An entry
// out of order or outside the window ends the replay; whatever is left is
// stepped with the inputs in place, so the clock always arrives.
void ReplayRecordedInputs(RepredictionContext& context, u32 snapshotFrame, u32 predictToFrame) {
    Simulation& sim = *context.sim;
    const ArrayView<const ControllerFrame> frames =
        sim.GetControllerReplays(*context.frameScope, snapshotFrame, predictToFrame);
    u32 frame = snapshotFrame;
    bool reportedUser = false;
    // Example with window 100 to 110 and entries at 102, 105 and 110: two ticks run on the inputs
    // in place, entry 102 is applied for three ticks and entry 105 for five. That reaches 110, so
    // the last entry is never applied.
    for (u32 i = 0; i < frames.Size() && frame < predictToFrame; ++i) {
        const u32 inputFrame = frames[i].tick;
        if (!tqVerifyMsg(inputFrame >= snapshotFrame && inputFrame <= predictToFrame,
                         "inputFrame >= snapshotFrame && inputFrame <= predictToFrame") ||
            !tqVerifyMsg(inputFrame >= frame, "inputFrame >= frame"))
            break;
        // An input recorded for the target tick would only act on the step after it, which is
        // outside this replay.
        if (inputFrame == predictToFrame) break;
        // A gap before the entry runs on the inputs in place.
        if (!RepredictionStepTicks(sim, inputFrame - frame, frame)) return;
        u32 nextInputFrame = predictToFrame;
        if (i + 1 < frames.Size() && frames[i + 1].tick < predictToFrame) nextInputFrame = frames[i + 1].tick;
        // Two entries with the same tick fail here before the first is applied, and the final step
        // below covers the remaining ticks.
        if (!tqVerifyMsg(nextInputFrame > inputFrame && nextInputFrame <= predictToFrame,
                         "nextInputFrame > inputFrame && nextInputFrame <= predictToFrame"))
            break;
        for (const ControllerReplay& replay : frames[i].replays) {
            // A replay that cannot be applied does not stop the others. The flag lives outside the
            // entry loop, so a whole replay logs at most one such message.
            BitStream<0> in = replay.Reader();
            if (!sim.ApplyReplay(replay.user, in, replay.reset) && !reportedUser) {
                tqLogError("Network", "Replayed input of user %u skipped", replay.user);
                reportedUser = true;
            }
        }
        if (!RepredictionStepTicks(sim, nextInputFrame - inputFrame, frame)) return;
    }
    if (frame < predictToFrame) RepredictionStepTicks(sim, predictToFrame - frame, frame);
}

// Puts the backup of the live gameplay back.
void RestoreLiveState(Simulation& sim, const u64* words, u32 bytes) {
    // Puts back gameplay only, not the clock; a caller that has moved the clock must set it again.
    // The byte count comes from RepredictionStreamBytes and is a whole number of words.
    BitStream<0> in(words, bytes / 8);
    if (!sim.ReadGameplay(in)) tqLogError("Network", "The live state could not be put back");
}

}  // namespace

// The tick limit covers 0.15 seconds, rounded up: a step of 0.02 gives 7.5 and so 8 ticks. The
// float constant is slightly above 0.15 as a double, so a step of 0.05 gives 4 rather than 3. A
// zero, negative or non-finite step gives 1, and the upper clamp keeps the conversion in range.
u32 GetMaxRepredictTicks(double step) {
    if (!(step > 0.0) || !std::isfinite(step)) return 1;
    const double ticks = std::ceil(double(0.15f) / step);
    return ticks < 1.0 ? 1u : ticks > 4294967295.0 ? 0xFFFFFFFFu : u32(ticks);
}

// Clears the record only; the memory belongs to the simulation. A null buffer is what marks that
// no reprediction is in progress.
void DiscardPartialReprediction(PartialReprediction& partial) {
    partial.buffer = nullptr;
    partial.size = 0;
    partial.time = 0.0;
}

// Returns false when the state is refused or cannot be read. True also covers a state too recent
// to need a replay, in which case the stream is not read and a saved partial record stays.
bool Repredict(RepredictionContext& context, BitStream<0>& stream, double t) {
    tqPROFILE_ZONE("Reprediction");
    if (!tqVerifyMsg(context.sim && context.frameScope && context.partial, "context")) return false;
    Simulation& sim = *context.sim;
    const Simulation::Clock current = sim.Time();
    const double step = current.step;
    if (!std::isfinite(t) || !(step > 0.0)) {
        tqLogError("Network", "Network state at time %f refused", t);
        return false;
    }
    const double age = current.simTime - t;
    if (age < 0.0) return true;
    const double nearest = std::round(age / step);
    if (nearest == 0.0) return true;
    // A state from before tick 0 would make the subtraction for snapshotFrame wrap around.
    if (nearest > double(current.simFrame)) {
        tqLogError("Network", "Network state %.0f ticks old refused at tick %u", nearest, current.simFrame);
        return false;
    }
    const u32 ticks = u32(nearest);
    // At least one tick per pass, since with 0 a partial reprediction would never advance.
    const u32 maxTicks = context.maxTicks ? context.maxTicks : 1;
    // Example: at live tick 1000 with a limit of 8, a state 20 ticks old starts at 980 and reaches
    // 988, which is partial. If the live tick is 1001 on the next pass, the saved state is 13
    // ticks old and moves on to 996.
    const u32 repredictTicks = ticks < maxTicks ? ticks : maxTicks;
    const u32 snapshotFrame = current.simFrame - ticks;
    const u32 predictToFrame = snapshotFrame + repredictTicks;
    const bool completeReprediction = repredictTicks == ticks;
    tqAssertMsg((completeReprediction && predictToFrame == current.simFrame) ||
                    (!completeReprediction && predictToFrame < current.simFrame),
                "(completeReprediction && predictToFrame == current.simFrame) || (!completeReprediction && "
                "predictToFrame < current.simFrame)");

    // The live state is kept before anything is read, so a state that
    // cannot be read leaves it as it was.
    u64* backup = sim.BackupBuffer();
    if (!tqVerifyMsg(backup, "gameBackup")) return false;
    BitStream<1> backupOut(backup, Simulation::kBufferWords);
    // Failing here needs no cleanup, because smoothing and repredicting have not begun.
    if (!sim.WriteSnapshot(backupOut, false) || backupOut.error) {
        tqLogError("Network", "Live state does not fit its backup; network state refused");
        return false;
    }
    const u32 gameBackupSize = RepredictionStreamBytes(backupOut);
    const double gameBackupTime = current.simTime;

    // Only a complete pass leaves the corrected state live, so only then is there a correction to
    // smooth. It begins before the state is read and must be ended on both the failure and the
    // success path.
    if (completeReprediction) sim.BeginCorrectionSmoothing(*context.frameScope, context.smoothing);

    // The tick callbacks see the state's time as the frame's.
    FrameTime timer;
    timer.time = t;
    timer.prevTime = t - ticks * step;
    timer.delta = float(ticks * step);
    // Stays 0 if the time has no valid tick, for example when it lies several steps below zero.
    u32 timerFrame = 0;
    RepredictionTickOf(t, step, timerFrame);
    timer.frameIndex = timerFrame;
    sim.BeginRepredicting(timer);

    if (!sim.ReadInputs(stream) || !sim.ReadGameplay(stream) || stream.error) {
        tqLogError("Network", "Network state could not be read; the live state is kept");
        // The clock has not moved yet.
        RestoreLiveState(sim, backup, gameBackupSize);
        if (completeReprediction) sim.EndCorrectionSmoothing();
        sim.EndRepredicting();
        return false;
    }

    // The part of the age that is not a whole number of ticks. With a step of 0.02 an age of 0.047
    // rounds to 2 ticks and leaves 0.007, which is logged, but the replay goes on.
    const double err = std::fabs(age - ticks * step);
    if (err > 0.0001) tqLogError("Network", "TICK ERROR %f", err);

    // Counted back from the live clock rather than taken from t, so replaying the same number of
    // ticks ends on the live time again, without the remainder measured above.
    const double snapshotTime = current.simTime - ticks * step;
    u32 snapshotTick = snapshotFrame;
    RepredictionTickOf(snapshotTime, step, snapshotTick);
    sim.SetTime(snapshotTime, snapshotTick, false);

    ReplayRecordedInputs(context, snapshotFrame, predictToFrame);

    const Simulation::Clock reached = sim.Time();
    tqAssertMsg(predictToFrame == reached.simFrame, "predictToFrame == m_game.m_physicsScene->Time().simFrame");
    // The stream may be reading the saved partial buffer itself, so the record is dropped only
    // after reading is done and before new progress is stored.
    DiscardPartialReprediction(*context.partial);

    if (completeReprediction) {
        tqLogInfo("Network", "Full reprediction (%d ticks)", int(repredictTicks));
        tqAssertMsg(current.simFrame == reached.simFrame,
                    "current.simFrame == m_game.m_physicsScene->Time().simFrame");
        tqAssertMsg(std::fabs(current.simTime - reached.simTime) < 0.001,
                    "Abs(current.simTime - m_game.m_physicsScene->Time().simTime) < 0.001");
        sim.EndCorrectionSmoothing();
    } else {
        tqLogInfo("Network", "Partial reprediction (%d/%d ticks)", int(repredictTicks), int(ticks));
        // Without a buffer the progress of this pass is lost, but the live state is still put back
        // below.
        if (u64* buffer = sim.PartialBuffer()) {
            BitStream<1> out(buffer, Simulation::kBufferWords);
            // A cut snapshot would later restore as a whole one.
            if (sim.WriteSnapshot(out, true) && !out.error) {
                context.partial->buffer = buffer;
                context.partial->size = RepredictionStreamBytes(out);
                // The next pass takes this as the state's time, so it must be the tick reached and
                // not the live time.
                context.partial->time = reached.simTime;
            } else {
                tqLogError("Network", "Partial reprediction does not fit %u bytes; discarded",
                           Simulation::kBufferWords * 8);
            }
        }
        tqAssertMsg(gameBackupTime && gameBackupSize, "gameBackupTime && gameBackupSize");
        // The replay moved both gameplay and clock, so both are put back, the gameplay first.
        RestoreLiveState(sim, backup, gameBackupSize);
        u32 backupTick = current.simFrame;
        RepredictionTickOf(gameBackupTime, step, backupTick);
        sim.SetTime(gameBackupTime, backupTick, true);
    }
    sim.EndRepredicting();
    return true;
}

bool AcceptNetworkState(RepredictionContext& context, BitStream<0>& stream, double time) {
    if (!tqVerifyMsg(context.sim, "context.sim")) return false;
    tqLogInfo("Network", "Accepting network state (age %.0fms)", (context.sim->Time().simTime - time) * 1000.0);
    return Repredict(context, stream, time);
}

bool AcceptNetworkStateInProgress(RepredictionContext& context, BitStream<0>& stream, double time) {
    if (!tqVerifyMsg(context.sim && context.partial, "context")) return false;
    const double now = context.sim->Time().simTime;
    const double savedAge = (now - context.partial->time) * 1000.0;
    const double stateAge = (now - time) * 1000.0;
    if (time < context.partial->time) {
        tqLogInfo("Network", "Rejecting network state (age %.0fms) in favor of in-progress reprediction (age %.0fms)",
                  stateAge, savedAge);
        return false;
    }
    tqLogInfo("Network", "Discarding in-progress reprediction (age %.0fms) in favor of network state (age %.0fms)",
              savedAge, stateAge);
    // The saved progress is gone from here on, even if Repredict then refuses the new state.
    DiscardPartialReprediction(*context.partial);
    return Repredict(context, stream, time);
}

void ContinuePartialReprediction(RepredictionContext& context) {
    if (!context.partial || !context.partial->buffer) return;
    PartialReprediction& partial = *context.partial;
    // The size must fit the simulation's buffer and be whole words before it is used as a word
    // count.
    if (partial.size > Simulation::kBufferWords * 8 || partial.size % 8 != 0) {
        tqLogError("Network", "Partial reprediction of %u bytes discarded", partial.size);
        DiscardPartialReprediction(partial);
        return;
    }
    BitStream<0> in(partial.buffer, partial.size / 8);
    // A saved state that cannot be read again is of no further use.
    if (!Repredict(context, in, partial.time)) DiscardPartialReprediction(partial);
}

// The callback is chosen before the client runs, by whether progress is saved at that moment.
// Progress first saved during the update in the else branch therefore waits for the next call. In
// the other branch a newly accepted state can get a second pass at once.
void UpdateNetworkClient(RepredictionContext& context, GameClient& client, double time, FixedTimeStepper* clock) {
    GameClient::AcceptState accept;
    // The callbacks capture nothing, so the context reaches them through this pointer.
    accept.user = &context;
    if (context.partial && context.partial->buffer) {
        accept.call = [](void* user, BitStream<0>& state, double t) {
            return AcceptNetworkStateInProgress(*static_cast<RepredictionContext*>(user), state, t);
        };
        client.Update(time, clock, accept);
        ContinuePartialReprediction(context);
    } else {
        accept.call = [](void* user, BitStream<0>& state, double t) {
            return AcceptNetworkState(*static_cast<RepredictionContext*>(user), state, t);
        };
        client.Update(time, clock, accept);
    }
}

}  // namespace tavik
