#pragma once
#include "tavik/core/types.h"

namespace tavik {

constexpr u32 kFnv32aOffsetBasis = 0x811C9DC5u;
constexpr u32 kFnv32aPrime = 0x01000193u;

// 32-bit FNV-1a; passing the hash of one text as the seed of the next hashes
// their concatenation. A null text returns the seed.
constexpr u32 Fnv32a(const char* text, u32 seed = kFnv32aOffsetBasis) {
    if (!text) return seed;
    u32 h = seed;
    for (; *text; ++text) h = (h ^ static_cast<u8>(*text)) * kFnv32aPrime;
    return h;
}

// The same over size bytes.
inline u32 Fnv32aBytes(const void* bytes, u64 size, u32 seed = kFnv32aOffsetBasis) {
    const u8* p = static_cast<const u8*>(bytes);
    u32 h = seed;
    for (u64 i = 0; i < size; ++i) h = (h ^ p[i]) * kFnv32aPrime;
    return h;
}

constexpr u64 kFnv64aOffsetBasis = 0xCBF29CE484222325ull;
constexpr u64 kFnv64aPrime = 0x100000001B3ull;

// 64-bit FNV-1a of a text; a null text returns the seed.
constexpr u64 Fnv64a(const char* text, u64 seed = kFnv64aOffsetBasis) {
    if (!text) return seed;
    u64 h = seed;
    for (; *text; ++text) h = (h ^ static_cast<u8>(*text)) * kFnv64aPrime;
    return h;
}
// The same over size bytes.
inline u64 Fnv64aBytes(const void* bytes, u64 size, u64 seed = kFnv64aOffsetBasis) {
    const u8* p = static_cast<const u8*>(bytes);
    u64 h = seed;
    for (u64 i = 0; i < size; ++i) h = (h ^ p[i]) * kFnv64aPrime;
    return h;
}

}  // namespace tavik
