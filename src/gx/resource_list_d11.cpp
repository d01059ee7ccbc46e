// Resource lists: creation, recreation in place, release, and the update
// of a list's items on a context.
#include "gx/resource_list_d11.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gx/gpu_device_d11.h"
#include "tavik/core/heap.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"

namespace tavik::gx {

namespace {


// A list replaced by recreation may still be read by recordings of this
// frame: its block goes once the next frame has started.
struct DeferredListFree : DeferredResourceTask {
    ResourceListImpl* list;

    static void Run(DeferredResourceTask* task, GpuDeviceD11&) {
        tqPROFILE_ZONE("DeferredListFree");
        auto* self = static_cast<DeferredListFree*>(task);
        AlignedFree(self->list);
        AlignedFree(self);
    }
};

ResourceListImpl* NewList(const char* name, u32 numItems, u32 initCount, const ResourceId* initialData) {
    void* block = AlignedMalloc(sizeof(ResourceListImpl) + u64(numItems) * sizeof(ResourceId), 16, memory_tags::kGX);
    auto* list = new (block) ResourceListImpl{name, numItems, 0};
    ResourceId* items = list->Items();
    for (u32 i = 0; i < numItems; ++i) new (items + i) ResourceId(i < initCount ? initialData[i] : ResourceId());
    return list;
}

}  // namespace

ResourceListId GpuDevice::CreateResourceList(const GpuResourceInfo& info, u32 numItems, u32 initCount,
                                             const ResourceId* initialData, ResourceListId recycle) {
    auto& self = Impl(this);
    // Only a live list can be recreated: storing into a free slot would hand
    // it out twice.
    if (recycle.IsValid() && !self.m_resourceLists.IsValidId(recycle.Value())) {
        tqLogError("GpuDevice", "CreateResourceList: recycle id %u names no live list\n", u32(recycle.Value()));
        return ResourceListId();
    }
    if (!tqVerifyMsg(initCount <= numItems, "initCount <= numItems")) initCount = numItems;
    if (!tqVerifyMsg(!!initCount == !!initialData, "!!initCount == !!initialData") && !initialData) initCount = 0;

    // The list keeps the name for its reports: a caller's buffer (a shader
    // pack's reflection, a material's name) may go first.
    const char* name = info.name && info.name[0] ? InternName(info.name) : nullptr;
    ResourceListImpl* list = NewList(name, numItems, initCount, initialData);
    if (recycle.IsValid()) {
        ResourceListImpl* old = nullptr;
        if (!self.m_resourceLists.Replace(recycle.Value(), list, &old)) {
            // Released meanwhile by another thread.
            tqLogError("GpuDevice", "CreateResourceList: recycle id %u names no live list\n", u32(recycle.Value()));
            AlignedFree(list);
            return ResourceListId();
        }
        if (old) {
            auto* task = static_cast<DeferredListFree*>(AlignedMalloc(sizeof(DeferredListFree), 8, memory_tags::kGX));
            *task = {};
            task->fn = &DeferredListFree::Run;
            task->list = old;
            self.PushResourceTask(task);
        }
        return recycle;
    }
    const u32 id = self.m_resourceLists.Alloc(list);
    if (!id) {
        tqLogError("GpuDevice", "CreateResourceList: no free resource-list id (%s)\n", info.name ? info.name : "");
        AlignedFree(list);
        return ResourceListId();
    }
    return ResourceListId(static_cast<u16>(id));
}

void GpuDevice::ReleaseResourceList(ResourceListId id) {
    if (!id.IsValid()) return;
    ResourceListImpl* list = nullptr;
    if (!tqVerifyMsg(Impl(this).m_resourceLists.Take(id.Value(), &list) && list, "ptr")) return;
    AlignedFree(list);
}

void GpuDeviceD11::ReleaseLeakedResourceLists() {
    for (u32 id = 1; id <= m_resourceLists.Capacity(); ++id) {
        ResourceListImpl* list = nullptr;
        if (!m_resourceLists.Take(id, &list)) continue;
        tqLogError("GpuDevice", "Leak detected with ID %u (%s)\n", id, list && list->name ? list->name : "");
        AlignedFree(list);
    }
}

void GpuContext::Update(ResourceListId id, u32 count, const ResourceId* ids) {
    auto& self = *static_cast<BaseContextD11*>(this);
    self.ValidateThread();
    GpuDeviceD11& device = *self.m_owner;
    // The list is not touched unless it is live.
    if (!tqVerifyMsg(device.m_resourceLists.IsValidId(id.Value()), "m_pool.IsIndexValid(id - 1)")) return;
    ResourceListImpl* list = device.m_resourceLists[id.Value()];
    if (!tqVerifyMsg(list, "ptr")) return;
    if (count != list->count)
        tqLogWarn("GpuContext", "GpuDevice::Update(ResourceListId:%x/%s) expected %d items, got %d\n", u32(id.Value()),
                  list->name ? list->name : "", int(list->count), int(count));
    const u32 n = std::min(count, list->count);
    if (n && tqVerifyMsg(ids, "ids")) std::memcpy(static_cast<void*>(list->Items()), ids, n * sizeof(ResourceId));

    switch (ContextType(self.ctxType)) {
        case ContextType::Graphics: {
            auto& g = static_cast<GpuContextD11&>(self);
            g.cache.ForgetResourceLists();
            break;
        }
        case ContextType::Compute: {
            auto& c = static_cast<ComputeContextD11&>(self);
            c.cache.ForgetResourceLists();
            break;
        }
        case ContextType::Dma:
            break;
    }
}

}  // namespace tavik::gx
