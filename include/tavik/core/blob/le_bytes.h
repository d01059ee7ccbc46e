#pragma once
// Little-endian words at any byte position of a file image. memcpy keeps
// unaligned positions well defined.
#include <bit>
#include <cstring>

#include "tavik/core/types.h"

namespace tavik {

static_assert(std::endian::native == std::endian::little, "file images are read in host order");

inline u32 ReadLE32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
inline u64 ReadLE64(const u8* p) {
    u64 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
inline s32 ReadLES32(const u8* p) { return static_cast<s32>(ReadLE32(p)); }
inline void WriteLE32(u8* p, u32 v) { std::memcpy(p, &v, sizeof(v)); }
inline void WriteLE64(u8* p, u64 v) { std::memcpy(p, &v, sizeof(v)); }

}  // namespace tavik
