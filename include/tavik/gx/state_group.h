#pragma once
// State groups: immutable, variable-length bundles of render state (a
// technique, blend, depth-stencil and raster ids, a scissor, option bits,
// vertex and instance streams, and sampler, resource-list and constant-
// buffer ids by slot). One 8-byte-aligned block: a 64-bit header says which
// parts follow and how many ids each has.
#include "tavik/core/alloc/scope.h"
#include "tavik/gx/gpu_device.h"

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

// Merges groups in array order into a new group: for each state and each
// slot the first group that sets it wins; option bits are decided by the
// first group whose mask covers them; null entries are skipped. The result
// has no compute bit.
StateGroup* CompileMergedStateGroup(GpuDevice& gpu, Scope* scope, u32 count, const StateGroup* const* groups);

}  // namespace tavik::gx
