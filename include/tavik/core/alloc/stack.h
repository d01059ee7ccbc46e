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
    StackAlloc(const StackAlloc&) = delete;
    StackAlloc& operator=(const StackAlloc&) = delete;

    // The cursor advanced by size, or null when that would pass the end.
    void* Alloc(u64 size) {
        void* p = size <= Room() ? m_cursor : nullptr;
        if (!tqVerifyMsg(p, "allocation")) return nullptr;
        m_cursor += size;
        return p;
    }
    // Raises the cursor to the next multiple of alignment (any positive value,
    // not only powers of two); false, cursor unchanged, when that passes the end.
    bool Align(u64 alignment) {
        const uintptr_t c = reinterpret_cast<uintptr_t>(m_cursor);
        uintptr_t pad;
        if ((alignment & (alignment - 1)) == 0)
            pad = (0 - c) & (alignment - 1);
        else {
            const uintptr_t r = c % alignment;
            pad = r ? alignment - r : 0;
        }
        if (pad > Room()) return false;
        m_cursor += pad;
        return true;
    }
    void Unwind(void* p) {
        u8* q = static_cast<u8*>(p);
        if (q == m_cursor) return;
        if (!tqVerifyMsg(q >= m_begin && q < m_end && q <= m_cursor, "p>=begin && p<end && p<=cursor")) return;
        m_cursor = q;
    }
    // Only the current owner can hand the allocator on; a mismatch is reported
    // and leaves the owner as it was, so no two scopes ever allocate from it.
    bool TransferOwnership(Scope* from, Scope* to) {
        if (!tqVerifyMsg(from == m_owner, "from==owner")) return false;
        m_owner = to;
        return true;
    }

    u8* Begin() const { return m_begin; }
    u8* End() const { return m_end; }
    u8* Cursor() const { return m_cursor; }
    Scope* Owner() const { return m_owner; }
    u64 Capacity() const { return static_cast<u64>(m_end - m_begin); }
    u64 Room() const { return static_cast<u64>(m_end - m_cursor); }
    bool Contains(const void* p) const {
        return static_cast<const u8*>(p) >= m_begin && static_cast<const u8*>(p) < m_end;
    }

    // The allocation path of scopes, for power-of-two alignments: null, with
    // the cursor unchanged, when the block cannot hold it.
    void* TryAlloc(u64 size, u64 alignment) {
        const uintptr_t p = (reinterpret_cast<uintptr_t>(m_cursor) + alignment - 1) & ~uintptr_t(alignment - 1);
        const uintptr_t e = reinterpret_cast<uintptr_t>(m_end);
        if (p > e || size > e - p) return nullptr;
        m_cursor = reinterpret_cast<u8*>(p + size);
        return reinterpret_cast<void*>(p);
    }

private:
    u8* m_begin;
    u8* m_end;
    u8* m_cursor;
    Scope* m_owner = nullptr;
};

}  // namespace tavik
