// The pipeline's passes, state groups and target-dependent stage objects,
// built once the resource heap exists, and the stages it declares.
#include <cstring>

#include "render/ambient_occlusion_stage.h"
#include "render/aofx.h"
#include "render/game_render_pipe.h"
#include "render/oit_stage.h"
#include "render/plloit_stage.h"
#include "render/sky_renderer.h"
#include "render/smaa_stage.h"
#include "render/wboit_stage.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profiler.h"
#include "tavik/gx/gpu_adapters.h"

namespace tavik {

namespace {

namespace pipe_factor = gx::blend_factor;

// Colour and alpha share one pair of factors. With kSrcAlpha and kInvSrcAlpha, a source alpha of
// 0.25 weights the source by 0.25 and the target by 0.75, in the alpha channel as well.
gx::BlendDesc PipeBlend(u32 src, u32 dest) {
    gx::BlendDesc desc;
    desc.blendEnable = true;
    desc.src = src;
    desc.dest = dest;
    desc.srcAlpha = src;
    desc.destAlpha = dest;
    return desc;
}

// Builds one group in scope from the calls fn makes on a begun writer.
template <class F>
const gx::StateGroup* PipeGroup(gx::GpuDevice& device, Scope& scope, F&& fn) {
    // Each call has its own writer, so fn only sets state and must neither begin nor end it. The
    // group belongs to scope and lives as long as it does.
    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    fn(writer);
    return writer.End();
}

}  // namespace

// Texture and buffer ids are handed to groups and passes here, so the heap's textures,
// m_frameConstants and m_postConstants must exist first. The numbered steps build on each other:
// the shared groups need the buffers and lists above them, the passes need the shared states, and
// the last stages need both.
void GameRenderPipe::InitPasses() {
    tqPROFILE_ZONE("GameRenderPipe_Init");
    gx::GpuDevice& device = *m_device;
    Scope& scope = *m_initScope;
    const gx::GpuCapabilities& caps = device.GetCapabilities();
    const bool msaa = m_msaaFlag != 0;
    const bool fl11 = caps.featureLevel >= u32(gx::GpuFeatureLevel::Model5_0);
    const GpuMemoryTag tag = memory_tags::gpu::kRenderingPipeline;

    // 1. Stages sized by the depth target.
    const gx::TextureInfo depthInfo = device.GetTextureInfo(m_depth);
    // A pack the device refused: the stages that read it at once are left out.
    const bool packLoaded = m_shaderPack.Storage() && m_shaderPack.Slot() >= 0;
    // When the pack is not loaded, this stage and the sky are not created. Decide and Render test
    // the pointers and go on without them.
    if (packLoaded)
        m_ambientOcclusion =
            scope.New<AmbientOcclusionStage>(scope, device, depthInfo.width, depthInfo.height, m_shaderPack);
    // The parameters are created even without the stage, so Decide checks for both before it turns
    // ambient occlusion on.
    m_aofx = scope.New<AofxParams>();
    m_fullscreen = gx::CreateNullVerticesStateGroup(&scope, device);
    m_fullscreenGeo = scope.New<FullscreenGeo>();
    // The holder is always created, but its state is null if the null-vertex group failed. Render
    // refuses to draw in that case by testing m_fullscreen.
    m_fullscreenGeo->state = m_fullscreen ? m_fullscreen->groups[0] : nullptr;

    // 2.-3.
    m_hdrOutput = (caps.displayMode & gx::DisplayFlags::kHdrMask) != 0;
    m_alphaBlend = PipeGroup(device, scope,
                             [](auto& w) { w.SetBlend(PipeBlend(pipe_factor::kSrcAlpha, pipe_factor::kInvSrcAlpha)); });
    // For colour already multiplied by its alpha: a source of 0.3 with alpha 0.4 over 0.5 gives
    // 0.3 + 0.6 * 0.5 = 0.6.
    m_premultipliedBlend =
        PipeGroup(device, scope, [](auto& w) { w.SetBlend(PipeBlend(pipe_factor::kOne, pipe_factor::kInvSrcAlpha)); });
    m_noDepth = PipeGroup(device, scope, [](auto& w) { w.SetDepthStencil(gx::NoDepthDesc()); });

    // 4. The sky outlives the passes' scope.
    if (packLoaded)
        m_sky = m_localScope->New<SkyRenderer>(*m_localScope, device, m_shaderPack, m_frameConstants, m_depth);

    // 5.
    const ResourceId clusters[4] = {m_lightCounts, m_lightOffsets, m_lightData,
                                    m_sky ? m_sky->FogCache() : TextureId()};
    // The fog cache takes the fourth place, which is why the sky is created before this list.
    // Without a sky that place holds an empty id.
    m_clusterTextures = device.CreateResourceList({"Cluster Textures", tag}, 4, 4, clusters);
    const ResourceListId clusterList = m_clusterTextures;
    m_lightClusters = PipeGroup(device, scope, [&](auto& w) { w.SetResourceList(4, clusterList); });
    // Index r matches the buffers Render fills: 0 for full size targets, 1 for half and 2 for
    // quarter. A pass must use the group for the size of its target, or its texel steps are wrong.
    for (u32 r = 0; r < 3; ++r)
        m_postGroups[r] = PipeGroup(device, scope, [&](auto& w) {
            w.SetConstantBuffer(2, m_postConstants[r]);
            w.SetRaster(gx::CullNoneDesc());
            w.SetDepthStencil(gx::NoDepthDesc());
        });
    m_finalSource = PipeGroup(device, scope, [&](auto& w) { w.SetResourceList(0, m_final); });

    // 6. Shadows and the depth-of-field blur.
    m_shadowBuffer = device.CreateConstantBuffer({"shadow", tag}, nullptr, sizeof(ShadowConstants),
                                                 gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
    // The input of FXAA. Decide sends tone mapping to this texture whenever FXAA is on.
    m_toneMappedSource = PipeGroup(device, scope, [&](auto& w) { w.SetResourceList(0, m_toneMapped[0]); });
    gx::RenderPassWriter passes;
    // One writer serves all the passes up to its End call, so passes and pass states have to be
    // created in between.
    passes.Begin(device, scope);
    // A pass's state outranks its items': a blended full-screen pass holds
    // its blend itself.
    const gx::PassState* alpha = passes.CreatePassState(m_alphaBlend, nullptr);
    const gx::PassState* premultiplied = passes.CreatePassState(m_premultipliedBlend, nullptr);
    {
        // The chain goes from the scene and depth to half[0], then to half[1] and half[2]
        // together, back to half[0], on to half[1], and with depth over the scene again. No list
        // reads a texture its own pass writes, and a change to one row has to keep that true for
        // its neighbours.
        const TextureId *acc = m_accumulators, *half = m_halfAccumulators;
        const ResourceId items[kHexBlurLists][4] = {{acc[0], {}, {}, m_depth},
                                                    {{}, half[0], {}, {}},
                                                    {{}, half[1], half[2], {}},
                                                    {{}, half[0], {}, {}},
                                                    {half[1], half[1], {}, m_depth}};
        // The program's passes are not numbered in the order they run: the first list uses pass 3,
        // and the next three use 0, 1 and 2.
        const u32 shaderPass[kHexBlurLists] = {3, 0, 1, 2, 4};
        static constexpr const char* kNames[kHexBlurLists] = {"HexBlur 0", "HexBlur 1", "HexBlur 2", "HexBlur 3",
                                                              "HexBlur 4"};
        const TextureId hexTargets[kHexBlurLists][2] = {
            {half[0], {}}, {half[1], half[2]}, {half[0], {}}, {half[1], {}}, {acc[0], {}}};
        for (u32 i = 0; i < kHexBlurLists; ++i) {
            m_hexBlurLists[i] = device.CreateResourceList({"HexBlur", tag}, 4, 4, items[i]);
            const ResourceListId list = m_hexBlurLists[i];
            m_hexBlurGroups[i] = PipeGroup(device, scope, [&](auto& w) {
                w.SetResourceList(0, list);
                // Only the first and last lists bind depth, and only they get the frame constants.
                if (i == 0 || i == 4) w.SetConstantBuffer(0, m_frameConstants);
                if (i == 4) w.SetBlend(PipeBlend(pipe_factor::kSrcAlpha, pipe_factor::kInvSrcAlpha));
            });
            // Only the last pass draws over an image that must show through, the scene itself, so
            // it alone needs a blending pass state.
            const gx::PassState* blended = i == 4 ? alpha : nullptr;
            // The second pass is the only one that writes two targets; for the others the second
            // entry of the row is empty.
            m_hexBlurPasses[i] =
                passes.Create(kNames[i], shaderPass[i], blended, i == 1 ? 2u : 1u, hexTargets[i], TextureId());
        }
    }

    // 7. Bloom.
    m_bloomBuffer = device.CreateConstantBuffer({"bloom", tag}, nullptr, sizeof(BloomConstants),
                                                gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
    const ResourceId dirtyLens[1] = {m_textures[4].Id()};
    m_dirtyLensList = device.CreateResourceList({"dirtyLens", tag}, 1, 1, dirtyLens);
    {
        const TextureId *half = m_halfAccumulators, *quarter = m_quarterAccumulators;
        struct BloomRow {
            const char* name;
            u32 shaderPass;
            TextureId target;
            TextureId source;  // 0: none (the scene, or the composite's own inputs)
        };
        // Rows run top to bottom, each reading what an earlier one left. Half size is reduced and
        // blurred, then reduced to quarter size and blurred again, merged back into half[1], and
        // from there filtered and blurred into half[2]. The loop below names rows 6 and 10 by
        // index, so inserting or moving a row means changing those tests too.
        const BloomRow rows[kBloomPasses] = {{"Bloom D", 0, half[1], {}},
                                             {"Bloom H", 2, half[0], half[1]},
                                             {"Bloom V", 3, half[1], half[0]},
                                             {"Bloom DQ", 0, quarter[0], half[1]},
                                             {"Bloom HQ", 2, quarter[1], quarter[0]},
                                             {"Bloom VQ", 3, quarter[0], quarter[1]},
                                             {"Bloom U", 5, half[1], quarter[0]},
                                             {"Bloom F", 1, half[2], half[1]},
                                             {"Bloom HF", 2, half[0], half[2]},
                                             {"Bloom VF", 3, half[2], half[0]},
                                             {"Bloom C", 4, m_accumulators[0], {}}};
        const ConstantBufferId bloomCb = m_bloomBuffer;
        const ResourceListId lensList = m_dirtyLensList;
        for (u32 i = 0; i < kBloomPasses; ++i) {
            const BloomRow& row = rows[i];
            m_bloomGroups[i] = PipeGroup(device, scope, [&](auto& w) {
                w.SetConstantBuffer(1, bloomCb);
                // Rows 0 and 10 have no source here. The first reads the scene, whose accumulator
                // is known only while rendering, and the last binds three inputs of its own.
                if (row.source.IsValid()) w.SetResourceList(0, row.source);
                // Row 6 blends the quarter size blur over half[1], which still holds the half size
                // blur from row 2. Without blending it would replace that blur.
                if (i == 6) w.SetBlend(PipeBlend(pipe_factor::kSrcAlpha, pipe_factor::kInvSrcAlpha));
                if (i == 10) {
                    // The composite reads both finished results, half[1] from row 6 and half[2]
                    // from row 9, with the lens texture beside them.
                    w.SetResourceList(0, half[1]);
                    w.SetResourceList(1, half[2]);
                    w.SetResourceList(2, lensList);
                    w.SetBlend(PipeBlend(pipe_factor::kOne, pipe_factor::kInvSrcAlpha));
                }
            });
            // The blend of rows 6 and 10 is repeated as a pass state, so both places must be
            // changed together.
            const gx::PassState* blended = i == 6 ? alpha : i == 10 ? premultiplied : nullptr;
            m_bloomPasses[i] = passes.Create(row.name, row.shaderPass, blended, row.target, TextureId());
        }
    }

    // 8. HUD composite and the headset GUI quad.
    const u32 dynamic = gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently;
    // Render uploads the whole of hud.constants into this buffer, so that block may not grow
    // beyond 80 bytes without a change here.
    m_hudBuffer = device.CreateConstantBuffer({"hud", tag}, nullptr, 80, dynamic);
    // Room for the four vectors of four floats that Render writes per eye, 4 * 16 = 64 bytes.
    m_vrguiBuffer = device.CreateConstantBuffer({"vrgui", tag}, nullptr, 64, dynamic);
    m_hudGroup = PipeGroup(device, scope, [&](auto& w) {
        w.SetResourceList(0, m_hud);
        w.SetConstantBuffer(1, m_hudBuffer);
        w.SetConstantBuffer(0, m_frameConstants);
        w.SetDepthStencil(gx::NoDepthDesc());
        // The HUD is added to the scene, so black areas of its texture leave the image unchanged.
        // Its pass has no state of its own, which lets this blend apply.
        w.SetBlend(PipeBlend(pipe_factor::kOne, pipe_factor::kOne));
    });
    // The target given here is only a starting value: Render replaces it with the accumulator that
    // holds the scene at that moment.
    m_hudPass = passes.Create("Hud", 0, nullptr, m_accumulators[0], TextureId());
    m_vrguiGroup = PipeGroup(device, scope, [&](auto& w) {
        w.SetResourceList(0, m_gui);
        w.SetConstantBuffer(1, m_vrguiBuffer);
        w.SetConstantBuffer(0, m_frameConstants);
        w.SetDepthStencil(gx::NoDepthDesc());
        w.SetBlend(PipeBlend(pipe_factor::kOne, pipe_factor::kInvSrcAlpha));
    });
    // Without a GUI texture the pass is not created, and Render skips the quad by testing it.
    if (m_gui.IsValid()) m_vrguiPass = passes.Create("VrGui", 0, premultiplied, m_final, TextureId());
    m_clippingPlanes =
        device.CreateConstantBuffer({"ClippingPlanes", tag}, nullptr, 192,
                                    gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently | (10u << 7));
    // The list is created without contents. Render fills it for each eye before that eye's passes
    // are submitted, so the groups below can refer to it now.
    m_sceneLights = device.CreateResourceList({"sceneLights", tag}, kSceneLights);

    // 9. Shared groups and pass states.
    const ResourceListId sceneLights = m_sceneLights;
    const ConstantBufferId shadowCb = m_shadowBuffer;
    m_lightsGroup = PipeGroup(device, scope, [&](auto& w) {
        w.SetConstantBuffer(0, m_frameConstants);
        w.SetResourceList(3, sceneLights);
        w.SetConstantBuffer(7, shadowCb);
        w.SetResourceList(7, m_shadow);
    });
    m_sceneLightsGroup = PipeGroup(device, scope, [&](auto& w) {
        w.SetResourceList(3, sceneLights);
        w.SetRaster(gx::CullNoneDesc());
    });
    m_frameGroup = PipeGroup(device, scope, [&](auto& w) { w.SetConstantBuffer(0, m_frameConstants); });
    // None of these four groups sets blend or depth state. That leaves the pass states below free
    // to put a group of their own in front and reuse the four behind it.
    const gx::StateGroup* defaults[4] = {m_sceneLightsGroup, m_lightClusters, m_lightsGroup, m_frameGroup};
    m_defaultState = passes.CreatePassState(ArrayView<const gx::StateGroup* const>(defaults, 4), {});

    // Must have the sample count of the scene colour, since the pre-translucent pass binds both.
    const TextureId readOnlyDepth = msaa ? m_roDepthMsaa : m_roDepth;
    const gx::StateGroup* depthRead = PipeGroup(device, scope, [&](auto& w) {
        if (readOnlyDepth.IsValid()) w.SetResourceList(6, readOnlyDepth);
        // The mask names the option in both cases, so without multisampling it is set to off and
        // not merely left unset.
        w.SetShaderOptions(msaa ? kMsaaOption : 0u, kMsaaOption);
        gx::DepthStencilDesc ds;
        // The pass has this depth as its target while its shaders may read it at slot 6. That is
        // only allowed as long as depth is not written.
        ds.depthWrite = 0;
        w.SetDepthStencil(ds);
        gx::MultiBlendDesc blend;
        blend.numTargets = 2;
        // The target is multiplied by the source colour: 0.8 in the scene and 0.5 from the item
        // give 0.4. The alpha factors, zero and one, keep the target's alpha.
        blend.configs[0] = {
            true, true, pipe_factor::kZero, pipe_factor::kSrcColour, 0, pipe_factor::kZero, pipe_factor::kOne, 0};
        for (bool& channel : blend.write[1]) channel = false;
        w.SetBlend(blend);
    });
    const gx::StateGroup* depthReadGroups[5] = {depthRead, defaults[0], defaults[1], defaults[2], defaults[3]};
    m_depthReadState = passes.CreatePassState(ArrayView<const gx::StateGroup* const>(depthReadGroups, 5), {});
    const gx::StateGroup* translucent = PipeGroup(device, scope, [&](auto& w) {
        gx::MultiBlendDesc blend;
        blend.numTargets = 2;
        // Purely additive, so the result does not depend on the order of the items: 0.4 in the
        // scene plus 0.2 gives 0.6.
        blend.configs[0] = {true, false, pipe_factor::kOne, pipe_factor::kOne, 0, pipe_factor::kOne, pipe_factor::kOne,
                            0};
        // The motion variant of this pass has the motion texture as second target. With its
        // channels off, translucent items leave the motion of the opaque surfaces behind them
        // intact.
        for (bool& channel : blend.write[1]) channel = false;
        w.SetBlend(blend);
    });
    const gx::StateGroup* translucentGroups[5] = {translucent, defaults[0], defaults[1], defaults[2], defaults[3]};
    m_translucentState = passes.CreatePassState(ArrayView<const gx::StateGroup* const>(translucentGroups, 5), {});
    // These items ignore depth, although their pass has m_depth bound.
    const gx::StateGroup* ldrGroups[6] = {m_premultipliedBlend, m_noDepth,   defaults[0],
                                          defaults[1],          defaults[2], defaults[3]};
    m_ldrState = passes.CreatePassState(ArrayView<const gx::StateGroup* const>(ldrGroups, 6), {});
    const gx::StateGroup* shadowRaster = PipeGroup(device, scope, [](auto& w) { w.SetRaster(gx::CullNoneDesc()); });
    // The shadow pass leaves out the default groups because m_lightsGroup binds m_shadow for
    // reading, which has no place in a pass that draws shadow depth.
    const gx::StateGroup* shadowGroups[2] = {shadowRaster, m_frameGroup};
    m_shadowState = passes.CreatePassState(ArrayView<const gx::StateGroup* const>(shadowGroups, 2), {});
    const ConstantBufferId clipping = m_clippingPlanes;
    // Limits drawing to pixels whose stencil is exactly 1 and changes neither stencil nor depth.
    // The transparency stage receives this group for its mirror work.
    m_mirrorGroup = PipeGroup(device, scope, [&](auto& w) {
        gx::DepthStencilDesc ds;
        ds.depthWrite = 0;
        ds.stencilTest = 1;
        ds.stencilRef = 1;
        ds.stencilReadMask = 0xFF;
        ds.stencilWriteMask = 0;
        ds.front.func = 2;  // equal
        // Copies the front face settings, so it has to come after front.func is set.
        ds.back = ds.front;
        w.SetDepthStencil(ds);
        w.SetConstantBuffer(8, clipping);
        w.SetShaderOptions(kMirrorOption, kMirrorOption);
    });

    // 10. Scene passes.
    const TextureId sceneColour = msaa ? m_msaa : m_accumulators[0];
    const TextureId sceneDepth = msaa ? m_msaaDepth : m_depth;
    const TextureId sceneMotion = msaa ? m_motionMsaa : m_motion;
    const TextureId colourAndMotion[2] = {sceneColour, sceneMotion};
    m_depthPass = passes.Create("Depth", 9, m_defaultState, 0u, nullptr, sceneDepth);
    m_opaquePass = passes.Create("Opaque", 0, m_defaultState, sceneColour, sceneDepth);
    m_opaqueMotionPass = passes.Create("Opaque", 1, m_defaultState, 2, colourAndMotion, sceneDepth);
    // The only scene pass with the read-only depth as its target, to go with m_depthReadState.
    m_translucentPrePass = passes.Create("TranslucentPre", 14, m_depthReadState, sceneColour, readOnlyDepth);
    m_translucentPass = passes.Create("Translucent", 15, m_translucentState, sceneColour, sceneDepth);
    m_translucentMotionPass =
        passes.Create("TranslucentMotion", 16, m_translucentState, 2, colourAndMotion, sceneDepth);
    // Both variants draw into m_final with the single-sample m_depth, so they can only run after
    // the depth resolve.
    m_ldrPass = m_hdrOutput ? passes.Create("LDRonHDR", 13, m_ldrState, m_final, m_depth)
                            : passes.Create("LDR", 4, m_ldrState, m_final, m_depth);
    m_debugPass = passes.Create("Debug", 8, m_defaultState, m_final, m_depth);
    m_shadowPass = passes.Create("Depth", 9, m_shadowState, 0u, nullptr, m_shadowSlices[0]);
    passes.End();

    // 11.-12. Transparency and anti-aliasing.
    const bool perPixelLists = Allowed(m_config.oit, m_hmd != nullptr) && fl11 && !m_lowPower;
    // Transparency is drawn after the resolve, so it takes single-sample depth even when the scene
    // is multisampled.
    const TextureId oitDepth = m_roDepth.IsValid() ? m_roDepth : m_depth;
    m_oit = OitStage::Create(scope, device, m_accumulators[0], oitDepth, m_motion,
                             ArrayView<const gx::StateGroup* const>(defaults, 4), m_mirrorGroup, true, true,
                             perPixelLists, m_config.oit == 3);
    // Sized like the depth target and given the full size constants, so it has to follow the loop
    // that builds m_postGroups.
    m_smaa = scope.New<SmaaStage>(scope, device, m_postGroups[0], depthInfo.width, depthInfo.height);
    // The stage's own switch, which the developer window edits later.
    if (m_smaa) m_smaa->m_config.enabled = m_config.smaa != 0;

    // 13.
    ResolveShaders();
}

// Returns the first match, searching the scene passes, then the blur passes and then bloom. A null
// or unknown name gives null, and passes that were not created are skipped.
gx::RenderPass* GameRenderPipe::PassByName(const char* name) const {
    // Pass names are not unique. "Opaque" finds m_opaquePass and "Depth" finds m_depthPass,
    // because the motion and shadow passes that share those names are not in this list.
    const gx::RenderPass* const all[] = {
        m_depthPass, m_opaquePass, m_translucentPrePass, m_translucentPass, m_translucentMotionPass, m_ldrPass,
        m_debugPass, m_hudPass,    m_vrguiPass};
    for (const gx::RenderPass* pass : all)
        if (pass && name && std::strcmp(pass->name, name) == 0) return const_cast<gx::RenderPass*>(pass);
    for (gx::RenderPass* pass : m_hexBlurPasses)
        if (pass && name && std::strcmp(pass->name, name) == 0) return pass;
    for (gx::RenderPass* pass : m_bloomPasses)
        if (pass && name && std::strcmp(pass->name, name) == 0) return pass;
    return nullptr;
}

// Must run after InitPasses, since it reads the passes, m_hdrOutput and m_oit. Each call hands
// over the member that will hold the stage's index; Render uses these members to find a view's
// draw lists, and UpdateStageMasks turns them into bits.
gx::StageMask GameRenderPipe::DeclareStages(gx::PipelineStagesInitializer& init) {
    init.AddStage(m_depthPass, 4, m_depthStage);
    init.AddStage(m_opaquePass, 1, m_opaqueStage);
    init.AddStage(m_opaqueMotionPass, 1, m_opaqueMotionStage);
    init.AddStage(m_translucentPrePass, 2, m_translucentPreStage);
    init.AddStage(m_translucentPass, 2, m_translucentStage);
    init.AddStage(m_translucentMotionPass, 2, m_translucentMotionStage);
    init.AddStage(m_shadowPass, 4, m_shadowStage);
    // Only one of the two members is registered, and Render and UpdateStageMasks choose between
    // them by the same flag.
    init.AddStage(m_ldrPass, 0, m_hdrOutput ? m_ldrOnHdrStage : m_ldrStage);
    // The transparency stage works with per-pixel lists or with the wb variant, and the lists win
    // if both exist. Its passes are optional, so each is tested before it is declared.
    if (m_oit && m_oit->pll) {
        PllOitStage& pll = *m_oit->pll;
        if (pll.m_countingPass) init.AddStage(pll.m_countingPass, 1, pll.layerCountStage);
        if (pll.m_collectionPass) init.AddStage(pll.m_collectionPass, 1, pll.collectionStage);
        if (pll.m_mirrorPasses[0]) init.AddStage(pll.m_mirrorPasses[0], 1, pll.m_mirrorStages[0]);
        if (pll.m_mirrorPasses[1]) init.AddStage(pll.m_mirrorPasses[1], 1, pll.m_mirrorStages[1]);
    } else if (m_oit && m_oit->wb) {
        WbOitStage& wb = *m_oit->wb;
        if (wb.collectionPass_A) init.AddStage(wb.collectionPass_A, 1, wb.collectionA);
        if (wb.collectionPass_B) init.AddStage(wb.collectionPass_B, 1, wb.collectionB);
        if (wb.m_mirrorCollection[0]) init.AddStage(wb.m_mirrorCollection[0], 1, wb.m_mirrorStages[0]);
        if (wb.m_mirrorCollection[1]) init.AddStage(wb.m_mirrorCollection[1], 1, wb.m_mirrorStages[1]);
    }
    return UpdateStageMasks();
}

// Rebuilds the masks from the stage indices and the kind of transparency in use. It has to run
// again whenever either changes, or views would be gathered for the wrong stages.
gx::StageMask GameRenderPipe::UpdateStageMasks() {
    // An index outside the range, such as the kNoStage of an undeclared stage, contributes no bit
    // instead of an undefined shift. Index 3 gives 8.
    auto bit = [](gx::StageIndex i) { return i < gx::kMaxStages ? gx::StageMask(1) << i : gx::StageMask(0); };
    // A UI view needs only the overlay stage and the depth stage. The world mask starts from this
    // one, so it contains it in full.
    const gx::StageMask ui = bit(m_hdrOutput ? m_ldrOnHdrStage : m_ldrStage) | bit(m_depthStage);
    gx::StageMask world = ui | bit(m_opaqueStage) | bit(m_opaqueMotionStage) | bit(m_translucentPreStage) |
                          bit(m_translucentStage) | bit(m_translucentMotionStage) | bit(m_shadowStage);
    if (m_oit && m_oit->pll) {
        const PllOitStage& pll = *m_oit->pll;
        // These indices are set by DeclareStages, so calling this function before it would trip
        // the assertions.
        tqAssertMsg(pll.layerCountStage != gx::kNoStage, "layerCountStage != StageIndex(-1)");
        tqAssertMsg(pll.collectionStage != gx::kNoStage, "collectionStage != StageIndex(-1)");
        world |= bit(pll.layerCountStage) | bit(pll.collectionStage);
    } else if (m_oit && m_oit->wb) {
        world |= bit(m_oit->wb->collectionA) | bit(m_oit->wb->collectionB);
    }
    m_worldStageMask = world;
    m_uiStageMask = ui;
    // The union of both masks is also the return value, which DeclareStages passes on to its
    // caller.
    m_activeStages = world | ui;
    return m_activeStages;
}

}  // namespace tavik
