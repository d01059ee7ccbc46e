#pragma once
// A standard-library allocator over the engine heap, so the nodes of
// standard containers count under the tag of the standard allocations.
#include <cstddef>
#include <new>

#include "tavik/core/heap.h"

namespace tavik {

template <class T>
class StdHeapAllocator {
public:
    using value_type = T;

    StdHeapAllocator() noexcept = default;
    template <class U>
    StdHeapAllocator(const StdHeapAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        constexpr std::size_t kAlign = alignof(T) < 8 ? 8 : alignof(T);
        return static_cast<T*>(AlignedMalloc(u64(n) * sizeof(T), kAlign, NativeCppTag()));
    }
    void deallocate(T* p, std::size_t) noexcept { AlignedFree(p); }

    template <class U>
    friend bool operator==(const StdHeapAllocator&, const StdHeapAllocator<U>&) noexcept {
        return true;
    }
};

}  // namespace tavik
