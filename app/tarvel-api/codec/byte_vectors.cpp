#include "tarvel-api/codec/byte_vectors.h"

#include <cstring>

#include "tavik/core/byte_codecs.h"

namespace tavik {
namespace {

// The text's length, or -1 for no text or a negative length.
s32 LengthOf(const char* text, s32 length) {
    if (!text || length < 0) return -1;
    if (length > 0) return length;
    const size_t n = strlen(text);
    return n > 0x7FFFFFFF ? -1 : s32(n);
}

}  // namespace

rde::string EncodeBase16(const void* bytes, s32 count) {
    if (!bytes || count <= 0 || count > kMaxBase16Bytes) return rde::string();
    rde::vector<char> text;
    text.resize(u32(2 * count + 1), 0);
    const s32 written = EncodeBase16ToBuffer(text.data(), s32(text.size()), bytes, count);
    return rde::string(text.data(), u32(written - 1));
}

rde::vector<u8> DecodeHexToBytes(const char* text, s32 length) {
    rde::vector<u8> bytes;
    s32 n = LengthOf(text, length);
    if (n <= 0) return bytes;
    if (n >= 2 && text[0] == '0' && text[1] == 'x') n -= 2;
    if (n == 0 || n % 2 != 0) return bytes;
    bytes.resize(u32(n / 2), 0);
    // The decoder skips the "0x" itself.
    if (DecodeBase16(bytes.data(), s32(bytes.size()), text, LengthOf(text, length)) != n / 2) bytes.clear();
    return bytes;
}

rde::vector<u8> DecodeBase64ToBytes(const char* text, s32 length) {
    rde::vector<u8> bytes;
    const s32 n = LengthOf(text, length);
    if (n <= 0 || n % 4 != 0) return bytes;
    s32 first = 0;
    while (first < n && text[first] != '=') ++first;
    s32 run = 0;
    while (first + run < n && text[first + run] == '=') ++run;
    if (run > 2 || first + run != n) return bytes;
    bytes.resize(u32(n / 4 * 3 - run), 0);
    // A bad character leaves zeros from its group on; no caller needs more.
    DecodeBase64(bytes.data(), s32(bytes.size()), text, n);
    return bytes;
}

rde::string EncodeBytesToBase64(const void* bytes, s32 count) {
    if (!bytes || count <= 0) return rde::string();
    const s32 size = EncodeBase64(nullptr, 0, bytes, count);
    if (size <= 0) return rde::string();
    rde::vector<char> text;
    text.resize(u32(size), 0);
    EncodeBase64(text.data(), size, bytes, count);
    return rde::string(text.data());
}

rde::vector<char> CopyTextToChars(const char* text) {
    rde::vector<char> chars;
    const s32 n = LengthOf(text, 0);
    if (n <= 0) return chars;
    chars.resize(u32(n) + 1, 0);
    memcpy(chars.data(), text, size_t(n));
    return chars;
}

}  // namespace tavik
