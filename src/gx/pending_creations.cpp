// Pending creations of the texture and buffer factories.
#include "tavik/gx/pending_creations.h"

#include "tavik/core/blob/asset_factory.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/gx/geometry_factory.h"

namespace tavik::internal {

PendingCreations::~PendingCreations() {
    // A completion still to come would reach a factory that is gone.
    if (m_count != 0) {
        tqLogWarn("Asset", "Waiting for %d texture or buffer creations\n", int(m_count));
        WaitUntilEmpty();
    }
    // A held lock here would mean that another call is still working on the entries.
    tqAssertMsg(!m_lock.dbg_IsLocked(), "value==0");
}

void PendingCreations::Add(u16 id, void* blob0, void* blob1) {
    FutexLock lock(m_lock);
    m_entries.push_back({blob0, blob1, id});
    // Counted under the same lock as the entry, so Remove cannot find an entry that is not yet
    // counted.
    ++m_count;
}

bool PendingCreations::Remove(u16 id) {
    Entry found{};
    {
        FutexLock lock(m_lock);
        u32 i = 0;
        while (i < m_entries.size() && m_entries[i].id != id) ++i;
        // An unknown id changes neither the entries nor the count.
        if (i == m_entries.size()) return false;
        found = m_entries[i];
        // The last entry fills the gap, so order is not kept: removing 4 from 4, 7, 9 leaves 9, 7.
        m_entries[i] = m_entries.back();
        m_entries.pop_back();
    }
    // Blob 1 goes with blob 0: the device has read both.
    BlobFactoryBase::FreeTakenBlob(found.blob0);
    BlobFactoryBase::FreeTakenBlob(found.blob1);
    // Lowered only after both blobs are freed, so a return from WaitUntilEmpty also means that
    // their memory has been given back. Until then Count still includes an entry that IsPending no
    // longer finds.
    --m_count;
    return true;
}

bool PendingCreations::IsPending(u16 id) const {
    FutexLock lock(m_lock);
    for (const Entry& e : m_entries)
        if (e.id == id) return true;
    return false;
}

u32 PendingCreations::Count() const { return u32(int(m_count)); }

void PendingCreations::WaitUntilEmpty() const { BusyWaitUntilZero(m_count, 0, true, false); }

AssetStorage* LoadGpuAsset(AssetScope& scope, AssetName name, void* factory, gx::GpuDevice& device,
                           BlobAllocateFn allocate, BlobCompleteFn loaded, bool (*ready)(void*, void*),
                           void (*release)(void*, void*), const char* typeName) {
    AssetName kept;
    kept.name = name.name;
    kept.strName = InternName(name.strName);
    const AssetFactoryInfo info{
        GpuResourceThread(&device),
        allocate,
        loaded,
        ready,
        release,
        0,
        typeName};
    return scope.Load(kept, factory, info);
}

// Keeps at most two blobs, and only those TakeBlob agrees to hand over. Each stays at its own
// index, even if the other was refused.
TakenBlobs::TakenBlobs(u32 numBlobs, void* const* blobs, AssetHandle* handle) {
    for (u32 i = 0; blobs && handle && i < numBlobs && i < 2; ++i)
        if (blobs[i] && BlobFactoryBase::TakeBlob(*handle, blobs[i])) blob[i] = blobs[i];
}

void TakenBlobs::Free() {
    for (void*& b : blob) {
        BlobFactoryBase::FreeTakenBlob(b);
        // Nulled so that a second Free cannot release the same blob twice.
        b = nullptr;
    }
}

}  // namespace tavik::internal
