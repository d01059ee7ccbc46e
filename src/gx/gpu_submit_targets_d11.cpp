// Render-target binding with its clears, the resolve that unbinds them, and
// the read-write targets a pass hands to the dispatch binding.
#include <cstring>

#include "gx/gpu_device_d11.h"
#include "gx/gpu_pass_submit_d11.h"
#include "gx/gpu_submit_d11.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"

namespace tavik::gx {

namespace {

// Falls back to an empty string when no graphics shader is current, so the %s in the error
// messages below has text to print.
const char* ShaderName(const GpuContextD11& ctx) {
    const ShaderBinding* b = CurrentGraphicsShader(ctx);
    return b ? submit::ShaderName(b->name) : "";
}

// How a ClearBits value (second word all ones) is spread over the
// channels of a view format for ClearUnorderedAccessViewUint: channel c
// takes the value shifted right by shift[c] (the view keeps its low bits).
struct PackedClearRule {
    // Both ends of the range belong to the rule.
    u8 first, last;  // DXGI formats
    u8 shift[4];     // red, green, blue, alpha
};
// The ranges do not overlap, so the order of the rows has no effect on which rule a format finds.
// A format in a gap, such as 27, has none.
constexpr PackedClearRule kPackedClearRules[] = {
    {2, 4, {0, 0, 0, 0}},      {6, 8, {0, 0, 0, 0}},     {16, 18, {0, 0, 0, 0}},   {41, 43, {0, 0, 0, 0}},
    {10, 14, {0, 16, 0, 16}},  {34, 38, {0, 16, 0, 16}}, {54, 54, {0, 16, 0, 16}}, {56, 59, {0, 16, 0, 16}},
    {24, 25, {0, 10, 20, 30}}, {26, 26, {0, 11, 22, 0}}, {28, 28, {0, 8, 16, 24}}, {30, 32, {0, 8, 16, 24}},
    {49, 52, {0, 8, 16, 24}},  {61, 64, {0, 8, 16, 24}}, {85, 85, {0, 5, 11, 0}},  {86, 86, {0, 5, 10, 15}},
    {115, 115, {0, 4, 8, 12}},
};

// False for formats without a rule.
bool PackedClearChannels(u32 format, u32 v, u32 (&out)[4]) {
    for (const PackedClearRule& r : kPackedClearRules) {
        if (format < r.first || format > r.last) continue;
        // The upper bits stay in place. With shifts {0, 8, 16, 24}, 0x80402010 gives 0x80402010,
        // 0x804020, 0x8040 and 0x80, whose low bytes are 0x10, 0x20, 0x40 and 0x80.
        for (u32 c = 0; c < 4; ++c) out[c] = v >> r.shift[c];
        return true;
    }
    return false;
}

// Clears colour target i with one clear value (4 words).
void ClearColourTarget(GpuContextD11& ctx, const NativeTexture& tex, ID3D11RenderTargetView* rtv, const u32* words) {
    ID3D11DeviceContext* dc = ctx.context;
    // The second word tells the two kinds of value apart. All ones is a NaN when read as a float,
    // so an ordinary colour does not collide with the packed mark.
    if (words[1] != 0xFFFFFFFF) {
        if (!tqVerifyMsg(rtv, "rtvs[i]")) return;
        float rgba[4];
        // Copies the bits, because the words already hold floats; a conversion from integer would
        // change the colour.
        std::memcpy(rgba, words, sizeof(rgba));
        dc->ClearRenderTargetView(rtv, rgba);
        return;
    }
    // A packed 32-bit value: only an unordered-access view writes it as is.
    const u32 v = words[0];
    if (!tex.uav) {
        // Zero needs no special bit pattern, so a float clear to 0 does the job without an
        // unordered-access view. Other packed values have no route here and leave the target as it
        // was.
        if (v == 0 && rtv) {
            const float zero[4] = {};
            dc->ClearRenderTargetView(rtv, zero);
        } else if (submit::FirstReport(ctx, PassSite::PackedClearWithoutUav, &tex)) {
            tqLogError("Todo", "todo - need to render a quad to write our 32bit value into the target...\n");
        }
        return;
    }
    D3D11_UNORDERED_ACCESS_VIEW_DESC desc{};
    // The format comes from the view, not the texture record, since the view decides how the
    // channels are laid out when the clear writes them.
    tex.uav->GetDesc(&desc);
    u32 channels[4];
    if (!PackedClearChannels(u32(desc.Format), v, channels)) {
        if (submit::FirstReport(ctx, PassSite::PackedClearFormat, &tex, u32(desc.Format)))
            tqLogError("Todo", "todo - format support... (format %u)\n", u32(desc.Format));
        return;
    }
    dc->ClearUnorderedAccessViewUint(tex.uav, channels);
}

// The empty target set: no colour targets, no depth.
const RenderPass& EmptyPass() {
    // Built at compile time and kept in static storage, so the returned reference stays valid for
    // the whole run.
    static constexpr RenderPass kEmpty = [] {
        RenderPass p{};
        p.format.depth = RenderPass::kNoDepthFormat;
        return p;
    }();
    return kEmpty;
}

// Restores depth, stencil and every colour target; clears nothing.
constexpr ClearCommand kDefaultClear = {ClearCommand::RestoreDepthBit | ClearCommand::RestoreStencilBit, 0xFF, 0, 0};
constexpr ClearCommand kNoClear = {0, 0, 0, 0};

}  // namespace

const ClearCommand& DefaultClearCommand() { return kDefaultClear; }

// The return value says whether the stored lists differ from what was there, so the three header
// fields must be compared before they are overwritten. With two lists, {5, 7} replaced by {5, 9}
// returns true because of index 1.
bool CopyRwTargets(RwTargetsCache& dst, const RenderPass::RwTargets& src) {
    const u32 count = src.rwResListCount <= 8 ? src.rwResListCount : 8;
    bool changed = dst.rwResListMask != src.rwResListMask || dst.rwResListCount != src.rwResListCount ||
                   dst.resetCounters != src.resetCounters;
    dst.rwResListMask = src.rwResListMask;
    dst.rwResListCount = src.rwResListCount;
    dst.resetCounters = src.resetCounters;
    // Lists past the count are neither compared nor copied; whatever an earlier pass left there
    // stays, and rwResListCount tells readers where to stop.
    for (u32 i = 0; i < count; ++i) {
        changed |= dst.lists[i] != src.lists[i];
        dst.lists[i] = src.lists[i];
    }
    return changed;
}

// Works in four steps: collect the views, run the clears, bind if something differs from the
// cache, set the viewport. The clears act on views directly and need no binding, so they also run
// when the targets have not changed and the bind is skipped.
void Submit_RenderTargets(GpuContextD11& ctx, const RenderPass& pass, const ClearCommand& clear) {
    GpuDeviceD11& device = *ctx.m_owner;
    GraphicsCache& cache = ctx.cache;
    ID3D11DeviceContext* dc = ctx.context;

    u32 numTargets = pass.numTargets;
    // A larger count is reported and cut to 8, which keeps the shifts and array indices below in
    // range.
    if (!tqVerifyMsg(numTargets <= 8, "command.numTargets <= 8")) numTargets = 8;
    // A target is either kept or cleared, so no bit may be set in both masks; the depth and
    // stencil flags follow the same rule.
    tqAssertMsg((clear.restoreColor & clear.clearColor) == 0, "(restoreColor & clearColor) == 0");
    tqAssertMsg(!(clear.RestoreDepth() && clear.ClearDepth()), "(restoreDepth & clearDepth) == false");
    tqAssertMsg(!(clear.RestoreStencil() && clear.ClearStencil()), "(restoreStencil & clearStencil) == false");

    // Colour targets: the views to bind and the smallest size among them.
    ID3D11RenderTargetView* rtvs[GraphicsCache::kTargets] = {};
    const NativeTextureStore* textures[GraphicsCache::kTargets] = {};
    // The largest u32 means that no target has given a size yet; the viewport step at the end
    // tests for it.
    u32 width = ~0u, height = ~0u;
    bool targetsChanged = numTargets != cache.numRenderTargets;
    // Walks the longer of the old and new sets. Going from three targets to one, slots 1 and 2 are
    // compared as null against the views still cached there.
    const u32 slots = numTargets > cache.numRenderTargets ? numTargets : cache.numRenderTargets;
    for (u32 i = 0; i < slots && i < GraphicsCache::kTargets; ++i) {
        if (i < numTargets) {
            const TextureId id = pass.targets[i];
            // The branch is empty because the verify does the reporting; the slot stays null and
            // the loop goes on to the comparison.
            if (!tqVerifyMsg(id != TextureId(0), "targetIds[i] != 0")) {
            } else if (!device.m_textures.IsValidId(id.Value())) {
                tqLogError("Todo",
                           "Trying to draw to a RELEASED texture (ID %x) at MRT slot %d. Last marker: %s. Shader: "
                           "%s\n",
                           id.Value(), int(i), ctx.LastMarker(), ShaderName(ctx));
            } else {
                const NativeTextureStore& tex = device.m_textures[id.Value()];
                // The id can be valid while its record has no render-target view, as with a null
                // texture. The slot is then left null like that of a released id.
                if (!tex.rtv) {
                    tqLogError("Todo",
                               "This shouldn't have happened. You're probably drawing to a released texture (ID %d, "
                               "%s) at MRT slot %d. Last marker: %s. Shader: %s.\n",
                               id.Value(), tex.name, int(i), ctx.LastMarker(), ShaderName(ctx));
                } else {
                    rtvs[i] = tex.rtv;
                    // The clear step needs the record as well as the view, because a packed colour
                    // goes through the texture's unordered-access view.
                    textures[i] = &tex;
                    width = tex.width < width ? tex.width : width;
                    height = tex.height < height ? tex.height : height;
                }
            }
        }
        targetsChanged |= rtvs[i] != cache.renderTargets[i];
    }

    // The depth target.
    ID3D11DepthStencilView* dsv = nullptr;
    ID3D11Resource* depthResource = nullptr;
    bool readOnlyDepth = false;
    if (pass.depth != TextureId(0)) {
        const NativeTextureStore& tex = device.m_textures[pass.depth.Value()];
        // A depth texture without a depth view is reported and the pass goes on without depth; its
        // size then has no say in the viewport.
        if (tqVerifyMsg(tex.dsv, "dsv")) {
            dsv = tex.dsv;
            depthResource = tex.resource;
            readOnlyDepth = (tex.flags & TextureFlags::ReadOnly) != 0;
            width = tex.width < width ? tex.width : width;
            height = tex.height < height ? tex.height : height;
        }
    }
    // Other clear flags count as a change even with the same depth view, so switching between
    // clear commands makes the step below bind again.
    const bool depthChanged = dsv != cache.depthView || clear.flags != cache.clearFlags;

    // Clears: the c-th cleared target takes colour min(c, numColours - 1).
    if (clear.clearColor || clear.ClearDepth() || clear.ClearStencil()) {
        ctx.MarkWork();
        const u32* words = clear.Words();
        // The words lie in a fixed order: depth if cleared, stencil if cleared, then four words a
        // colour. With both cleared, depth is word 0, stencil word 1 and the first colour words 2
        // to 5; with neither, colours start at word 0.
        const u32* colours = words + clear.ClearDepth() + clear.ClearStencil();
        const u32 numColours = clear.NumColours();
        u32 c = 0;
        // Testing numColours in the loop condition keeps numColours - 1 below from wrapping when
        // there are no colours.
        for (u32 i = 0; i < numTargets && numColours; ++i) {
            if (!(clear.clearColor & (1u << i))) continue;
            // With two colours and clearColor 0b1011, target 0 takes colour 0, target 1 takes
            // colour 1, and target 3 takes colour 1 again.
            const u32 k = c < numColours ? c : numColours - 1;
            // Counts before the texture test, so a released target still uses up its colour and
            // the targets after it get the ones meant for them.
            ++c;
            if (textures[i]) ClearColourTarget(ctx, *textures[i], rtvs[i], colours + 4 * k);
        }
        if (dsv && (clear.ClearDepth() || clear.ClearStencil())) {
            float depth = 0.0f;
            u32 stencil = 0;
            if (clear.ClearDepth()) std::memcpy(&depth, words, 4);
            // The bool serves as the index: word 1 when a depth value comes first, word 0 when the
            // stencil is cleared alone.
            if (clear.ClearStencil()) stencil = words[clear.ClearDepth()];
            const UINT flags = (clear.ClearDepth() ? UINT(D3D11_CLEAR_DEPTH) : 0u) |
                               (clear.ClearStencil() ? UINT(D3D11_CLEAR_STENCIL) : 0u);
            // The stencil value is cut to its low 8 bits. A part that is not cleared passes 0,
            // which the flags make the call ignore.
            dc->ClearDepthStencilView(dsv, flags, depth, static_cast<unsigned char>(stencil));
        }
    }

    if (targetsChanged || depthChanged) {
        static ID3D11ShaderResourceView* const kNoViews[32] = {};
        static ID3D11UnorderedAccessView* const kNoUavs[8] = {};
        // The flag picks which side loses its bindings: the compute stage if its bindings are the
        // active ones, otherwise the five graphics stages.
        if (cache.computeBindingsActive) {
            tqAssertMsg(device.m_caps.featureLevel >= u32(GpuFeatureLevel::Model5_0),
                        "output.m_owner.m_caps.featureLevel >= GpuFeatureLevel::Model5_0");
            cache.compute.Reset();
            dc->CSSetUnorderedAccessViews(0, 8, kNoUavs, nullptr);
            dc->CSSetShaderResources(0, 32, kNoViews);
        } else {
            // A target written here may be sampled by the next pass.
            dc->PSSetShaderResources(0, 32, kNoViews);
            dc->VSSetShaderResources(0, 32, kNoViews);
            dc->HSSetShaderResources(0, 32, kNoViews);
            dc->DSSetShaderResources(0, 32, kNoViews);
            dc->GSSetShaderResources(0, 32, kNoViews);
            cache.ForgetResourceLists();
            std::memset(cache.srvStaging, 0, sizeof(cache.srvStaging));
        }
        cache.computeBindingsActive = false;
        cache.readOnlyDepth = readOnlyDepth;
        if (readOnlyDepth) cache.depthStencilKey = 0;
        cache.depthResource = depthResource;
        cache.depthView = dsv;
        cache.clearFlags = clear.flags;
        cache.numRenderTargets = numTargets;
        // Copies the full array, so slots past numTargets hold null and the next call compares
        // against exactly what was bound.
        std::memcpy(cache.renderTargets, rtvs, sizeof(rtvs));
        // Either call unbinds the pixel stage's UAVs: the next program binds
        // the pass's read-write lists again.
        std::memset(cache.rwResListIds, 0, sizeof(cache.rwResListIds));
        std::memset(cache.uavStaging, 0, sizeof(cache.uavStaging));
        if (pass.hasRwTargets) {
            tqAssertMsg(device.m_caps.featureLevel >= u32(GpuFeatureLevel::Model5_0),
                        "output.m_owner.m_caps.featureLevel >= GpuFeatureLevel::Model5_0");
            CopyRwTargets(cache.rwTargets, pass.rwTargets);
            // Direct3D 11 numbers render targets and pixel-stage unordered-access views in one
            // range, so the views start at numTargets. Passing zero of them here drops the old
            // ones while the targets are set.
            dc->OMSetRenderTargetsAndUnorderedAccessViews(numTargets, rtvs, dsv, numTargets, 0, nullptr, nullptr);
        } else {
            // Without this, lists from an earlier pass would still be on record for a pass that
            // has none.
            cache.rwTargets = {};
            dc->OMSetRenderTargets(numTargets, rtvs, dsv);
        }
        ++ctx.counters.renderTargetsCount;
    } else if (pass.hasRwTargets) {
        // Same targets, maybe other read-write lists: the dispatch binding
        // compares the lists it bound with these.
        CopyRwTargets(cache.rwTargets, pass.rwTargets);
    } else {
        cache.rwTargets = {};
        // The same targets after a pass that wrote views: those views go, so
        // this pass can read what they wrote.
        bool viewsBound = false;
        // A single non-null staged view is enough to need the rebind; with none, the same targets
        // cost no call on the context.
        for (ID3D11UnorderedAccessView* v : cache.uavStaging) viewsBound = viewsBound || v;
        if (viewsBound) {
            std::memset(cache.rwResListIds, 0, sizeof(cache.rwResListIds));
            std::memset(cache.uavStaging, 0, sizeof(cache.uavStaging));
            // The targets are the ones already cached, so the cache's target fields need no update
            // here.
            dc->OMSetRenderTargets(numTargets, rtvs, dsv);
        }
    }

    // With no targets asked for, the previous viewport stays. Submit_Resolve and the unbind in
    // GenerateMips leave through here.
    if (numTargets == 0 && pass.depth == TextureId(0)) return;
    D3D11_VIEWPORT vp;
    // A viewport given by the pass wins over the size of the targets and is not clamped to it.
    if (pass.hasViewport) {
        const RenderPassViewport& v = pass.viewport;
        vp = {float(v.x), float(v.y), float(v.width), float(v.height), v.minDepth, v.maxDepth};
    } else {
        // Every target released: nothing to size the viewport by.
        if (width == ~0u) width = height = 0;
        vp = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
    }
    dc->RSSetViewports(1, &vp);
}

// Goes through the normal binding path with an empty set, so the cache and the shader inputs are
// updated by the same code as for a real pass. If nothing was bound and the flags match, there is
// nothing to do. Other context types return untouched.
void Submit_Resolve(BaseContextD11& ctx) {
    tqPROFILE_ZONE("Submit_Resolve");
    if (ctx.ctxType != u16(ContextType::Graphics)) return;
    Submit_RenderTargets(static_cast<GpuContextD11&>(ctx), EmptyPass(), kDefaultClear);
}

// ---------------------------------------------------------------------------
// Clears through views and mip generation

namespace {

// Clears and mip generation run on graphics contexts only.
GpuContextD11* GraphicsOnly(DmaContext& context) {
    auto& base = static_cast<BaseContextD11&>(context);
    // The tag test is what makes the downcast valid; callers must handle the null that other
    // context types get.
    if (base.ctxType == u16(ContextType::Graphics)) return static_cast<GpuContextD11*>(&base);
    tqAssertMsg(false, "base.ctxType == ContextType::Graphics");
    tqLogError("Assert", "TODO\n");
    return nullptr;
}

}  // namespace

void ComputeContext::ClearTexture(TextureId id, const u32 (&values)[4]) {
    GpuContextD11* ctx = GraphicsOnly(*this);
    if (!ctx) return;
    DebugMarkerScope marker(*ctx, "ClearTexture");
    tqPROFILE_ZONE("ClearTexture");
    const NativeTextureStore& tex = ctx->m_owner->m_textures[id.Value()];
    // Without an unordered-access view there is no way to write the bits.
    if (!tqVerifyMsg(tex.uav, "false")) return;
    ctx->MarkWork();
    // Writes the integers without float conversion; for narrower channels the view keeps the low
    // bits of each value.
    ctx->context->ClearUnorderedAccessViewUint(tex.uav, values);
}

void ComputeContext::ClearTexture(TextureId id, const float (&values)[4]) {
    GpuContextD11* ctx = GraphicsOnly(*this);
    if (!ctx) return;
    DebugMarkerScope marker(*ctx, "ClearTexture");
    tqPROFILE_ZONE("ClearTexture");
    const NativeTextureStore& tex = ctx->m_owner->m_textures[id.Value()];
    ID3D11DeviceContext* dc = ctx->context;
    // Tries the views in order of preference: unordered access, render target, depth. A depth
    // texture takes values[0] as its depth and 0 as its stencil; the other three values are
    // ignored.
    if (tex.uav)
        dc->ClearUnorderedAccessViewFloat(tex.uav, values);
    else if (tex.rtv)
        dc->ClearRenderTargetView(tex.rtv, values);
    else if (tex.dsv)
        dc->ClearDepthStencilView(tex.dsv, D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, values[0], 0);
    else
        return;
    // Placed after the return above, so a texture with no usable view does not count as work.
    ctx->MarkWork();
}

void ComputeContext::ClearBuffer(BufferId id, const u32 (&values)[4]) {
    GpuContextD11* ctx = GraphicsOnly(*this);
    if (!ctx) return;
    DebugMarkerScope marker(*ctx, "ClearBuffer");
    tqPROFILE_ZONE("ClearBuffer");
    const GxBuffer& buffer = ctx->m_owner->m_buffers[id.Value()];
    // A buffer made without an unordered-access view is reported and left unchanged.
    if (!tqVerifyMsg(buffer.uav, "uav")) return;
    ctx->MarkWork();
    ctx->context->ClearUnorderedAccessViewUint(buffer.uav, values);
}

// Unbinds all targets first, then checks its arguments, so even a refused call leaves the context
// without targets. A bad entry is skipped and does not stop the rest of the list.
void GpuContext::GenerateMips(u32 count, const TextureId* ids, u32 flag) {
    GpuContextD11* graphics = GraphicsOnly(*this);
    if (!graphics) return;
    GpuContextD11& ctx = *graphics;
    // A texture of the list may still be bound as a target.
    Submit_RenderTargets(ctx, EmptyPass(), kNoClear);
    // Mips by compute have no implementation on this device.
    if (!tqVerifyMsg(flag == 0, "false")) return;
    // A null list is fine as long as count is 0.
    if (count && !tqVerifyMsg(ids, "ids")) return;
    for (u32 i = 0; i < count; ++i) {
        const NativeTextureStore& tex = ctx.m_owner->m_textures[ids[i].Value()];
        // Textures without a mip chain are passed over silently; only mipmapped ones that lack the
        // other two flags are reported.
        if (!(tex.flags & TextureFlags::MipMapped)) continue;
        const bool autoMip = (tex.flags & TextureFlags::GenerateMips) != 0;
        const bool target = (tex.flags & TextureFlags::RenderTarget) != 0;
        // Direct3D 11 generates mips for textures that can be both sampled and rendered to and
        // were created with the generate-mips option. CreateTexture sets that option from these
        // same flags.
        if (!autoMip || !target) {
            tqAssertMsg(autoMip, "tex.flags & TextureFlags::GenerateMips");
            tqAssertMsg(target, "tex.flags & TextureFlags::RenderTarget");
            tqLogError("Assert", "Texture is incompatible with GenerateMips\n");
            continue;
        }
        if (!tqVerifyMsg(tex.srv, "tex.srv")) continue;
        ctx.MarkWork();
        ctx.context->GenerateMips(tex.srv);
    }
}

}  // namespace tavik::gx
