#pragma once
// Counts the engine heap's raw blocks (operator new lands there too) taken
// while it counts, on every thread. The Lua state's own allocator is not the
// engine heap.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "tavik/core/heap.h"
#include "tavik/core/thread/atomic.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace tavik::test {

class HeapBlockCount {
public:
    // The sizes of the first blocks counted, to name what allocated.
    static constexpr u32 kSizesKept = 16;

    // With TAVIK_HEAP_STACKS set (address build) each counted block prints
    // the stack that took it, to find the owner; the sanitizer's symboliser
    // has its own allocator, so the printing counts nothing.
    HeapBlockCount() {
        s_stacks = std::getenv("TAVIK_HEAP_STACKS") != nullptr;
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
        if (s_stacks) PrintStack(i, size);
        return s_previous.alloc(size);
    }
    static void Free(void* p) { s_previous.free(p); }
    static void PrintStack([[maybe_unused]] s64 i, [[maybe_unused]] u64 size) {
#if defined(__SANITIZE_ADDRESS__)
        static std::mutex s_printing;
        std::lock_guard<std::mutex> lock(s_printing);
        std::fprintf(stderr, "heap block %lld: %llu bytes\n", static_cast<long long>(i),
                     static_cast<unsigned long long>(size));
        __sanitizer_print_stack_trace();
#endif
    }

    static inline Atomic64 s_blocks{0};
    static inline Atomic64 s_sizes[kSizesKept] = {};
    static inline internal::RawHeapHooks s_previous{};
    static inline bool s_stacks = false;
    bool m_counting = true;
};

}  // namespace tavik::test
