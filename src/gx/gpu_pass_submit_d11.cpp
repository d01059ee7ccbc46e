// Pass submission: one render pass with its sorted draw items, a pass that
// only clears, a compute pass with its dispatch items, and mip generation.
// Each opens a debug marker and a profiler zone named after the pass.
#include <cstring>

#include "gx/gpu_device_d11.h"
#include "gx/gpu_pass_submit_d11.h"
#include "gx/gpu_submit_d11.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/dispatch_item.h"
#include "tavik/gx/draw_item.h"

namespace tavik::gx {

namespace {

constinit Atomic s_logSubmits{0};

// The log lines print the name with %s, for which a null pointer is undefined.
const char* PassName(const RenderPass& pass) { return pass.name ? pass.name : ""; }

// Draw passes need a graphics context; null (reported) for the others.
GpuContextD11* Graphics(GpuContext& context) {
    // The type is tested before the second cast, since only a context of the Graphics type is a
    // GpuContextD11. Callers drop the whole pass on null.
    auto& base = static_cast<BaseContextD11&>(context);
    if (!tqVerifyMsg(base.ctxType == u16(ContextType::Graphics), "ctxType == ContextType::Graphics")) return nullptr;
    return static_cast<GpuContextD11*>(&base);
}

// The item pointer an entry starts with; entries need not be aligned.
template <class Item>
const Item* EntryItem(const void* entries, u32 stride, u32 i) {
    const Item* item;
    // With a stride of 24, entry 3 is read at byte 72. Only the leading pointer is copied;
    // whatever else the entry holds is passed over.
    std::memcpy(&item, static_cast<const u8*>(entries) + u64(i) * stride, sizeof(item));
    return item;
}

}  // namespace

bool SubmitLoggingEnabled() { return s_logSubmits != 0; }
void SetSubmitLoggingEnabled(bool enabled) { s_logSubmits = enabled ? 1 : 0; }

// Binds the pass's targets, clearing them if a clear is given, then draws the items in list order.
// Marker and profiler zone are scopes, so each early return below closes them too.
void GpuContext::Submit(const RenderPass& pass, DrawList list, const ClearCommand* clear) {
    GpuContextD11* graphics = Graphics(*this);
    if (!graphics) return;
    GpuContextD11& ctx = *graphics;
    if (s_logSubmits)
        tqLogInfo("GpuContext", "Submit %s / %d %s\n", PassName(pass), int(pass.shaderPassIdx),
                  clear ? "- with clear" : "");
    DebugMarkerScope marker(ctx, PassName(pass));
    tqPROFILE_ZONE_SAMPLE(PassName(pass), "Submit");
    ctx.ValidateThread();
    // With neither items nor a clear, the targets bound before stay bound. An empty list with a
    // clear still goes on to bind and clear.
    if (!list.count && !clear) return;

    u32 formatKey, stateKey;
    HashPassState(&formatKey, &stateKey, pass, *ctx.m_owner, pass.ignorePassState);
    Submit_RenderTargets(ctx, pass, clear ? *clear : DefaultClearCommand());
    if (!list.count) return;
    // The targets are already bound and cleared here, so a missing entry array loses only the
    // draws.
    if (!tqVerifyMsg(list.entries, "false && \"todo\"")) return;
    for (u32 i = 0; i < list.count; ++i) {
        const DrawItem* item = EntryItem<DrawItem>(list.entries, list.stride, i);
        if (!item) continue;
        // Logged once per item and context: the same items come every frame.
        if (stateKey != 0 && stateKey != item->passStateKey && submit::FirstReport(ctx, PassSite::OtherPassState, item))
            tqLogWarn("GpuDevice",
                      "Draw item was prepared using different Pass State data - submitted rendering commands may "
                      "not match programmer expectations!\n");
        if (formatKey != item->passFormatKey && submit::FirstReport(ctx, PassSite::OtherPassFormat, item))
            tqLogError("GpuDevice",
                       "Draw item was prepared using different render target formats. May cause corrupt results or "
                       "hangs on D3D12/PS4!\n");
        Submit_Draw(ctx, *item);
    }
}

void GpuContext::SubmitClear(const RenderPass& pass, const ClearCommand& clear) {
    GpuContextD11* graphics = Graphics(*this);
    if (!graphics) return;
    GpuContextD11& ctx = *graphics;
    ctx.ValidateThread();
    if (s_logSubmits) tqLogInfo("GpuContext", "Submit %s / %d - Clear only\n", PassName(pass), int(pass.shaderPassIdx));
    DebugMarkerScope marker(ctx, PassName(pass));
    tqPROFILE_ZONE_SAMPLE(PassName(pass), "SubmitClear");
    ctx.ValidateThread();
    Submit_RenderTargets(ctx, pass, clear);
}

// Only compares and binds nothing: the caller must bind the program when this returns true.
bool Context_PreDispatch(BaseContextD11& ctx, ShaderProgramsId program) {
    // The bound program set stands for the cached id: one set per id, and a
    // cache reset forgets it.
    if (!tqVerifyMsg(ctx.ctxType == u16(ContextType::Compute) || ctx.ctxType == u16(ContextType::Graphics), "false"))
        return false;
    const ComputeBinding* bound = CurrentComputeShader(ctx);
    return !bound || bound != ctx.m_owner->GetComputeBinding(program);
}

bool Submit_ComputeTargets(BaseContextD11& ctx, const RenderPass& pass) {
    ComputeCache* cache = nullptr;
    switch (ContextType(ctx.ctxType)) {
        case ContextType::Graphics: {
            auto& g = static_cast<GpuContextD11&>(ctx);
            // D3D11 does not let a resource be bound for output as a render target and as a
            // compute view at once, so the graphics targets go first.
            if (g.cache.numRenderTargets || g.cache.depthView) Submit_Resolve(ctx);
            g.cache.computeBindingsActive = true;
            cache = &g.cache.compute;
            break;
        }
        case ContextType::Compute:
            cache = &static_cast<ComputeContextD11&>(ctx).cache;
            break;
        default:
            tqAssertMsg(false, "false");
            return false;
    }
    // The new targets are only recorded in the cache here. The rest of the cached state is zeroed
    // and the native slots are emptied below, so nothing of the previous pass's views carries
    // over.
    CopyRwTargets(cache->rwTargets, pass.rwTargets);
    std::memset(cache->rwResListIds, 0, sizeof(cache->rwResListIds));
    std::memset(cache->uavStaging, 0, sizeof(cache->uavStaging));
    static ID3D11UnorderedAccessView* const kNoUavs[8] = {};
    // All bits set is D3D11's -1, which keeps a view's hidden counter instead of setting it.
    static constexpr UINT kKeepCounters[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
    ctx.context->CSSetUnorderedAccessViews(0, 8, kNoUavs, kKeepCounters);
    return true;
}

void Submit_DispatchList(BaseContextD11& ctx, DispatchList list) {
    tqAssertMsg(list.count, "list.count");
    if (!tqVerifyMsg(list.entries, "false && \"todo\"")) return;
    for (u32 i = 0; i < list.count; ++i) {
        const DispatchItem* item = EntryItem<DispatchItem>(list.entries, list.stride, i);
        if (!item) continue;
        const ShaderProgramsId program(u16(item->Program()));
        // Program first, then resources, then the dispatch that uses both. An item without a
        // resource table adds no bindings of its own and runs with those already in place.
        if (Context_PreDispatch(ctx, program)) Submit_ComputeShaderPrograms(ctx, program);
        if (const ResourceTable* table = item->Resources()) Submit_ComputeResources_(ctx, item->header.header, *table);
        Submit_Dispatch(ctx, item->IsIndirect(), item->Args());
    }
}

void GpuContext::SubmitCompute(const RenderPass& pass, DispatchList list) {
    auto& ctx = static_cast<BaseContextD11&>(*this);
    ctx.ValidateThread();
    if (!list.count) return;
    if (!pass.hasRwTargets) {
        tqLogError("Todo",
                   "Submitting dispatch jobs without any RW resources - where will they write their "
                   "results!?!?\n");
        tqAssertMsg(false, "command.hasRwTargets");
        // The pass is dropped here even when execution carries on past the assert.
        return;
    }
    // A copy context has no compute stage.
    if (!Submit_ComputeTargets(ctx, pass)) return;
    // Opened only once the context has accepted the targets, so a refused pass leaves no marker
    // behind.
    DebugMarkerScope marker(ctx, PassName(pass));
    Submit_DispatchList(ctx, list);
}

// The address is that of this call's own parameter, so it is valid only until the call returns.
void GpuContext::GenerateMips(TextureId id, bool compute) { GenerateMips(1, &id, compute ? 1u : 0u); }

GpuDevice& GpuContext::Device() { return *static_cast<BaseContextD11*>(this)->m_owner; }

}  // namespace tavik::gx
