#pragma once
// The one definition of the manifest and archive layouts and of the archive's
// scrambling. The content tool writes with these and the readers read with
// them; change a constant here and every stored archive must be rebuilt.
#include "tavik/core/blob/le_bytes.h"
#include "tavik/core/types.h"

namespace tavik::archive {

// "Mervanex", stored plain at byte 8 of the archive.
inline constexpr char kMagic[8] = {'M', 'e', 'r', 'v', 'a', 'n', 'e', 'x'};

// Scrambled manifest words are exclusive-ored with this mask (64-bit words
// with the mask in both halves).
inline constexpr u32 kWordMask = 0x5A3C96E1u;
inline constexpr u64 kWordMask64 = (u64{kWordMask} << 32) | kWordMask;

// Pack files: a running key, multiplied after each 8-byte word. The
// multiplier is odd so the key never collapses to zero.
inline constexpr u64 kPackKeyStart = 0x9E3779B97F4A7C15ull;
inline constexpr u64 kPackKeyMultiplier = 0xD6E8FEB86659FD93ull;

inline constexpr u32 kMagicLow =
    u32(u8(kMagic[0])) | u32(u8(kMagic[1])) << 8 | u32(u8(kMagic[2])) << 16 | u32(u8(kMagic[3])) << 24;
// The archive's first word as stored.
inline constexpr u32 kHeaderWord = kMagicLow ^ kWordMask;

// Archive header: header word, manifest size, magic, pack-table offset,
// layer count; the layer records follow.
inline constexpr u32 kHeaderSize = 8;  // what must be read to learn the manifest size
inline constexpr u32 kOffsetManifestSize = 4;
inline constexpr u32 kOffsetMagic = 8;
inline constexpr u32 kOffsetPackTable = 16;
inline constexpr u32 kOffsetLayerList = 20;
inline constexpr u32 kMinManifestSize = 24;

inline constexpr u32 kLayerRecordSize = 12;
inline constexpr u32 kStringOffsetSize = 8;
inline constexpr u32 kPackRangeSize = 8;
// A manifest has fewer layers than this: the enabled-layer mask is 64 bits.
inline constexpr u32 kMaxLayers = 64;
inline constexpr u32 kMaxBlobsPerAsset = 3;

// Bytes of the numBlobs array of a layer with `count` assets.
constexpr u64 NumBlobsArraySize(u64 count) { return (count + 7) & ~u64{7}; }

// Scrambles or restores (the same operation) one pack file in place.
inline void ScramblePackFile(u8* bytes, u64 size) {
    u64 key = kPackKeyStart;
    u64 i = 0;
    for (; i + 8 <= size; i += 8) {
        WriteLE64(bytes + i, ReadLE64(bytes + i) ^ key);
        key *= kPackKeyMultiplier;
    }
    for (u32 k = 0; i < size; ++i, ++k) bytes[i] ^= static_cast<u8>(key >> (8 * k));
}

}  // namespace tavik::archive
