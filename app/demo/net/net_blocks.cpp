/*
 * Turns scene configurations and user-input records into message blocks and back. A configuration
 * travels as 64-bit words; a received block is copied into scope memory, then deserialized. Input
 * entries are a 6-byte header followed by the record: the caller sizes its block with the measure,
 * the writer fills exactly that much, and the reader advances an offset entry by entry.
 */
#include "net/net_blocks.h"

#include <cstring>

#include "config/game_scene_config.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/replication/serialize.h"

namespace tavik {

// Cursor 3 with bit 5 gives 8 * 4 = 32 bytes; with bit 0 it gives 24.
u32 BitStreamBlockBytes(const BitStreamBase& stream) { return 8 * (stream.cursor + (stream.bit ? 1 : 0)); }

bool WriteSceneConfigBlock(BitStream<1>& out, const GameSceneConfig& config) {
    SerializeObjectFramed(out, &config, bind::TypeOf<GameSceneConfig>());
    return !out.error;
}

const u64* BlockWords(Scope& scope, const u8* block, u32 size, const char* what) {
    if (!block || size == 0 || size % 8 != 0) {
        tqLogError("Network", "Damaged %s block: %u bytes is not a whole number of words", what, size);
        return nullptr;
    }
    u64* words = scope.Alloc<u64>(size / 8);
    // The copy gives the bit reader aligned words whatever the alignment of block.
    std::memcpy(words, block, size);
    return words;
}

bool ReadSceneConfigBlock(Scope& scope, const u8* block, u32 size, GameSceneConfig& config) {
    const u64* words = BlockWords(scope, block, size, "scene configuration");
    return words && ReadSceneConfigWords(words, size / 8, config);
}

bool ReadSceneConfigWords(const u64* words, u32 numWords, GameSceneConfig& config) {
    if (!words || numWords == 0) {
        tqLogError("Network", "Damaged scene configuration block: empty");
        return false;
    }
    BitStream<0> in(words, numWords);
    GameSceneConfig read;
    DeserializeObjectFramed(in, &read, bind::TypeOf<GameSceneConfig>());
    if (in.error) {
        tqLogError("Network", "Damaged scene configuration block (%u bytes)", numWords * 8);
        return false;
    }
    // Assigned only after a clean read, so a damaged block leaves the caller's config untouched.
    config = read;
    return true;
}

static bool UsableEntry(const UserInputEntry& e) { return e.player < kMaxLocalPlayers && e.record; }

// Must skip the same entries as WriteUserInputBlock, or its size checks fail. Records of 10 and 20
// bytes measure 16 + 26 = 42.
u32 MeasureUserInputBlock(const UserInputEntry* entries, u32 count) {
    u32 measure = 0;
    for (u32 i = 0; i < count; ++i)
        if (UsableEntry(entries[i]) && entries[i].bytes <= 255) measure += kUserInputEntryHeader + entries[i].bytes;
    return measure;
}

// Checks nothing: the caller guarantees room at d and a length of at most 255, since the header
// keeps one byte of it. The frame goes low byte first.
void WriteUserInputEntry(u8*& d, const UserInputEntry& entry) {
    const u8 header[kUserInputEntryHeader] = {u8(entry.frame),       u8(entry.frame >> 8), u8(entry.frame >> 16),
                                              u8(entry.frame >> 24), u8(entry.player),     u8(entry.bytes)};
    std::memcpy(d, header, sizeof header);
    if (entry.bytes) std::memcpy(d + kUserInputEntryHeader, entry.record, entry.bytes);
    d += kUserInputEntryHeader + entry.bytes;
}

bool WriteUserInputBlock(const UserInputEntry* entries, u32 count, u8* block, u32 blockSize) {
    const u32 measure = MeasureUserInputBlock(entries, count);
    if (!tqVerifyMsg(block && blockSize == measure, "blockSize == measure")) return false;
    u8* d = block;
    // One pass per player keeps queue order within a player: entries for players 1, 0, 1 come out
    // as 0, 1, 1.
    for (u32 player = 0; player < kMaxLocalPlayers; ++player) {
        for (const UserInputEntry* it = entries; it != entries + count; ++it) {
            if (it->player != player || !UsableEntry(*it)) continue;
            if (!tqVerifyMsg(it->bytes <= 255, "it->bytes <= 255")) continue;
            WriteUserInputEntry(d, *it);
        }
    }
    return tqVerifyMsg(d == block + measure, "d == block + measure");
}

bool NextUserInputEntry(const u8* block, u32 size, u32& offset, UserInputEntry& entry) {
    // Needs offset <= size, or the unsigned subtraction wraps; WalkUserInputBlock's loop condition
    // ensures it.
    if (size - offset < kUserInputEntryHeader) {
        tqLogError("Network", "Damaged user-input block: entry header at byte %u runs past its %u bytes", offset, size);
        return false;
    }
    const u8* h = block + offset;
    entry.frame = u32(h[0]) | u32(h[1]) << 8 | u32(h[2]) << 16 | u32(h[3]) << 24;
    entry.player = h[4];
    entry.bytes = h[5];
    if (entry.player >= kMaxLocalPlayers) {
        tqLogError("Network", "Damaged user-input block: player %u at byte %u", entry.player, offset);
        return false;
    }
    // The header check passed, so this cannot wrap. With size 20 and offset 10, 4 bytes remain and
    // a 5-byte record is refused.
    if (size - offset - kUserInputEntryHeader < entry.bytes) {
        tqLogError("Network", "Damaged user-input block: record of %u bytes at byte %u runs past its %u bytes",
                   entry.bytes, offset, size);
        return false;
    }
    // The record points into block, so it is valid only as long as the block is.
    entry.record = h + kUserInputEntryHeader;
    offset += kUserInputEntryHeader + entry.bytes;
    return true;
}

}  // namespace tavik
