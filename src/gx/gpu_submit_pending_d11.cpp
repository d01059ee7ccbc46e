// Render-target binding, resolve and debug markers: the least the rest of
// submission needs until their full forms land.
#include "gx/gpu_device_d11.h"
#include "gx/gpu_submit_d11.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/atomic.h"

namespace tavik::gx {

namespace {
// Constant-initialised, so code that reads it during static start-up already sees 0, which means
// off.
constinit Atomic s_perDrawMarkers{0};
}  // namespace

bool PerDrawMarkersEnabled() { return int(s_perDrawMarkers) != 0; }
void SetPerDrawMarkersEnabled(bool enabled) { s_perDrawMarkers = enabled ? 1 : 0; }

// The unbind runs for whatever context type comes in. The cached bindings are reached through the
// graphics context type, so the type test has to come before the cast.
void Submit_Resolve(BaseContextD11& ctx) {
    tqPROFILE_ZONE("Submit_Resolve");
    // No multisampled targets yet: resolving is unbinding, so the targets
    // can be read, resized or presented.
    ctx.context->OMSetRenderTargets(0, nullptr, nullptr);
    if (ctx.ctxType != u16(ContextType::Graphics)) return;
    GraphicsCache& cache = static_cast<GpuContextD11&>(ctx).cache;
    // The cache has to say what the context now holds; a pointer left here would describe a target
    // that is no longer bound.
    for (ID3D11RenderTargetView*& target : cache.renderTargets) target = nullptr;
    cache.numRenderTargets = 0;
    cache.depthResource = nullptr;
    cache.depthView = nullptr;
    cache.readOnlyDepth = false;
}

// Rebuilds the cached target set from the pass, empties the shader resource slots of the five
// graphics stages, then binds from the cache itself. Nothing is compared with the previous set, so
// the same pass submitted twice binds twice.
void Submit_RenderTargets(GpuContextD11& ctx, const RenderPass& pass, const ClearCommand& clear) {
    GraphicsCache& cache = ctx.cache;
    GpuDeviceD11& device = *ctx.m_owner;
    // A count above kTargets gives no colour targets at all, not a clamped set.
    const u32 count = pass.numTargets <= GraphicsCache::kTargets ? pass.numTargets : 0;
    u32 width = 0xFFFF, height = 0xFFFF;
    for (u32 i = 0; i < GraphicsCache::kTargets; ++i) {
        ID3D11RenderTargetView* view = nullptr;
        // An id that is no longer valid leaves null in its own slot, so the targets after it keep
        // their indices.
        if (i < count && device.m_textures.IsValidId(pass.targets[i].Value())) {
            const NativeTextureStore& t = device.m_textures[pass.targets[i].Value()];
            view = t.rtv;
            // The smallest size wins: targets of 1920x1080 and 1280x720 give a 1280x720 viewport.
            width = t.width < width ? t.width : width;
            height = t.height < height ? t.height : height;
        }
        cache.renderTargets[i] = view;
    }
    cache.numRenderTargets = count;
    cache.depthResource = nullptr;
    cache.depthView = nullptr;
    cache.readOnlyDepth = false;
    if (pass.depth.Value() && device.m_textures.IsValidId(pass.depth.Value())) {
        const NativeTextureStore& t = device.m_textures[pass.depth.Value()];
        cache.depthResource = t.resource;
        cache.depthView = t.dsv;
        cache.readOnlyDepth = (t.flags & TextureFlags::ReadOnly) != 0;
        width = t.width < width ? t.width : width;
        height = t.height < height ? t.height : height;
    }
    cache.clearFlags = clear.flags;
    // Direct3D 11 does not let a resource be read and written through the pipeline at once, so the
    // inputs go before the new outputs are bound.
    for (u32 s = 0; s < 5; ++s) {
        static ID3D11ShaderResourceView* const kNone[32] = {};
        switch (s) {
            case 0:
                ctx.context->PSSetShaderResources(0, 32, kNone);
                break;
            case 1:
                ctx.context->VSSetShaderResources(0, 32, kNone);
                break;
            case 2:
                ctx.context->HSSetShaderResources(0, 32, kNone);
                break;
            case 3:
                ctx.context->DSSetShaderResources(0, 32, kNone);
                break;
            default:
                ctx.context->GSSetShaderResources(0, 32, kNone);
                break;
        }
    }
    cache.ForgetResourceLists();
    for (auto*& v : cache.srvStaging) v = nullptr;
    cache.computeBindingsActive = false;
    CopyRwTargets(cache.rwTargets, pass.rwTargets);
    ctx.context->OMSetRenderTargets(count, cache.renderTargets, cache.depthView);
    ++ctx.counters.renderTargetsCount;
    if (count || cache.depthView) {
        D3D11_VIEWPORT vp = {0, 0, float(width), float(height), 0, 1};
        ctx.context->RSSetViewports(1, &vp);
    }
}

void Submit_DebugMarker_(GpuContextD11& ctx, const char* name) {
    if (name) ctx.lastMarker = name;
}

// A null name keeps the previous marker.
void Submit_DebugMarker(BaseContextD11& ctx, const char* name) {
    if (name) ctx.lastMarker = name;
}

// Keeps the address of ctx, so the context must outlive the scope.
DebugMarkerScope::DebugMarkerScope(BaseContextD11& ctx, const char* name) : context(&ctx), active(true) {
    Submit_DebugMarker(ctx, name);
}

DebugMarkerScope::~DebugMarkerScope() {
    // Null has no effect in Submit_DebugMarker, so lastMarker still names this scope after it
    // ends.
    if (active) Submit_DebugMarker(*context, nullptr);
}

bool CopyRwTargets(RwTargetsCache& context, const RenderPass::RwTargets& pass) {
    bool changed = context.rwResListMask != pass.rwResListMask || context.rwResListCount != pass.rwResListCount ||
                   context.resetCounters != pass.resetCounters;
    // Clamps the loop, not the stored count: a count of 10 compares and copies lists 0 to 7 and
    // stores 10.
    const u32 n = pass.rwResListCount <= 8 ? pass.rwResListCount : 8;
    for (u32 i = 0; i < n; ++i) {
        changed |= context.lists[i] != pass.lists[i];
        context.lists[i] = pass.lists[i];
    }
    context.rwResListMask = pass.rwResListMask;
    context.rwResListCount = pass.rwResListCount;
    context.resetCounters = pass.resetCounters;
    return changed;
}

}  // namespace tavik::gx
