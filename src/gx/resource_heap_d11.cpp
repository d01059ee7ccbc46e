// Resource heaps: resources created together from descriptions, at once
// or as one job on the device's pool, and released together.
#include <cstring>
#include <new>

#include "gx/gpu_device_d11.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/gx/resource_list.h"

namespace tavik::gx {

namespace {


using Desc = CreateResourceDesc;

// The heap array of a description's type: 0 textures, 1 buffers, 2
// constant buffers, 3 resource lists; -1 for a type that is skipped.
s32 KindOf(s32 type) {
    switch (type) {
        case Desc::Texture:
        case Desc::TextureFromData:
        case Desc::TextureAlias:
            return 0;
        case Desc::Buffer:
            return 1;
        case Desc::ConstantBuffer:
            return 2;
        case Desc::ResourceList:
            return 3;
        default:
            return -1;
    }
}

// Index unchecked: callers must drop KindOf's -1 first. The reference lets them change the heap's
// own count and capacity.
ResourceHeap::Ids& Array(ResourceHeap& heap, s32 kind) {
    ResourceHeap::Ids* const arrays[4] = {&heap.textures, &heap.buffers, &heap.constantBuffers, &heap.resourceLists};
    return *arrays[kind];
}

// Every id comes back as a plain u16, so one caller can file it under any of the four kinds. The
// cases match the types KindOf accepts; a type added only to KindOf would end in the default and
// record id 0.
u16 Create(GpuDevice& device, const Desc& d) {
    switch (d.type) {
        case Desc::Texture: {
            const auto& p = d.texture;
            return device
                .CreateTexture(nullptr, d.info, p.flags, p.width, p.height, p.depth, p.mipLevels, p.format, p.data,
                               TextureId(d.recycle), p.callback, p.vram, p.vramSize)
                .Value();
        }
        case Desc::TextureFromData: {
            const auto& p = d.textureFromData;
            return device
                .CreateTexture(nullptr, d.info, p.header, p.data, p.size, p.headerIsSeparate, p.flags,
                               TextureId(d.recycle), p.callback)
                .Value();
        }
        case Desc::TextureAlias: {
            const auto& p = d.alias;
            return device
                .CreateTextureAlias(nullptr, d.info, TextureId(p.source), p.firstSlice, p.firstMip, p.flags, p.width,
                                    p.height, p.sliceCount, p.mipCount, p.format, TextureId(d.recycle))
                .Value();
        }
        case Desc::Buffer: {
            const auto& p = d.buffer;
            return device
                .CreateBuffer(d.info, p.data, p.size, p.bindFlags, p.usage, &p.format, p.useExistingAllocation,
                              BufferId(d.recycle))
                .Value();
        }
        case Desc::ConstantBuffer: {
            const auto& p = d.constantBuffer;
            return device.CreateConstantBuffer(d.info, p.data, p.size, p.usage, ConstantBufferId(d.recycle)).Value();
        }
        case Desc::ResourceList: {
            const auto& p = d.list;
            return device.CreateResourceList(d.info, p.numItems, p.initCount, p.initialData, ResourceListId(d.recycle))
                .Value();
        }
        default:
            return 0;
    }
}

// The job's record, with its own copy of the descriptions behind it.
struct HeapJob {
    GpuDeviceD11* device;
    GpuResourceInfo info;
    ResourceHeap* heap;
    u32 count;
    // Held by value, because the job may run after CreateResourceHeap has returned and the
    // caller's object is gone.
    ResourceHeapCompletion completion;

    // The descriptions start right behind the record; the assert below keeps that address aligned
    // for them.
    Desc* Descs() { return reinterpret_cast<Desc*>(this + 1); }
};
static_assert(sizeof(HeapJob) % alignof(Desc) == 0);

// Builds the heap on whichever thread takes the job. The completion callback runs inside
// InitResourceHeap, while building is still 1, so a callback must not release this heap: the
// release would wait for a flag that is cleared only after the callback returns.
void RunHeapJob(void* data, ::tavik::internal::ThreadId*) {
    tqPROFILE_ZONE("GpuDevice_CreateResourceHeap_Job");
    auto* job = static_cast<HeapJob*>(data);
    // Read out now, since the job record is freed before the heap's flag is cleared.
    ResourceHeap* heap = job->heap;
    InitResourceHeap(*job->device, *heap, ArrayView<const Desc>(job->Descs(), job->count), &job->completion);
    AlignedFree(job);
    // Last: a release waiting for the job may free the heap from here on.
    heap->building = 0;
}

}  // namespace

// Creates the resources in description order and appends their ids to the heap's arrays. It serves
// both paths, called directly or from RunHeapJob, and expects arrays already sized by
// CreateResourceHeap.
void InitResourceHeap(GpuDevice& device, ResourceHeap& heap, ArrayView<const Desc> descs,
                      const ResourceHeapCompletion* completion) {
    tqPROFILE_ZONE("GpuDevice_AllocateResourceHeap");
    for (u32 i = 0; i < descs.Size(); ++i) {
        // A copy, because recycle may be filled in below and the caller's descriptions are const.
        Desc d = descs[i];
        const s32 kind = KindOf(d.type);
        if (kind < 0) continue;
        ResourceHeap::Ids& ids = Array(heap, kind);
        // Capacities were counted with the same KindOf, so a heap fresh from CreateResourceHeap
        // has room for each of its descriptions.
        if (!tqVerifyMsg(ids.count < ids.capacity, "ids.count < ids.capacity")) continue;
        tqAssertMsg(d.result || d.recycle, "d.result || d.recycle");
        // A result that already holds an id asks for recreation in place: with *result 7 and
        // recycle 0, recycle becomes 7, and the assert below expects 7 back. An explicit recycle
        // id takes precedence.
        if (d.result && *d.result && !d.recycle) d.recycle = *d.result;
        const u16 r = Create(device, d);
        // An id of 0 is stored too and keeps its place in the array; ReleaseResourceHeap skips it.
        ids.ids[ids.count++] = r;
        if (d.result) {
            tqAssertMsg(!*d.result || *d.result == r, "!*d.result || *d.result == r");
            *d.result = r;
        }
    }
    // Called once, after the last description, even if some were skipped or gave id 0.
    if (completion && completion->callback) completion->callback(completion->userData, &heap);
}

// Counts the descriptions by kind, allocates the heap to fit, then fills it. Only a call with a
// callback, on a device with a pool, is deferred; otherwise the resources have been created by the
// time this returns. A deferred heap is returned while its arrays may still be growing, so read
// them only from the callback on.
ResourceHeapId GpuDevice::CreateResourceHeap(const GpuResourceInfo& info, ArrayView<const CreateResourceDesc> descs,
                                             const ResourceHeapCompletion* completion) {
    tqPROFILE_ZONE("GpuDevice_CreateResourceHeap");
    auto& self = Impl(this);
    u32 counts[4] = {};
    for (u32 i = 0; i < descs.Size(); ++i)
        if (const s32 kind = KindOf(descs[i].type); kind >= 0) ++counts[kind];

    // The record and its four arrays in one block; each array starts empty
    // and InitResourceHeap appends to it.
    const u32 total = counts[0] + counts[1] + counts[2] + counts[3];
    void* block = AlignedMalloc(sizeof(ResourceHeap) + u64(total) * sizeof(u16), 16, memory_tags::kGX);
    auto* heap = new (block) ResourceHeap{};
    u16* next = reinterpret_cast<u16*>(heap + 1);
    // The arrays lie back to back. Two textures, an alias and a buffer give counts 3, 1, 0, 0: the
    // textures start at element 0, the buffers at 3, and the two empty arrays both at 4, with
    // capacity 0.
    for (s32 k = 0; k < 4; ++k) {
        Array(*heap, k).ids = next;
        Array(*heap, k).capacity = counts[k];
        next += counts[k];
    }

    if (completion && completion->callback && self.m_pool) {
        auto* job = static_cast<HeapJob*>(
            AlignedMalloc(sizeof(HeapJob) + u64(descs.Size()) * sizeof(Desc), 16, memory_tags::kGX));
        new (job) HeapJob{&self, info, heap, descs.Size(), *completion};
        // Only the description structs are copied. Their data and result pointers still lead to
        // the caller's memory, which must stay valid until the job has run. The size test keeps a
        // null source away from memcpy.
        if (descs.Size()) std::memcpy(static_cast<void*>(job->Descs()), descs.Data(), descs.Size() * sizeof(Desc));
        // Set before the push: a fast worker could otherwise clear the flag first, and this store
        // would then leave it at 1 and a release waiting forever.
        heap->building = 1;
        self.m_pool->PushJob({&RunHeapJob, job});
    } else {
        InitResourceHeap(*this, *heap, descs, completion);
    }
    return heap;
}

// Releases each recorded id through its own kind's call, then the block. That includes ids that
// were recreated in place, so a recycled resource belongs to the heap from then on. The heap
// pointer is dead afterwards.
void GpuDevice::ReleaseResourceHeap(ResourceHeapId heap) {
    if (!tqVerifyMsg(heap, "heap")) return;
    auto& self = Impl(this);
    // A heap still being built is finished first; this thread helps the
    // pool meanwhile, so a pool without free workers still gets there.
    if (int(heap->building) != 0) {
        BusyWait<0> wait(GetCurrentThreadInfo());
        auto* pool = static_cast<JobPoolImpl*>(self.m_pool);
        // RunJob is not told which job to take, so unrelated work may run inside this call; don't
        // hold a lock here that a job could need.
        while (int(heap->building) != 0)
            if (!pool->RunJob(GetCurrentThreadInfo())) wait.Wait();
    }
    for (u32 i = 0; i < heap->textures.count; ++i)
        if (heap->textures.ids[i]) ReleaseTexture(TextureId(heap->textures.ids[i]));
    for (u32 i = 0; i < heap->buffers.count; ++i)
        if (heap->buffers.ids[i]) ReleaseBuffer(BufferId(heap->buffers.ids[i]));
    for (u32 i = 0; i < heap->constantBuffers.count; ++i)
        if (heap->constantBuffers.ids[i]) ReleaseConstantBuffer(ConstantBufferId(heap->constantBuffers.ids[i]));
    for (u32 i = 0; i < heap->resourceLists.count; ++i)
        if (heap->resourceLists.ids[i]) ReleaseResourceList(ResourceListId(heap->resourceLists.ids[i]));
    // The heap was built by placement new in a raw block, so it is destroyed by hand. The id
    // arrays share that block and go with it.
    heap->~ResourceHeap();
    AlignedFree(heap);
}

// Twelve indices make 4 list triangles, 10 strip triangles, 6 lines or 12 points. Where asserts
// don't stop it, a leftover is dropped by the division: 7 indices give 2 triangles. An unknown
// type counts as 0.
u32 IndexCountToPrimCount(u32 primitiveType, u32 indexCount) {
    switch (primitiveType) {
        case PrimitiveType::TriangleList:
            tqAssertMsg(indexCount % 3 == 0, "indexCount % 3 == 0");
            return indexCount / 3;
        case PrimitiveType::TriangleStrip:
            // Fewer than 3 indices draw nothing; never a wrapped count.
            if (!tqVerifyMsg(indexCount > 2, "indexCount > 2")) return 0;
            return indexCount - 2;
        case PrimitiveType::LineList:
            tqAssertMsg(indexCount % 2 == 0, "indexCount % 2 == 0");
            return indexCount / 2;
        case PrimitiveType::PointList:
            return indexCount;
        default:
            tqAssertMsg(false, "false");
            return 0;
    }
}

}  // namespace tavik::gx
