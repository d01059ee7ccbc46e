/*
 * Antialiases an image with full-screen SMAA passes: edges, then blending weights, then the final
 * blend, followed in the temporal modes by a resolve against the previous frame. Submit drives it:
 * CacheDrawItems rebuilds passes and items when the option bits change, SubmitSmaa uploads the
 * inputs and draws one run, and GetJitter advances parity and jitter at the end. JitterProjection
 * therefore has to be called before the Submit of the same frame, while m_jitter still holds the
 * value which that frame uses. Parity also decides which temporal image is history and which is
 * written.
 */
#include "render/smaa_stage.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>

#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/gx/gpu_states.h"
#include "tavik/gx/state_group.h"

namespace tavik {

namespace {

// Mirrors the digits of n around the point, which gives the Halton sequence: n = 3 in base 2 is
// 11, so the result is 0.5 + 0.25 = 0.75. For n = 0 it is 0.
float SmaaRadicalInverse(u32 n, u32 base) {
    float result = 0.0f;
    float digit = 1.0f / float(base);
    for (; n > 0; n /= base, digit /= float(base)) result += float(n % base) * digit;
    return result;
}

// The mode a run uses: an unknown one runs as the first of the list.
s32 SmaaCheckedMode(s32 mode) {
    // The range test relies on the modes being numbered without gaps from Smaa1X to Smaa4X.
    if (mode >= SmaaParams::Smaa1X && mode <= SmaaParams::Smaa4X) return mode;
    tqAssertMsg(false, "false");
    return SmaaParams::Smaa1X;
}

}  // namespace

SmaaStage::SmaaStage(Scope& scope, gx::GpuDevice& device, const gx::StateGroup* postProcess, u32 width, u32 height)
    : m_width(u16(width)), m_height(u16(height)), m_postProcess(postProcess), m_device(&device) {
    using namespace gx::TextureFlags;
    const u32 target = RenderTarget | GpuRead;
    m_edges = device.CreateTexture(nullptr, {"smaa edges"}, target, width, height, 1, 1, gx::TextureFormat::RG8UN);
    m_blend = device.CreateTexture(nullptr, {"smaa blend"}, target, width, height, 1, 1, gx::TextureFormat::RGBA8);
    m_area = device.CreateTexture(nullptr, {"smaa area"}, GpuRead, kSmaaAreaWidth, kSmaaAreaHeight, 1, 1,
                                  gx::TextureFormat::RG8UN, kSmaaAreaTable);
    m_search = device.CreateTexture(nullptr, {"smaa search"}, GpuRead, kSmaaSearchWidth, kSmaaSearchHeight, 1, 1,
                                    gx::TextureFormat::R8, kSmaaSearchTable);
    // A single texel of zero motion, which Submit binds when the caller has no velocity texture.
    const u8 zeros[2] = {};
    m_null = device.CreateTexture(nullptr, {"smaa null"}, GpuRead, 1, 1, 1, 1, gx::TextureFormat::RG8UN, zeros);
    // Copies go to and from the back buffer, so the temporal images share its format.
    u32 format = device.GetCapabilities().displayFormat;
    if (format == u32(gx::TextureFormat::RGBA8)) format = u32(gx::TextureFormat::RGBA8_Srgb);
    // One image holds the last frame and the other receives this one; the roles swap with
    // m_parity.
    m_temporalImages[0] =
        device.CreateTexture(nullptr, {"smaaT0"}, target, width, height, 1, 1, gx::TextureFormat(format));
    m_temporalImages[1] =
        device.CreateTexture(nullptr, {"smaaT1"}, target, width, height, 1, 1, gx::TextureFormat(format));

    // Made without contents: SubmitSmaa fills the six entries for a run, and the resolve in Submit
    // replaces them with its own.
    m_input = device.CreateResourceList({"smaa input"}, 6);
    const ResourceId temporal[2] = {m_edges, m_blend};
    m_temporal = device.CreateResourceList({"smaa temporal"}, 2, 2, temporal);
    const ResourceId precomputed[2] = {m_area, m_search};
    m_precomputed = device.CreateResourceList({"smaa precomputed"}, 2, 2, precomputed);
    m_constants = device.CreateConstantBuffer({"smaa"}, nullptr, sizeof(SmaaConstants),
                                              gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);

    gx::StateGroupWriter w;
    gx::DepthStencilDesc off;
    off.depthTest = 0;
    off.depthWrite = 0;
    // The groups built here live in the caller's scope, not in m_scope, so they survive when
    // CacheDrawItems unwinds m_scope and can be used again in the rebuilt passes.
    w.Begin(device, &scope);
    w.SetDepthStencil(off);
    m_depthOff = w.End();

    // Edge pixels the shader keeps are marked 1 for the weights pass.
    gx::DepthStencilDesc edges = off;
    edges.stencilTest = 1;
    edges.stencilRef = 1;
    edges.stencilWriteMask = 0xFF;
    edges.stencilReadMask = 0;
    edges.front = {7, 2, 0, 0};  // always; replace on pass, keep otherwise
    edges.back = edges.front;
    w.Begin(device, &scope);
    w.SetDepthStencil(edges);
    m_edgeStencil = w.End();

    gx::DepthStencilDesc weights = off;
    weights.stencilTest = 1;
    weights.stencilRef = 1;
    // No writes, so the marks of the edge pass stay as they are while the weights are drawn.
    weights.stencilWriteMask = 0;
    weights.stencilReadMask = 0xFF;
    weights.front = {2, 0, 0, 0};  // equal; keep on every outcome
    weights.back = weights.front;
    w.Begin(device, &scope);
    w.SetDepthStencil(weights);
    m_weightStencil = w.End();

    gx::BlendDesc half;
    half.blendEnable = true;
    half.separateAlpha = true;
    // Blend factor and its inverse, the factor 0.5 in every channel.
    half.src = half.srcAlpha = 11;
    half.dest = half.destAlpha = 12;
    // The second run is averaged with the first: 0.6 drawn over 0.2 gives 0.5 x 0.6 + 0.5 x 0.2 =
    // 0.4.
    for (float& f : half.blendFactor) f = 0.5f;
    w.Begin(device, &scope);
    w.SetBlend(half);
    m_halfBlend = w.End();

    // Shared by all passes. The group names the lists and the buffer, so updating their contents
    // between draws needs no new group.
    w.Begin(device, &scope);
    w.SetConstantBuffer(0, m_constants);
    w.SetResourceList(0, m_input);
    w.SetResourceList(1, m_temporal);
    w.SetResourceList(2, m_precomputed);
    m_resources = w.End();

    gx::ClearSettings clear{};
    // Colour is cleared because the edge and weight passes leave some pixels unwritten, and those
    // must read as zero. Depth and stencil are kept: clearing the stencil at the start of the
    // weights pass would erase the marks it tests.
    clear.colorMode = gx::ClearMode::Clear;
    clear.depthMode = gx::ClearMode::Restore;
    clear.stencilMode = gx::ClearMode::Restore;
    m_clear = gx::MakeClearCommand(scope, clear);
}

SmaaStage::~SmaaStage() {
    gx::GpuDevice& device = *m_device;
    for (TextureId* id : {&m_edges, &m_blend, &m_area, &m_search, &m_null, &m_temporalImages[0], &m_temporalImages[1]}) {
        // Each field is emptied before its object is released, so no member still holds an id that
        // has been given back. Ids that were not created are skipped.
        const TextureId held = *id;
        *id = TextureId();
        if (held.IsValid()) device.ReleaseTexture(held);
    }
    for (ResourceListId* id : {&m_input, &m_temporal, &m_precomputed}) {
        const ResourceListId held = *id;
        *id = ResourceListId();
        if (held.IsValid()) device.ReleaseResourceList(held);
    }
    const ConstantBufferId constants = m_constants;
    m_constants = ConstantBufferId();
    if (constants.IsValid()) device.ReleaseConstantBuffer(constants);
}

void SmaaStage::ResolveShaders(const gx::ShaderPackInfo& pack) {
    const s32 index = pack.GraphicsTechniqueIndex("smaa");
    // Without the technique the pointer becomes null, and Submit then returns its output undrawn.
    m_stateShader = tqVerifyMsg(index >= 0, "index >= 0") ? pack.GraphicsTechniqueState(u32(index)) : nullptr;
    // Real flags fit in 8 bits, so this value cannot match them and forces a rebuild at the next
    // Submit.
    m_optionFlags = ~0u;  // another technique: passes and items again
}

Mat4 SmaaStage::JitterProjection(const Mat4& projection, bool temporal) const {
    // Only these two modes have a resolve pass that averages the shifted frames. In the others the
    // image would just shake, so the projection is left alone even when GetJitter computed a shift
    // for accumulation.
    const bool jittered = m_config.mode == SmaaParams::SmaaT2X || m_config.mode == SmaaParams::Smaa4X;
    if (!temporal || !jittered) return projection;
    // Clip space is 2 units wide, so a shift in pixels becomes 2 x shift / size: 0.25 px at a
    // width of 1920 is about 0.00026.
    const TVec3<float> shift(2.0f * m_jitter.x / float(m_width), 2.0f * m_jitter.y / float(m_height), 0.0f);
    return MulMat4(Mat4Translation(shift), projection);
}

void SmaaStage::GetJitter() {
    // Flips between 0 and 1: 0 - 1 is -1, whose lowest bit is 1.
    m_parity = u16((m_parity - 1) & 1);
    // Wraps at 65536, a multiple of 4, so the cycle of four jitters below continues without a
    // jump.
    m_frameCounter = u16(m_frameCounter + 1);
    SmaaJitter jitter{0.0f, 0.0f};
    if (m_config.accumulation) {
        // A 4-point Halton set through a Gaussian of 0.47 px, cut at 0.5 px.
        const u32 n = (m_frameCounter & 3u) + 1;
        const float h2 = SmaaRadicalInverse(n, 2), h3 = SmaaRadicalInverse(n, 3);
        // Squeezes h2 from [0, 1) into [0.5679, 1). The lower bound is what limits the radius, as
        // 0.47 x sqrt(-2 ln 0.5679) = 0.5, and it keeps the logarithm away from zero. For n = 1, u
        // is 0.784, r about 0.328 and theta 120 degrees, which gives a jitter of about (-0.164,
        // 0.284).
        const float u = 0.567867637f + (1.0f - 0.567867637f) * h2;
        const float r = 0.47f * std::sqrt(-2.0f * std::log(u));
        const float theta = 6.28318531f * h3;
        jitter = {r * std::cos(theta), r * std::sin(theta)};
    } else {
        // Uses the parity just flipped, the same one GetSubsampleIndex reads in the next Submit.
        // Shift and index describe the same sample position, so they must change together.
        const float sign = m_parity == 0 ? -1.0f : 1.0f;
        switch (SmaaCheckedMode(m_config.mode)) {
            case SmaaParams::SmaaT2X:
                jitter = {0.25f * sign, -0.25f * sign};
                break;
            case SmaaParams::Smaa4X:
                jitter = {0.125f * sign, 0.125f * sign};
                break;
            default:
                break;
        }
    }
    // The shift used by the frame that has just been submitted is kept before the new one replaces
    // it.
    m_prevJitter = m_jitter;
    m_jitter = jitter;
}

// Packs the settings into the 8 shader option bits: predication in bit 0, temporal mode in bit 1,
// preset in bits 2 to 4, temporal filter in bits 5 and 6, accumulation in bit 7. SmaaT2X with
// preset 3 and filter 1 gives 0x02 + 0x0C + 0x20 = 0x2E. CacheDrawItems also uses the value as its
// key.
u32 SmaaStage::OptionFlags() const {
    u32 flags = 0;
    if (m_config.predication) flags |= 0x01;
    if (m_config.accumulation) flags |= 0x80;
    // Submit puts the mode it really runs into m_config first. In these modes, alternating
    // temporal and non-temporal calls therefore changes this bit and rebuilds the items each time.
    if (m_config.mode == SmaaParams::SmaaT2X || m_config.mode == SmaaParams::Smaa4X) flags |= 0x02;
    static constexpr u32 kPresetBits[5] = {0x00, 0x04, 0x08, 0x0C, 0x10};
    // An index outside the table asserts and adds no bits, which is the same as preset 0.
    if (m_config.preset >= 0 && m_config.preset < 5)
        flags |= kPresetBits[m_config.preset];
    else
        tqAssertMsg(false, "false");
    static constexpr u32 kFilterBits[3] = {0x00, 0x20, 0x40};
    if (m_config.temporalFilter >= 0 && m_config.temporalFilter < 3)
        flags |= kFilterBits[m_config.temporalFilter];
    else
        tqAssertMsg(false, "false");
    return flags;
}

void SmaaStage::CacheDrawItems(gx::GpuDevice& device, const FullscreenGeo& geo, TextureId output,
                               TextureId stencil) {
    if (!m_stateShader) return;
    const u32 flags = OptionFlags();
    // Only the option bits are compared. A new output or stencil needs no rebuild because Retarget
    // sets the targets for each run, but geo is not compared either, so the geometry of the last
    // rebuild stays in use.
    if (flags == m_optionFlags) return;
    m_optionFlags = flags;
    // The old passes and items live in m_scope, so the pointers are cleared before it is unwound.
    // Whatever cannot be built below then stays null and is skipped by SubmitItem.
    for (gx::RenderPass*& pass : m_passes) pass = nullptr;
    m_halfBlendPass = nullptr;
    for (const gx::DrawItem*& item : m_items) item = nullptr;
    Scope& scope = m_scope.Get();
    scope.Unwind();

    gx::StateGroupWriter w;
    w.Begin(device, &scope);
    // The mask covers all 8 bits, so options that are off are set to 0 rather than left open.
    w.SetShaderOptions(flags, 0xFF);
    const gx::StateGroup* options = w.End();

    struct PassRecipe {
        const char* name;
        bool toOutput;
        const gx::StateGroup* depthGroup;
    };
    const PassRecipe recipes[kNumPasses] = {
        {"SmaaLumaEdges", false, m_edgeStencil}, {"SmaaColorEdges", false, m_edgeStencil},
        {"SmaaDepthEdges", false, m_edgeStencil}, {"SmaaWeights", false, m_weightStencil},
        {"SmaaBlending", true, m_depthOff},       {"SmaaResolve", true, m_depthOff},
    };
    gx::RenderPassWriter passes;
    passes.Begin(device, scope);
    for (u32 i = 0; i < kNumPasses; ++i) {
        const PassRecipe& r = recipes[i];
        const gx::StateGroup* stack[6];
        u32 n = 0;
        // The order sets precedence: earlier groups overrule later ones, so the pass's depth and
        // option groups come before the technique's own state. Null groups are left out.
        for (const gx::StateGroup* g : {geo.state, r.depthGroup, options, m_postProcess, m_resources, m_stateShader})
            if (g) stack[n++] = g;
        const gx::PassState* state = passes.CreatePassState({stack, n}, {});
        // The blending and resolve passes write to the output and have no depth target. The others
        // write to the stage's own textures and use the caller's stencil. These targets serve for
        // creation; Retarget replaces them before a draw.
        const TextureId colour = r.toOutput ? output : (i == Weights ? m_blend : m_edges);
        m_passes[i] = passes.Create(r.name, i, state, colour, r.toOutput ? TextureId() : stencil);
        if (i != Blending) continue;
        // A pass state outranks its items' states and holds the device's
        // default blend: the half blend needs a pass state of its own.
        const gx::StateGroup* halfStack[7] = {m_halfBlend};
        for (u32 k = 0; k < n; ++k) halfStack[k + 1] = stack[k];
        const gx::PassState* halfState = passes.CreatePassState({halfStack, n + 1}, {});
        m_halfBlendPass = passes.Create(r.name, i, halfState, colour, TextureId());
    }
    passes.End();

    struct ItemRecipe {
        PassIndex pass;
        const gx::StateGroup* extra;
    };
    // The position in this table is the ItemIndex, so its order must match that enum. Blending
    // appears twice, the second time for the averaged run.
    const ItemRecipe items[kNumItems] = {{LumaEdges, nullptr}, {ColorEdges, nullptr}, {DepthEdges, nullptr},
                                         {Weights, nullptr},   {Blending, nullptr},   {Blending, m_halfBlend},
                                         {Resolve, nullptr}};
    gx::DrawItemWriter writer;
    writer.Begin(device, &scope);
    for (u32 i = 0; i < kNumItems; ++i) {
        if (!m_passes[items[i].pass]) continue;
        // An item carries little of its own; options, resources and technique come from its pass
        // state.
        const gx::StateGroup* stack[2];
        u32 n = 0;
        for (const gx::StateGroup* g : {items[i].extra, geo.state})
            if (g) stack[n++] = g;
        const bool half = i == HalfBlendingItem;
        if (half && !m_halfBlendPass) continue;
        // An item is compiled against the pass it will be drawn in, so SubmitItem has to make the
        // same choice between the two blending passes.
        writer.BeginPass(half ? *m_halfBlendPass : *m_passes[items[i].pass]);
        m_items[i] = writer.Add("smaa", geo.draw, n, stack);
        writer.EndPass();
    }
    writer.End();
}

// Picks the sub-sample indices that match the current jitter: SmaaT2X alternates by frame, SmaaS2X
// by run within a frame, and Smaa4X by both. Smaa1X gets zeros.
TVec4<float> SmaaStage::GetSubsampleIndex() const {
    static constexpr float kTwo[2][4] = {{1, 1, 1, 0}, {2, 2, 2, 0}};
    static constexpr float kFour[4][4] = {{5, 3, 1, 3}, {4, 6, 2, 3}, {3, 5, 1, 4}, {6, 4, 2, 4}};
    const float* v = nullptr;
    switch (m_config.mode) {
        case SmaaParams::SmaaT2X:
            v = kTwo[m_parity & 1];
            break;
        case SmaaParams::SmaaS2X:
            v = kTwo[m_subsamplePass & 1];
            break;
        case SmaaParams::Smaa4X:
            // Parity selects the pair and the run selects the row in it: parity 1 with run 0 gives
            // row 2, {3, 5, 1, 4}.
            v = kFour[(2 * (m_parity & 1) + (m_subsamplePass & 1)) & 3];
            break;
        default:
            return {};
    }
    return {v[0], v[1], v[2], v[3]};
}

SmaaConstants SmaaStage::Constants() const {
    SmaaConstants k{};
    const TVec4<float> indices = GetSubsampleIndex();
    for (u32 i = 0; i < 4; ++i) k.subsampleIndices[i] = indices[i];
    const SmaaParams& c = m_config;
    k.velocityWeight = c.velocityWeight;
    k.boxClamping = c.boxClamping;
    k.predicationStrength = c.predicationStrength;
    k.accumulationStrength = c.accumulationStrength;
    // The editable search settings reach the shader only with the Custom preset. The other presets
    // are selected by the option bits and get fixed values here.
    if (c.preset == SmaaParams::Custom) {
        k.threshold = c.threshold;
        k.maxSearchSteps = float(c.maxSearchSteps);
        k.maxSearchStepsDiagonal = float(c.maxSearchStepsDiagonal);
        k.cornerRounding = c.cornerRounding;
    } else {
        k.threshold = 0.0f;
        k.maxSearchSteps = 32.0f;
        k.maxSearchStepsDiagonal = 16.0f;
        k.cornerRounding = 25.0f;
    }
    k.colorWeight = c.colorWeight;
    // In other cases both values stay 0 from the initialisation. The shift is divided by the size
    // without the factor 2 of JitterProjection, because texture coordinates span 1 and not 2: a
    // jitter of 0.25 px at a width of 1920 gives about -0.00013 in x. Only x changes sign, as y
    // runs the other way in texture space.
    if (c.accumulation && c.mode == SmaaParams::SmaaT2X) {
        k.jitterX = -m_jitter.x / float(m_width);
        k.jitterY = m_jitter.y / float(m_height);
    }
    return k;
}

void SmaaStage::Retarget(PassIndex pass, TextureId target, TextureId depth, const float* viewport) {
    Retarget(m_passes[pass], target, depth, viewport);
}

void SmaaStage::Retarget(gx::RenderPass* p, TextureId target, TextureId depth, const float* viewport) {
    // The half-blend pass is null when it could not be built, so a null pass is accepted and
    // ignored.
    if (!p) return;
    p->ReplaceTargets(*m_device, 1, &target, depth);
    if (!viewport) {
        // The passes are kept between frames, so the viewport of an earlier call has to be removed
        // explicitly.
        p->SetViewport(nullptr);
        return;
    }
    // The four floats are cut to whole 16-bit values: fractions are dropped, and the caller must
    // keep them between 0 and 65535.
    gx::RenderPassViewport vp{u16(viewport[0]), u16(viewport[1]), u16(viewport[2]), u16(viewport[3]), 0.0f, 1.0f};
    p->SetViewport(&vp);
}

void SmaaStage::SubmitItem(gx::GpuContext& context, PassIndex pass, ItemIndex item, const gx::ClearCommand* clear) {
    const gx::DrawItem* entry = m_items[item];
    // The half-blend item belongs to a pass of its own, so the item overrides the pass index
    // given.
    const gx::RenderPass* p = item == HalfBlendingItem ? m_halfBlendPass : m_passes[pass];
    if (!p || !entry) return;
    context.Submit(*p, gx::DrawList{1, sizeof entry, &entry}, clear);
}

void SmaaStage::SubmitSmaa(gx::GpuContext& context, TextureId target, TextureId second, TextureId colour,
                           TextureId sceneDepth, TextureId stencil, TextureId velocity, const float* viewport) {
    const s32 mode = m_config.mode;
    const u16 pass = m_subsamplePass;
    const bool valid = ((mode == SmaaParams::Smaa1X || mode == SmaaParams::SmaaT2X) && pass == 0) ||
                       ((mode == SmaaParams::SmaaS2X || mode == SmaaParams::Smaa4X) && (pass == 0 || pass == 1));
    tqAssertMsg(valid,
                "((m_config.mode == SmaaParams::Smaa1X || m_config.mode == SmaaParams::SmaaT2X) && pass == 0) || "
                "((m_config.mode == SmaaParams::SmaaS2X || m_config.mode == SmaaParams::Smaa4X) && (pass == 0 || "
                "pass == 1))");
    if (!valid) return;

    // Depends on m_subsamplePass and on the mode Submit has put into m_config, so both must be set
    // before this call.
    const SmaaConstants k = Constants();
    context.Update(m_constants, &k, sizeof k);
    // Entry 2 is left empty here; the resolve puts the history image there.
    const ResourceId input[6] = {colour, second, ResourceId(), ResourceId(), sceneDepth, velocity};
    context.Update(m_input, 6, input);

    PassIndex edgePass = LumaEdges;
    ItemIndex edgeItem = LumaEdgesItem;
    // An unknown input asserts and runs as luma, the choice set above.
    switch (m_config.edgeInput) {
        case SmaaParams::Luma:
            break;
        case SmaaParams::Color:
            edgePass = ColorEdges;
            edgeItem = ColorEdgesItem;
            break;
        case SmaaParams::Depth:
            edgePass = DepthEdges;
            edgeItem = DepthEdgesItem;
            break;
        default:
            tqAssertMsg(false, "false");
            break;
    }
    Retarget(edgePass, m_edges, stencil, viewport);
    Retarget(Weights, m_blend, stencil, viewport);
    // The second run goes through the half-blend pass, which needs the same target as the first
    // run for the average to work.
    Retarget(pass == 1 ? m_halfBlendPass : m_passes[Blending], target, TextureId(), viewport);
    // The order is fixed: the weights are computed from the edges and limited by their stencil
    // marks, and the blending reads the weights.
    SubmitItem(context, edgePass, edgeItem, m_clear);
    SubmitItem(context, Weights, WeightsItem, m_clear);
    // No clear here, since the second run has to blend over what the first one wrote.
    SubmitItem(context, Blending, pass == 1 ? HalfBlendingItem : BlendingItem, nullptr);
}

TextureId SmaaStage::Submit(gx::GpuContext& context, const FullscreenGeo& geo, TextureId output, TextureId second,
                            TextureId colour, TextureId sceneDepth, TextureId stencil, TextureId velocity,
                            bool temporal, const float* viewport) {
    // Without the technique nothing is drawn; the output stays the result.
    if (!tqVerifyMsg(m_stateShader, "m_stateShader")) return output;
    gx::GpuMarkerScope marker(context, "Smaa");
    tqPROFILE_ZONE("Smaa");

    const s32 saved = m_config.mode;
    s32 mode = SmaaCheckedMode(saved);
    // Without temporal data the temporal half of a mode is dropped: SmaaT2X becomes Smaa1X, and
    // Smaa4X keeps its two sub-sample runs as SmaaS2X. Neither replacement reads or writes the
    // temporal images.
    if (!temporal) {
        if (mode == SmaaParams::SmaaT2X) mode = SmaaParams::Smaa1X;
        if (mode == SmaaParams::Smaa4X) mode = SmaaParams::SmaaS2X;
    }
    m_config.mode = mode;
    // Must follow the mode change above, because the option bits are taken from m_config.
    CacheDrawItems(*m_device, geo, output, stencil);

    const u32 p = m_parity & 1;
    // The image written this frame is 1 - p. GetJitter flips the parity at the end, so the next
    // call finds it as history.
    const TextureId history = m_temporalImages[p];
    const TextureId current = m_temporalImages[1 - p];
    const TextureId motion = velocity.IsValid() ? velocity : m_null;
    // Blends the current image with the history into the output. It overwrites m_input, so it can
    // run only after all SubmitSmaa calls of the frame.
    auto resolve = [&] {
        const ResourceId input[6] = {current, ResourceId(), history, ResourceId(), ResourceId(), motion};
        context.Update(m_input, 6, input);
        Retarget(Resolve, output, TextureId(), viewport);
        SubmitItem(context, Resolve, ResolveItem, nullptr);
        // The next frame resolves against the accumulated image.
        if (m_config.accumulation) context.Copy(current, output);
    };
    m_subsamplePass = 0;
    switch (mode) {
        case SmaaParams::Smaa1X:
            SubmitSmaa(context, output, second, colour, sceneDepth, stencil, TextureId(), viewport);
            break;
        case SmaaParams::SmaaT2X:
            // The antialiased frame goes to the temporal image first; only the resolve writes the
            // output.
            SubmitSmaa(context, current, second, colour, sceneDepth, stencil, motion, viewport);
            resolve();
            break;
        case SmaaParams::SmaaS2X:
        case SmaaParams::Smaa4X: {
            // Two sub-sample runs, the second blended half over the first.
            const TextureId target = mode == SmaaParams::SmaaS2X ? output : current;
            SubmitSmaa(context, target, second, colour, sceneDepth, stencil, motion, viewport);
            // Switches SubmitSmaa to the second set of sub-sample indices and to the half-blend
            // pass. It has to be reset afterwards, because Smaa1X and SmaaT2X accept only run 0.
            m_subsamplePass = 1;
            SubmitSmaa(context, target, second, colour, sceneDepth, stencil, motion, viewport);
            m_subsamplePass = 0;
            if (mode == SmaaParams::Smaa4X) resolve();
            break;
        }
        default:
            break;
    }
    // The caller's setting comes back before GetJitter, so the next jitter follows the configured
    // mode even when this call ran without its temporal part.
    m_config.mode = saved;
    GetJitter();
    return output;
}

void SmaaStage::DrawEditor() {
    if (!ImGui::CollapsingHeader("SMAA")) return;
    ImGui::PushID("SMAA");
    SmaaParams& c = m_config;
    ImGui::Checkbox("Enabled", &c.enabled);
    ImGui::Checkbox("Accumulation", &c.accumulation);
    if (c.accumulation) {
        // A power-0.5 curve as a mapped slider (this Dear ImGui has no power
        // argument): the slider runs over strength squared.
        float t = c.accumulationStrength * c.accumulationStrength;
        char shown[32];
        // The finished number is passed as the slider's format, so the label shows the strength
        // and not the slider position: strength 0.5 puts the slider at 0.25 but reads 0.500.
        std::snprintf(shown, sizeof shown, "%.3f", double(c.accumulationStrength));
        if (ImGui::SliderFloat("Accumulation Strength", &t, 0.0f, 1.0f, shown))
            c.accumulationStrength = std::sqrt(t < 0.0f ? 0.0f : t);
    }
    ImGui::Checkbox("Predication", &c.predication);
    if (c.predication) ImGui::SliderFloat("Predication Strength", &c.predicationStrength, 0.0f, 1.0f, "%.3f");
    auto combo = [](const char* label, s32& value, const char* const* names, s32 count) {
        const char* shown = value >= 0 && value < count ? names[value] : "???";
        if (!ImGui::BeginCombo(label, shown)) return;
        for (s32 i = 0; i < count; ++i)
            if (ImGui::Selectable(names[i], i == value)) value = i;
        ImGui::EndCombo();
    };
    combo("Mode", c.mode, SmaaParams::kModeNames, 4);
    // The counts given here and for the temporal filter must agree with the bit tables in
    // OptionFlags, or a choice could assert there.
    combo("Preset", c.preset, SmaaParams::kPresetNames, 5);
    combo("Input", c.edgeInput, SmaaParams::kEdgeInputNames, 3);
    if (c.mode == SmaaParams::SmaaT2X || c.mode == SmaaParams::Smaa4X) {
        ImGui::Separator();
        combo("Temporal Filter", c.temporalFilter, SmaaParams::kTemporalFilterNames, 3);
        ImGui::SliderFloat("Velocity Weight", &c.velocityWeight, 0.0f, 50.0f, "%.3f");
        ImGui::SliderFloat("Box clamping", &c.boxClamping, 0.0f, 1.0f, "%.3f");
        ImGui::SliderFloat("Color Weight", &c.colorWeight, 0.0f, 2.0f, "%.3f");
    }
    // Shown only for Custom, as Constants ignores these four values with any other preset.
    if (c.preset == SmaaParams::Custom) {
        ImGui::Separator();
        ImGui::SliderFloat("Threshold", &c.threshold, 0.0f, 1.0f, "%.3f");
        ImGui::SliderFloat("Corner Rounding", &c.cornerRounding, 0.0f, 50.0f, "%.3f");
        ImGui::SliderInt("Max Search Steps", &c.maxSearchSteps, 1, 64, "%d");
        ImGui::SliderInt("Max Search Steps Diagonal", &c.maxSearchStepsDiagonal, 1, 64, "%d");
    }
    ImGui::PopID();
}

}  // namespace tavik
