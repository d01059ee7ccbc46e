#pragma once
// Replay files: "ZSTD" and one Zstandard frame holding the payload, or the
// bare payload. The payload is a header, the stored keyframes, the stored
// input records and the lap start times. Replay files come from outside and
// drive physics, so every field is checked before anything is read.
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {

constexpr u32 kReplayFileMagic = 0x4454535Au;  // "ZSTD"
constexpr u32 kReplayFormatTag = 0x994A4E47u;  // FNV-1a of "v4"
constexpr u32 kReplayHeaderBytes = 28;
constexpr u64 kReplayPayloadMax = 256ull << 20;

// A checked payload: the three record arrays inside the checked bytes.
struct ReplayPayloadView {
    const u8* samples = nullptr;  // ns x 68 bytes
    const u8* inputs = nullptr;   // ni x 100 bytes
    const u8* lapTimes = nullptr; // nl x 4 bytes
    u32 ns = 0, ni = 0, nl = 0;
};

// True when bytes are a whole payload: tag, record sizes 68/100/4, the exact
// length for the counts (at most kReplayPayloadMax), finite floats, upgrade
// levels 0..3, lap start times finite and non-decreasing.
bool CheckReplayPayload(const u8* bytes, u64 size, ReplayPayloadView& out);

// A whole file's bytes in either form; a compressed payload is decompressed
// into scratch. The frame must state its content size and decompress to
// exactly it.
bool DecodeReplayFile(const u8* bytes, u64 size, rde::vector<u8>& scratch, ReplayPayloadView& out);

}  // namespace tavik
