#pragma once
// Buffer assets: one blob, the raw contents of a shader-readable GPU buffer
// (R32F elements), made by the device this factory holds. The blob is freed
// as soon as the buffer holds its bytes.
//
// Threads: loads complete on the GPU thread, whichever worker asks; see
// PendingCreations.
#include "tavik/core/blob/asset_factory.h"
#include "tavik/core/ptr.h"
#include "tavik/core/typeinfo.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/pending_creations.h"

namespace tavik {

// The handle of a buffer asset; its data is the BufferId.
class BufferAsset {
public:
    BufferAsset() = default;
    explicit BufferAsset(AssetStorage* asset) : m_asset(asset) {}

    AssetStorage* Storage() const { return m_asset; }
    // 0 until loaded; a null buffer after a failed load or creation.
    BufferId Id() const;

private:
    AssetStorage* m_asset = nullptr;
};

class BufferFactory : public BlobFactory<BufferFactory> {
public:
    explicit BufferFactory(gx::GpuDevice* device);
    ~BufferFactory();
    BufferFactory(const BufferFactory&) = delete;
    BufferFactory& operator=(const BufferFactory&) = delete;

    gx::GpuDevice* Device() const { return m_device.Get(); }

    // Requests the buffer asset; the name's text is interned.
    BufferAsset Load(AssetScope& scope, AssetName name);

    static void* OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex);
    void* Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context);
    // A null buffer when there is no blob or the device refuses it.
    BufferId Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, const char* name, AssetHandle* handle);
    static void s_OnAsyncCreateComplete(void* factory, BufferId id);
    // The resolve test: false while the creation of id is pending.
    bool IsReady(BufferId id) const { return !m_pending.IsPending(id.Value()); }
    u32 NumPending() const { return m_pending.Count(); }

    static void* DataOf(BufferId id) { return reinterpret_cast<void*>(uintptr_t(id.Value())); }
    static BufferId IdOf(const void* data) { return BufferId(u16(reinterpret_cast<uintptr_t>(data))); }

private:
    Ptr<gx::GpuDevice> m_device;
    internal::PendingCreations m_pending;
};

}  // namespace tavik

tqTYPE_NAME(tavik::BufferFactory, "class tavik::BufferFactory");
