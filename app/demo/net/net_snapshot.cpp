// The snapshot block, apart from the other blocks: it reads the whole
// gameplay, which the blocks' fuzz target does not link.
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/gameplay_reflect.h"
#include "net/net_blocks.h"
#include "tavik/core/log.h"
#include "tavik/core/replication/serialize.h"

namespace tavik {

bool WriteSnapshotBlock(BitStream<1>& out, const UserInputs& inputs, const GameplayData& gameplay) {
    // The count travels in 8 bits, hence the cap at 255.
    const u32 players = gameplay.GetNumPlayers() < 255 ? gameplay.GetNumPlayers() : 255;
    out.WriteBits(players, 8);
    const UserInputs neutral(1);
    for (u32 i = 0; i < players; ++i) {
        // The reader expects one input row for each counted player, so missing rows are filled:
        // with 4 players and 2 rows, players 2 and 3 get neutral input.
        if (i < inputs.Count())
            inputs.SerializeUserInput(i, out);
        else
            neutral.SerializeUserInput(0, out);
    }
    SerializeObjectFramed(out, &gameplay, bind::TypeOf<GameplayData>());
    return !out.error;
}

bool ReadSnapshotBlock(BitStream<0>& in, UserInputs& inputs, GameplayData& gameplay) {
    const u32 players = u32(in.ReadBits(8));
    for (u32 i = 0; i < players && !in.error; ++i) {
        if (i < inputs.Count()) {
            if (!inputs.DeserializeUserInput(i, in, false)) in.SetError();
        } else {
            // A row the receiver has no place for is still decoded, into a throwaway, because the
            // gameplay object starts at the bit after the last row.
            UserInputs skipped(1);
            skipped.DeserializeUserInput(0, in, false);
        }
    }
    // Gameplay is not touched once an input row has failed, though rows read before the failure
    // stay overwritten.
    if (!in.error) DeserializeObjectFramed(in, &gameplay, bind::TypeOf<GameplayData>());
    if (in.error) {
        tqLogError("Network", "Damaged snapshot block");
        return false;
    }
    return true;
}

}  // namespace tavik
