#pragma once
// Indices that run around a ring: menus and tables that wrap at both ends.
#include "tavik/core/assert.h"
#include "tavik/core/types.h"

namespace tavik {

// value into [0, num), negative values included; 0 when num is not positive.
inline s32 Wrap(s32 value, s32 num) {
    if (!tqVerifyMsg(0 < num, "0 < num")) return 0;
    if (value >= 0) return value % num;
    return s32((s64(num) - (-s64(value) % num)) % num);
}

}  // namespace tavik
