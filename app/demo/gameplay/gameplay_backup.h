#pragma once
// A gameplay backup: the user-input slots and the whole simulated state of a
// race in one bit stream, with its length and the simulated time it was
// taken at. The scene's physics step (reprediction) and the game record
// (one per recorded frame) share this layout.
#include "tavik/core/replication/bitstream.h"
#include "tavik/core/types.h"

namespace tavik {

class FixedTimeStepper;
class GameplayData;
class Scope;
struct UserInputs;

struct GameplayBackup {
    static constexpr u32 kWords = 131072;  // 1 MiB
    static constexpr u32 kBytes = kWords * 8;

    u64* words = nullptr;  // kWords words, the owner's
    u32 usedBytes = 0;     // words begun x 8; 0: nothing stored
    double simTime = 0.0;  // the physics scene's simulated time when taken
};

// Reads the gameplay object (framed) into data through a child scope "temp"
// of scratch. A stream whose walk fails (a wrong frame marker, a count past
// its array, a cut stream) flags stream and leaves data as it was; a value
// only the live rows refuse flags it after the members before it were
// restored. The caller reads the flag.
void GameplayData_Restore(GameplayData& data, Scope& scratch, BitStream<0>& stream);

// Writes the input-slot count (8 bits), each slot's inputs and the gameplay
// object into backup. The stream is staged in scratch first: a state that
// does not fit 1 MiB (or an input count the slots cannot hold) leaves the
// previous backup as it was and answers false.
bool WriteGameplayBackup(GameplayBackup& backup, Scope& scratch, const UserInputs& inputs, const GameplayData& data,
                         double simTime);

// Reads a backup back: the slots into inputs, then the gameplay. A slot count
// above inputs' users, a truncated stream or a broken object answers false;
// what was read before the fault stays. On success the clock, when given,
// restarts at the backup's time.
bool ReadGameplayBackup(const GameplayBackup& backup, Scope& scratch, UserInputs& inputs, GameplayData& data,
                        FixedTimeStepper* clock);

}  // namespace tavik
