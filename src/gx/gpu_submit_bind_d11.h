#pragma once
// What draw and dispatch submission share: the compiled item layouts as
// submission reads them, the per-stage binding of constant buffers,
// samplers and resource lists, and fault reports.
#include <cstring>

#include "gx/gpu_device_d11.h"
#include "gx/gpu_submit_d11.h"
#include "tavik/gx/draw_item.h"

namespace tavik::gx::submit {

// A resource table: masks, then sampler, resource-list and constant-buffer
// ids in ascending slot order.
struct Table {
    u16 cbMask;
    u8 resListMask;
    u8 samplerMask;
    const u8* samplers;  // unaligned u16 arrays
    const u8* resLists;
    const u8* cbuffers;
    u32 size;  // bytes

    static Table Read(const ResourceTable* table) {
        const void* at = table;
        Table t;
        const u8* p = static_cast<const u8*>(at);
        std::memcpy(&t.cbMask, p, 2);
        t.resListMask = p[2];
        t.samplerMask = p[3];
        t.samplers = p + 4;
        t.resLists = t.samplers + 2 * Bits(t.samplerMask);
        t.cbuffers = t.resLists + 2 * Bits(t.resListMask);
        t.size = u32(t.cbuffers + 2 * Bits(t.cbMask & 0x3FFF) - p);
        return t;
    }
    static u32 Bits(u32 v) { return u32(__builtin_popcount(v)); }
    // The header's counts are the masks' bit counts ("numCBuffers == ...").
    bool Matches(DrawStateIndex h, const char** failed) const;
};

// Where ids, staging and ranges of one binding kind live, and which stages
// take them. Stage codes: ShaderStage values, 5 for compute.
constexpr u32 kCompute = 5;
struct StageSet {
    u32 count;
    u8 stage[5];
    u16 cbMask[5];
    u8 samplerMask[5];
    u8 resListMask[5];
    u32 textureMask[5];
    u16 allCb;
    u8 allSamplers, allResLists;
    u32 resListMap, resListSizes;
    const char* shaderName;

    static StageSet Graphics(const ShaderBinding& b, bool allStages);
    static StageSet Compute(const ComputeBinding& b);
};
struct BindState {
    u16* cbIds;
    u16* samplerIds;
    u16* resListIds;
    ID3D11Buffer** cbStaging;
    ID3D11SamplerState** samplerStaging;
    ID3D11ShaderResourceView** srvStaging;
};

// Report keys: one report per (site, subject) per context.
enum class Site : u8 {
    MissingCb = 1,
    MissingSampler,
    MissingResList,
    UnusedCb,
    UnusedSampler,
    UnusedResList,
    ListSize,
    ListEntry,
    RenderTargetRead,
    MissingRw,
    RwListSize,
    RwEntry,
    RwStart,
    ReadOnlyDepth,
    Overrun,
    CpuSkinned,
    Program,
    Table,
    DrawType,
    Topology,
    Instances,
    DepthBounds,
    Dispatch,
    Layout,
    Slot,
};
// True the first time (site, subject) is seen on ctx; afterwards false.
bool FirstReport(BaseContextD11& ctx, Site site, const void* subject, u32 extra = 0);

// Binding by kind; false when the item must be skipped (reported once).
bool BindConstantBuffers(BaseContextD11& ctx, const StageSet& s, BindState& b, const Table& t, u32* bindCount);
bool BindSamplers(BaseContextD11& ctx, const StageSet& s, BindState& b, const Table& t, u32* bindCount);
bool BindResourceLists(BaseContextD11& ctx, const StageSet& s, BindState& b, const Table& t, u32* bindCount);
// Views in [first, end) that read a bound render target (or a writable
// depth target) become the error view, reported once.
void CheckTextureCacheForRenderTargets(GpuContextD11& ctx, ID3D11ShaderResourceView** views, u32 first, u32 end,
                                       ID3D11ShaderResourceView* error, const char* shaderName);
// Read-write lists of targets as unordered-access views; graphics binds
// them beside the render targets, compute on the compute stage.
bool FlushRwLists(BaseContextD11& ctx, u8 required, u32 map, u32 sizes, u32 uavMask, const char* shaderName,
                  RwTargetsCache& targets, u16* rwIds, ID3D11UnorderedAccessView** uavStaging, bool graphics);

// A name for messages.
inline const char* ShaderName(const StringOffset& name) { return name.Length() ? name.Chars() : ""; }

}  // namespace tavik::gx::submit
