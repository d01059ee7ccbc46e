/*
 * Expands the header's rows into one constant array, checks its order while compiling, and serves
 * lookups from it by binary search.
 */
#include "d3d11/dxgi_format.h"

namespace d3d11shim {
namespace {

constexpr DXGI_FORMAT DXGI_FORMAT__ = DXGI_FORMAT_UNKNOWN;  // the table's "no family"

// A 4x4 block has 16 pixels, so its bytes are bits * 16 / 8: BC1 has 4 * 2 = 8, BC7 has 16.
// Uncompressed, 96 bits make 12 bytes.
constexpr FormatInfo kFormats[] = {
#define DXGI_FORMAT_ROW(name, value, bits, family, channels, flags) \
    {DXGI_FORMAT_##name,                                            \
     "DXGI_FORMAT_" #name,                                          \
     bits,                                                          \
     ((flags)&kCompressed) ? (bits)*2 : (bits) / 8,                 \
     ((flags)&kCompressed) ? 4u : 1u,                               \
     DXGI_FORMAT_##family,                                          \
     channels,                                                      \
     flags},
    DXGI_FORMAT_TABLE(DXGI_FORMAT_ROW)
#undef DXGI_FORMAT_ROW
};

constexpr bool InValueOrder() {
    for (UINT i = 1; i < sizeof(kFormats) / sizeof(kFormats[0]); ++i)
        if (kFormats[i - 1].format >= kFormats[i].format) return false;
    return true;
}
static_assert(InValueOrder(), "FindFormat searches by value");

}  // namespace

// Finds the first row not below the value, then checks for equality: 66 lands on row 67 and
// returns null. The result points into the constant table and is never freed.
const FormatInfo* FindFormat(DXGI_FORMAT format) {
    UINT lo = 0, hi = sizeof(kFormats) / sizeof(kFormats[0]);
    while (lo < hi) {
        const UINT mid = (lo + hi) / 2;
        if (kFormats[mid].format < format)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < sizeof(kFormats) / sizeof(kFormats[0]) && kFormats[lo].format == format ? &kFormats[lo] : nullptr;
}

const FormatInfo* Formats(UINT* count) {
    *count = sizeof(kFormats) / sizeof(kFormats[0]);
    return kFormats;
}

}  // namespace d3d11shim
