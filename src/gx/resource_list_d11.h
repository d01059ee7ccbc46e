#pragma once
// The record behind a ResourceListId: one engine-heap block ("GX") of a
// header and the item ids.
#include "tavik/gx/gpu_ids.h"

namespace tavik::gx {

struct ResourceListImpl {
    const char* name;  // the creator's text, not copied
    u32 count;
    u32 spare;

    ResourceId* Items() { return reinterpret_cast<ResourceId*>(this + 1); }
    const ResourceId* Items() const { return reinterpret_cast<const ResourceId*>(this + 1); }
};
static_assert(sizeof(ResourceListImpl) == 16 && sizeof(ResourceId) == 2);

}  // namespace tavik::gx
