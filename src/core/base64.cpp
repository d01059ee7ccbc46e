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

}  // namespace tavik
