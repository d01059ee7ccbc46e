#include "vehicle/model/phys_material.h"

#include <new>

#include "tavik/core/heap.h"

namespace tavik {

PhysMaterial* PhysMaterial::Create() {
    void* block = AlignedMalloc(sizeof(PhysMaterial), alignof(PhysMaterial), NativeCppTag());
    return block ? new (block) PhysMaterial() : nullptr;
}

s32 PhysMaterial::Release() {
    const s32 left = --m_refCount;
    if (left == 0) {
        this->~PhysMaterial();
        AlignedFree(this);
    }
    return left;
}

}  // namespace tavik
