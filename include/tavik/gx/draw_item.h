#pragma once
// Draw items: one draw call compiled once into a packed, self-contained
// record (state ids, program, input-assembler record, resource ids, draw
// arguments). Renderers compile items with a DrawItemWriter when their
// content changes, keep them, and hand sorted arrays of item pointers to pass
// submission every frame.
//
// Threads: a writer belongs to one thread at a time and takes no lock.
// Compiled items and input-assembler records are read-only afterwards (except
// what a caller rewrites through DrawItemOutputs) and may be submitted on the
// GPU thread while other threads compile with other writers.
#include <cstddef>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/shader_ids.h"
#include "tavik/gx/state_group.h"

namespace tavik::gx {

// The 64-bit header of a compiled draw (and dispatch) item. Bits 7-63 are the
// merged header; the writer adds the draw function (bits 0-4) and bit 19.
struct DrawStateIndex {
    static constexpr u32 kDrawFunctionMask = 0x1F;
    static constexpr u64 kStencilRefBit = 1ull << 19;
    static constexpr u64 kResourceBits = 0x7FF80ull;  // bits 7-18: the three counts

    u64 header = 0;

    u32 DrawFunction() const { return u32(header) & kDrawFunctionMask; }
    u32 NumSamplers() const { return u32(header >> StateGroupHeader::kSamplerShift) & 15; }
    u32 NumCBuffers() const { return u32(header >> StateGroupHeader::kCBufferShift) & 15; }
    u32 NumResLists() const { return u32(header >> StateGroupHeader::kResListShift) & 15; }
    bool HasResources() const { return (header & kResourceBits) != 0; }
    bool HasStencilRef() const { return (header & kStencilRefBit) != 0; }
    bool HasScissor() const { return (header & StateGroupHeader::Scissor) != 0; }
    u32 Raster() const { return u32(header >> StateGroupHeader::kRasterShift) & StateGroupHeader::kRasterMask; }
    u32 DepthStencil() const {
        return u32(header >> StateGroupHeader::kDepthStencilShift) & StateGroupHeader::kDepthStencilMask;
    }
    u32 Blend() const { return u32(header >> StateGroupHeader::kBlendShift) & StateGroupHeader::kBlendMask; }
    u32 Program() const { return u32(header >> StateGroupHeader::kTechniqueShift) & StateGroupHeader::kTechniqueMask; }
};
static_assert(sizeof(DrawStateIndex) == 8);

// Draw types (DrawDesc::type). Only Linear and Indexed compile; the others
// have jump-table entries but no argument format yet, and give null items.
namespace DrawType {
enum : u8 { Linear = 0, Indexed = 1, LinearIndirect = 2, IndexedIndirect = 3, Precompiled = 4 };
}

// Primitive codes (DrawDesc::primitive). Other codes give null items.
namespace Primitive {
enum : u8 { TriangleList = 0, TriangleStrip = 1, LineList = 2, PointList = 4 };
}

// The draw a caller asks for.
struct DrawDesc {
    s32 count = 0;      // primitives; the primitive rule turns it into vertices or indices
    s32 vbOffset = 0;   // first vertex (linear) or base vertex (indexed); 24 bits
    u32 ibOffset = 0;   // first index (indexed)
    u8 stencilRef = 0;  // needs useStencilRef
    u8 useStencilRef = 0;
    u8 type = DrawType::Linear;
    u8 primitive = Primitive::TriangleList;
};
static_assert(sizeof(DrawDesc) == 16);

// The resource bindings of an item: the masks, then u16 ids of the samplers,
// resource lists and constant buffers, each in ascending slot order.
struct ResourceTable {
    u16 cbufferMask;      // slots 0-13
    u8 resourceListMask;  // slots 0-7
    u8 samplerMask;       // slots 0-7

    static constexpr u32 Size(u32 numSamplers, u32 numResLists, u32 numCBuffers) {
        return 4 + 2 * (numSamplers + numResLists + numCBuffers);
    }
    // The id arrays behind the masks, with the counts of the item's header
    // (each must match its mask); returns the table's size in bytes. Any
    // out pointer may be null.
    u32 GetOptionalMembers_(DrawStateIndex header, const u16** samplers, const u16** resLists,
                            const u16** cbuffers) const;
    u32 GetOptionalMembers_(DrawStateIndex header, u16** samplers, u16** resLists, u16** cbuffers);
};
static_assert(sizeof(ResourceTable) == 4);

// The vertex-input state of an item, shared by every item with the same
// bindings: the fixed part, then u32 byte offsets, u16 buffer ids and u8
// strides of every stream (vertex streams first, then instance streams).
struct InputAssemblerRecord {
    static constexpr u32 kMaxStreams = 15;
    static constexpr u8 kIndex32 = 0x10;

    u8 streamCounts;  // bits 0-3 vertex streams, 4-7 instance streams
    u8 flags;         // bits 0-3 total streams, bit 4 32-bit indices
    u16 indexBuffer;  // BufferId, 0 for none
    u32 inputLayout;  // from GpuDevice::FindInputAssemblerLayout
    u32 instances;    // 1 without instance streams

    u32 NumVertexStreams() const { return streamCounts & 15; }
    u32 NumInstanceStreams() const { return streamCounts >> 4; }
    u32 NumStreams() const { return flags & 15; }
    bool Index32() const { return (flags & kIndex32) != 0; }
    BufferId IndexBuffer() const { return BufferId(indexBuffer); }
    u32 InputLayout() const { return inputLayout; }
    u32 Instances() const { return instances; }
    u32* Offsets() { return reinterpret_cast<u32*>(this + 1); }
    const u32* Offsets() const { return reinterpret_cast<const u32*>(this + 1); }
    u16* Buffers() { return reinterpret_cast<u16*>(Offsets() + NumStreams()); }
    const u16* Buffers() const { return reinterpret_cast<const u16*>(Offsets() + NumStreams()); }
    u8* Strides() { return reinterpret_cast<u8*>(Buffers() + NumStreams()); }
    const u8* Strides() const { return reinterpret_cast<const u8*>(Buffers() + NumStreams()); }

    // Bytes allocated for a record of `total` streams.
    static constexpr u32 AllocSize(u32 total) { return 12 + 4 * (10 * total / 4); }
};
static_assert(sizeof(InputAssemblerRecord) == 12);

namespace internal {

// Draw arguments. Word 0: vertex (or index) count in bits 0-23, native
// topology in 24-31; word 1: vbOffset in 0-23, stencil reference in 24-31.
// In an item they follow the resource table and may be only 2-byte aligned:
// Load and Store go through memcpy.
struct DrawLinear {
    u32 countTopology;
    u32 offsetStencil;

    // False (reported) when a value does not fit its field; nothing is set then.
    bool Init(u32 count, u32 vbOffset, u32 topology, u32 stencilRef);
    u32 Count() const { return countTopology & 0xFFFFFF; }
    u32 Topology() const { return countTopology >> 24; }
    u32 VbOffset() const { return offsetStencil & 0xFFFFFF; }
    u32 StencilRef() const { return offsetStencil >> 24; }

    static DrawLinear Load(const void* at) {
        DrawLinear d;
        std::memcpy(&d, at, sizeof d);
        return d;
    }
    void Store(void* at) const { std::memcpy(at, this, sizeof *this); }
};
static_assert(sizeof(DrawLinear) == 8);

// The linear words with the index count, then the first index.
struct DrawIndexed {
    DrawLinear linear;
    u32 ibOffset;

    bool Init(u32 count, u32 vbOffset, u32 ibOffset, u32 topology, u32 stencilRef);
    static DrawIndexed Load(const void* at) {
        DrawIndexed d;
        std::memcpy(&d, at, sizeof d);
        return d;
    }
    void Store(void* at) const { std::memcpy(at, this, sizeof *this); }
};
static_assert(sizeof(DrawIndexed) == 12);
static_assert(offsetof(DrawIndexed, ibOffset) == 8);

// Index into the draw jump table: type + 5 when instanced + 10 with a stencil
// reference (0-19).
u32 GetDrawJumpTableIndex(u32 type, bool instanced, bool useStencilRef);
// The Direct3D 11 topology of a primitive code; 0 (reported) for codes
// without one.
u32 ToNativePrimitive(u32 primitive);
// Bytes readers may read past the end of an item: the 16-byte loads over the
// id arrays, less what the arguments (argSize bytes) cover.
u32 ResourceTableSlack(u32 numSamplers, u32 numResLists, u32 numCBuffers, u32 argSize);

// Shared by the draw- and dispatch-item writers. Whether a header's counts
// match the merged table's masks (filling would overrun the item otherwise).
bool CountsMatch(DrawStateIndex header, const StateGroupResources& r);
// The masks and ids of a merged table, in slot order.
void FillResourceTable(ResourceTable& table, DrawStateIndex header, const StateGroupResources& r);
// size bytes with slack zero bytes behind them, 8-aligned, from scope or the
// engine heap.
void* AllocateItem(Scope* scope, u32 size, u32 slack);

}  // namespace internal

// Vertices or indices of `count` primitives; 0 (reported) for primitive codes
// without a rule.
u32 PrimCountToIndexCount(u32 primitive, u32 count);

// A compiled draw. Fixed part, then: the scissor (8 bytes, only with
// HasScissor), the input-assembler record pointer (8), the resource table
// (4 + 2n), the draw arguments (8 linear, 12 indexed). Allocated 8-aligned;
// up to ResourceTableSlack bytes behind it are readable zeros.
struct DrawItem {
    DrawStateIndex header;
    const char* name;  // never null: "?" when the caller gave none
    u32 passStateKey;
    u32 passFormatKey;

    const StateGroupScissor* Scissor() const {
        return header.HasScissor() ? reinterpret_cast<const StateGroupScissor*>(this + 1) : nullptr;
    }
    const InputAssemblerRecord* InputAssembler() const {
        const InputAssemblerRecord* record;
        std::memcpy(&record, Tail() + ScissorSize(), sizeof record);
        return record;
    }
    const ResourceTable* Resources() const {
        return reinterpret_cast<const ResourceTable*>(Tail() + ScissorSize() + sizeof(void*));
    }
    u32 ResourceTableSize() const {
        return ResourceTable::Size(header.NumSamplers(), header.NumResLists(), header.NumCBuffers());
    }
    // Where the draw arguments start (read with DrawLinear/DrawIndexed::Load).
    const u8* DrawArgs() const { return reinterpret_cast<const u8*>(Resources()) + ResourceTableSize(); }
    internal::DrawLinear Linear() const { return internal::DrawLinear::Load(DrawArgs()); }
    internal::DrawIndexed Indexed() const { return internal::DrawIndexed::Load(DrawArgs()); }
    // Bytes of the item, without its slack.
    u32 Size() const;

private:
    const u8* Tail() const { return reinterpret_cast<const u8*>(this + 1); }
    u32 ScissorSize() const { return header.HasScissor() ? 8 : 0; }
};
static_assert(sizeof(DrawItem) == 24);

// What InputAssemblerPool shares records by: the addresses of the vertex and
// instance bindings, the address of the caller's offsets output, the program
// set's vertex-format name and the binding's stream format. Compared and
// hashed byte for byte; pointers are kept as word pairs so nothing pads.
struct InputAssemblerPoolKey {
    u32 vertexBinding[2];
    u32 instanceBinding[2];
    u32 offsetsOutput[2];
    u32 vertexFormatName;
    u32 streamFormat;

    static InputAssemblerPoolKey Make(const VertexStreamsRecord* vertices, const InstanceStreamsRecord* instances,
                                      const void* offsetsOutput, u32 vertexFormatName);
    bool HasOutputs() const { return offsetsOutput[0] != 0 || offsetsOutput[1] != 0; }
    friend bool operator==(const InputAssemblerPoolKey& a, const InputAssemblerPoolKey& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};
static_assert(sizeof(InputAssemblerPoolKey) == 32);

// 32-bit FNV-1a over the key's bytes.
u32 InputAssemblerPoolKeyHash(const InputAssemblerPoolKey& key);

// A chain of heap blocks that own the input-assembler records of heap items.
// Each block: the next (older) block, the record count, the record pointers,
// then one key per record. Released whole with ReleaseDrawItemSharedResources.
struct DrawItemSharedResources {
    DrawItemSharedResources* next;
    u32 count;
    u32 reserved;

    InputAssemblerRecord** Records() { return reinterpret_cast<InputAssemblerRecord**>(this + 1); }
    InputAssemblerRecord* const* Records() const { return reinterpret_cast<InputAssemblerRecord* const*>(this + 1); }
    InputAssemblerPoolKey* Keys() { return reinterpret_cast<InputAssemblerPoolKey*>(Records() + count); }
    const InputAssemblerPoolKey* Keys() const {
        return reinterpret_cast<const InputAssemblerPoolKey*>(Records() + count);
    }
    static constexpr u32 AllocSize(u32 count) {
        return 16 + count * u32(sizeof(InputAssemblerRecord*) + sizeof(InputAssemblerPoolKey));
    }
};
static_assert(sizeof(DrawItemSharedResources) == 16);

// Frees every record of every block of the chain, then the blocks. Null does
// nothing.
void ReleaseDrawItemSharedResources(DrawItemSharedResources* chain);

// Shares input-assembler records between items with the same key. A hash
// map that doubles from 64 entries when two thirds full. A record is handed
// out again only when the binding it was built from still holds what the
// record holds, so a binding freed and replaced at the same address gets a
// fresh record.
class InputAssemblerPool {
public:
    struct Item {
        bool shared;  // owned by an earlier writer's chain
        InputAssemblerRecord* record;
    };

    InputAssemblerPool() = default;
    ~InputAssemblerPool();
    InputAssemblerPool(const InputAssemblerPool&) = delete;
    InputAssemblerPool& operator=(const InputAssemblerPool&) = delete;

    // The record for these bindings, made in scope (the engine heap without
    // one) when the pool has none. offsets/streams, when given, receive the
    // record's offset and buffer-id arrays (each must be empty or already
    // point there). Null (reported) for more than 15 streams.
    InputAssemblerRecord* Get(GpuDevice& gpu, Scope* scope, const VertexStreamsRecord* vertices,
                              const InstanceStreamsRecord* instances, u32 vertexFormatName, ShaderProgramsId programs,
                              u32** offsets, u16** streams);
    // Empties the pool (keeping its storage), then takes every record of the
    // chain as shared. With a scope the table lives there (a writer of
    // scope items takes nothing from the heap); storage from another place
    // than before is dropped first.
    void Reset(const DrawItemSharedResources* chain, Scope* storage = nullptr);
    // Entries in use, and those not shared (this writer's own).
    u32 Count() const { return m_count; }
    u32 CountOwned() const;
    // Marks every entry as owned by a chain already made.
    void MarkShared();
    // Calls f(key, item) for each entry in storage order.
    template <class F>
    void ForEach(F&& f) const {
        for (u32 i = 0; i < m_capacity; ++i)
            if (m_entries[i].used) f(m_entries[i].key, m_entries[i].item);
    }

private:
    struct Entry {
        InputAssemblerPoolKey key;
        Item item;
        bool used;
    };
    Entry* Find(const InputAssemblerPoolKey& key, u32 hash, const VertexStreamsRecord* vertices,
                const InstanceStreamsRecord* instances);
    void Insert(const InputAssemblerPoolKey& key, const Item& item);
    void Grow();
    void Release();

    Scope* m_storage = nullptr;  // the table's scope, or null: the heap
    Entry* m_entries = nullptr;
    u32 m_capacity = 0;
    u32 m_count = 0;
};

// The sort key and item of one draw, as pass submission takes them.
struct DrawItemKey {
    u64 key;
    const DrawItem* item;
};
static_assert(sizeof(DrawItemKey) == 16);

// Orders items by program, then blend, depth-stencil and raster, then scissor
// and stencil-reference use, then resource bindings.
u64 DrawItemSortKey(const DrawItem& item);
// Stable ascending sort by key: 8 counting passes, one per key byte, between
// io and scratch (count elements each); the result ends in io.
void SortDrawItemKeys(DrawItemKey* io, DrawItemKey* scratch, u32 count);

// The keys that tie an item to its pass. stateKey: FNV-1a-style steps over
// every byte of groups a then b, seeded with the pass index (null groups add
// nothing; 0 with skipState). formatKey: the same steps over the target
// formats, seeded with the depth format.
void HashPassState(u32* formatKey, u32* stateKey, const StateGroup* a, const StateGroup* b, u32 seed,
                   const RenderPass::Format& format, bool skipState);
// The keys of a pass as items record them: a = the pass state's compute
// group, b = its draw group (the device's default pass state when the pass
// has none), seeded with the shader-pass index.
void HashPassState(u32* formatKey, u32* stateKey, const RenderPass& pass, GpuDevice& gpu, bool skipState);

// Where Add reports addresses inside the compiled item, so a caller can
// rewrite stream offsets, buffers or indexed arguments in place later. Each
// is the caller's pointer to fill, or null. indexOffset and drawArgs may be
// 2-byte aligned: write through memcpy.
struct DrawItemOutputs {
    u32 reserved = 0;  // ignored
    u32** offsets = nullptr;
    u16** streams = nullptr;
    void** indexOffset = nullptr;
    void** drawArgs = nullptr;
};

// Compiles draw items against one pass at a time:
// Begin, then per pass BeginPass, Add (or PreFlattenStates +
// CompileDrawItem) any number of times, EndPass; finally End. Items from a
// scope live as long as the scope; heap items (AlignedFree) belong to the
// caller, who also keeps the chain End returns until the items are gone.
class DrawItemWriter {
public:
    DrawItemWriter() = default;
    ~DrawItemWriter();
    DrawItemWriter(const DrawItemWriter&) = delete;
    DrawItemWriter& operator=(const DrawItemWriter&) = delete;

    // scope null: items and records on the engine heap.
    void Begin(GpuDevice& gpu, Scope* scope);
    void Begin(GpuDevice& gpu, std::nullptr_t) { Begin(gpu, static_cast<Scope*>(nullptr)); }
    // Recompiling heap items: records the previous chain already owns are
    // reused, and End links the new block in front of it.
    void Begin(GpuDevice& gpu, DrawItemSharedResources* chain);
    void BeginPass(const RenderPass& pass);
    // Merges the stack with the pass state into out; flatten once, compile
    // many.
    void PreFlattenStates(FlattenedDrawState& out, u32 count, const StateGroup* const* groups);
    // Null when the state has no program, or the draw cannot be encoded
    // (unsupported type or primitive, a count or offset beyond 24 bits, too
    // many streams).
    DrawItem* CompileDrawItem(const char* name, const DrawDesc& desc, const FlattenedDrawState& state, u32** offsets,
                              u16** streams, void** indexOffset, void** drawArgs);
    DrawItem* Add(const char* name, const DrawDesc& desc, u32 count, const StateGroup* const* groups,
                  const DrawItemOutputs& outputs = {});
    void EndPass();
    // The chain that owns this writer's heap records (null with a scope).
    DrawItemSharedResources* End();
    DrawItemSharedResources* CompileSharedResources();

    u32 PassStateKey() const { return m_passStateKey; }
    u32 PassFormatKey() const { return m_passFormatKey; }
    const RenderPass::Format& Format() const { return m_format; }

private:
    static bool FormatValid(const RenderPass::Format& f) { return !(f.numRenderTargets == 0 && f.depth == 0xFF); }
    bool InPass() const;

    GpuDevice* m_gpu = nullptr;
    Scope* m_alloc = nullptr;
    const StateGroup* m_passCompute = nullptr;
    const StateGroup* m_passDraw = nullptr;
    DrawItemSharedResources* m_shared = nullptr;
    u32 m_pass = u32(-1);
    RenderPass::Format m_format = {0, 0xFF, {}};
    InputAssemblerPool m_pool;
    u32 m_passStateKey = 0;
    u32 m_passFormatKey = 0;
};

}  // namespace tavik::gx
