/*
 * Saves the input slots and the gameplay data into one fixed-size buffer and reads them back. The
 * stream holds an 8-bit slot count, the slots and then the framed data, and both directions must
 * keep that order. Writing goes through scratch memory, so a failed backup leaves the previous one
 * whole.
 */
#include "gameplay/gameplay_backup.h"

#include <cstring>

#include "gameplay/controller_task.h"
#include "gameplay/gameplay_reflect.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/phys/fixed_time_stepper.h"

namespace tavik {

void GameplayData_Restore(GameplayData& data, Scope& scratch, BitStream<0>& stream) {
    tqPROFILE_ZONE("GameplayData_Restore");
    // The stream is walked first: a damaged one is refused before any row
    // changes, rather than leaving the race half restored.
    BitStream<0> probe = stream;
    // The walk moves only the copy, so stream still stands at the start of the frame for the real
    // read. Failure is reported through stream.error alone.
    SkipSerializedObjectFramed(probe, bind::TypeOf<GameplayData>());
    if (probe.error) {
        stream.SetError();
        return;
    }
    Scope temp(scratch, "temp");
    DeserializeObjectFramed(stream, &data, bind::TypeOf<GameplayData>());
}

bool WriteGameplayBackup(GameplayBackup& backup, Scope& scratch, const UserInputs& inputs, const GameplayData& data,
                         double simTime) {
    if (!tqVerifyMsg(backup.words, "backup.words")) return false;
    // The count is written in 8 bits, so the slot limit has to stay at or below 255.
    if (inputs.numUsers > inputs.Count()) {
        tqLogError("Gameplay", "Backup of %u input slots refused (at most %u)", inputs.numUsers,
                   inputs.Count());
        return false;
    }
    Scope staging(scratch, "backup");
    u64* words = staging.Alloc<u64>(GameplayBackup::kWords);
    BitStream<1> out(words, GameplayBackup::kWords);
    out.WriteBits(inputs.numUsers, 8);
    for (u32 i = 0; i < inputs.numUsers; ++i) inputs.SerializeUserInput(i, out);
    SerializeObjectFramed(out, &data, bind::TypeOf<GameplayData>());
    // A cut stream would later restore as a good one.
    if (out.error) {
        tqLogError("Gameplay", "Gameplay backup did not fit %u bytes; the previous one is kept",
                   GameplayBackup::kBytes);
        return false;
    }
    // A partly filled last word counts as a whole one: cursor 10 with bit 5 gives 11 words, or 88
    // bytes.
    const u32 wordsBegun = out.cursor + (out.bit ? 1 : 0);
    memcpy(backup.words, words, u64(wordsBegun) * 8);
    backup.usedBytes = wordsBegun * 8;
    backup.simTime = simTime;
    return true;
}

bool ReadGameplayBackup(const GameplayBackup& backup, Scope& scratch, UserInputs& inputs, GameplayData& data,
                        FixedTimeStepper* clock) {
    if (!tqVerifyMsg(backup.words || backup.usedBytes == 0, "backup.words")) return false;
    // The stream is read in 64-bit words, so a size such as 12 bytes cannot come from a complete
    // backup.
    if (backup.usedBytes > GameplayBackup::kBytes || backup.usedBytes % 8 != 0) {
        tqLogError("Gameplay", "Gameplay backup of %u bytes refused", backup.usedBytes);
        return false;
    }
    BitStream<0> in(backup.words, backup.usedBytes / 8);
    const u32 slots = u32(in.ReadBits(8));
    if (slots > inputs.Count()) {
        tqLogError("Gameplay", "Gameplay backup holds %u input slots, %u users here", slots, inputs.numUsers);
        in.SetError();
        return false;
    }
    // Slots are read straight into inputs, so inputs may have changed even when a later step
    // returns false.
    for (u32 i = 0; i < slots && !in.error; ++i)
        if (!inputs.DeserializeUserInput(i, in, false)) in.SetError();
    if (in.error) {
        tqLogError("Gameplay", "Gameplay backup ends inside its input slots");
        return false;
    }
    GameplayData_Restore(data, scratch, in);
    if (in.error) {
        tqLogError("Gameplay", "Gameplay backup could not be restored");
        return false;
    }
    // The clock comes last, after the data is known to be restored. If it refuses simTime the
    // result is false, although inputs and data already hold the backup.
    return !clock || clock->Restore(backup.simTime);
}

}  // namespace tavik
