// Buffer assets: one blob to one shader-readable GPU buffer.
#include "tavik/gx/buffer_factory.h"

#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"

namespace tavik {

using internal::TakenBlobs;

// An empty asset gives a default id instead of reading through a null pointer.
BufferId BufferAsset::Id() const { return m_asset ? BufferFactory::IdOf(m_asset->Data()) : BufferId(); }

// Gives the loader the memory to read the blob into. A missing context returns null, while a wrong
// shape returns the kNoBlobBuffer marker.
void* BufferFactory::OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex) {
    if (!tqVerifyMsg(context && context->scope && context->handle, "context")) return nullptr;
    // Another shape is outside data: nothing is read and Acquire makes a
    // null buffer.
    if (numBlobs != 1 || index != 0 || size == 0) return kNoBlobBuffer;
    return AllocateForBlob(*context->scope, *context->handle, size, workerIndex);
}

// Turns the loaded blob into a buffer and returns its id packed as a data pointer. Bad input and
// refused creation fall back to a null buffer, so owners still get something to release.
void* BufferFactory::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context) {
    tqPROFILE_ZONE("BufferFactory_Acquire");
    const char* name = context && context->name ? context->name : "?";
    gx::GpuDevice& device = *m_device;
    // From here this function answers for the blobs: each path must either free them or leave them
    // to m_pending.
    TakenBlobs taken(numBlobs, blobs, context ? context->handle : nullptr);
    void* data = numBlobs == 1 && blobs && sizes ? blobs[0] : nullptr;
    if (!data) {
        // A failed load, or a file of another shape.
        tqLogError("Asset", "%s: buffer not loaded (%u blobs)\n", name, numBlobs);
        taken.Free();
        return DataOf(device.CreateNullBuffer());
    }
    const gx::GpuResourceInfo info(name, memory_tags::gpu::kTextureAssets);
    const gx::BufferViewFormat view{1, u32(gx::TextureFormat::R32F), 0};
    const bool async = (device.GetCapabilities().flags & gx::GpuCapabilityFlags::multicoreResources) != 0;
    BufferId reserved;
    if (async) {
        // The id is reserved first because the completion finds its blob by id. The pending entry
        // therefore has to exist before CreateBuffer is given the callback.
        reserved = device.CreateNullBuffer();
        if (!reserved.IsValid()) {
            taken.Free();
            return nullptr;
        }
        m_pending.Add(reserved.Value(), taken.blob[0], nullptr);
    }
    const gx::BufferCreatedCallback done{&s_OnAsyncCreateComplete, this};
    const BufferId id = device.CreateBuffer(info, data, sizes[0], gx::BufferBindFlags::ShaderResource,
                                            gx::UsageFlags::GpuRead, &view, false, reserved, async ? &done : nullptr);
    // Without a completion the device is done with the data once CreateBuffer returns; in the
    // async case the blob must stay until the callback.
    if (!async) taken.Free();
    if (id.IsValid()) return DataOf(id);
    // Refused: the device gave the reserved id back, and without a
    // completion the blob goes here.
    if (async) m_pending.Remove(reserved.Value());
    tqLogError("Asset", "%s: buffer not made\n", name);
    return DataOf(device.CreateNullBuffer());
}

// Runs when an async creation ends and drops the blob kept under that id. The factory pointer is
// used directly, so the factory must outlive its pending creations.
void BufferFactory::s_OnAsyncCreateComplete(void* factory, BufferId id) {
    const bool found = static_cast<BufferFactory*>(factory)->m_pending.Remove(id.Value());
    tqAssertMsg(found, "false");
}

namespace {
bool IsBufferReady(void* factory, void* data) {
    return static_cast<BufferFactory*>(factory)->IsReady(BufferFactory::IdOf(data));
}
// Null data is skipped because Acquire returns null when no id could be reserved.
void ReleaseBuffer(void* factory, void* data) {
    if (data) static_cast<BufferFactory*>(factory)->Device()->ReleaseBuffer(BufferFactory::IdOf(data));
}
}  // namespace

// Hands the shared GPU asset loader this factory and its callbacks for allocation, loaded blobs,
// readiness and release. The last two receive the factory as a void pointer and cast it back, so
// the pointer passed must be a BufferFactory.
BufferAsset BufferFactory::Load(AssetScope& scope, AssetName name) {
    return BufferAsset(internal::LoadGpuAsset(scope, name, this, *m_device, &BufferFactory::OnAllocate,
                                              &BlobFactory<BufferFactory>::OnBlobLoaded, &IsBufferReady, &ReleaseBuffer,
                                              TypeName<BufferFactory>::Get()));
}

}  // namespace tavik
