// A material's copy of a technique resource list.
#include "tavik/rendering/resource_list.h"

#include <strings.h>

#include <algorithm>

#include "gx/gpu_context_d11.h"
#include "gx/gpu_device_d11.h"
#include "gx/resource_list_d11.h"

namespace tavik {

using namespace gx;

// Creates a device list with room for the technique list's textures and seeds it from the source
// list when that id is valid. With 5 textures and a bound list of 3, initCount is 3 and the other
// two entries get no initial id. The technique list is kept by pointer and must outlive this
// object.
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

// Opens the list for writing by pointing m_lock straight at the items of the device's record, so
// SetResource writes in place without a copy. A refused call returns before mapped is set.
void ResourceList::BeginEdit(GpuContext& ctx) {
    auto& base = static_cast<BaseContextD11&>(ctx);
    base.ValidateThread();
    auto& lists = base.m_owner->m_resourceLists;
    const u16 id = m_id.Get().Value();
    if (!tqVerifyMsg(id != 0 && lists.IsValidId(id), "m_pool.IsIndexValid(id - 1)")) return;
    ResourceListImpl* record = lists[id];
    if (!tqVerifyMsg(record, "ptr")) return;
    const u32 size = u32(sizeof(TextureId)) * record->count;
    if (!tqVerifyMsg(size > 0, "s > 0")) return;
    m_lock.data = record->Items();
    m_lock.size = size;
    m_lock.offset = 0;
    m_lock.mode = MapMode::Write;
    m_lock.dbg = 1;
    m_lock.mapped = true;
    tqAssertMsg(m_lock.size > 0, "m_lock.Size() > 0");
}

void ResourceList::SetResource(s32 member, TextureId id) {
    if (!tqVerifyMsg(m_lock.mapped, "SetResource called outside of BeginEdit/EndEdit pair")) return;
    if (!tqVerifyMsg(member >= 0 && u32(member) < m_list->numTextures, "SetResource called on invalid member")) return;
    // The member number picks a texture declaration, and the element to write comes from that
    // declaration's offset, so the two numbers may differ.
    const u32 offset = m_list->Textures(u32(member))->offset;
    // The whole element must lie inside the items, not just its start.
    if (!tqVerifyMsg((offset + 1) * sizeof(ResourceId) <= m_lock.size, "offset*sizeof(ResourceId) <= m_lock.Size()"))
        return;
    static_cast<ResourceId*>(m_lock.data)[offset] = ResourceId(id);
}

void ResourceList::EndEdit(GpuContext& ctx) {
    // A refused BeginEdit was reported there.
    if (!m_lock.mapped) return;
    auto& base = static_cast<BaseContextD11&>(ctx);
    base.ValidateThread();
    // The items changed under an unchanged id, so a context that remembers its bound lists must
    // forget them or it could take the edited list for one already set.
    switch (ContextType(base.ctxType)) {
        case ContextType::Graphics:
            static_cast<GpuContextD11&>(base).cache.ForgetResourceLists();
            break;
        case ContextType::Compute:
            static_cast<ComputeContextD11&>(base).cache.ForgetResourceLists();
            break;
        case ContextType::Dma:
            break;
    }
    m_lock.data = nullptr;
    m_lock.size = 0;
    m_lock.offset = 0;
    m_lock.mapped = false;
}

void ResourceList::Release(GpuDevice& device) {
    const ResourceListId id = m_id.Get();
    if (!id.IsValid()) return;
    // The id is cleared before the device call, so a second Release returns early.
    m_id = ResourceListId();
    device.ReleaseResourceList(id);
}

// Matches names without regard to case. The result can go to SetResource as its member, which
// refuses the -1 of a failed search.
s32 ResourceList::FindMember(const char* name) const {
    for (u32 i = 0; i < m_list->numTextures; ++i)
        if (strcasecmp(m_list->Textures(i)->name.Chars(), name) == 0) return s32(i);
    return -1;
}

}  // namespace tavik
