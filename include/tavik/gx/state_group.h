#pragma once
// State groups: immutable, variable-length bundles of render state (a
// technique, blend, depth-stencil and raster ids, a scissor, option bits,
// vertex and instance streams, and sampler, resource-list and constant-
// buffer ids by slot). One 8-byte-aligned block: a 64-bit header says which
// parts follow and how many ids each has.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/blob/blob_reader.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_states.h"

namespace tavik::gx {

// Bits of the group header.
namespace StateGroupHeader {
enum : u64 {
    Options = 1ull << 4,
    InstanceStreams = 1ull << 5,
    VertexStreams = 1ull << 6,
    Compute = 1ull << 19,
    Scissor = 1ull << 20,
    ResourceBits = 0x7FFE0ull,  // bits 5-18: the group has a resource part
};
constexpr u32 kSamplerShift = 7, kCBufferShift = 11, kResListShift = 15;
constexpr u32 kRasterShift = 21, kDepthStencilShift = 35, kBlendShift = 42, kTechniqueShift = 49;
constexpr u32 kRasterMask = 0xFFF, kDepthStencilMask = 0x7F, kBlendMask = 0x7F, kTechniqueMask = 0x7FFF;
}  // namespace StateGroupHeader

struct StateGroupScissor {
    u16 l, t, r, b;
};

// Vertex streams: the fixed part, then numBuffers u32 byte offsets, u16
// vertex-buffer ids and u8 strides.
struct VertexStreamsRecord {
    u32 streamFormat;
    u16 indexBuffer;  // 0: none
    u8 numBuffers;    // at most 16
    u8 index32;
};
// Instance streams: the fixed part, then numBuffers u32 byte offsets, u16
// vertex-buffer ids and u8 strides.
struct InstanceStreamsRecord {
    u32 numBuffers;
    u32 instanceCount;
};

inline constexpr u32 kMaxStreamBuffers = 16;

// Bytes a stream record takes in a group.
constexpr u32 VertexStreamsSize(u32 numBuffers) { return ((numBuffers * 10) & ~3u) + 8; }
constexpr u32 InstanceStreamsSize(u32 numBuffers) { return ((numBuffers * 10) >> 2) * 4 + 12; }

// Bindings by slot.
struct StateGroupResources {
    static constexpr u32 kSamplers = 8, kResourceLists = 8, kCBuffers = 14;

    const VertexStreamsRecord* vertexStreams = nullptr;
    const InstanceStreamsRecord* instanceStreams = nullptr;
    u16 cbufferMask = 0;
    u8 resourceListMask = 0;
    u8 samplerMask = 0;
    u16 samplers[kSamplers] = {};
    u16 resourceLists[kResourceLists] = {};
    u16 cbuffers[kCBuffers] = {};
};

// The unpacked form of a group.
struct StateGroupDescriptor {
    enum Flags : u32 {
        Technique = 0x01,
        Blend = 0x02,
        DepthStencil = 0x04,
        Raster = 0x08,
        Scissor = 0x10,
        ShaderOptions = 0x20,
        Resources = 0x40,
    };
    u32 flags = 0;
    u32 technique = 0;  // ShaderTechniqueId: bit 31 compute, the id in the low bits
    u32 blend = 0;
    u32 depthStencil = 0;
    u32 raster = 0;
    StateGroupScissor scissor = {};
    u32 optionValue = 0;
    u32 optionMask = 0;
    StateGroupResources resources;
};

struct StateGroup {
    u64 header;

    u32 Blend() const { return u32(header >> StateGroupHeader::kBlendShift) & StateGroupHeader::kBlendMask; }
    u32 DepthStencil() const {
        return u32(header >> StateGroupHeader::kDepthStencilShift) & StateGroupHeader::kDepthStencilMask;
    }
    u32 Raster() const { return u32(header >> StateGroupHeader::kRasterShift) & StateGroupHeader::kRasterMask; }
    u32 Technique() const {
        return u32(header >> StateGroupHeader::kTechniqueShift) & StateGroupHeader::kTechniqueMask;
    }
    u32 NumSamplers() const { return u32(header >> StateGroupHeader::kSamplerShift) & 15; }
    u32 NumCBuffers() const { return u32(header >> StateGroupHeader::kCBufferShift) & 15; }
    u32 NumResLists() const { return u32(header >> StateGroupHeader::kResListShift) & 15; }
    bool HasResources() const { return (header & StateGroupHeader::ResourceBits) != 0; }

    // Bytes of the group, from its header and stream records.
    u32 Size() const;
    // A copy in scope, or on the engine heap ("GX") without one.
    StateGroup* Clone(Scope* scope) const;
    // The parts the header marks present, by slot; false without them.
    const StateGroupScissor* GetScissor() const;
    bool GetOptions(u32* value, u32* mask) const;
    void GetResources(StateGroupResources* out) const;
};

// A group of the descriptor's present parts, in scope or on the engine heap
// ("GX") without one. Ids wider than their header fields are reported and
// left out.
StateGroup* BuildStateGroup(Scope* scope, const StateGroupDescriptor& desc);

// The constant-buffer id a group binds at slot; 0 when it binds none there.
u16 GetCBuffer(const StateGroup& group, u32 slot);
// The resource-list id a group binds at slot; 0 when it binds none there.
u16 GetResList(const StateGroup& group, u32 slot);

// A single resource in a resource-list slot: a texture id with bit 14 set, a
// buffer id (with its kind bit 15) with bits 14 and 15 set.
ResourceListId AsResourceList(TextureId id);
ResourceListId AsResourceList(ResourceId id);

// Depth and stencil as the writer takes them. Compare functions run from 0
// "never" to 7 "always", stencil operations from 0 "keep" to 7 "decrement",
// both in the kit's order (native = value + 1).
struct StencilFaceDesc {
    u32 func = 7;
    u32 pass = 0, fail = 0, depthFail = 0;
};
struct DepthStencilDesc {
    u8 depthTest = 1;
    u8 depthWrite = 1;
    u32 depthFunc = 6;  // greater-or-equal
    u8 depthBoundsTest = 0;
    float boundsMin = 0.0f, boundsMax = 1.0f;
    u8 stencilTest = 0;
    u8 separateBackFace = 0;
    u8 stencilRef = 0;
    u8 stencilWriteMask = 0xFF;
    u8 stencilReadMask = 0xFF;
    StencilFaceDesc front;
    StencilFaceDesc back;
};

// Straight-alpha colour over the target; alpha adds up (2D overlays).
inline BlendDesc StraightAlphaBlendDesc() {
    BlendDesc blend;
    blend.blendEnable = true;
    blend.separateAlpha = true;
    blend.src = 4;   // source alpha
    blend.dest = 5;  // 1 - source alpha
    blend.srcAlpha = 1;
    blend.destAlpha = 1;
    return blend;
}

// Depth neither tested nor written: full-screen and 2D passes.
inline DepthStencilDesc NoDepthDesc() {
    DepthStencilDesc desc;
    desc.depthTest = 0;
    desc.depthWrite = 0;
    return desc;
}

// Vertex streams for StateGroupWriter::SetVertices.
struct VertexStreamsDesc {
    u32 streamFormat = 0;
    u16 buffers[kMaxStreamBuffers] = {};
    u8 strides[kMaxStreamBuffers] = {};
    u32 offsets[kMaxStreamBuffers] = {};
    u32 numBuffers = 0;
    u16 indexBuffer = 0;
    u8 index32 = 0;
};

// A vertex-streams record with room for 16 buffers.
struct VertexStreamsStorage {
    VertexStreamsRecord head;
    u8 arrays[kMaxStreamBuffers * 7];
};

// Fills a descriptor one state at a time and builds the group. Begin, set,
// End once, then destroy. SetBlend, SetRaster, SetScissor and SetVertices
// called twice log an ERROR on channel "StateGroupWriter" and keep the later
// value; the others replace silently. A state the device's caches cannot
// hold (a full table) gets id 0, which the group leaves out.
class StateGroupWriter {
public:
    StateGroupWriter() = default;
    ~StateGroupWriter();
    StateGroupWriter(const StateGroupWriter&) = delete;
    StateGroupWriter& operator=(const StateGroupWriter&) = delete;

    // scope: where End builds the group (null: the engine heap, "GX").
    void Begin(GpuDevice& gpu, Scope* scope);
    void SetBlend(const BlendDesc& desc);
    void SetBlend(const MultiBlendDesc& desc);
    void SetDepthStencil(const DepthStencilDesc& desc);
    void SetRaster(const RasterDesc& desc);
    void SetScissor(const StateGroupScissor& rect);
    // A zero mask changes nothing; a second call adds its bits to the first.
    void SetShaderOptions(u32 value, u32 mask);
    void SetVertices(const VertexStreamsDesc& desc);
    void SetConstantBuffer(u32 slot, ConstantBufferId id);
    void SetResourceList(u32 slot, ResourceListId id);
    void SetResourceList(u32 slot, ResourceId id) { SetResourceList(slot, AsResourceList(id)); }
    void SetResourceList(u32 slot, TextureId id) { SetResourceList(slot, AsResourceList(id)); }
    // The group; null when the writer was not begun.
    StateGroup* End();
    // The device given to Begin; null before.
    GpuDevice* Device() const { return m_gpu; }

private:
    // Sets the descriptor flag, logging `twice` when it was already set.
    void Mark(u32 flag, const char* twice);

    Scope* m_alloc = nullptr;
    GpuDevice* m_gpu = nullptr;
    VertexStreamsStorage m_vertices = {};
    StateGroupDescriptor m_desc;
};

// Groups and index ranges over them, as draw lists take them.
struct StateGroupRanges {
    const StateGroup* groups[2];
    struct {
        u32 begin, end;
    } ranges[2];
};

// A group for drawing without vertex buffers: the stream format "null" (a
// loaded ".sfmt" pack must have it), no buffers, no culling, solid fill. In
// scope (the engine heap without one); null when no pack has "null".
StateGroupRanges* CreateNullVerticesStateGroup(Scope* scope, GpuDevice& gpu);

// The merged header of a draw or dispatch: the group header's blend,
// depth-stencil and raster ids, scissor bit and counts of the merged table,
// with the selected ShaderProgramsId in the technique bits.
struct IntermediateDrawState {
    u64 header = 0;

    u32 Blend() const { return u32(header >> StateGroupHeader::kBlendShift) & StateGroupHeader::kBlendMask; }
    u32 DepthStencil() const {
        return u32(header >> StateGroupHeader::kDepthStencilShift) & StateGroupHeader::kDepthStencilMask;
    }
    u32 Raster() const { return u32(header >> StateGroupHeader::kRasterShift) & StateGroupHeader::kRasterMask; }
    u32 Programs() const { return u32(header >> StateGroupHeader::kTechniqueShift) & StateGroupHeader::kTechniqueMask; }
    bool HasScissor() const { return (header & StateGroupHeader::Scissor) != 0; }
    u32 NumSamplers() const { return u32(header >> StateGroupHeader::kSamplerShift) & 15; }
    u32 NumCBuffers() const { return u32(header >> StateGroupHeader::kCBufferShift) & 15; }
    u32 NumResLists() const { return u32(header >> StateGroupHeader::kResListShift) & 15; }
};

// What draw-item compilation reads.
struct FlattenedDrawState {
    const StateGroupScissor* scissor = nullptr;
    StateGroupResources resources;
    IntermediateDrawState header;
    u32 vertexFormatName = 0;
};
// What dispatch-item compilation reads; the stream pointers stay null.
struct FlattenedComputeState {
    StateGroupResources resources;
    IntermediateDrawState header;
    u32 shaderRequirements = 0;  // RW resource-list slots the program needs
};

// The groups a stack may hold: the pass group and the default group come
// on top of these.
inline constexpr u32 kMaxStackGroups = 15;

// Merges a draw's stack: the pass group, the groups in order, then the
// default group (the device's when null); for each state, and for each slot
// the selected program reads, the first group that sets it wins. The
// technique's program for the pass and the merged options is selected. A
// stack of 16 or more groups, or a compute technique, is reported and gives
// programs id 0 with nothing bound. Fills out (its header too) and returns
// the header.
IntermediateDrawState MergeStates(GpuDevice& gpu, u32 passIndex, u32 count, const StateGroup* const* groups,
                                  const StateGroup* passGroup, const StateGroup* defaultGroup, FlattenedDrawState& out);
// The same for a dispatch, which needs a compute technique; out gets the RW
// resource-list slots the program requires.
IntermediateDrawState MergeStates(GpuDevice& gpu, u32 passIndex, u32 count, const StateGroup* const* groups,
                                  const StateGroup* passGroup, const StateGroup* defaultGroup,
                                  FlattenedComputeState& out);

// Adds a group's bindings to a merged table: a slot is taken only when the
// required mask has it and no earlier group took it; the first vertex and
// instance streams win.
void MergeResourceBindings(StateGroupResources& merged, const StateGroup& group, u32 cbufferMask, u32 resourceListMask,
                           u32 samplerMask);

// Merges groups in array order into a new group, with the first-wins rules
// of MergeStates and every slot required; null entries are skipped. The
// result has no compute bit. In scope (the engine heap without one).
StateGroup* CompileMergedStateGroup(GpuDevice& gpu, Scope* scope, u32 count, const StateGroup* const* groups);

// Serialized groups: the form shader packs, material packs and geometry
// carry, all u32 words. They are outside data: every index, mask, count and
// offset is checked against the bounds the caller gives before anything is
// used, and a bad group fails its unpack with one ERROR line.
}  // namespace tavik::gx

namespace tavik::internal {
// A vertex binding as a serialized block holds it: the vertex-streams record
// layout with the stream format's name hash in place of its id, and 1-based
// indices into the caller's buffer-id list in place of the index- and
// vertex-buffer ids (index buffer 0: none; vertex buffers never 0). The
// numBuffers u32 offsets, u16 buffer indices and u8 strides follow.
struct VertexBindingsDesc {
    u32 streamFormatName;
    u16 indexBuffer;
    u8 numBuffers;
    u8 index32;
};
}  // namespace tavik::internal

namespace tavik::gx {

static_assert(sizeof(internal::VertexBindingsDesc) == sizeof(VertexStreamsRecord));
inline constexpr u32 kSerializedSamplerSize = 52;
static_assert(sizeof(SamplerDesc) == kSerializedSamplerSize);

// Why a serialized block or group was refused: one id and text each.
#define tqSERIALIZED_STATE_FAULTS(X)                              \
    X(None, "accepted")                                           \
    X(BlockOutside, "block outside its blob")                     \
    X(TableOutside, "table header outside the blob")              \
    X(SamplersOutside, "sampler list outside the blob")           \
    X(BindingsOutside, "vertex-binding list outside the blob")    \
    X(BindingOutside, "vertex binding outside the blob")          \
    X(TooManyBuffers, "vertex binding with more than 16 buffers") \
    X(NotOpen, "block not opened")                                \
    X(GroupOutside, "group outside the blob")                     \
    X(UnknownFlags, "unknown flag bits")                          \
    X(UnknownTechnique, "technique not found")                    \
    X(BindingIndex, "vertex-binding index out of range")          \
    X(BufferIndex, "buffer index out of range")                   \
    X(UnknownStreamFormat, "stream format not found")             \
    X(CBufferSlots, "constant-buffer mask above slot 13")         \
    X(CBufferIndex, "constant-buffer index out of range")         \
    X(ResListSlots, "resource-list mask above slot 7")            \
    X(ResListIndex, "resource-list index out of range")           \
    X(SamplerSlots, "sampler mask above slot 7")                  \
    X(SamplerIndex, "sampler index out of range")                 \
    X(EmptyResources, "resource part binds nothing")

enum class SerializedStateFault : u8 {
#define tqSERIALIZED_STATE_FAULT_ID(id, text) id,
    tqSERIALIZED_STATE_FAULTS(tqSERIALIZED_STATE_FAULT_ID)
#undef tqSERIALIZED_STATE_FAULT_ID
};
const char* SerializedStateFaultText(SerializedStateFault fault);

// A checked view of a serialized block: at its start an Offset to the table
// {ListOffset of 52-byte SamplerDescs, ListOffset of
// Offset<internal::VertexBindingsDesc>}. Offsets may reach anywhere in the
// blob that holds the block, never outside it.
//
// The blob is read, never written: a vertex binding is resolved into the
// view each time a group names it, so a binding shared by several groups
// gives each the same stream-format and buffer ids and is never patched
// twice.
class SerializedStateBlock {
public:
    // blob: the bytes holding the block (a pack's reflection blob, a
    // geometry's patch blob); block: where the block starts in it; name: the
    // asset, for the log. Checks the table, the sampler list and every vertex
    // binding; false, with an ERROR line on channel "Asset", when any part
    // lies outside the blob or a binding has more than 16 buffers.
    bool Open(const void* blob, u32 blobSize, u32 block, const char* name);
    bool IsOpen() const { return m_open; }
    u32 NumSamplers() const { return m_numSamplers; }
    u32 NumVertexBindings() const { return m_numBindings; }
    // The i-th sampler description; false past the list.
    bool Sampler(u32 i, SamplerDesc* out) const;
    // The last refusal of Open or of an unpack through this view.
    SerializedStateFault LastFault() const { return m_fault; }

private:
    friend struct SerializedStateGroup;
    bool Fail(SerializedStateFault fault, u64 at);
    // The i-th vertex binding's position, when it and its arrays lie inside
    // the blob with at most 16 buffers.
    SerializedStateFault Binding(u32 i, u64* at) const;

    BlobReader m_blob = {nullptr, 0};
    const char* m_name = "";
    u64 m_block = 0;
    u64 m_samplers = 0;  // first description
    u64 m_bindings = 0;  // first Offset
    u32 m_numSamplers = 0;
    u32 m_numBindings = 0;
    bool m_open = false;
    SerializedStateFault m_fault = SerializedStateFault::None;
    // The binding the last unpack resolved; descriptors point here.
    struct {
        VertexStreamsRecord head;
        u8 arrays[kMaxStreamBuffers * 7];
    } m_vertices = {};
};

struct SerializedStateGroup {
    // Unpacks the serialized group `groupOffset` bytes from the block's start
    // into `out`: a technique through GpuDevice::GetTechnqiue, options, and
    // the resource part with constant buffers, resource lists and vertex
    // buffers taken from the caller's lists by index, samplers made from the
    // block's descriptions, the vertex binding's stream format found by name.
    // Returns the bytes the group takes; 0, with an ERROR line on channel
    // "Asset" and `out` cleared, when the group reaches past the blob or any
    // index, mask or count is out of range. out.resources.vertexStreams, when
    // set, points into the block view and holds until its next unpack: build
    // the group before unpacking another.
    static u32 UnpackToDescriptor(u32 groupOffset, StateGroupDescriptor& out, ArrayView<const u32> cbuffers,
                                  ArrayView<const ResourceListId> resourceLists, ArrayView<const BufferId> buffers,
                                  SerializedStateBlock& block, GpuDevice& gpu);
};

}  // namespace tavik::gx
