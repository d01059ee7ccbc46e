#pragma once
// Bit counts of the small masks the graphics resource tables keep.
#include "tavik/core/assert.h"
#include "tavik/core/types.h"

namespace tavik {

// Parallel population count: pairs, nibbles, bytes, then one multiply that
// adds the bytes into the top one. Bits above the mask are reported and
// still counted.
inline u32 CountBitsSet_14bit(u32 i) {
    tqAssertMsg((i & ~0x7FFFu) == 0, "(i & ~0x7FFFU)==0");
    u32 v = i - ((i >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0Fu;
    return (v * 0x01010101u) >> 24;
}

inline u32 CountBitsSet_8bit(u32 i) {
    tqAssertMsg((i & ~0xFFu) == 0, "(i & ~0xFFU)==0");
    return CountBitsSet_14bit(i);
}

}  // namespace tavik
