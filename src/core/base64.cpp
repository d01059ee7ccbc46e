#include "tavik/core/heap.h"
#include "tavik/core/sysinfo.h"

namespace tavik {

rde::string Base64Encode(const void* bytes, u32 count) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const u64 outLength = (u64(count) + 2) / 3 * 4;
    if (count == 0 || !tqVerify(bytes) || !tqVerify(outLength < 0xFFFFFFF0u)) return rde::string();
    const auto* in = static_cast<const u8*>(bytes);
    auto* out = static_cast<char*>(AlignedMalloc(outLength, 16, NativeCppTag()));
    char* o = out;
    u32 i = 0;
    for (; i + 3 <= count; i += 3) {
        const u32 v = u32(in[i]) << 16 | u32(in[i + 1]) << 8 | in[i + 2];
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v & 63];
    }
    if (const u32 rest = count - i) {
        const u32 v = u32(in[i]) << 16 | (rest == 2 ? u32(in[i + 1]) << 8 : 0);
        *o++ = kAlphabet[v >> 18];
        *o++ = kAlphabet[(v >> 12) & 63];
        *o++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
    rde::string result(out, static_cast<u32>(outLength));
    AlignedFree(out);
    return result;
}

s32 Base64Decode(const char* text, u32 length, u8* out, u32 capacity) {
    if (length % 4 != 0 || (length && !text)) return -1;
    auto sextet = [](char c) -> s32 {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    u32 written = 0;
    for (u32 i = 0; i < length; i += 4) {
        const bool last = i + 4 == length;
        // Padding only ends the text: "xx==" or "xxx=".
        const u32 padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        u32 v = 0;
        for (u32 k = 0; k < 4; ++k) {
            const s32 s = k >= 4 - padding ? 0 : sextet(text[i + k]);
            if (s < 0) return -1;
            v = v << 6 | u32(s);
        }
        const u32 count = 3 - padding;
        // The bits that padding drops must be zero, so each text has one form.
        if ((padding == 1 && (v & 0xFF)) || (padding == 2 && (v & 0xFFFF))) return -1;
        if (u64(written) + count > capacity) return -1;
        for (u32 k = 0; k < count; ++k) out[written++] = u8(v >> (16 - 8 * k));
    }
    return s32(written);
}

}  // namespace tavik
