#include "tavik/core/blob/binary_factory.h"

#include "tavik/core/interned_names.h"
#include "tavik/core/profile.h"

namespace tavik {

namespace {
// The bytes go with the blob buffers.
void ReleaseNothing(void*, void*) {}
}  // namespace

void* BinaryFactory::OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex) {
    if (!tqVerifyMsg(context && context->scope && context->handle, "context")) return nullptr;
    tqAssertMsg(numBlobs && index < numBlobs, "numBlobs && idx < numBlobs");
    // No room for the terminator: the blob is not read.
    if (!tqVerifyMsg(size < 0xFFFFFFFFu, "blobSize < 0xFFFFFFFF")) return kNoBlobBuffer;
    // One byte more for the terminator: users read the bytes as text. The
    // loader still reads (and reports) size bytes.
    u8* bytes = static_cast<u8*>(AllocateForBlob(*context->scope, *context->handle, size + 1, workerIndex));
    if (bytes) bytes[size] = 0;
    return bytes;
}

void* BinaryFactory::Acquire(u32 numBlobs, void* const* buffers, const u32*, BlobLoadContext*) {
    tqPROFILE_ZONE("BinaryFactory_Acquire");
    if (!tqVerifyMsg(numBlobs, "numBlobs") || !buffers) return nullptr;
    return buffers[0];
}

AssetStorage* BinaryFactory::LoadNamed(AssetScope& scope, AssetName name) {
    AssetName kept;
    kept.name = name.name;
    kept.strName = InternName(name.strName);
    const AssetFactoryInfo info{TaskSection::FromIndex(0),
                                &BinaryFactory::OnAllocate,
                                &BlobFactory<BinaryFactory>::OnBlobLoaded,
                                nullptr,
                                &ReleaseNothing,
                                0,
                                TypeName<BinaryFactory>::Get()};
    return scope.Load(kept, this, info);
}

}  // namespace tavik
