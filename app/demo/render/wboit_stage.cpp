/*
 * Draws a view's transparent items without sorting them, by gathering them into three textures and
 * resolving those over the opaque image. The constructor builds the textures, state groups and
 * passes once; ResolveShaders must then supply the composite program, and collectionA must be set
 * before Submit runs. Submit collects into the stage's textures, then composites from view.opaque
 * into view.second and returns the texture that holds the result. The textures are shared by
 * successive views, so one view's collection and composite belong together before the next view
 * starts.
 */
#include "render/wboit_stage.h"

#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/gx/resource_list.h"

namespace tavik {

namespace {

using gx::TextureFlags::GpuRead;
using gx::TextureFlags::RenderTarget;

constexpr u32 kRevealageFlag = 0x800000;  // carried with the texture, not read by its creation

// Source and destination are both taken whole, so the target holds a plain sum that does not
// depend on the order of the draws.
gx::TargetBlendConfig Additive() {
    gx::TargetBlendConfig c;
    c.blendEnable = true;
    c.src = internal::kBlendOne;
    c.dest = internal::kBlendOne;
    return c;
}
// Colour multiplied by (1 - source); alpha summed.
gx::TargetBlendConfig Revealage() {
    gx::TargetBlendConfig c;
    c.blendEnable = true;
    c.separateAlpha = true;
    c.src = internal::kBlendZero;
    // With a zero source factor the target becomes a running product. Starting from 1, layers of
    // 0.5 and 0.25 leave 1 * 0.5 * 0.75 = 0.375, in either order.
    c.dest = internal::kBlendInvSrcColour;
    c.srcAlpha = internal::kBlendOne;
    c.destAlpha = internal::kBlendOne;
    return c;
}

// A collection blend group: the targets' blending and the common list.
const gx::StateGroup* BlendGroup(Scope& scope, gx::GpuDevice& device,
                                 std::initializer_list<gx::TargetBlendConfig> targets, ResourceListId common) {
    gx::MultiBlendDesc blend;
    blend.numTargets = u32(targets.size());
    u32 i = 0;
    // Entry i blends target i, so the list must keep the order in which the pass lists its colour
    // targets.
    for (const gx::TargetBlendConfig& t : targets) blend.configs[i++] = t;
    gx::StateGroupWriter w;
    w.Begin(device, &scope);
    w.SetBlend(blend);
    w.SetResourceList(internal::kOitCommonSlot, common);
    return w.End();
}

}  // namespace

WbOitStage::WbOitStage(Scope& scope, gx::GpuDevice& device, TextureId lightingTarget, TextureId depth,
                       ArrayView<const gx::StateGroup* const> baseGroups, const gx::StateGroup* mirrorGroup)
    : m_device(&device) {
    const gx::TextureInfo target = device.GetTextureInfo(lightingTarget);
    const u32 width = target.width, height = target.height;
    // The collection passes bind this depth together with the textures created below at the
    // lighting target's size, so the sizes have to agree.
    tqAssertMsg(device.GetTextureInfo(depth).width == width, "device.GetTextureInfo(depth).width == width");
    tqAssertMsg(device.GetTextureInfo(depth).height == height, "device.GetTextureInfo(depth).height == height");

    const GpuMemoryTag tag = memory_tags::gpu::kRenderingPipeline;
    // Five entries, filled by Submit for each view because the depth and the opaque image can
    // change between views.
    m_inputs = device.CreateResourceList({"oitInputs", tag}, 5);
    m_collectionCommon = device.CreateResourceList({"oitCollectionCommon", tag}, 3);
    const u32 flags = RenderTarget | GpuRead;
    m_accumulation =
        device.CreateTexture(nullptr, {"OitA", tag}, flags, width, height, 1, 1, gx::TextureFormat::RGBA16F);
    m_revealage = device.CreateTexture(nullptr, {"OitBD", tag}, flags | kRevealageFlag, width, height, 1, 1,
                                       gx::TextureFormat::RGBA8);
    // Strictly above, whereas SplitCollection tests strictly below. Level 10_0 therefore gets
    // RG16F and two passes, 10_1 gets RG16F and one pass, and 11_0 gets RG8SN and one pass.
    const bool above10_1 = device.GetCapabilities().featureLevel > u32(gx::GpuFeatureLevel::Model4_1);
    m_delta = device.CreateTexture(nullptr, {"OitDelta", tag}, flags, width, height, 1, 1,
                                   above10_1 ? gx::TextureFormat::RG8SN : gx::TextureFormat::RG16F);

    m_meshGroup = internal::NoDepthGroup(scope, device);
    gx::DepthStencilDesc test;
    // Opaque surfaces still hide transparent ones, but a transparent layer leaves no depth and so
    // cannot reject another layer behind it; the sums need both.
    test.depthWrite = 0;  // greater-or-equal: reversed depth
    m_depthTestGroup = internal::DepthStencilGroup(scope, device, test);

    {
        gx::StateGroupWriter w;
        w.Begin(device, &scope);
        w.SetResourceList(0, m_inputs.Get());
        // The two flags are read here once and baked into the group, so changing them after
        // construction does not alter the composite.
        w.SetShaderOptions(m_deltaTarget ? 1u : 0u, 1u);
        w.SetShaderOptions(m_secondComposite ? 2u : 0u, 2u);
        m_compositeGroup = w.End();
    }

    const bool split = SplitCollection();
    // Accumulation and delta share the same blending and can stay together in one pass. Revealage
    // needs a different equation, so it is the target that moves to the second pass.
    const gx::StateGroup* alphaState_A =
        split ? BlendGroup(scope, device, {Additive(), Additive()}, m_collectionCommon.Get())
              : BlendGroup(scope, device, {Additive(), Revealage(), Additive()}, m_collectionCommon.Get());
    const gx::StateGroup* alphaState_B =
        split ? BlendGroup(scope, device, {Revealage()}, m_collectionCommon.Get()) : nullptr;

    // [depth test, (mirror,) blend, base groups...]
    const OitGroupStack states({m_depthTestGroup, alphaState_A}, baseGroups);
    // The stack leaves out null groups: without a mirror group the blend group sits at index 1,
    // with one at index 2, as the assert below checks.
    const OitGroupStack mirrorStates({m_depthTestGroup, mirrorGroup, alphaState_A}, baseGroups);
    tqAssertMsg(states.groups[1] == alphaState_A && mirrorStates.groups[mirrorGroup ? 2 : 1] == alphaState_A,
                "states[0] == alphaState_A && mirrorStates[1] == alphaState_A");
    // Without a split alphaState_B is null, and neither of these two stacks is used.
    const OitGroupStack statesB({m_depthTestGroup, alphaState_B}, baseGroups);
    const OitGroupStack mirrorStatesB({m_depthTestGroup, mirrorGroup, alphaState_B}, baseGroups);

    gx::RenderPassWriter writer;
    writer.Begin(device, scope);
    const gx::PassState* passA = writer.CreatePassState(states.View(), {});
    const gx::PassState* mirrorA = writer.CreatePassState(mirrorStates.View(), {});
    if (split) {
        const gx::PassState* passB = writer.CreatePassState(statesB.View(), {});
        const gx::PassState* mirrorB = writer.CreatePassState(mirrorStatesB.View(), {});
        // The order must match both the blend entries above and the clear values in Submit.
        const TextureId targetsA[] = {m_accumulation.Get(), m_delta.Get()};
        const TextureId revealage = m_revealage.Get();
        collectionPass_A = writer.Create("OitCollection_A", 2, passA, 2, targetsA, depth);
        collectionPass_B = writer.Create("OitCollection_B", 3, passB, 1, &revealage, depth);
        m_mirrorCollection[0] = writer.Create("OitCollection_A", 2, mirrorA, 2, targetsA, depth);
        m_mirrorCollection[1] = writer.Create("OitCollection_B", 3, mirrorB, 1, &revealage, depth);
    } else {
        const TextureId targets[] = {m_accumulation.Get(), m_revealage.Get(), m_delta.Get()};
        collectionPass_A = writer.Create("OitCollection", 2, passA, 3, targets, depth);
        m_mirrorCollection[0] = writer.Create("OitCollection", 2, mirrorA, 3, targets, depth);
    }

    m_mirrorComposite =
        writer.Create("OitComposite", 0, internal::MirrorCompositeState(writer, scope, device), lightingTarget, depth);
    // No depth is attached, since the composite reads the view's depth as a shader input. Submit
    // replaces the colour target given here with the view's second target.
    m_composite = writer.Create("OitComposite", 0, nullptr, lightingTarget, TextureId());
    writer.End();
}

// Releases what the constructor created through the device, which must therefore outlive the
// stage. State groups and passes come from the scope, and the lighting target and depth remain the
// caller's.
WbOitStage::~WbOitStage() {
    gx::GpuDevice& device = *m_device;
    auto texture = [&](TextureId id) { device.ReleaseTexture(id); };
    auto list = [&](ResourceListId id) { device.ReleaseResourceList(id); };
    internal::ReleaseId(m_accumulation, texture);
    internal::ReleaseId(m_revealage, texture);
    internal::ReleaseId(m_delta, texture);
    internal::ReleaseId(m_inputs, list);
    internal::ReleaseId(m_collectionCommon, list);
}

bool WbOitStage::SplitCollection() const {
    return m_device->GetCapabilities().featureLevel < u32(gx::GpuFeatureLevel::Model4_1);
}

// Until this has found the technique, Submit returns the opaque image even for views that have
// transparent items.
void WbOitStage::ResolveShaders(const gx::ShaderPackInfo& pack) {
    stateShader = internal::FindTechniqueState(pack, "wboit", false);
}

TextureId WbOitStage::Submit(Scope& scope, gx::GpuContext& context, const OitView& view) {
    gx::GpuMarkerScope marker(context, "Oit");
    tqPROFILE_ZONE("Oit");
    const TextureId A = view.opaque, B = view.second;
    tqAssertMsg(collectionA != gx::kNoStage, "collectionA != StageIndex(-1)");
    const rde::vector<gx::DrawItemKey>* fullRes_A = view.lists ? view.lists->List(collectionA) : nullptr;
    const rde::vector<gx::DrawItemKey>* fullRes_B = view.lists ? view.lists->List(collectionB) : nullptr;
    if (!fullRes_A) return A;
    if (fullRes_A->empty()) {
        // The return below skips both passes, so items left in the second list alone would be
        // lost.
        tqAssertMsg(!fullRes_B || fullRes_B->empty(), "!fullRes_B.count");
        return A;
    }
    // Without the composite program nothing can resolve what the passes gather.
    if (!tqVerifyMsg(stateShader, "stateShader") || !tqVerifyMsg(view.geometry, "geometry")) return A;
    // Holds the clear values and the fullscreen draw's data, and ends with this call.
    Scope temp(scope, "temp");
    gx::GpuDevice& device = *m_device;

    // The order is the composite's input layout: accumulation, revealage, delta, depth, opaque
    // colour.
    const ResourceId inputs[] = {m_accumulation.Get(), m_revealage.Get(), m_delta.Get(), view.depth, A};
    context.Update(m_inputs.Get(), 5, inputs);
    // The collection passes also have this depth bound as their depth target, so their shaders get
    // it in its read-only form.
    const ResourceId common[] = {internal::ReadOnlyDepth(device, view.depth), ResourceId(), ResourceId()};
    context.Update(m_collectionCommon.Get(), 3, common);

    gx::RenderPass& passA = *collectionPass_A;
    passA.SetViewport(view.viewport);
    // Passing no colour targets keeps the stage's own textures; the depth alone follows the view.
    passA.ReplaceTargets(device, 0, nullptr, view.depth);
    static constexpr float kZero[4] = {0, 0, 0, 0};
    // Colour starts at 1 because it is a product and would stay 0 forever from 0; alpha starts at
    // 0 because it is a sum.
    static constexpr float kRevealed[4] = {1, 1, 1, 0};
    if (!SplitCollection()) {
        const float* const clears[] = {kZero, kRevealed, kZero};
        // Clearing with the submission keeps the previous view's sums out of this one.
        context.Submit(passA, AsDrawList(fullRes_A), internal::MakeTargetClears(temp, clears));
    } else if (tqVerifyMsg(collectionPass_B, "collectionPass_B")) {
        gx::RenderPass& passB = *collectionPass_B;
        passB.SetViewport(view.viewport);
        passB.ReplaceTargets(device, 0, nullptr, view.depth);
        const float* const clearsA[] = {kZero, kZero};
        const float* const clearsB[] = {kRevealed};
        context.Submit(passA, AsDrawList(fullRes_A), internal::MakeTargetClears(temp, clearsA));
        context.Submit(passB, AsDrawList(fullRes_B), internal::MakeTargetClears(temp, clearsB));
    }

    // The composite samples A while it writes B, so they cannot be the same texture.
    tqAssertMsg(A != B, "opaqueLighting != lightingTarget");
    gx::RenderPass& composite = *m_composite;
    composite.ReplaceTargets(device, 1, &B, TextureId());
    composite.SetViewport(view.viewport);
    // view.postGroup may be null, in which case the stack drops it as in the constructor.
    internal::SubmitFullscreen(
        temp, device, context, composite, *view.geometry,
        OitGroupStack({view.geometry->groups[0], m_compositeGroup, view.postGroup, stateShader}));
    return B;
}

const gx::StateGroup* WbOitStage::MeshInitializer(Scope&, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                  const gx::MdlNode*, const gx::MdlSubmesh* submesh, void* userData,
                                                  u32, bool) {
    // This threshold is higher than the one for the split: level 10_1 collects in a single pass
    // but still gets no mesh group.
    if (device.GetCapabilities().featureLevel < u32(gx::GpuFeatureLevel::Model5_0)) return nullptr;
    const auto* self = static_cast<const WbOitStage*>(userData);
    // A null userData is accepted and passes on a null group in place of the stage's m_meshGroup.
    return SoftAlphaMeshGroup(device, asset, submesh, self ? self->m_meshGroup : nullptr);
}

}  // namespace tavik
