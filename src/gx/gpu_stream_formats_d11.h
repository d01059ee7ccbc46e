#pragma once
// The pool of loaded stream-format packs (".sfmt"): one input layout per
// stream format and vertex format, found at draw time by id.
//
// Stream-format id: formatIdx | (packSlot + 1) << 16 (19 bits, 0 = none).
// Input-layout id: stream-format id | vertexFormatIdx << 19.
#include "d3d11/d3d11.h"
#include "tavik/core/blob/asset_factory.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/typeinfo.h"
#include "tavik/gx/gpu_pool.h"

namespace tavik::gx {

class StreamAssemblerPoolD11 : public BlobFactory<StreamAssemblerPoolD11> {
public:
    // device: the kit device the layouts are made on (kept, not referenced).
    StreamAssemblerPoolD11(ID3D11Device* device, Scope& scope, u32 maxPacks);
    ~StreamAssemblerPoolD11();
    StreamAssemblerPoolD11(const StreamAssemblerPoolD11&) = delete;
    StreamAssemblerPoolD11& operator=(const StreamAssemblerPoolD11&) = delete;

    // Checks both blobs whole, then makes the input layouts and takes a
    // slot. -1 for a damaged pack (an ERROR line on channel "Asset") or a
    // full pool. Blob 0 must stay valid until Release; blob 1 is not kept.
    s32 Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, const char* name);
    // The asset factory: two blobs, both kept with the asset (blob 1 is read
    // only while acquiring); the asset's data is slot + 1, null when the
    // pack was refused.
    static void* OnAllocate(u32 numBlobs, u32 index, u32 size, BlobLoadContext* context, u32 workerIndex);
    void* Acquire(u32 numBlobs, void* const* blobs, const u32* sizes, BlobLoadContext* context);
    // Requests a pack; its load completes, and it is released, on the
    // worker that made the pool (the device's), whichever worker asks.
    AssetStorage* Load(AssetScope& scope, AssetName name);
    // The slot of an asset's data; -1 for a refused pack.
    static s32 SlotOf(const void* data) { return data ? s32(reinterpret_cast<uintptr_t>(data) - 1) : -1; }

    // Lets go of the slot's input layouts and the slot.
    void Release(s32 slot);
    // Releases what is still acquired (device shutdown).
    void ReleaseAll();

    // The newest pack's format of that name hash; 0, logged, for none.
    u32 FindStreamFormat(u32 nameHash);
    static u32 MakeId(u32 groupIdx, u32 formatIdx);
    // False for 0 and ids without a pack part.
    static bool SplitId(u32 id, u32* groupIdx, u32* formatIdx);
    // 0 when the format has no layout for that vertex format.
    u32 GetInputLayoutId(u32 streamFormatId, u32 vertexFormatName);
    // The layout of an id; null for ids that name none, and for vertex
    // formats whose descriptor has no elements.
    ID3D11InputLayout* GetInputLayout(u32 inputLayoutId) const;
    // The two stream counts of a format (vertex buffers bound with it).
    bool GetStreamCounts(u32 streamFormatId, u32* first, u32* second) const;
    u32 NumPacks() const { return m_slots.Count(); }

    struct Format {
        u32 nameHash;
        u16 numVertexFormats;
        u8 firstStreams, secondStreams;
        const u8* vertexFormatNames;  // n u32 hashes inside blob 0
        ID3D11InputLayout** layouts;  // n, null entries for empty descriptors
    };
    struct Pack {
        u32 count;
        Format* formats;
    };

    // The formats of an acquired slot; null for any other slot.
    const Pack* PackAt(s32 slot) const;

private:
    const Format* FormatOf(u32 streamFormatId) const;

    ID3D11Device* m_device;
    // One factory has one thread in every scope: the asset root keeps the
    // first description it is given.
    u32 m_factoryWorkers;
    PoolBase<1> m_slots;
    Pack* m_packs;  // by slot; written before the slot is published
    Futex m_lock;   // the slots and their walk
};

}  // namespace tavik::gx

tqTYPE_NAME(tavik::gx::StreamAssemblerPoolD11, "class tavik::gx::StreamAssemblerPoolD11");
