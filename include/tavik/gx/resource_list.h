#pragma once
// Resource lists (small arrays of texture and buffer ids a shader reads
// through one slot) and resource heaps (resources created and released
// together, optionally on the device's job pool).
//
// Lists and heaps are made by the device (GpuDevice::CreateResourceList,
// CreateResourceHeap); GpuContext::Update rewrites a list's items.
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

// The heap record itself is the heap's id; callers hold it as
// OwnId<ResourceHeapId> and hand it back to GpuDevice::ReleaseResourceHeap.
struct tag_ResourceHeapId {
    struct Ids {
        u16* ids;
        u32 count;
        u32 capacity;  // room made for the heap's descriptions
    };
    // The ids created, per kind, in description order. A heap built as a
    // job is filled once its completion has been called.
    Ids textures;         // descriptions of types 0 to 2
    Ids buffers;          // type 3
    Ids constantBuffers;  // type 4
    Ids resourceLists;    // type 5
    Atomic building;      // 1 until the job that fills it has finished with it
};

namespace gx {

using ResourceHeap = tag_ResourceHeapId;

// One resource of a heap: the creation call of its type with these
// parameters (their meaning is that of the call).
struct CreateResourceDesc {
    enum Type : s32 {
        Texture = 0,          // CreateTexture from a description
        TextureFromData = 1,  // CreateTexture from a DDS file, on the job pool with a callback
        TextureAlias = 2,     // CreateTextureAlias
        Buffer = 3,           // CreateBuffer
        ConstantBuffer = 4,   // CreateConstantBuffer
        ResourceList = 5,     // CreateResourceList
    };

    struct TextureParams {
        u32 flags, width, height, depth, mipLevels;
        TextureFormat format;
        const void* data;
        const TextureCreatedCallback* callback;
        void* vram;
        u32 vramSize;
    };
    struct TextureFromDataParams {
        const void* header;
        const void* data;
        u32 size;
        bool headerIsSeparate;
        u32 flags;
        const TextureCreatedCallback* callback;
    };
    struct TextureAliasParams {
        u16 source;
        u32 firstSlice, firstMip, flags, width, height, sliceCount, mipCount;
        TextureFormat format;
    };
    struct BufferParams {
        const void* data;
        u32 size, bindFlags, usage;
        BufferViewFormat format;
        bool useExistingAllocation;
    };
    struct ConstantBufferParams {
        const void* data;
        u32 size, usage;
    };
    struct ResourceListParams {
        u32 numItems, initCount;
        const ResourceId* initialData;
    };

    s32 type;     // a Type; negative descriptions are skipped
    u16* result;  // receives the id (may be null when recycle is set)
    GpuResourceInfo info;
    u16 recycle;  // an id to recreate in place; 0 for a new one
    union {
        TextureParams texture;
        TextureFromDataParams textureFromData;
        TextureAliasParams alias;
        BufferParams buffer;
        ConstantBufferParams constantBuffer;
        ResourceListParams list;
    };
};

// Called once the heap's resources exist (on the job's worker when the heap
// was built as a job).
struct ResourceHeapCompletion {
    void (*callback)(void* userData, ResourceHeapId heap) = nullptr;
    void* userData = nullptr;
};

// Creates the resources of descs into heap's arrays, then calls the
// completion when given. A description for which its array has no room is
// reported and not created.
void InitResourceHeap(GpuDevice& device, ResourceHeap& heap, ArrayView<const CreateResourceDesc> descs,
                      const ResourceHeapCompletion* completion);

// Primitive types of IndexCountToPrimCount.
namespace PrimitiveType {
enum : u32 { TriangleList = 0, TriangleStrip = 1, LineList = 2, PointList = 4 };
}

// Primitives drawn by indexCount indices; an unknown type is reported and 0.
u32 IndexCountToPrimCount(u32 primitiveType, u32 indexCount);

}  // namespace gx
}  // namespace tavik
