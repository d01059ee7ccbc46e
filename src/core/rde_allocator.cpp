/*
 * Routes rde allocations to the tavik heap, 8-byte aligned; deallocation ignores the byte count.
 */
#include "tavik/rde/allocator.h"

#include "tavik/core/heap.h"

namespace rde {
void* allocator::allocate(std::size_t bytes, int) { return tavik::AlignedMalloc(bytes, 8, tavik::NativeCppTag()); }
void allocator::deallocate(void* p, std::size_t) noexcept { tavik::AlignedFree(p); }
}  // namespace rde
