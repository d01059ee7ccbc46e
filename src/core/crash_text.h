/*
 * Appends text and numbers to a buffer the caller owns, and searches text for a part. Each append
 * ends in Put, the one place that knows the capacity, so callers chain calls without checking for
 * room. Numbers are first built backwards in a small array on the stack and then put out in
 * reading order.
 */
#pragma once
// Text building for the crash path: no heap, no locale, no libc formatting,
// so it is safe inside a fault handler. Output is cut at the capacity and
// always zero-terminated.
#include "tavik/core/types.h"

namespace tavik {

// Holds the pointer only, so the buffer must outlive it. With a capacity above 0, m_length stays
// below m_capacity and m_buffer[m_length] is zero.
class CrashText {
public:
    CrashText(char* buffer, u32 capacity) : m_buffer(buffer), m_capacity(capacity) {
        // With capacity 0 the buffer is never touched, not even for the zero.
        if (m_capacity) m_buffer[0] = 0;
    }

    CrashText& Add(const char* text) {
        // Null adds nothing, so optional names need no test by the caller.
        if (!text) return *this;
        while (*text) Put(*text++);
        return *this;
    }
    // Stops at the length or at a zero, whichever comes first.
    CrashText& Add(const char* text, u32 length) {
        for (u32 i = 0; i < length && text[i]; ++i) Put(text[i]);
        return *this;
    }
    CrashText& Char(char c) {
        Put(c);
        return *this;
    }
    // width 0: no leading zeros.
    CrashText& Hex(u64 value, u32 width, bool upper) {
        // The width is a minimum of at most 16: 0x2A at width 4 gives 002A, while 0x12345 keeps
        // its five digits.
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char tmp[16];
        u32 n = 0;
        do {
            tmp[n++] = digits[value & 15];
            value >>= 4;
        } while (value && n < 16);
        for (u32 i = n; i < width && i < 16; ++i) Put('0');
        while (n) Put(tmp[--n]);
        return *this;
    }
    CrashText& Dec(s64 value) {
        u64 magnitude = static_cast<u64>(value);
        if (value < 0) {
            Put('-');
            // Negated as unsigned, because the lowest s64 has no positive counterpart; its 19
            // digits fit in tmp.
            magnitude = 0 - magnitude;
        }
        char tmp[20];
        u32 n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        while (n) Put(tmp[--n]);
        return *this;
    }
    // Pads but does not shorten: 7 at width 2 gives 07, 123 gives 123.
    CrashText& Digits(u64 value, u32 width) {
        char tmp[20];
        u32 n = 0;
        do {
            tmp[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value && n < 20);
        for (u32 i = n; i < width; ++i) Put('0');
        while (n) Put(tmp[--n]);
        return *this;
    }

    const char* Text() const { return m_buffer; }
    u32 Length() const { return m_length; }

private:
    void Put(char c) {
        // Keeps one byte for the zero, so capacity 8 holds 7 characters. Once full, it drops
        // whatever follows, and the output is a plain prefix.
        if (m_length + 1 >= m_capacity) return;
        m_buffer[m_length++] = c;
        m_buffer[m_length] = 0;
    }

    char* m_buffer;
    u32 m_capacity;
    u32 m_length = 0;
};

// Case-sensitive. An empty part counts as not found, unlike with strstr.
inline bool TextContains(const char* text, const char* part) {
    if (!text || !part || !*part) return false;
    for (; *text; ++text) {
        const char* a = text;
        const char* b = part;
        while (*a && *a == *b) ++a, ++b;
        if (!*b) return true;
    }
    return false;
}

}  // namespace tavik
