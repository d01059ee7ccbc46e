/*
 * Collects transparent fragments into a node buffer per pixel and blends them over the opaque
 * scene, by one of two paths fixed in the constructor. The counted path draws the layer counts,
 * lets a compute pass allocate node ranges from them, then collects; the linked path clears the
 * index texture and collects with the node buffer's own counter. The constructor builds the
 * textures, buffers, groups and passes once, and Submit points them at each view's targets.
 * ResolveShaders and both stage indices have to be set before Submit, which otherwise has nothing
 * to draw with.
 */
#include "render/plloit_stage.h"

#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/dispatch_item.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/gx/resource_list.h"

namespace tavik {

namespace {

// Only the option bits under mask are addressed, so several such groups can sit in one stack as
// long as their masks differ.
const gx::StateGroup* OptionsGroup(Scope& scope, gx::GpuDevice& device, u32 bits, u32 mask) {
    gx::StateGroupWriter w;
    w.Begin(device, &scope);
    w.SetShaderOptions(bits, mask);
    return w.End();
}

// One blend, with the common list at its slot when given.
const gx::StateGroup* BlendGroup(Scope& scope, gx::GpuDevice& device, u32 src, u32 dest, bool separateAlpha,
                                 ResourceListId common) {
    // The alpha factors are filled in either way, but matter only with separateAlpha; without it
    // src and dest are meant for alpha too.
    gx::BlendDesc blend;
    blend.blendEnable = true;
    blend.separateAlpha = separateAlpha;
    blend.src = src;
    blend.dest = dest;
    blend.srcAlpha = internal::kBlendOne;
    blend.destAlpha = internal::kBlendOne;
    gx::StateGroupWriter w;
    w.Begin(device, &scope);
    w.SetBlend(blend);
    if (common.IsValid()) w.SetResourceList(internal::kOitCommonSlot, common);
    return w.End();
}

// The list handed to SubmitCompute is an array of these, with the struct's size as its stride.
struct DispatchEntry {
    const gx::DispatchItem* item;
};

// One dispatch of gx x gy x 1 groups in a compute pass.
void Dispatch(Scope& scope, gx::GpuDevice& device, gx::GpuContext& context, const gx::RenderPass& pass,
              const char* name, u32 groupsX, u32 groupsY, const OitGroupStack& stack) {
    // The item is compiled into scope, so the scope has to live until the submission below is
    // recorded. When Add yields no item, nothing is dispatched.
    gx::DispatchItemWriter writer;
    writer.Begin(device, &scope);
    writer.BeginPass(pass);
    const DispatchEntry entry{
        writer.Add(name, gx::DispatchDesc::Direct(groupsX, groupsY, 1), stack.count, stack.groups)};
    writer.EndPass();
    writer.End();
    if (entry.item) context.SubmitCompute(pass, {1, sizeof(entry), &entry});
}

}  // namespace

PllOitStage::PllOitStage(Scope& scope, gx::GpuDevice& device, TextureId lightingTarget, TextureId depth,
                         TextureId motion, ArrayView<const gx::StateGroup* const> baseGroups,
                         const gx::StateGroup* mirrorGroup, bool oitVariant3)
    : m_device(&device) {
    // Collection writes its nodes from the draw passes themselves through read-write lists, which
    // is why this stage asks for the higher feature level.
    const gx::GpuCapabilities& caps = device.GetCapabilities();
    tqAssertMsg(caps.featureLevel >= u32(gx::GpuFeatureLevel::Model5_0),
                "device.GetCapabilities().featureLevel >= GpuFeatureLevel::Model5_0");
    // The depth target sets the size of everything kept per pixel. The lighting target has to
    // match, because pixels of the index and layer textures are matched one to one with the pixels
    // of both.
    const gx::TextureInfo depthInfo = device.GetTextureInfo(depth);
    const u32 width = depthInfo.width, height = depthInfo.height;
    tqAssertMsg(device.GetTextureInfo(lightingTarget).width == width,
                "device.GetTextureInfo(lightingTarget).width == width");
    tqAssertMsg(device.GetTextureInfo(lightingTarget).height == height,
                "device.GetTextureInfo(lightingTarget).height == height");

    // One vendor test picks the path. The counted path goes with a counter buffer of its own; the
    // linked path uses the counter attached to the node buffer. The compute composite exists only
    // on the counted path, and only with typed UAV formats, because it binds the scene's target as
    // a read-write resource.
    const bool nvidia = caps.vendorId == kNvidia;
    m_layerCount = !nvidia;
    m_manualCounter = !nvidia;
    m_computeComposite = !nvidia && (caps.flags & gx::GpuCapabilityFlags::typedUavFormats) != 0;

    const GpuMemoryTag tag = memory_tags::gpu::kRenderingPipeline;
    using namespace gx::TextureFlags;
    namespace Bind = gx::BufferBindFlags;
    namespace Usage = gx::UsageFlags;
    if (m_layerCount)
        m_layers = device.CreateTexture(nullptr, {"OitLayers", tag}, RenderTarget | GpuRead | 4, width, height, 1, 1,
                                        gx::TextureFormat::R8);
    m_index = device.CreateTexture(nullptr, {"OitIndex", tag}, UnorderedAccess | GpuRead | 4, width, height, 1, 1,
                                   gx::TextureFormat::R32UI);
    const gx::BufferViewFormat r32ui{1, u32(gx::TextureFormat::R32UI), 0};
    // Starts at zero here and is cleared again in each Submit that gets as far as drawing.
    if (m_manualCounter) {
        const u32 zero = 0;
        m_counter = device.CreateBuffer({"OitCount", tag}, &zero, 4, Bind::UnorderedAccess,
                                        Usage::GpuRead | Usage::GpuWrite, &r32ui);
    }
    // The two paths store nodes of different sizes, so the shaders' option bits and this stride
    // have to change together.
    const u32 stride = m_layerCount ? kRangeNodeBytes : kLinkedNodeBytes;
    // A budget of three nodes per pixel on average, or five with oitVariant3, shared by the whole
    // target: 1920 x 1080 gives 6,220,800 or 10,368,000 nodes. The product is taken in 64 bits so
    // that the size test below sees the true value.
    const u64 numNodes = u64(3 + 2 * (oitVariant3 ? 1 : 0)) * width * height;
    const gx::BufferViewFormat structured{2, 0, stride};
    const u32 nodeBinds = Bind::ShaderResource | Bind::UnorderedAccess | Bind::Structured |
                          (m_layerCount ? 0u : u32(Bind::StructuredBufferCounter));
    // A render size whose nodes pass 4 GiB gets no buffer rather than a wrapped size.
    if (tqVerifyMsg(numNodes * stride <= 0xFFFFFFFFull, "numNodes * stride <= 0xFFFFFFFF"))
        m_nodes = device.CreateBuffer({"OitNodes", tag}, nullptr, u32(numNodes * stride), nodeBinds,
                                      Usage::GpuRead | Usage::GpuWrite, &structured);
    // A copy of the node count that the collection shaders can read while the counter itself is
    // bound for writing.
    m_countCopy =
        device.CreateBuffer({"OitCountReadback", tag}, nullptr, 4, Bind::ShaderResource | Bind::UnorderedAccess,
                            Usage::GpuRead | Usage::GpuWrite, &r32ui);

    // The position in this array is the shader slot: counter, index, an empty slot, nodes. On the
    // linked path the counter's slot is empty too.
    const ResourceId inputs[] = {m_counter.Get(), m_index.Get(), ResourceId(), m_nodes.Get()};
    m_inputs = device.CreateResourceList({"oitInputs", tag}, 4, 4, inputs);
    // These three lists get no contents here; Submit fills them per view, with as many entries as
    // they are sized for.
    m_collectionCommon = device.CreateResourceList({"oitCollectionCommon", tag}, 3);
    m_lightingRwData = device.CreateResourceList({"oitLightingRwData", tag}, 2);
    m_lightingData = device.CreateResourceList({"oitLightingData", tag}, 1);
    // Sixteen bytes hold the view's rectangle as four u32: x, y, width, height.
    m_constants =
        device.CreateConstantBuffer({"Oit", tag}, nullptr, 16, Usage::GpuRead | Usage::CpuWriteFrequently | (1u << 7));

    // Items drawn with this group ask for no depth test, but the counting and collection passes
    // carry m_depthTestGroup in their own state, which outranks an item's. Opaque surfaces
    // therefore still hide the glass behind them.
    m_meshGroup = internal::NoDepthGroup(scope, device);
    gx::DepthStencilDesc test;
    test.depthWrite = 0;  // greater-or-equal: reversed depth
    m_depthTestGroup = internal::DepthStencilGroup(scope, device, test);
    // Dual source: colour plus the per-channel transmittance that scales the scene.
    if (m_compositeInPlace)
        m_inPlaceCompositeGroup = BlendGroup(scope, device, internal::kBlendOne, internal::kBlendSrc1Colour, true, ResourceListId());
    // This composite adds its colour to the target scaled by one minus source alpha. It reads the
    // opaque scene through the list in slot 1, so the scene cannot be its target as well.
    if (motion.IsValid()) {
        gx::MultiBlendDesc blend;
        blend.numTargets = 2;
        blend.configs[0].blendEnable = true;
        blend.configs[0].src = internal::kBlendOne;
        blend.configs[0].dest = internal::kBlendInvSrcAlpha;
        // The glass's nodes carry no motion: the opaque scene's stays.
        for (bool& channel : blend.write[1]) channel = false;
        gx::StateGroupWriter w;
        w.Begin(device, &scope);
        w.SetBlend(blend);
        w.SetResourceList(1, m_lightingData.Get());
        m_motionCompositeGroup = w.End();
    }
    // Bit 0 tells the shaders which path is in use: clear for counted ranges, set for linked
    // nodes. The mask also holds bits 2 and 3 at zero.
    m_optionsGroup = OptionsGroup(scope, device, m_layerCount ? 0u : 1u, 0xD);
    m_motionOptionGroup = OptionsGroup(scope, device, 0x10, 0x10);
    {
        // What the allocation and both composites share. The constants and the input list each
        // take slot 0 of their own kind.
        gx::StateGroupWriter w;
        w.Begin(device, &scope);
        w.SetConstantBuffer(0, m_constants.Get());
        w.SetResourceList(0, m_inputs.Get());
        w.SetResourceList(internal::kOitCommonSlot, m_collectionCommon.Get());
        m_commonGroup = w.End();
    }
    // Source and destination factors of one make the counting pass a sum: the output of each
    // fragment is added to what its pixel already holds, whatever the drawing order.
    m_countingGroup = BlendGroup(scope, device, internal::kBlendOne, internal::kBlendOne, false, m_collectionCommon.Get());
    const gx::StateGroup* collectionGroup;
    {
        // The collection shaders learn the path from bit 27, with bit 28 held at zero. This has to
        // agree with bit 0 of m_optionsGroup, or nodes would be written in one layout and read in
        // the other.
        gx::StateGroupWriter w;
        w.Begin(device, &scope);
        w.SetResourceList(internal::kOitCommonSlot, m_collectionCommon.Get());
        w.SetShaderOptions(m_layerCount ? 0u : 0x08000000u, 0x18000000u);
        collectionGroup = w.End();
    }

    gx::RenderPassWriter writer;
    writer.Begin(device, scope);
    // A null mirror is dropped by OitGroupStack, so the same lambda serves mirrored and plain
    // passes. The stack holds 16 groups, which leaves 13 for baseGroups when a mirror group is
    // given.
    auto passState = [&](const gx::StateGroup* mirror, const gx::StateGroup* group) {
        return writer.CreatePassState(OitGroupStack({m_depthTestGroup, mirror, group}, baseGroups).View(), {});
    };
    const TextureId layers = m_layers.Get();
    // The collection draws into no colour target; its output goes through the input list.
    // resetCounters makes the node buffer's attached counter start over with the pass.
    gx::RwTargetList collectionRw{};
    collectionRw.lists[0] = m_inputs.Get();
    collectionRw.resetCounters = 1;
    // The mirror passes repeat the main ones with the mirror group added. Index 0 is filled only
    // on the counted path, so a user of the array has to test it.
    if (mirrorGroup) {
        if (m_layerCount)
            m_mirrorPasses[0] =
                writer.Create("OitCounting", 5, passState(mirrorGroup, m_countingGroup), 1, &layers, depth);
        m_mirrorPasses[1] = writer.Create("OitCollection", 6, passState(mirrorGroup, collectionGroup), 0, nullptr,
                                          depth, nullptr, &collectionRw);
        m_mirrorPasses[2] = writer.Create("OitComposite", 1, internal::MirrorCompositeState(writer, scope, device),
                                          lightingTarget, depth);
    }
    if (m_layerCount)
        m_countingPass = writer.Create("OitCounting", 5, passState(nullptr, m_countingGroup), 1, &layers, depth);
    m_collectionPass = writer.Create("OitCollection", 6, passState(nullptr, collectionGroup), 0, nullptr, depth,
                                     nullptr, &collectionRw);
    // Exactly one kind of composite is built, and Submit branches on the same flag. The compute
    // one writes the scene and motion through its second read-write list instead of colour
    // targets.
    if (m_computeComposite) {
        gx::RwTargetList rw{};
        rw.lists[0] = m_inputs.Get();
        rw.lists[1] = m_lightingRwData.Get();
        m_compositePass = writer.Create("OitCompositeC", 1, nullptr, 0, nullptr, TextureId(), nullptr, &rw);
    } else {
        // A pass's state outranks its items': the composites' blends (the
        // dual source, and the one that keeps the motion target) are their
        // passes' own.
        const gx::PassState* inPlace =
            m_inPlaceCompositeGroup ? writer.CreatePassState(m_inPlaceCompositeGroup, nullptr) : nullptr;
        m_compositePass = writer.Create("OitCompositeR", 1, inPlace, lightingTarget, TextureId());
        // Built only when motion vectors exist at construction; a view that brings a motion target
        // later is composited without it on the graphics path.
        if (motion.IsValid()) {
            const TextureId targets[] = {lightingTarget, motion};
            const gx::PassState* state = writer.CreatePassState(m_motionCompositeGroup, nullptr);
            m_motionCompositePass = writer.Create("OitCompositeM", 5, state, 2, targets, TextureId());
        }
    }
    gx::RwTargetList allocateRw{};
    allocateRw.lists[0] = m_inputs.Get();
    allocateRw.resetCounters = 1;
    m_allocatePass = writer.Create("OitAllocate", 0, nullptr, 0, nullptr, TextureId(), nullptr, &allocateRw);
    writer.End();
}

// Releases what came from the device by id. The groups and passes were built in the constructor's
// scope and go with it. Ids that the chosen path never created are skipped by ReleaseId.
PllOitStage::~PllOitStage() {
    gx::GpuDevice& device = *m_device;
    auto texture = [&](TextureId id) { device.ReleaseTexture(id); };
    auto buffer = [&](BufferId id) { device.ReleaseBuffer(id); };
    auto list = [&](ResourceListId id) { device.ReleaseResourceList(id); };
    internal::ReleaseId(m_layers, texture);
    internal::ReleaseId(m_index, texture);
    internal::ReleaseId(m_nodes, buffer);
    internal::ReleaseId(m_counter, buffer);
    internal::ReleaseId(m_countCopy, buffer);
    internal::ReleaseId(m_inputs, list);
    internal::ReleaseId(m_collectionCommon, list);
    internal::ReleaseId(m_lightingRwData, list);
    internal::ReleaseId(m_lightingData, list);
    internal::ReleaseId(m_constants, [&](ConstantBufferId id) { device.ReleaseConstantBuffer(id); });
}

// A technique the pack lacks leaves its pointer null, and Submit then returns the opaque scene
// unchanged. Both are required, even where the composite uses just one.
void PllOitStage::ResolveShaders(const gx::ShaderPackInfo& pack) {
    m_graphicsShader = internal::FindTechniqueState(pack, "plloit", false);
    m_computeShader = internal::FindTechniqueState(pack, "plloit_compute", true);
}

// The stages a view has to gather for this variant. Stages 2 and 3, for instance, give 4 | 8 = 12.
// An index of kMaxStages or more is left out, since shifting by it could pass the mask's width.
gx::StageMask PllOitStage::GetStageMask() const {
    tqAssertMsg(layerCountStage != gx::kNoStage, "layerCountStage != StageIndex(-1)");
    tqAssertMsg(collectionStage != gx::kNoStage, "collectionStage != StageIndex(-1)");
    gx::StageMask mask = 0;
    for (gx::StageIndex s : {layerCountStage, collectionStage})
        if (s < gx::kMaxStages) mask |= gx::StageMask(1) << s;
    return mask;
}

// Records one view in a fixed order: count, allocate, copy the count, collect, composite. Each
// step reads what the one before wrote. Every early exit returns A untouched, so the caller can go
// on with the returned texture in either case.
TextureId PllOitStage::Submit(Scope& scope, gx::GpuContext& context, const OitView& view) {
    gx::GpuMarkerScope marker(context, "Oit");
    tqPROFILE_ZONE("Oit");
    const TextureId A = view.opaque, B = view.second;
    tqAssertMsg(layerCountStage != gx::kNoStage, "layerCountStage != StageIndex(-1)");
    tqAssertMsg(collectionStage != gx::kNoStage, "collectionStage != StageIndex(-1)");
    const rde::vector<gx::DrawItemKey>* collection = view.lists ? view.lists->List(collectionStage) : nullptr;
    // Without a collection list there is no glass in the view, and no pass or clear is recorded.
    if (!collection) return A;
    const rde::vector<gx::DrawItemKey>* layerList = view.lists->List(layerCountStage);
    // Ranges allocated from no layer counts would overlap: every fragment
    // would land on the pixel's first node.
    if (m_layerCount && !layerList) {
        // The flag keeps this to a single warning per stage rather than one per frame.
        if (!m_reportedNoLayerList)
            tqLogWarn("Oit", "A view has transparent items but no layer-count list: transparency skipped\n");
        m_reportedNoLayerList = true;
        return A;
    }
    if (!tqVerifyMsg(m_computeShader && m_graphicsShader, "m_computeShader && m_graphicsShader") ||
        !tqVerifyMsg(view.geometry, "geometry"))
        return A;
    // Items and clears compiled for this view live in temp and are gone when Submit returns.
    Scope temp(scope, "temp");
    gx::GpuDevice& device = *m_device;

    // Same slot order as the collection shaders expect: depth, layers, count copy. Refreshed per
    // view because the depth target may differ.
    const ResourceId common[] = {internal::ReadOnlyDepth(device, view.depth), m_layers.Get(), m_countCopy.Get()};
    context.Update(m_collectionCommon.Get(), 3, common);

    // The shaders get the origin from here, as the dispatch sizes below cover only width and
    // height.
    u32 rect[4] = {0, 0, 0, 0};
    if (view.viewport) {
        rect[0] = view.viewport->x;
        rect[1] = view.viewport->y;
        rect[2] = view.viewport->width;
        rect[3] = view.viewport->height;
    } else {
        const gx::TextureInfo info = device.GetTextureInfo(A);
        rect[2] = info.width;
        rect[3] = info.height;
    }
    context.Update(m_constants.Get(), rect, sizeof(rect));
    // The passes outlive the view, so its viewport and depth have to be set anew; otherwise those
    // of the last view would stay. m_countingPass is null on the linked path.
    for (gx::RenderPass* pass : {m_countingPass, m_collectionPass}) {
        if (!pass) continue;
        pass->SetViewport(view.viewport);
        pass->ReplaceTargets(device, 0, nullptr, view.depth);
    }
    // One group covers 8 x 8 pixels, rounded up so that the edge is not lost: a width of 1366
    // gives 1373 / 8 = 171 groups, where plain division would give 170.
    const u32 groupsX = (rect[2] + 7) / 8, groupsY = (rect[3] + 7) / 8;
    const gx::StateGroup* geometry = view.geometry->groups[0];

    static constexpr u32 kZeros[4] = {0, 0, 0, 0};
    // Has to come before the allocation, which would otherwise continue from the previous view's
    // count.
    if (m_counter.Get().IsValid()) context.ClearBuffer(m_counter.Get(), kZeros);
    if (m_layerCount) {
        static constexpr float kNoLayers[4] = {0, 0, 0, 0};
        const float* const clears[] = {kNoLayers};
        if (m_countingPass)
            context.Submit(*m_countingPass, AsDrawList(layerList), internal::MakeTargetClears(temp, clears));
        // Runs between counting and collection: it needs the finished counts, and collection needs
        // the ranges it hands out.
        Dispatch(temp, device, context, *m_allocatePass, "oit quad", groupsX, groupsY,
                 OitGroupStack({geometry, m_optionsGroup, m_commonGroup, view.postGroup, m_computeShader}));
    } else {
        // With no allocation pass to write the index, it is zeroed here so that no pixel keeps a
        // list head from an earlier view.
        context.ClearTexture(m_index.Get(), kZeros);
    }
    // Copied before the collection, whose shaders read the copy. On the counted path it holds this
    // view's allocated total; on the linked path it is the attached counter as it stood before the
    // collection pass resets it.
    if (m_counter.Get().IsValid())
        context.Copy(m_countCopy.Get(), m_counter.Get());
    else
        context.CopyCounter(m_countCopy.Get(), m_nodes.Get());
    context.Submit(*m_collectionPass, AsDrawList(collection));

    // Compositing in place writes to A. The graphics composite with motion cannot, as it samples
    // A, so it goes to B. A view that passes the same texture as A and B is therefore valid only
    // in place.
    const bool motion = view.motion.IsValid();
    const bool graphicsMotion = !m_computeComposite && motion && m_motionCompositePass;
    const bool inPlace = m_compositeInPlace && !graphicsMotion;
    if (A == B && !inPlace) tqAssertMsg(false, "opaqueLighting != lightingTarget || compositeInPlace");
    const TextureId T = inPlace ? A : B;
    // The motion option is added only when the view has a motion target, so the shader does not
    // touch the empty second slot.
    if (m_computeComposite) {
        const ResourceId targets[] = {T, view.motion};
        context.Update(m_lightingRwData.Get(), 2, targets);
        Dispatch(temp, device, context, *m_compositePass, "oit rect", groupsX, groupsY,
                 OitGroupStack({motion ? m_motionOptionGroup : nullptr, geometry, m_optionsGroup, m_commonGroup,
                                view.postGroup, m_computeShader}));
        return T;
    }
    // The blend here repeats the pass's own state in the item's stack; it is null, and dropped,
    // when the stage does not composite in place.
    gx::RenderPass* pass = m_compositePass;
    const gx::StateGroup* blend = m_inPlaceCompositeGroup;
    if (graphicsMotion) {
        pass = m_motionCompositePass;
        blend = m_motionCompositeGroup;
        // The targets given at construction are replaced by the view's, in the order the
        // two-target blend expects: colour first, motion second with its writes masked off.
        const TextureId targets[] = {T, view.motion};
        pass->ReplaceTargets(device, 2, targets, TextureId());
        const ResourceId lighting[] = {A};
        context.Update(m_lightingData.Get(), 1, lighting);
    } else {
        pass->ReplaceTargets(device, 1, &T, TextureId());
    }
    pass->SetViewport(view.viewport);
    internal::SubmitFullscreen(
        temp, device, context, *pass, *view.geometry,
        OitGroupStack({blend, geometry, m_optionsGroup, m_commonGroup, view.postGroup, m_graphicsShader}));
    return T;
}

// userData is the stage, as paired with this function by the holder. Without it the mesh group is
// null, so even a tagged material gets no group from here.
const gx::StateGroup* PllOitStage::MeshInitializer(Scope&, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                   const gx::MdlNode*, const gx::MdlSubmesh* submesh, void* userData,
                                                   u32, bool) {
    const auto* self = static_cast<const PllOitStage*>(userData);
    return SoftAlphaMeshGroup(device, asset, submesh, self ? self->m_meshGroup : nullptr);
}

}  // namespace tavik
