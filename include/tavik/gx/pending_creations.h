#pragma once
// The creations a texture or buffer factory has started and the device has
// not finished yet: each keeps the blobs the device still reads. An asset
// whose id is listed is not resolved, so nobody sees a half-made object.
//
// Threads: any; one lock guards the list. Entries are added on the factory
// thread and removed by the completion, on whichever thread creates.
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"

namespace tavik {
class AssetScope;
struct AssetHandle;
struct AssetStorage;
namespace gx {
class GpuDevice;
}
}  // namespace tavik

namespace tavik::internal {

class PendingCreations {
public:
    PendingCreations() = default;
    ~PendingCreations();
    PendingCreations(const PendingCreations&) = delete;
    PendingCreations& operator=(const PendingCreations&) = delete;

    // Listed before the creation starts: its completion may come first.
    // blob1 may be null. Blobs are taken from their asset (TakeBlob).
    void Add(u16 id, void* blob0, void* blob1);
    // Removes the entry of id and frees its blobs; false (nothing changes)
    // when id is not pending.
    bool Remove(u16 id);
    bool IsPending(u16 id) const;
    u32 Count() const;
    // Until nothing is pending, running pool jobs meanwhile.
    void WaitUntilEmpty() const;

private:
    struct Entry {
        void* blob0;
        void* blob1;
        u16 id;
    };
    mutable Futex m_lock;
    rde::vector<Entry> m_entries;
    Atomic m_count{0};
};

// Requests a texture or buffer asset: the name's text interned, its loads
// completed on the GPU thread (GpuResourceThread), whichever worker asks.
AssetStorage* LoadGpuAsset(AssetScope& scope, AssetName name, void* factory, gx::GpuDevice& device,
                           BlobAllocateFn allocate, BlobCompleteFn loaded, bool (*ready)(void*, void*),
                           void (*release)(void*, void*), const char* typeName);

// The blobs an asset was loaded with, taken from the asset (TakeBlob) so the
// factory frees them once the device has read them; null where a blob is
// missing. At most two.
struct TakenBlobs {
    void* blob[2] = {};

    TakenBlobs(u32 numBlobs, void* const* blobs, AssetHandle* handle);
    void Free();
};

}  // namespace tavik::internal
