/*
 * Destroys counted objects, finding the whole block's start with dynamic_cast before the
 * destructor runs, then frees it.
 */
#include "vehicle/model/vd_interfaces.h"

#include "tavik/core/heap.h"

namespace tavik {

s32 IVdAutoRef::Release() {
    const s32 left = --m_refCount;
    if (left == 0) Destroy(true);
    return left;
}

void IVdAutoRef::Destroy(bool freeMemory) {
    void* block = dynamic_cast<void*>(this);
    this->~IVdAutoRef();
    if (freeMemory) AlignedFree(block);
}

}  // namespace tavik
