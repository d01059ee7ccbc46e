/*
 * Aliases the standard exact-width integers and wraps function attributes in GCC/Clang syntax.
 */
#pragma once
// Fixed-width names used throughout the engine.
#include <cstddef>
#include <cstdint>

namespace tavik {
using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = std::int64_t;
}  // namespace tavik

// Both indices count from 1, and a non-static member function's implicit this takes 1; pass
// firstArg 0 for a va_list.
#define tqPRINTF_LIKE(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#define tqNOINLINE __attribute__((noinline))
// Already includes inline, so header definitions need no second one.
#define tqFORCEINLINE inline __attribute__((always_inline))
