#pragma once
// A linear allocator over one memory block; only its owner scope allocates.
#include "tavik/core/assert.h"
#include "tavik/core/types.h"

namespace tavik {

class Scope;

class StackAlloc {
public:
    StackAlloc(void* begin, u64 size)
        : m_begin(static_cast<u8*>(begin)), m_end(static_cast<u8*>(begin) + size), m_cursor(static_cast<u8*>(begin)) {
        tqAssertMsg(begin, "begin");
    }

    // The cursor advanced by size, or null when the block is full.
    void* Alloc(u64 size) {
        if (size > static_cast<u64>(m_end - m_cursor)) return nullptr;
        u8* p = m_cursor;
        m_cursor += size;
        tqAssertMsg(p, "allocation");
        return p;
    }
    // Raises the cursor to a multiple of alignment (any positive value).
    bool Align(u64 alignment) {
        if (alignment == 0) return true;
        const uintptr_t c = reinterpret_cast<uintptr_t>(m_cursor);
        const uintptr_t r = c % alignment;
        const u64 pad = r ? alignment - r : 0;
        if (pad > static_cast<u64>(m_end - m_cursor)) return false;
        m_cursor += pad;
        return true;
    }
    void Unwind(void* p) {
        u8* q = static_cast<u8*>(p);
        if (q == m_cursor) return;
        if (!tqVerifyMsg(q >= m_begin && q < m_end && q <= m_cursor, "p>=begin && p<end && p<=cursor")) return;
        m_cursor = q;
    }
    void TransferOwnership(Scope* from, Scope* to) {
        tqAssertMsg(from == m_owner, "from==owner");
        m_owner = to;
    }

    u8* Begin() const { return m_begin; }
    u8* End() const { return m_end; }
    u8* Cursor() const { return m_cursor; }
    Scope* Owner() const { return m_owner; }
    u64 Size() const { return static_cast<u64>(m_end - m_begin); }

private:
    u8* m_begin;
    u8* m_end;
    u8* m_cursor;
    Scope* m_owner = nullptr;
};

}  // namespace tavik
