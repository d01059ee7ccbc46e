#pragma once
// A private copy of one technique resource list: a GPU resource list of the
// list's texture count, whose texture ids are written slot by slot between
// BeginEdit and EndEdit on one GpuContext. Materials own them.
//
// Release (with the device) before deleting; the destructor only checks.
#include "tavik/core/owner.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/shader_pack.h"

namespace tavik {

class ResourceList {
public:
    // A list named after the description, starting with the items of the
    // live list `source` (as many as both have), else empty. The id is 0
    // when the device refused it (logged).
    ResourceList(gx::GpuDevice& device, const gx::ResList& list, ResourceListId source);
    ~ResourceList();
    ResourceList(const ResourceList&) = delete;
    ResourceList& operator=(const ResourceList&) = delete;

    // Locks the live list's items for writing in place on ctx.
    void BeginEdit(gx::GpuContext& ctx);
    // Writes id at the texture's binding index. Misuse (no edit, a bad
    // member, an index past the list's items) is reported and writes
    // nothing.
    void SetResource(s32 member, TextureId id);
    // The context forgets the lists it bound, so its next submission binds
    // the new items; the lock is cleared.
    void EndEdit(gx::GpuContext& ctx);
    bool IsEditing() const { return m_lock.mapped; }

    // Releases the GPU list (once; the id becomes 0).
    void Release(gx::GpuDevice& device);

    // The index of the texture of that name, ignoring case; -1 when none.
    s32 FindMember(const char* name) const;

    ResourceListId Id() const { return m_id.Get(); }
    const gx::ResList& Description() const { return *m_list; }
    u32 Slot() const { return m_list->slot; }

private:
    OwnId<ResourceListId> m_id;  // declared before the lock: the lock's check runs first
    const gx::ResList* m_list;
    gx::ResourceLock m_lock;
};

}  // namespace tavik
