#pragma once
// Counts the engine heap's raw blocks (operator new lands there too) taken
// while it counts, on every thread. The Lua state's own allocator is not the
// engine heap.
#include "tavik/core/heap.h"
#include "tavik/core/thread/atomic.h"

namespace tavik::test {

class HeapBlockCount {
public:
    // The sizes of the first blocks counted, to name what allocated.
    static constexpr u32 kSizesKept = 16;

    HeapBlockCount() {
        s_blocks = 0;
        for (Atomic64& s : s_sizes) s = 0;
        s_previous = internal::SetRawHeapHooks({&Alloc, &Free});
    }
    ~HeapBlockCount() { Stop(); }
    HeapBlockCount(const HeapBlockCount&) = delete;
    HeapBlockCount& operator=(const HeapBlockCount&) = delete;

    // Restores the previous hooks; the count stays readable.
    s64 Stop() {
        if (m_counting) internal::SetRawHeapHooks(s_previous);
        m_counting = false;
        return Blocks();
    }
    s64 Blocks() const { return s64(s_blocks); }
    // Size of counted block i (i < kSizesKept and i < Blocks()).
    s64 Size(u32 i) const { return i < kSizesKept ? s64(s_sizes[i]) : 0; }

private:
    static void* Alloc(u64 size) {
        const s64 i = s_blocks.value.fetch_add(1);
        if (i >= 0 && i < s64(kSizesKept)) s_sizes[i] = s64(size);
        return s_previous.alloc(size);
    }
    static void Free(void* p) { s_previous.free(p); }

    static inline Atomic64 s_blocks{0};
    static inline Atomic64 s_sizes[kSizesKept] = {};
    static inline internal::RawHeapHooks s_previous{};
    bool m_counting = true;
};

}  // namespace tavik::test
