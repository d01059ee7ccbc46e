#pragma once
// Geometry assets (".geo"): vertex and index data of models on the device it
// holds, one vertex-stream state group per stream format, and the side data
// game code reads (geometry_asset.h).
#include "tavik/core/blob/asset_factory.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/typeinfo.h"
#include "tavik/gx/geometry_asset.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

// The GPU resource thread of a device's asset factories: the worker that
// owns the device's immediate context, whichever worker requests the asset
// (one factory has one thread in every scope).
TaskSection GpuResourceThread(gx::GpuDevice* device);

class GeometryFactory : public BlobFactory<GeometryFactory> {
public:
    explicit GeometryFactory(gx::GpuDevice* device);
    ~GeometryFactory();
    GeometryFactory(const GeometryFactory&) = delete;
    GeometryFactory& operator=(const GeometryFactory&) = delete;

    gx::GpuDevice* Device() const { return m_device.Get(); }

    // The shared geometry of a failed or damaged load: no buffers, no stream
    // formats, no side data. Resolves and releases nothing.
    static const gx::GeometryBlob& EmptyGeometry();

    // Where loads complete: GpuResourceThread of the device.
    TaskSection AssetHandlingThread() const;
    // Requests a geometry (name interned for the program's life).
    const gx::GeometryAsset* Load(AssetScope& scope, AssetName name);

    // Blob 0 is the asset's; blobs 1 and 2 are the factory's until Acquire
    // and Resolve free them.
    static void* OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex);
    void* Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context);
    // Checks the blobs whole, then makes the buffers and keeps the patch
    // blob. Blob 0, or the empty geometry for a damaged one (logged).
    void* Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, const char* name);
    static bool Resolve(void* factory, void* data);
    static void Release(void* factory, void* data);

    // A blob for blob 1 or 2 outside a load (tests): Acquire takes it over.
    static void* NewHeapBlob(u32 size);

private:
    // A heap blob the loader holds: freed here when its load fails.
    struct HeapBlob {
        HeapBlob* next;
        AssetStorage* owner;
    };
    void* AllocateHeapBlob(AssetStorage* owner, u32 size);
    // Takes blob off the pending list; false when it is not there.
    bool TakeHeapBlob(void* blob);
    // The owner's pending blobs, or all of them.
    void FreeHeapBlobsOf(AssetStorage* owner, bool all);
    static void FreeHeapBlob(void* blob);

    Ptr<gx::GpuDevice> m_device;
    Futex m_pendingLock;
    HeapBlob* m_pending = nullptr;
};

}  // namespace tavik

tqTYPE_NAME(tavik::GeometryFactory, "class tavik::GeometryFactory");
