/*
 * Hands out slot indices from a fixed range in constant time, using a free list stored as relative
 * offsets. The enumerable variant also keeps used slots on a doubly linked list, newest first,
 * which Next walks. Nothing here locks, so callers must keep Alloc and Release from overlapping.
 */
#include "tavik/gx/gpu_pool.h"

#include <cstring>

#include "tavik/core/log.h"

namespace tavik {

constinit Atomic g_logPool{1};

namespace gx {

template <int Enumerable>
PoolBase<Enumerable>::PoolBase(Scope& scope, u32 size) : m_size(size ? size : 1) {
    tqAssert(size >= 1);
    tqAssertMsg(!Enumerable || m_size < 0xFFFF, "!Enumerable || size < 0xFFFF");
    if (Enumerable && m_size >= 0xFFFF) m_size = 0xFFFE;  // 0xFFFF is the missing link
    m_offsNextFreeMinusOne = scope.Alloc<s32>(m_size);
    // An offset of 0 means the following slot, so zeroed memory already chains 0, 1, 2 and so on;
    // -1 in the last slot ends the chain.
    std::memset(m_offsNextFreeMinusOne, 0, sizeof(s32) * m_size);
    m_offsNextFreeMinusOne[m_size - 1] = -1;
    m_allocated = scope.Alloc<u8>(m_size);
    std::memset(m_allocated, 0, m_size);
    if constexpr (Enumerable != 0) {
        m_usedLinks = scope.Alloc<Links>(m_size);
        // Bytes of 0xFF make both 16-bit links 0xFFFF, the missing link.
        std::memset(m_usedLinks, 0xFF, sizeof(Links) * m_size);
    }
}

template <int Enumerable>
s32 PoolBase<Enumerable>::Alloc() {
    const s32 i = m_firstFree;
    if (i < 0) {
        if (g_logPool) tqLogInfo("Pool", "Alloc fail - Pool full\n");
        return -1;
    }
    const s32 a = m_offsNextFreeMinusOne[i];
    if (a != -1) {
        m_firstFree = i + a + 1;
    } else {
        m_firstFree = -1;
        if (g_logPool) tqLogInfo("Pool", "Pool filled\n");
    }
    m_offsNextFreeMinusOne[i] = -1;
    m_allocated[i] = 1;
    if constexpr (Enumerable != 0) {
        Links& link = m_usedLinks[i];
        tqAssert(link.prev == kNoLink && link.next == kNoLink);
        link.prev = kNoLink;
        link.next = m_used < 0 ? kNoLink : u16(m_used);
        if (m_used >= 0) m_usedLinks[m_used].prev = u16(i);
        m_used = i;
    }
    ++m_dbgCount;
    return i;
}

template <int Enumerable>
void PoolBase<Enumerable>::Release(s32 index) {
    if (!tqVerifyMsg(index >= 0 && u32(index) < m_size, "index >= 0 && (uint)index < m_size")) return;
    // A second release would chain the slot into the free list twice.
    if (!tqVerifyMsg(m_allocated[index] != 0, "Release of a free pool slot")) return;
    // Freeing slot 2 while slot 7 heads the list stores 7 - 2 - 1 = 4, and Alloc later gets back 2
    // + 4 + 1 = 7. A real link never comes out as -1, since the slot would have to follow itself.
    m_offsNextFreeMinusOne[index] = m_firstFree < 0 ? -1 : m_firstFree - index - 1;
    m_allocated[index] = 0;
    if constexpr (Enumerable != 0) {
        Links& link = m_usedLinks[index];
        if (link.prev != kNoLink)
            m_usedLinks[link.prev].next = link.next;
        else
            m_used = link.next == kNoLink ? -1 : s32(link.next);
        if (link.next != kNoLink) m_usedLinks[link.next].prev = link.prev;
        link = {kNoLink, kNoLink};
    }
    --m_dbgCount;
    m_firstFree = index;
}

// Release wipes the slot's links, so a loop that releases as it walks must fetch the next index
// first.
template <int Enumerable>
s32 PoolBase<Enumerable>::Next(s32 index) const requires(Enumerable != 0) {
    if (!tqVerify(index >= 0 && u32(index) < m_size)) return -1;
    const u16 next = m_usedLinks[index].next;
    return next == kNoLink ? -1 : s32(next);
}

template <int Enumerable>
bool PoolBase<Enumerable>::Dbg_ValidateIndex(u32 index) const {
    if (!tqVerifyMsg(index < m_size, "i < m_size")) return false;
    return tqVerifyMsg(m_allocated[index] != 0, "m_offsNextFreeMinusOne[i] == -1");
}

template class PoolBase<0>;
template class PoolBase<1>;

}  // namespace gx
}  // namespace tavik
