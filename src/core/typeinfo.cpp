#include "tavik/core/typeinfo.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "tavik/core/thread/atomic.h"

namespace tavik {

namespace {
// Zero before the first draw; only type-id draws touch it.
constinit Atomic s_typeIdCounter{0};
}  // namespace

u32 AssignTypeId() { return static_cast<u32>(++s_typeIdCounter); }

namespace internal {

void NameWriter::Text(const char* text) {
    if (m_full) return;
    const size_t n = strlen(text);
    if (!tqVerifyMsg(m_length + n + 1 <= kTypeNameBufferSize, "length+1 <= bufLen")) {
        // Keep what fits; the name stays terminated.
        const size_t room = kTypeNameBufferSize - 1 - m_length;
        memcpy(m_buffer + m_length, text, room);
        m_length = kTypeNameBufferSize - 1;
        m_buffer[m_length] = 0;
        m_full = true;
        return;
    }
    memcpy(m_buffer + m_length, text, n + 1);
    m_length += static_cast<u32>(n);
}

void NameWriter::Int(s64 value) {
    char digits[24];
    snprintf(digits, sizeof(digits), "%" PRId64, value);
    Text(digits);
}

}  // namespace internal
}  // namespace tavik
