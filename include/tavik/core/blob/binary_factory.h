#pragma once
// The raw bytes of one file as an asset. The object is the address of the
// first blob's bytes, followed by a zero byte so it may be read as text.
#include "tavik/core/blob/asset_factory.h"
#include "tavik/core/typeinfo.h"

namespace tavik {

class BinaryFactory : public BlobFactory<BinaryFactory> {
public:
    static void* OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex);
    void* Acquire(u32 numBlobs, void* const* buffers, const u32* sizes, BlobLoadContext* context);

    // name's text is the file name; it is kept in the interned-name set.
    AssetStorage* LoadNamed(AssetScope& scope, AssetName name);
};

}  // namespace tavik

tqTYPE_NAME(tavik::BinaryFactory, "class tavik::BinaryFactory");
