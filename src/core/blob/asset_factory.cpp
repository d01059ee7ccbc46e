#include "tavik/core/blob/asset_factory.h"

#include "tavik/core/blob/blob_loader.h"

namespace tavik {

void* BlobFactoryBase::AllocateForBlob(AssetScope& scope, AssetHandle& handle, u32 size, u32 workerIndex,
                                       MemoryTag tag) {
    const u32 users = scope.UserMask();
    if (!tqVerifyMsg(users != 0, "value != 0")) return nullptr;
    if (static_cast<u32>(__builtin_ctz(users)) != workerIndex) return nullptr;
    AssetStorage* asset = handle.asset.load();
    if (!tqVerifyMsg(asset, "asset")) return nullptr;
    // The first word links the block into the asset's list; the payload
    // starts 16 bytes in, keeping its alignment.
    void* block = AlignedMalloc(u64{size} + 16, 16, tag ? tag : AssetMemoryTag());
    *static_cast<void**>(block) = asset->m_allocations;
    asset->m_allocations = block;
    return static_cast<u8*>(block) + 16;
}

bool BlobFactoryBase::TakeBlob(AssetHandle& handle, void* blob) {
    AssetStorage* asset = handle.asset.load();
    if (!tqVerifyMsg(asset && blob, "asset && blob")) return false;
    void* block = static_cast<u8*>(blob) - 16;
    for (void** link = &asset->m_allocations; *link; link = static_cast<void**>(*link)) {
        if (*link != block) continue;
        *link = *static_cast<void**>(block);
        *static_cast<void**>(block) = nullptr;
        return true;
    }
    return false;
}

void BlobFactoryBase::FreeTakenBlob(void* blob) {
    if (blob) AlignedFree(static_cast<u8*>(blob) - 16);
}

}  // namespace tavik
