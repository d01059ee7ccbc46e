#pragma once
// The three data blocks messages carry: the scene configuration (type 3),
// the game snapshot (type 4) and the user-input entries (type 6). Writers
// report a buffer too small for their block, so a cut block is never sent;
// readers treat every block as outside data.
#include "tavik/core/replication/bitstream.h"
#include "tavik/core/types.h"

namespace tavik {

class GameplayData;
class Scope;
struct GameSceneConfig;
struct UserInputs;

// Channel 1's largest block: the most a configuration or first snapshot takes.
constexpr u32 kReliableBlockBytes = 65536;
// Channel 0's largest block: later snapshots.
constexpr u32 kUnreliableBlockBytes = 8192;
// A snapshot is written into this much before it is checked against its
// channel.
constexpr u32 kSnapshotBufferBytes = 1u << 20;

// The bytes of a bit stream's block: whole words, a partly written one too.
u32 BitStreamBlockBytes(const BitStreamBase& stream);

// "OBJECT!!", the configuration, "ENDOBJCT" (or the type's own writer)
// into out; false when it did not fit.
bool WriteSceneConfigBlock(BitStream<1>& out, const GameSceneConfig& config);
// A received configuration block into a default configuration; false
// (logged) for a block that is not whole words or does not read cleanly.
bool ReadSceneConfigBlock(Scope& scope, const u8* block, u32 size, GameSceneConfig& config);
// The same over a block already copied into words.
bool ReadSceneConfigWords(const u64* words, u32 numWords, GameSceneConfig& config);

// The player count (8 bits: the player table's rows, 1 without one), one
// user-input record per player, then the framed gameplay. Players past
// inputs' users get neutral records. False when it did not fit.
bool WriteSnapshotBlock(BitStream<1>& out, const UserInputs& inputs, const GameplayData& gameplay);
// The inverse, into inputs (records past its users are skipped) and
// gameplay; false (logged) when the stream does not read cleanly.
bool ReadSnapshotBlock(BitStream<0>& in, UserInputs& inputs, GameplayData& gameplay);
// A received block's bytes as words for a reader; null (logged) unless
// whole words.
const u64* BlockWords(Scope& scope, const u8* block, u32 size, const char* what);

// One queued user-input record of a local player.
struct UserInputEntry {
    u32 frame = 0;
    u32 player = 0;          // local player index, 0..3
    u32 bytes = 0;           // at most 255
    const u8* record = nullptr;
};
constexpr u32 kUserInputEntryHeader = 6;
constexpr u32 kMaxLocalPlayers = 4;

// The block size of the entries (those with a usable player and length).
u32 MeasureUserInputBlock(const UserInputEntry* entries, u32 count);
// One entry's header and record at d; d moves past it.
void WriteUserInputEntry(u8*& d, const UserInputEntry& entry);
// The entries grouped by player, ascending, each player's in queue order;
// blockSize must be the measure. False (nothing usable) otherwise.
bool WriteUserInputBlock(const UserInputEntry* entries, u32 count, u8* block, u32 blockSize);

// Calls visit(entry) for each entry in order. An entry whose header or
// record runs past the block, or with a player index above 3, ends the walk
// (logged): false, the entries before it visited.
template <class F>
bool WalkUserInputBlock(const u8* block, u32 size, F&& visit);
bool NextUserInputEntry(const u8* block, u32 size, u32& offset, UserInputEntry& entry);

template <class F>
bool WalkUserInputBlock(const u8* block, u32 size, F&& visit) {
    u32 offset = 0;
    UserInputEntry entry;
    while (offset < size) {
        if (!NextUserInputEntry(block, size, offset, entry)) return false;
        visit(entry);
    }
    return true;
}

}  // namespace tavik
