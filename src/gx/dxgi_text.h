#pragma once
// The kit's UTF-16 texts as UTF-8.
#include "d3d11/d3d11.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::gx {

// Writes at most capacity - 1 bytes and a terminator; returns the length
// the whole text needs (a result >= capacity means it was cut). Unpaired
// surrogates become U+FFFD. Reads at most units code units (a fixed-size
// field of the kit may fill its array without a terminator).
inline u32 Utf16ToUtf8(const WCHAR* in, char* out, u32 capacity, u32 units = ~0u) {
    u32 n = 0;
    auto put = [&](u32 byte) {
        if (n + 1 < capacity) out[n] = char(byte);
        ++n;
    };
    for (u32 i = 0; in && i < units && in[i]; ++i) {
        u32 c = in[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (u32(in[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6)), put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12)), put(0x80 | ((c >> 6) & 0x3F)), put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18)), put(0x80 | ((c >> 12) & 0x3F)), put(0x80 | ((c >> 6) & 0x3F)),
                put(0x80 | (c & 0x3F));
        }
    }
    if (capacity) out[n < capacity ? n : capacity - 1] = 0;
    return n;
}

// The whole text in scope.
inline char* Utf16ToUtf8(Scope& scope, const WCHAR* in, u32 units = ~0u) {
    const u32 length = Utf16ToUtf8(in, nullptr, 0, units);
    char* out = scope.Alloc<char>(length + 1);
    const u32 length2 = Utf16ToUtf8(in, out, length + 1, units);
    tqAssertMsg(length2 < length + 1, "length2 < length");
    return out;
}

}  // namespace tavik::gx
