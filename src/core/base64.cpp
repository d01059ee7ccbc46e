#include "tavik/core/byte_codecs.h"
#include "tavik/core/heap.h"
#include "tavik/core/sysinfo.h"

namespace tavik {

rde::string Base64Encode(const void* bytes, u32 count) {
    if (count == 0 || !tqVerify(bytes)) return rde::string();
    const s32 size = count > 0x7FFFFFFFu ? -1 : EncodeBase64(nullptr, 0, bytes, s32(count));
    if (!tqVerify(size > 0)) return rde::string();
    auto* text = static_cast<char*>(AlignedMalloc(u32(size), 16, NativeCppTag()));
    const s32 encoded = EncodeBase64(text, size, bytes, s32(count));
    rde::string result(text, encoded == 0 ? u32(size - 1) : 0);
    AlignedFree(text);
    return result;
}

s32 Base64Decode(const char* text, u32 length, u8* out, u32 capacity) {
    // An empty text is no bytes here; the codec reads a length of 0 as "up to the NUL".
    if (length == 0) return 0;
    if (!text || length > 0x7FFFFFFFu) return -1;
    const s32 size = DecodeBase64(nullptr, 0, text, s32(length));
    const s32 room = capacity > 0x7FFFFFFFu ? 0x7FFFFFFF : s32(capacity);
    if (size < 0 || DecodeBase64(out, room, text, s32(length)) != 0) return -1;
    // The bits that padding drops must be zero, so each text has one form:
    // the last group encodes back to itself.
    const s32 tail = size % 3 ? size % 3 : 3;
    char group[5];
    if (EncodeBase64(group, sizeof group, out + size - tail, tail) != 0) return -1;
    for (s32 k = 0; k < 4; ++k)
        if (group[k] != text[length - 4 + k]) return -1;
    return size;
}

}  // namespace tavik
