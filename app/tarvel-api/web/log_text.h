#pragma once
// Outside text (a node's, a reply's, the caller's) as it goes into a log
// line: its first kLogTextBytes bytes, "..." after a longer one, and control
// bytes shown as "?", so no line grows with what a peer sends.
#include "tavik/core/types.h"

namespace tavik {

inline constexpr u32 kLogTextBytes = 48;

class LogText {
public:
    // Up to length bytes of text, stopping at its NUL; null reads as "".
    explicit LogText(const char* text, u64 length = ~0ull) {
        u32 n = 0;
        for (; text && n < length && text[n] && n < kLogTextBytes; ++n)
            m_text[n] = static_cast<unsigned char>(text[n]) < 0x20 || text[n] == 0x7F ? '?' : text[n];
        const bool cut = text && n < length && text[n] != 0;
        for (u32 i = 0; cut && i < 3; ++i) m_text[n++] = '.';
        m_text[n] = 0;
    }
    const char* c_str() const { return m_text; }

private:
    char m_text[kLogTextBytes + 4];
};

}  // namespace tavik
