#pragma once
// One object in a block of its own on the engine heap, for owners that free
// it by hand (a request handed to a callback, a record detached from its
// owner). Deleting null does nothing.
#include <new>

#include "tavik/core/heap.h"

namespace tavik {

template <class T, class... Args>
T* HeapNew(Args&&... args) {
    void* block = AlignedMalloc(sizeof(T), alignof(T), GlobalHeapTag());
    return new (block) T(static_cast<Args&&>(args)...);
}

template <class T>
void HeapDelete(T* p) {
    if (!p) return;
    p->~T();
    AlignedFree(p);
}

}  // namespace tavik
