#pragma once
// Counts the engine heap blocks handed out while a benchmark's warm frames
// run, apart from the timed loop: the hooks cost a counter per allocation.
#include "tavik/core/heap.h"
#include "tavik/core/thread/atomic.h"

namespace tavik::bench {

class HeapBlockCount {
public:
    HeapBlockCount() {
        s_blocks = 0;
        s_previous = internal::SetRawHeapHooks({&Alloc, &Free});
    }
    ~HeapBlockCount() { Stop(); }
    HeapBlockCount(const HeapBlockCount&) = delete;
    HeapBlockCount& operator=(const HeapBlockCount&) = delete;

    // Restores the previous hooks; the count stays readable.
    s64 Stop() {
        if (m_counting) internal::SetRawHeapHooks(s_previous);
        m_counting = false;
        return s64(s_blocks);
    }

private:
    static void* Alloc(u64 size) {
        s_blocks += 1;
        return s_previous.alloc(size);
    }
    static void Free(void* p) { s_previous.free(p); }

    static inline Atomic64 s_blocks{0};
    static inline internal::RawHeapHooks s_previous{};
    bool m_counting = true;
};

}  // namespace tavik::bench
