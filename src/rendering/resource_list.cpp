// A material's copy of a technique resource list.
#include "tavik/rendering/resource_list.h"

#include <strings.h>

#include <algorithm>

#include "gx/gpu_device_d11.h"
#include "gx/resource_list_d11.h"

namespace tavik {

using namespace gx;

ResourceList::ResourceList(GpuDevice& device, const ResList& list, ResourceListId source) : m_list(&list) {
    const u32 size = list.numTextures;
    u32 initCount = 0;
    const ResourceId* items = nullptr;
    auto& lists = static_cast<GpuDeviceD11&>(device).m_resourceLists;
    if (source.IsValid() && lists.IsValidId(source.Value())) {
        if (const ResourceListImpl* bound = lists[source.Value()]) {
            // A shorter bound list must not be read past its end.
            initCount = std::min(size, bound->count);
            items = initCount ? bound->Items() : nullptr;
        }
    }
    m_id = device.CreateResourceList(GpuResourceInfo(list.name.Chars()), size, initCount, items);
}

ResourceList::~ResourceList() = default;

void ResourceList::Release(GpuDevice& device) {
    const ResourceListId id = m_id.Get();
    if (!id.IsValid()) return;
    m_id = ResourceListId();
    device.ReleaseResourceList(id);
}

s32 ResourceList::FindMember(const char* name) const {
    for (u32 i = 0; i < m_list->numTextures; ++i)
        if (strcasecmp(m_list->Textures(i)->name.Chars(), name) == 0) return s32(i);
    return -1;
}

}  // namespace tavik
