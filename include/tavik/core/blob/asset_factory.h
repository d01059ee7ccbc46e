#pragma once
// The factory contract. A factory turns the blobs of an asset into the
// asset's object and destroys that object again; its address identifies it
// in the asset tables and its AssetFactoryInfo tells scopes and the loader
// which callbacks to run and where. BlobFactory<T> gives a factory T the two
// blob callbacks in their common form; T supplies
//   void* Acquire(u32 numBlobs, void* const* buffers, const u32* sizes, BlobLoadContext* context)
// returning the asset's object (null allowed; a failed load arrives with 0
// blobs), and an OnAllocate that checks the blob count and size for its kind
// and returns AllocateForBlob.
//
// Threads: allocation runs inside the loader's update on the scope's first
// user worker; OnBlobLoaded and Acquire run on one worker of factoryThread
// inside the loader's items lock, so Acquire must not wait for loader work.
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/heap.h"

namespace tavik {

class BlobFactoryBase {
public:
    // The payload address of a new blob buffer of size bytes (16-aligned),
    // freed when the asset is released. Null on any worker but the scope's
    // lowest user worker: the loader asks again on a later update. The
    // untagged tag means "Asset".
    static void* AllocateForBlob(AssetScope& scope, AssetHandle& handle, u32 size, u32 workerIndex,
                                 MemoryTag tag = MemoryTag());
    // Takes a buffer of AllocateForBlob away from its asset, for a factory
    // done with the bytes before the asset goes: the asset's release no
    // longer frees it, FreeTakenBlob does. Only while the asset is being
    // acquired (its list is not touched then). False, changing nothing, when
    // the asset does not hold it.
    static bool TakeBlob(AssetHandle& handle, void* blob);
    static void FreeTakenBlob(void* blob);
};

template <class T>
class BlobFactory : public BlobFactoryBase {
public:
    // The loader's completion: makes the object and counts the scope's load
    // down.
    static void OnBlobLoaded(u32 numBlobs, void* const* buffers, const u32* sizes, BlobLoadContext* context,
                             BlobLoader*) {
        if (!tqVerifyMsg(context && context->factory && context->scope && context->handle, "context.factory == this"))
            return;
        AssetStorage* asset = context->handle->asset.load();
        if (!tqVerifyMsg(asset, "asset")) return;
        const bool isRefresh = asset->Data() != nullptr;
        tqAssertMsg(!isRefresh, "!isRefresh");
        void* object = static_cast<T*>(context->factory)->Acquire(numBlobs, buffers, sizes, context);
        asset->m_data.store(object);
        tqAssertMsg(!object || asset->Data(), "!h || asset->Data()");
        context->scope->OnBlobLoaded(context->handle);
    }
};

}  // namespace tavik
