// The geometry factory: blob 0 stays as the asset's data, blob 1's vertex
// and index data become buffers at Acquire and the blob is freed, and the
// patch blob's serialized groups become one heap StateGroup per stream
// format at Resolve.
#include <cstring>

#include "gx/gpu_device_d11.h"
#include "gx/model_asset_check.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/geometry_factory.h"
#include "tavik/gx/state_group.h"

namespace tavik {

using gx::GeometryBlob;
using gx::GeometryGpuBlob;

namespace {
// Failed loads all share this one object, and it is recognised by its address. It is const, so
// code that modifies a geometry must first rule it out with IsEmpty, as Resolve and Release do.
alignas(16) const GeometryBlob s_emptyGeometry = {};

bool IsEmpty(const void* data) { return !data || data == &s_emptyGeometry; }
// The const is cast away just to fit the loader's void* result; nothing may be written through
// this pointer.
void* EmptyData() { return const_cast<GeometryBlob*>(&s_emptyGeometry); }

// Heap blobs carry a 16-byte header: the pending-list link and the owner.
constexpr u32 kHeapBlobHeader = 16;
}  // namespace

const GeometryBlob& GeometryFactory::EmptyGeometry() { return s_emptyGeometry; }

// Gives the workers that own the device's immediate context, reduced to real worker bits. Without
// a device it falls back to mask 1, the lowest bit.
TaskSection GpuResourceThread(gx::GpuDevice* device) {
    if (!tqVerifyMsg(device, "m_device")) return TaskSection::FromMask(1);
    // Never the asking worker: the root keeps a factory's first description
    // for every scope, so a scope loading on another worker would have its
    // assets completed and released by workers it never named.
    auto& d11 = static_cast<gx::GpuDeviceD11&>(*device);
    return TaskSection::FromMask(d11.m_immediate.m_ownerMask & TaskSection::kWorkerBits);
}

TaskSection GeometryFactory::AssetHandlingThread() const { return GpuResourceThread(m_device.Get()); }

// The factory passes itself along with the static callbacks, and gets itself back as the void*
// factory argument of Resolve and Release.
const gx::GeometryAsset* GeometryFactory::Load(AssetScope& scope, AssetName name) {
    AssetName kept;
    kept.name = name.name;
    kept.strName = InternName(name.strName);
    const AssetFactoryInfo info{
        AssetHandlingThread(),           &GeometryFactory::OnAllocate, &BlobFactory<GeometryFactory>::OnBlobLoaded,
        &GeometryFactory::Resolve,       &GeometryFactory::Release,    0,
        TypeName<GeometryFactory>::Get()};
    return gx::GeometryAsset::Of(scope.Load(kept, this, info));
}

// Returns the address just past the header, which stays 16-byte aligned because the header is 16
// bytes long. A blob of 100 bytes takes a block of 116. The sum is done in 64 bits so that a size
// near the 32-bit limit cannot wrap. The new block is not on the pending list.
void* GeometryFactory::NewHeapBlob(u32 size) {
    u8* block = static_cast<u8*>(AlignedMalloc(u64(size) + kHeapBlobHeader, 16, memory_tags::kMeshAssets));
    auto* header = reinterpret_cast<HeapBlob*>(block);
    header->next = nullptr;
    header->owner = nullptr;
    return block + kHeapBlobHeader;
}

// Steps back over the header to the address that was allocated, so it accepts only pointers from
// NewHeapBlob, or null. It does not unlink: a blob still on the pending list must go through
// TakeHeapBlob first, or the list would keep a dangling link.
void GeometryFactory::FreeHeapBlob(void* blob) {
    if (blob) AlignedFree(static_cast<u8*>(blob) - kHeapBlobHeader);
}

// Puts the blob on the pending list under its owner, so that a load which fails midway can still
// have it found and freed. The list owns it until TakeHeapBlob or FreeHeapBlobsOf removes it.
void* GeometryFactory::AllocateHeapBlob(AssetStorage* owner, u32 size) {
    void* blob = NewHeapBlob(size);
    auto* header = reinterpret_cast<HeapBlob*>(static_cast<u8*>(blob) - kHeapBlobHeader);
    header->owner = owner;
    FutexLock lock(m_pendingLock);
    header->next = m_pending;
    m_pending = header;
    return blob;
}

// Hands ownership of a pending blob to the caller. The computed header address is only compared
// until a match is found, so a pointer that did not come from this factory yields false without
// its memory being read.
bool GeometryFactory::TakeHeapBlob(void* blob) {
    if (!blob) return false;
    auto* header = reinterpret_cast<HeapBlob*>(static_cast<u8*>(blob) - kHeapBlobHeader);
    FutexLock lock(m_pendingLock);
    // Walking by the address of the link lets the first entry be removed in the same way as one in
    // the middle.
    for (HeapBlob** at = &m_pending; *at; at = &(*at)->next) {
        if (*at != header) continue;
        *at = header->next;
        return true;
    }
    return false;
}

// Moves the matching blobs to a private list under the lock and frees them after it is released,
// so other loads do not wait for the frees. With blobs A1, B1, A2 pending and owner A, only B1
// stays; with all set, the owner is ignored and the list is emptied.
void GeometryFactory::FreeHeapBlobsOf(AssetStorage* owner, bool all) {
    HeapBlob* freed = nullptr;
    {
        FutexLock lock(m_pendingLock);
        for (HeapBlob** at = &m_pending; *at;) {
            HeapBlob* h = *at;
            // After an unlink the link already names the next entry, so it is advanced just for
            // blobs that are kept.
            if (!all && h->owner != owner) {
                at = &h->next;
                continue;
            }
            *at = h->next;
            h->next = freed;
            freed = h;
        }
    }
    while (freed) {
        HeapBlob* next = freed->next;
        AlignedFree(freed);
        freed = next;
    }
}

void* GeometryFactory::OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex) {
    if (!tqVerifyMsg(context && context->scope && context->handle && context->factory, "context")) return nullptr;
    // A file of another shape is outside data: nothing of it is read and
    // Acquire gives the empty geometry.
    if (numBlobs != 3 || index >= 3 || size == 0) return kNoBlobBuffer;
    if (index == 0)
        return AllocateForBlob(*context->scope, *context->handle, size, workerIndex, memory_tags::kMeshAssets);
    // Blobs 1 and 2 are freed early, so they are the factory's, asked of one
    // worker only (the one blob 0 is made on).
    const u32 users = context->scope->UserMask();
    // The lowest set bit names the worker: a user mask of 0b1100 gives worker 2, and the others
    // get null. Zero has to be tested first because __builtin_ctz is undefined for it.
    if (users == 0 || u32(__builtin_ctz(users)) != workerIndex) return nullptr;
    return static_cast<GeometryFactory*>(context->factory)->AllocateHeapBlob(context->handle->asset.load(), size);
}

void* GeometryFactory::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context) {
    const char* name = context && context->name ? context->name : "?";
    AssetStorage* owner = context && context->handle ? context->handle->asset.load() : nullptr;
    if (numBlobs == 0) {
        // A failed load: the loader drops the blobs it had.
        FreeHeapBlobsOf(owner, false);
        tqLogError("Asset", "%s: geometry not loaded", name);
        return EmptyData();
    }
    void* own[3] = {};
    // Only blobs found on the pending list are passed on. Any other pointer stays null in own, so
    // the checks see it as absent and nothing frees it.
    for (u32 i = 1; i < numBlobs && i < 3; ++i)
        if (TakeHeapBlob(blobs[i])) own[i] = blobs[i];
    // Must follow the loop above: it frees whatever the owner still has pending, which before the
    // takes would include the blobs about to be used.
    FreeHeapBlobsOf(owner, false);
    own[0] = blobs[0];
    // The loader's size array is read no further than numBlobs, as it may hold fewer than three
    // entries.
    const u32 ownSizes[3] = {numBlobs > 0 ? sizes[0] : 0, numBlobs > 1 ? sizes[1] : 0, numBlobs > 2 ? sizes[2] : 0};
    return Acquire(numBlobs, own, ownSizes, name);
}

// Owns blobs 1 and 2 from the moment it is called. On refusal both are freed; on success blob 1 is
// freed here and blob 2 lives on in patchBlob. Blob 0 is not freed on either path.
void* GeometryFactory::Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, const char* name) {
    tqPROFILE_ZONE("ModelFactory_Acquire");
    auto refuse = [&]() {
        for (u32 i = 1; i < numBlobs && i < 3; ++i) FreeHeapBlob(blobs[i]);
        return EmptyData();
    };
    if (numBlobs != 3 || !blobs[0]) {
        ReportBadBlob(name, "geometry: not three blobs");
        return refuse();
    }
    // Must run before the raw pointer arithmetic below, which relies on its bounds for the vertex
    // and index data.
    if (!tqVerifyMsg(m_device, "m_device") || !gx::CheckGeometryBlobs(blobs, sizes, name)) return refuse();
    gx::SerializedStateBlock block;
    if (static_cast<const GeometryBlob*>(blobs[0])->numStreamFormats && !block.Open(blobs[2], sizes[2], 0, name)) {
        ReportBadBlob(name, "geometry: patch blob not a state block");
        return refuse();
    }

    auto* geo = static_cast<GeometryBlob*>(blobs[0]);
    // Set even when there are no stream formats, so that Resolve or Release finds the blob and
    // frees it.
    geo->patchBlob.Set(blobs[2]);
    geo->patchBlobSize = blobs[2] ? sizes[2] : 0;
    const auto* gpu = static_cast<const GeometryGpuBlob*>(blobs[1]);
    const gx::GpuResourceInfo info(name, memory_tags::gpu::kMeshAssets);
    if (gpu->vertexDataSize) {
        // The offset counts from the field's own address: a field at byte 8 holding 24 refers to
        // byte 32 of the blob.
        const u8* data = reinterpret_cast<const u8*>(&gpu->vertexDataOffset) + gpu->vertexDataOffset;
        geo->vertexBuffer = m_device
                                ->CreateBuffer(info, data, gpu->vertexDataSize, gx::BufferBindFlags::VertexBuffer,
                                               gx::UsageFlags::GpuRead)
                                .Value();
    }
    if (gpu->indexDataSize) {
        const u8* data = reinterpret_cast<const u8*>(&gpu->indexDataOffset) + gpu->indexDataOffset;
        const u32 bind = gpu->indices32 ? gx::BufferBindFlags::IndexBuffer32 : gx::BufferBindFlags::IndexBuffer16;
        geo->indexBuffer =
            m_device->CreateBuffer(info, data, gpu->indexDataSize, bind, gx::UsageFlags::GpuRead).Value();
    }
    // Its data now lives in the buffers.
    FreeHeapBlob(blobs[1]);
    return geo;
}

// Reports success on every path; a stream format that cannot be built shows as a null slot instead
// of a failed asset. A second call finds patchBlob null and returns at once.
bool GeometryFactory::Resolve(void* factory, void* data) {
    if (IsEmpty(data)) return true;
    tqPROFILE_ZONE("ModelFactory_Resolve");
    auto* self = static_cast<GeometryFactory*>(factory);
    auto* geo = static_cast<GeometryBlob*>(data);
    void* patch = geo->patchBlob.Get<void>();
    if (!tqVerifyMsg(self->m_device, "m_device") || !patch) return true;
    tqPROFILE_ZONE("PatchStateGroups");
    gx::GpuDevice& device = *self->m_device;
    const char* name = geo->name.offset ? geo->name.Chars() : "?";
    // The order is part of the contract with the serialized groups: entry 0 is the vertex buffer
    // and entry 1 the index buffer.
    const BufferId buffers[2] = {BufferId(geo->vertexBuffer), BufferId(geo->indexBuffer)};
    gx::SerializedStateBlock block;
    const bool open = block.Open(patch, geo->patchBlobSize, 0, name);
    gx::GeoStreamSlot* slots = geo->StreamSlots();
    for (u32 i = 0; i < geo->numStreamFormats; ++i) {
        const u32 nameHash = geo->StreamFormatNames()[i].nameHash;
        gx::StateGroup* group = nullptr;
        if (open && device.FindStreamFormat(nameHash) == 0) {
            tqLogError("Asset", "%s: unknown stream format 0x%08x", name, nameHash);
        } else if (open) {
            gx::StateGroupDescriptor desc;
            // The slot still holds its file offset here and is overwritten by Set below, so the
            // offset has to be read first.
            if (gx::SerializedStateGroup::UnpackToDescriptor(u32(slots[i].FileIndex()), desc, {}, {}, buffers, block,
                                                             device))
                group = gx::BuildStateGroup(nullptr, desc);
        }
        // Runs for failed formats as well. Without the null, the file offset would stay in the
        // slot and Release would pass it to AlignedFree as a pointer.
        slots[i].Set(group);
    }
    // The block reads from this memory, so it can go only after the last slot. Clearing patchBlob
    // then marks the slots as holding pointers.
    FreeHeapBlob(patch);
    geo->patchBlob.Set(nullptr);
    return true;
}

void GeometryFactory::Release(void* factory, void* data) {
    if (IsEmpty(data)) return;
    auto* self = static_cast<GeometryFactory*>(factory);
    auto* geo = static_cast<GeometryBlob*>(data);
    if (!tqVerifyMsg(self->m_device, "m_device")) return;
    // Zero means no buffer. Clearing the ids keeps a later call from releasing the same buffer
    // twice.
    for (u16* id : {&geo->vertexBuffer, &geo->indexBuffer}) {
        if (*id) self->m_device->ReleaseBuffer(BufferId(*id));
        *id = 0;
    }
    // Never resolved: the slots still hold file offsets.
    if (void* patch = geo->patchBlob.Get<void>()) {
        FreeHeapBlob(patch);
        geo->patchBlob.Set(nullptr);
        return;
    }
    gx::GeoStreamSlot* slots = geo->StreamSlots();
    for (u32 i = 0; i < geo->numStreamFormats; ++i) {
        AlignedFree(slots[i].Get<void>());
        slots[i].Set(nullptr);
    }
}

}  // namespace tavik
