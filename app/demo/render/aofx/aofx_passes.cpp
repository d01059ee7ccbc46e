// The AOFX passes of one frame: per layer input processing, occlusion and
// an optional bilateral blur, then the layer combination and the output.
// Each pass builds its transient objects in a scope of its own.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/aofx/aofx_context.h"
#include "render/sky_renderer.h"
#include "tavik/core/hash.h"
#include "tavik/gx/dispatch_item.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/option_mask.h"
#include "tavik/gx/render_pass.h"
#include "tavik/gx/state_group.h"

namespace tavik {

namespace {

// The camera's terms every layer constant carries.
struct AofxCameraTerms {
    // With near 1 and far 101 both terms are 1.01. For a standard depth value d, depthBias /
    // (depthScale - d) is the view distance: d = 0 gives 1 and d = 1 gives 1.01 / 0.01 = 101. The
    // two planes must differ, since their distance divides both terms.
    float depthScale, depthBias;  // far / (far - near), near far / (far - near)
    float tanHalfFovX, tanHalfFovY;
};
AofxCameraTerms AofxCamera(const AofxContext& c) {
    const float range = c.m_cameraFar - c.m_cameraNear;
    const float halfFov = c.m_cameraFov * 0.5f;
    return {c.m_cameraFar / range, c.m_cameraNear * c.m_cameraFar / range, std::tan(halfFov * c.m_cameraAspect),
            std::tan(halfFov)};
}

// A size row: the size and numerator / size.
void AofxSizeRow(u32 w, u32 h, float numerator, u32 (&size)[2], float (&inv)[2]) {
    // Both sides must be above zero because they divide the numerator. A width of 960 with
    // numerator 2 stores 960 and about 0.00208.
    size[0] = w;
    size[1] = h;
    inv[0] = numerator / float(w);
    inv[1] = numerator / float(h);
}

// Fills everything except the size0 row, which the two callers set differently. The
// value-initialised k also zeroes the unused tail, so equal settings give equal bytes when
// AofxUpload compares them.
AofxInputConstants AofxInputCommon(const AofxContext& c, u32 layer, const AofxLayerSize& s) {
    AofxInputConstants k{};
    AofxSizeRow(s.lw, s.lh, 1.0f, k.size1, k.invSize1);
    const AofxCameraTerms t = AofxCamera(c);
    k.farPlane = c.m_cameraFar;
    k.nearPlane = c.m_cameraNear;
    k.depthScale = t.depthScale;
    k.depthBias = t.depthBias;
    k.tanHalfFovX = t.tanHalfFovX;
    k.tanHalfFovY = t.tanHalfFovY;
    k.blurThreshold = c.m_blurThreshold[layer];
    k.normalScale = c.m_normalScale[layer];
    k.scale = c.m_layerScale[layer];
    k.invScale = 1.0f / c.m_layerScale[layer];
    return k;
}

}  // namespace

// size0 is the size of one deinterleaved slice here, next to the whole layer in size1.
AofxInputConstants AofxInputData(const AofxContext& c, u32 layer) {
    // An index past the last layer yields zeroed constants instead of a read beyond the context's
    // arrays.
    if (!tqVerifyMsg(layer < kAofxLayers, "layer < 3")) return {};
    const AofxLayerSize s = AofxSizeOfLayer(c, layer);
    AofxInputConstants k = AofxInputCommon(c, layer, s);
    AofxSizeRow(s.dw, s.dh, 1.0f, k.size0, k.invSize0);
    return k;
}

// The blur works on the reassembled layer, so size0 and size1 both hold the layer size.
AofxInputConstants AofxBilateralBlurData(const AofxContext& c, u32 layer) {
    if (!tqVerifyMsg(layer < kAofxLayers, "layer < 3")) return {};
    const AofxLayerSize s = AofxSizeOfLayer(c, layer);
    AofxInputConstants k = AofxInputCommon(c, layer, s);
    AofxSizeRow(s.lw, s.lh, 1.0f, k.size0, k.invSize0);
    return k;
}

AofxOcclusionConstants AofxOcclusionData(const AofxContext& c, u32 layer) {
    if (!tqVerifyMsg(layer < kAofxLayers, "layer < 3")) return {};
    const AofxLayerSize s = AofxSizeOfLayer(c, layer);
    AofxOcclusionConstants k{};
    // The first row describes one slice and the second the whole layer, whose reciprocals carry a
    // numerator of 2 instead of 1.
    AofxSizeRow(s.dw, s.dh, 1.0f, k.size, k.invSize);
    AofxSizeRow(s.lw, s.lh, 2.0f, k.layerSize, k.twoOverLayerSize);
    const AofxCameraTerms t = AofxCamera(c);
    k.depthScale = t.depthScale;
    k.depthBias = t.depthBias;
    k.tanHalfFovX = t.tanHalfFovX;
    k.tanHalfFovY = t.tanHalfFovY;
    k.outerRadius = c.m_outerRadius[layer];
    k.innerRadius = c.m_innerRadius[layer];
    k.recipFadeDistance = c.m_recipFadeDistance[layer];
    k.linearIntensity = c.m_linearIntensity[layer];
    k.normalScale = c.m_normalScale[layer];
    k.layerScale = c.m_layerScale[layer];
    k.far = c.m_far[layer];
    k.farCut = c.m_farCut[layer];
    // The reciprocals of the two fade bands are worked out once here. far 900 with farCut 1000
    // gives 0.01, and near 0.01 with nearCut 0 gives about 100.
    k.recipFarBand = 1.0f / (c.m_farCut[layer] - c.m_far[layer]);
    k.near = c.m_near[layer];
    k.recipNearBand = 1.0f / (c.m_near[layer] - c.m_nearCut[layer]);
    return k;
}

AofxDilateConstants AofxDilateData(const AofxContext& c) {
    AofxDilateConstants k{};
    const float W = float(c.m_inputWidth), H = float(c.m_inputHeight);
    for (u32 i = 0; i < kAofxLayers; ++i) {
        k.power[i] = c.m_power[i];
        k.upsampleThreshold[i] = c.m_upsampleThreshold[i];
        const float w = W * c.m_layerScale[i];
        const float h = H * c.m_layerScale[i];
        k.layer[i][0] = w;
        k.layer[i][1] = h;
        k.layer[i][2] = 1.0f / w;
        k.layer[i][3] = 1.0f / h;
    }
    const AofxCameraTerms t = AofxCamera(c);
    k.depthScale = t.depthScale;
    k.depthBias = t.depthBias;
    return k;
}

}  // namespace tavik

namespace AMD {

using namespace tavik;

namespace {

// Room for one pass's groups, pass and item, so no frame reaches the heap.
constexpr u32 kAofxPassScope = 4096;

// Returns -1 for a name the technique lacks, because 0 is a valid slot. The two lookups below
// follow the same convention.
s32 AofxCbSlot(const gx::Technique& t, const char* name) {
    const gx::CBuffer* c = t.FindCBuffer(name);
    return c ? s32(c->slot) : -1;
}
s32 AofxResSlot(const gx::Technique& t, const char* name) {
    const auto* r = t.FindResourceList(name);
    return r ? s32(r->slot) : -1;
}
s32 AofxRwSlot(const gx::Technique& t, const char* name) {
    const auto* r = t.FindRwResourceList(name);
    return r ? s32(r->slot) : -1;
}

// Binds through the technique's named slots; a name it lacks binds nothing.
struct AofxBinder {
    // Both members are references, so a binder must not outlive the writer it fills.
    const gx::Technique& t;
    gx::StateGroupWriter& w;
    void Constants(const char* name, ConstantBufferId id) {
        const s32 slot = AofxCbSlot(t, name);
        if (slot >= 0) w.SetConstantBuffer(u32(slot), id);
    }
    void List(const char* name, ResourceListId id) {
        const s32 slot = AofxResSlot(t, name);
        if (slot >= 0) w.SetResourceList(u32(slot), id);
    }
    void List(const char* name, TextureId id) { List(name, gx::AsResourceList(id)); }
};

// Puts texture into list and list into the pass's read-write slot of that name.
void AofxSetRw(gx::GpuContext& context, const gx::Technique& t, gx::RwTargetList& rw, const char* name,
               ResourceListId list, TextureId texture) {
    // A missing name or a slot past the eight entries leaves rw unchanged. The list is updated
    // through the recording context just before its pass, which lets successive passes point the
    // same m_rwTargets entry at different textures.
    const s32 slot = AofxRwSlot(t, name);
    if (slot < 0 || slot >= 8) return;
    const ResourceId entry[1] = {texture};
    context.Update(list, 1, entry);
    rw.lists[slot] = list;
}

// Writes value through a write-discard map unless the cache already holds it.
template <class T>
void AofxUpload(gx::GpuContext& context, ConstantBufferId id, const T& value, T* cache) {
    // The comparison is bytewise, so a cached value must match in its padding and zero fields too.
    // A null cache forces the upload.
    if (cache && std::memcmp(cache, &value, sizeof(T)) == 0) return;
    gx::ResourceLock lock;
    context.Map(lock, gx::MapMode::WriteDiscard, id);
    // The cache takes the new value only after a successful copy. If the map gives no memory or
    // too little, the old cache stays and the next frame tries again.
    const bool written = lock.data && lock.size >= sizeof(T);
    if (written) std::memcpy(lock.data, &value, sizeof(T));
    context.Unmap(lock, id);
    if (written && cache) *cache = value;
}

// Builds a compute pass with no colour or depth target; its results leave through rw. x and y
// count thread groups, not pixels. If the pass or the item cannot be made, nothing is submitted.
void AofxDispatch(gx::GpuDevice& device, gx::GpuContext& context, Scope& scope, const char* passName, u32 passIndex,
                  const gx::RwTargetList& rw, const char* itemName, u32 x, u32 y, const gx::StateGroup* group,
                  const gx::StateGroup* technique) {
    gx::RenderPassWriter passes;
    passes.Begin(device, scope);
    gx::RenderPass* pass = passes.Create(passName, passIndex, nullptr, 0, nullptr, TextureId(), nullptr, &rw);
    passes.End();
    if (!pass) return;
    const gx::StateGroup* groups[2] = {group, technique};
    gx::DispatchItemWriter items;
    items.Begin(device, &scope);
    items.BeginPass(*pass);
    const gx::DispatchItem* item = items.Add(itemName, gx::DispatchDesc::Direct(x, y, 1), 2, groups);
    items.EndPass();
    items.End();
    if (item) context.SubmitCompute(*pass, {1, sizeof item, &item});
}

}  // namespace

// Packs two masks with one bit per layer. With layer 0 alone running, scales 1, 0.5 and 0.25, and
// thresholds of 0.01, layers is 1 and bilateral is 2 + 4 = 6. Without the technique the options
// stay empty.
gx::OptionMask AOFX_OpaqueDesc::DilateOptions(const AofxContext& c) const {
    gx::OptionMask o;
    const gx::Technique* t = m_shaders[Dilate].technique;
    if (!t) return o;
    s32 layers = 0, bilateral = 0;
    for (u32 i = 0; i < kAofxLayers; ++i) {
        if (c.m_layerProcess[i] != -1) layers |= 1 << i;
        // Whether the layer runs or not, as the shaders were tuned with.
        if (c.m_layerScale[i] < 1.0f && c.m_upsampleThreshold[i] > 0.0f) bilateral |= 1 << i;
    }
    gx::OptionMaskSet(o, *t, "AO_LAYER_MASK", layers);
    gx::OptionMaskSet(o, *t, "AO_LAYER_BILATERAL_MASK", bilateral);
    return o;
}

namespace {

// The pixel techniques take the compute ones' options.
gx::OptionMask AofxOcclusionOptions(const gx::Technique& t, const AofxContext& c, u32 i) {
    gx::OptionMask o;
    gx::OptionMaskSet(o, t, "AOFX_NORMAL_OPTION", c.m_normalOption[i]);
    // Mode 0 runs a technique of its own, which gets no factor shift; the deinterleaving modes 1
    // to 3 share one and tell it the factor here.
    if (c.m_layerProcess[i] != 0) gx::OptionMaskSet(o, t, "DEINTERLEAVE_FACTOR_SHIFT", c.m_layerProcess[i]);
    gx::OptionMaskSet(o, t, "AOFX_TAP_TYPE", c.m_tapType[i]);
    gx::OptionMaskSet(o, t, "AOFX_SAMPLE_QUALITY", c.m_sampleQuality[i]);
    return o;
}

}  // namespace

// Reports the options against the compute techniques. OcclusionPass calls the free function
// instead, since it may have picked a pixel technique, whose option layout has to come from that
// technique.
gx::OptionMask AOFX_OpaqueDesc::OcclusionOptions(const AofxContext& c, u32 i) const {
    gx::OptionMask o;
    if (!tqVerifyMsg(i < kAofxLayers, "layer < 3")) return o;
    const s32 process = c.m_layerProcess[i];
    const gx::Technique* t = m_shaders[process == 0 ? AofxCompute : AofxDeinterleaveCompute].technique;
    return t ? AofxOcclusionOptions(*t, c, i) : o;
}

s32 AOFX_OpaqueDesc::csProcessInput(u32 i, AofxContext& c) { return ProcessInputPass(i, c, false); }
s32 AOFX_OpaqueDesc::psProcessInput(u32 i, AofxContext& c) { return ProcessInputPass(i, c, true); }
s32 AOFX_OpaqueDesc::csAmbientOcclusion(u32 i, AofxContext& c) { return OcclusionPass(i, c, false); }
s32 AOFX_OpaqueDesc::psAmbientOcclusion(u32 i, AofxContext& c) { return OcclusionPass(i, c, true); }

// Blurs horizontally from m_resultAO into m_AO, then vertically back again. The outcome ends in
// m_resultAO, so psDilate reads the same texture whether or not a layer was blurred.
s32 AOFX_OpaqueDesc::csBilateralBlur(u32 i, AofxContext& c) {
    const Shader& shader = m_shaders[BilateralFilter];
    if (!shader.technique || !c.m_context || !m_device) return AOFX_RETURN_CODE_SUCCESS;
    const gx::Technique& t = *shader.technique;
    gx::GpuContext& context = *c.m_context;
    // Both directions read this one buffer, so a single upload ahead of the loop serves them.
    AofxUpload(context, m_cbBilateralBlurData[i], AofxBilateralBlurData(c, i), &m_cacheBilateralBlurData[i]);
    gx::OptionMask o;
    // Render does not call this for a radius of -1, so the level is 0 or more on that path.
    gx::OptionMaskTrySet(o, t, "KERNEL_RADIUS_LEVEL", c.m_blurRadius[i]);
    const AofxLayerSize s = AofxSizeOfLayer(c, i);

    // x and y are group counts rounded up. A layer of 960 by 540 gets (960 + 127) / 128 = 8 by
    // (540 + 1) / 2 = 270 groups in the horizontal direction.
    struct Direction {
        const char* pass;
        u32 index;
        const char* item;
        TextureId source, target;
        u32 x, y;
    };
    // The vertical groups follow the input size, not the layer's.
    const Direction directions[2] = {
        {"BlurAO_H", 0, "blur_h", m_resultAO[i], m_AO[i], (s.lw + 127) / 128, (s.lh + 1) / 2},
        {"BlurAO_V", 1, "blur_v", m_AO[i], m_resultAO[i], (c.m_inputWidth + 1) / 2, (c.m_inputHeight + 127) / 128},
    };
    // The order matters: the vertical direction reads what the horizontal one has just written to
    // m_AO.
    for (const Direction& d : directions) {
        // The scope lives for one direction, so its room is given back before the next direction
        // builds its objects.
        LocalScope<kAofxPassScope> local(d.pass);
        gx::StateGroupWriter w;
        w.Begin(*m_device, &local.Get());
        AofxBinder bind{t, w};
        bind.Constants("cbBilateralDilate", m_cbBilateralBlurData[i]);
        bind.List("Depth", c.m_depth);
        bind.List("AO", d.source);
        w.SetShaderOptions(o.value, o.mask);
        const gx::StateGroup* group = w.End();
        gx::RwTargetList rw{};
        // Both directions use the same list, so it must be pointed at this direction's target
        // before the dispatch is recorded.
        AofxSetRw(context, t, rw, "Output", m_rwTargets[0], d.target);
        AofxDispatch(*m_device, context, local.Get(), d.pass, d.index, rw, d.item, d.x, d.y, group, shader.state);
    }
    return AOFX_RETURN_CODE_SUCCESS;
}

namespace {

// The fixed states of the full-screen passes, into w.
void AofxFixedStates(gx::GpuDevice& device, gx::StateGroupWriter& w, const gx::RasterDesc& raster) {
    // Blend is left to the caller because it differs between passes. Depth and stencil are
    // switched off since these passes are created without a depth target.
    w.SetRaster(raster);
    gx::VertexStreamsDesc vertices;
    vertices.streamFormat = device.FindStreamFormat(Fnv32a("null"));
    w.SetVertices(vertices);
    gx::DepthStencilDesc off;
    off.depthTest = 0;
    off.depthWrite = 0;
    off.stencilTest = 0;
    w.SetDepthStencil(off);
}

// Draws one full-screen triangle into a single colour target. The optional rw adds read-write
// targets, which the pixel version of the input processing needs for its slices.
void AofxDraw(gx::GpuDevice& device, gx::GpuContext& context, Scope& scope, const char* passName, TextureId target,
              u32 width, u32 height, const gx::StateGroup* group, const gx::StateGroup* technique,
              const gx::RwTargetList* rw = nullptr) {
    gx::RenderPassWriter passes;
    passes.Begin(device, scope);
    // An empty pass state: the device's default one would overrule the
    // item's blend and depth states.
    const gx::PassState* state = passes.CreatePassState(nullptr, nullptr);
    // The size is narrowed to 16 bits, so neither side may exceed 65535.
    const gx::RenderPassViewport viewport{0, u16(width), 0, u16(height), 0.0f, 1.0f};
    gx::RenderPass* pass = passes.Create(passName, 0, state, 1, &target, TextureId(), &viewport, rw);
    passes.End();
    if (!pass) return;
    const gx::StateGroup* groups[2] = {group, technique};
    gx::DrawItemWriter items;
    items.Begin(device, &scope);
    items.BeginPass(*pass);
    const gx::DrawItem* item = items.Add("fullscreen", FullscreenTriangle(), 2, groups);
    items.EndPass();
    items.End();
    if (item) context.Submit(*pass, gx::DrawList{1, sizeof item, &item});
}

}  // namespace

// Merges the layers' m_resultAO textures into m_dilateAO at the full input size. It must follow
// the occlusion and blur passes, and it binds m_depthNormal without updating it, relying on what
// those earlier passes put in the list.
s32 AOFX_OpaqueDesc::psDilate(AofxContext& c) {
    const Shader& shader = m_shaders[Dilate];
    if (!shader.technique || !c.m_context || !m_device) return AOFX_RETURN_CODE_SUCCESS;
    const gx::Technique& t = *shader.technique;
    gx::GpuContext& context = *c.m_context;
    const gx::OptionMask o = DilateOptions(c);
    // A layer the options leave out is a null texture, which no view can
    // bind: its entry repeats a drawn layer's result, which the shader
    // does not read there.
    u32 drawn = 0;
    while (drawn + 1 < kAofxLayers && m_builtProcess[drawn] == -1) ++drawn;
    ResourceId layers[kAofxLayers];
    // With only layer 1 built, drawn stops at 1 and all three entries name m_resultAO[1]. Render
    // returns early when no layer runs, so drawn refers to a built layer when it is the caller.
    for (u32 i = 0; i < kAofxLayers; ++i) layers[i] = m_resultAO[m_builtProcess[i] != -1 ? i : drawn];
    context.Update(m_dilate, kAofxLayers, layers);
    const AofxDilateConstants k = AofxDilateData(c);
    // No cache is kept for these constants, so they are written on every call.
    AofxUpload<AofxDilateConstants>(context, m_cbDilateData, k, nullptr);

    LocalScope<kAofxPassScope> local("DilateMultiResAO");
    gx::StateGroupWriter w;
    w.Begin(*m_device, &local.Get());
    AofxBinder bind{t, w};
    bind.Constants("CB_DILATE_Data", m_cbDilateData);
    bind.List("Dilate", m_dilate);
    bind.List("DepthNormal", m_depthNormal);
    w.SetShaderOptions(o.value, o.mask);
    w.SetBlend(m_blend[15]);
    AofxFixedStates(*m_device, w, m_raster);
    AofxDraw(*m_device, context, local.Get(), "DilateMultiResAO", m_dilateAO, c.m_inputWidth, c.m_inputHeight,
             w.End(), shader.state);
    return AOFX_RETURN_CODE_SUCCESS;
}

// Turns the frame's depth and normals into the layer's m_inputAO, which OcclusionPass reads. The
// compute and pixel paths share the constants, options and lists, and part at the blend state and
// at how the work is recorded.
s32 AOFX_OpaqueDesc::ProcessInputPass(u32 i, AofxContext& c, bool pixel) {
    const Shader& shader = m_shaders[pixel ? DeinterleavePixel : DeinterleaveCompute];
    if (!shader.technique || !c.m_context || !m_device) return AOFX_RETURN_CODE_SUCCESS;
    if (!tqVerifyMsg(m_cbAOInputData[i].IsValid(), "m_cbAOInputData[target]")) return AOFX_RETURN_CODE_SUCCESS;
    const gx::Technique& t = *shader.technique;
    gx::GpuContext& context = *c.m_context;
    AofxUpload(context, m_cbAOInputData[i], AofxInputData(c, i), &m_cacheAOInputData[i]);
    // m_normals may be the null id when a layer works from depth alone. The entry keeps its place,
    // so depth stays first and normals second.
    const ResourceId depthNormal[2] = {c.m_depth, c.m_normals};
    context.Update(m_depthNormal, 2, depthNormal);

    gx::OptionMask o;
    gx::OptionMaskSet(o, t, "AOFX_NORMAL_OPTION", c.m_normalOption[i]);
    gx::OptionMaskSet(o, t, "DEINTERLEAVE_FACTOR_SHIFT", c.m_layerProcess[i]);
    gx::OptionMaskTrySet(o, t, "AO_MSAA_LEVEL", 0);

    LocalScope<kAofxPassScope> local("ProcessInput");
    gx::StateGroupWriter w;
    w.Begin(*m_device, &local.Get());
    AofxBinder bind{t, w};
    bind.Constants("AO_InputData", m_cbAOInputData[i]);
    bind.List("DepthNormal", m_depthNormal);
    w.SetShaderOptions(o.value, o.mask);
    // Entry 0 of m_blend has an empty channel mask, so the colour target bound for its size is not
    // written.
    if (pixel) {
        // The program writes the slices through its views; the layer's
        // occlusion, which the next pass writes whole, only sizes the draw.
        w.SetBlend(m_blend[0]);
        AofxFixedStates(*m_device, w, m_raster);
    }
    const gx::StateGroup* group = w.End();

    gx::RwTargetList rw{};
    // The same texture is offered under both names, through two separate lists. A name the
    // technique does not declare is skipped by AofxSetRw.
    AofxSetRw(context, t, rw, "DeinterleavedInput", m_rwTargets[0], m_inputAO[i]);
    AofxSetRw(context, t, rw, "DeinterleavedInputArray", m_rwTargets[1], m_inputAO[i]);
    // The compute path covers the layer in blocks of 32 by 32 pixels, rounded up so that a partial
    // block at the edge is still processed. A layer of 960 by 540 takes 30 by 17 groups.
    const AofxLayerSize s = AofxSizeOfLayer(c, i);
    if (pixel)
        AofxDraw(*m_device, context, local.Get(), "ProcessInput", m_resultAO[i], s.lw, s.lh, group, shader.state, &rw);
    else
        AofxDispatch(*m_device, context, local.Get(), "ProcessInput", 0, rw, "ProcessInput", (s.lw + 31) / 32,
                     (s.lh + 31) / 32, group, shader.state);
    return AOFX_RETURN_CODE_SUCCESS;
}

// Computes one layer's occlusion into m_resultAO from the m_inputAO that ProcessInputPass left.
// Mode 0 reads it as "Input" and the deinterleaved modes as "InputArray", so the technique and the
// binding name must be chosen by the same flag.
s32 AOFX_OpaqueDesc::OcclusionPass(u32 i, AofxContext& c, bool pixel) {
    const bool standard = c.m_layerProcess[i] == 0;
    const Shader& shader = m_shaders[pixel ? (standard ? AofxPixel : AofxDeinterleavePixel)
                                           : (standard ? AofxCompute : AofxDeinterleaveCompute)];
    if (!shader.technique || !c.m_context || !m_device) return AOFX_RETURN_CODE_SUCCESS;
    const gx::Technique& t = *shader.technique;
    gx::GpuContext& context = *c.m_context;
    const gx::OptionMask o = AofxOcclusionOptions(t, c, i);
    const ResourceId depthNormal[2] = {c.m_depth, c.m_normals};
    context.Update(m_depthNormal, 2, depthNormal);

    LocalScope<kAofxPassScope> local("AmbientOcclusion");
    gx::StateGroupWriter w;
    w.Begin(*m_device, &local.Get());
    AofxBinder bind{t, w};
    bind.Constants("CB_AO_DATA", m_cbAOData[i]);
    bind.Constants("CB_SAMPLE_PATTERN", m_cbSamplePatterns);
    bind.List("DepthNormal", m_depthNormal);
    bind.List("SamplePattern", m_samplePatternList);
    bind.List(standard ? "Input" : "InputArray", m_inputAO[i]);
    w.SetShaderOptions(o.value, o.mask);
    if (pixel) {
        w.SetBlend(m_blend[15]);
        AofxFixedStates(*m_device, w, m_raster);
    }
    const gx::StateGroup* group = w.End();

    // Both the draw and the dispatch below read this buffer, so the upload comes ahead of the
    // branch. The group built above refers to the buffer by id.
    AofxUpload(context, m_cbAOData[i], AofxOcclusionData(c, i), &m_cacheAOData[i]);
    const AofxLayerSize s = AofxSizeOfLayer(c, i);
    if (pixel) {
        AofxDraw(*m_device, context, local.Get(), "AmbientOcclusion", m_resultAO[i], s.lw, s.lh, group, shader.state);
        return AOFX_RETURN_CODE_SUCCESS;
    }
    // Compute writes m_resultAO through a read-write list, where the pixel path had it as the
    // colour target. Groups are rounded up per slice before the factor multiplies them: factor 4
    // with slices of 480 by 270 gives 4 * 15 = 60 by 4 * 9 = 36. Rounding the full 1080 rows
    // instead would give 34 and leave slices short.
    gx::RwTargetList rw{};
    AofxSetRw(context, t, rw, "Output", m_rwTargets[0], m_resultAO[i]);
    // One dispatch covers all d x d slices.
    AofxDispatch(*m_device, context, local.Get(), "AmbientOcclusion", 0, rw, "AmbientOcclusion",
                 s.factor * ((s.dw + 31) / 32), s.factor * ((s.dh + 31) / 32), group, shader.state);
    return AOFX_RETURN_CODE_SUCCESS;
}

// Checks everything before recording, so a failed check leaves the frame's commands untouched. The
// passes rely on this: they quietly return success when a technique, context or device is absent,
// and would not report it themselves.
s32 AOFX_OpaqueDesc::Render(AofxContext& c) {
    if (!c.m_context) return AOFX_RETURN_CODE_INVALID_DEVICE_CONTEXT;
    if (!c.m_depth.IsValid() || !c.m_output.IsValid()) return AOFX_RETURN_CODE_INVALID_POINTER;
    const u32 W = c.m_inputWidth, H = c.m_inputHeight;
    if (W == 0 || H == 0) return AOFX_RETURN_CODE_INVALID_ARGUMENT;
    // Without a technique or with textures built for another frame, nothing
    // is recorded rather than passes with missing programs or targets.
    if (!m_device || !HasPassShaders()) return AOFX_RETURN_CODE_FAIL;
    // The textures must match the frame in size, layer modes and normal options. A change in one
    // of these has to go through UpdateTextures before the next Render; other settings, such as
    // radii or intensity, may change freely.
    if (W != m_inputWidth || H != m_inputHeight) return AOFX_RETURN_CODE_INVALID_ARGUMENT;
    bool any = false;
    for (u32 i = 0; i < kAofxLayers; ++i) {
        if (c.m_layerProcess[i] != m_builtProcess[i] || c.m_normalOption[i] != m_builtNormalOption[i])
            return AOFX_RETURN_CODE_INVALID_ARGUMENT;
        any = any || c.m_layerProcess[i] != -1;
    }
    // With every layer off this succeeds without touching the output, so its contents are up to
    // the caller.
    if (!any) return AOFX_RETURN_CODE_SUCCESS;

    // The stages run over all layers in turn: inputs first, then the occlusion that reads them,
    // then the blur, then one combination. When both compute and pixel bits are set for a stage,
    // compute wins.
    for (u32 i = 0; i < kAofxLayers; ++i) {
        if (c.m_layerProcess[i] == -1) continue;
        if (c.InputByCompute())
            csProcessInput(i, c);
        else if (c.InputByPixel())
            psProcessInput(i, c);
    }
    for (u32 i = 0; i < kAofxLayers; ++i) {
        if (c.m_layerProcess[i] == -1) continue;
        if (c.OcclusionByCompute())
            csAmbientOcclusion(i, c);
        else if (c.OcclusionByPixel())
            psAmbientOcclusion(i, c);
    }
    // A layer without a blur radius keeps its raw occlusion in m_resultAO, which the combination
    // reads directly.
    for (u32 i = 0; i < kAofxLayers; ++i)
        if (c.m_layerProcess[i] != -1 && c.m_blurRadius[i] != -1) csBilateralBlur(i, c);
    psDilate(c);

    // HasPassShaders has already succeeded, which is why the technique is used below without a
    // null test.
    const Shader& output = m_shaders[OutputRed];
    LocalScope<kAofxPassScope> local("AOFX");
    gx::StateGroupWriter w;
    w.Begin(*m_device, &local.Get());
    AofxBinder bind{*output.technique, w};
    // "Output" is a texture to read in this technique, looked up among the resource lists; in the
    // blur and occlusion passes the same name is a read-write slot.
    bind.List("Output", m_dilateAO);
    // A blend state given by the caller replaces the mask altogether. Otherwise the mask is cut to
    // four bits to stay inside the 16 entries: 15 writes all channels and 1 writes red alone.
    w.SetBlend(c.m_outputBlend ? *c.m_outputBlend : m_blend[c.m_outputChannelMask & 15]);
    AofxFixedStates(*m_device, w, m_raster);
    AofxDraw(*m_device, *c.m_context, local.Get(), "AOFX", c.m_output, W, H, w.End(), output.state);
    return AOFX_RETURN_CODE_SUCCESS;
}

}  // namespace AMD
