/*
 * Converts bytes to and from base 16 and base 64 text. Given a null output, the functions return
 * the size needed for input they accept, so a caller can measure, allocate and call again; the
 * encoders count the terminator. Results differ otherwise: the base 16 pair returns how much was
 * written, the base 64 pair returns 0 or -1.
 */
#include "tavik/core/byte_codecs.h"

namespace tavik {
namespace {

constexpr char kBase16Digits[] = "0123456789ABCDEF";
constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The text's length: the given one, or up to its NUL for 0.
s32 TextLength(const char* text, s32 length) {
    // A length of 0 means "up to the NUL", so text without a terminator needs its real length.
    if (length != 0) return length;
    s32 n = 0;
    while (n < 0x7FFFFFFF && text[n]) ++n;
    return n;
}

s32 Base16Value(char c) {
    // Folds lower case, so both cases decode.
    if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    for (s32 i = 0; i < 16; ++i)
        if (kBase16Digits[i] == c) return i;
    return -1;
}

s32 Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

// Stops at the first bad digit or when the output is full, and returns the bytes written so far.
// "0x1F2G" gives 1F and returns 1, though measuring it returns 2, as digits are not checked then.
s32 DecodeBase16(void* out, s32 capacity, const char* text, s32 length) {
    if (!text || length < 0 || capacity < 0) return 0;
    s32 n = TextLength(text, length);
    if (n >= 2 && text[0] == '0' && text[1] == 'x') {
        text += 2;
        n -= 2;
    }
    if (n == 0 || n % 2 != 0) return 0;
    const s32 count = n / 2;
    if (!out) return count;
    u8* bytes = static_cast<u8*>(out);
    s32 written = 0;
    while (written < count && written < capacity) {
        const s32 high = Base16Value(text[2 * written]);
        const s32 low = Base16Value(text[2 * written + 1]);
        if (high < 0 || low < 0) break;
        bytes[written++] = u8(high << 4 | low);
    }
    return written;
}

s32 EncodeBase16ToBuffer(char* out, s32 capacity, const void* bytes, s32 count) {
    if (count < 0) count = 0;
    if (count > kMaxBase16Bytes) {
        if (out && capacity > 0) out[0] = 0;
        return 0;
    }
    if (!out || capacity <= 0) return 2 * count + 1;
    const u8* in = static_cast<const u8*>(bytes);
    const s32 digits = in ? 2 * count : 0;
    // Cuts the text to fit: bytes AB CD with capacity 4 give "ABC" and return 4, terminator
    // included.
    const s32 characters = digits < capacity - 1 ? digits : capacity - 1;
    for (s32 i = 0; i < characters; ++i) out[i] = kBase16Digits[i % 2 ? in[i / 2] & 15 : in[i / 2] >> 4];
    out[characters] = 0;
    return characters + 1;
}

s32 DecodeBase64(void* out, s32 capacity, const char* text, s32 length) {
    if (!text || length < 0) return -1;
    const s32 n = TextLength(text, length);
    if (n == 0 || n % 4 != 0) return -1;
    // One run of at most two "=" that ends the text.
    s32 padding = 0;
    while (padding < n && text[n - 1 - padding] == '=') ++padding;
    if (padding > 2) return -1;
    for (s32 i = 0; i < n - padding; ++i)
        if (text[i] == '=') return -1;
    // "TWE=" has n 4 and padding 1, so 2 bytes.
    const s32 size = n / 4 * 3 - padding;
    if (!out) return size;
    if (capacity < size) return -1;
    u8* bytes = static_cast<u8*>(out);
    s32 written = 0;
    for (s32 group = 0; group < n; group += 4) {
        u32 bits = 0;
        for (s32 k = 0; k < 4; ++k) {
            const char c = text[group + k];
            const s32 value = c == '=' ? 0 : Base64Value(c);
            // Groups decoded before a bad character are already in the output when this returns
            // -1.
            if (value < 0) return -1;
            bits = bits << 6 | u32(value);
        }
        for (s32 k = 0; k < 3 && written < size; ++k) bytes[written++] = u8(bits >> (16 - 8 * k));
    }
    return 0;
}

s32 EncodeBase64(char* out, s32 capacity, const void* bytes, s32 count) {
    // Rounds up to whole groups, in 64 bits so that large counts cannot overflow: 4 bytes need 8
    // characters.
    const s64 size = count > 0 ? 4 * ((s64(count) + 2) / 3) : 0;
    if (size + 1 > 0x7FFFFFFF) return -1;
    if (!out) return s32(size + 1);
    if (!bytes || count <= 0 || capacity < size + 1) return -1;
    const u8* in = static_cast<const u8*>(bytes);
    s32 w = 0;
    for (s32 i = 0; i < count; i += 3) {
        const s32 left = count - i;
        // Missing bytes count as zero. A lone 4D gives the digits 19 and 16, hence "TQ==".
        const u32 bits = u32(in[i]) << 16 | (left > 1 ? u32(in[i + 1]) << 8 : 0) | (left > 2 ? in[i + 2] : 0);
        out[w++] = kBase64Digits[bits >> 18];
        out[w++] = kBase64Digits[bits >> 12 & 63];
        out[w++] = left > 1 ? kBase64Digits[bits >> 6 & 63] : '=';
        out[w++] = left > 2 ? kBase64Digits[bits & 63] : '=';
    }
    out[w] = 0;
    return 0;
}

}  // namespace tavik
