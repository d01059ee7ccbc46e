// One view of a frame through the pipeline: shadows, markup, then per eye the
// scene passes and the post-processing chain into the output targets.
#include <cstring>

#include "render/ambient_occlusion_stage.h"
#include "render/smaa_stage.h"
#include "render/aofx.h"
#include "records/camera_data.h"
#include "render/dynamic_probes.h"
#include "render/flat_camera_stages.h"
#include "render/game_render_pipe.h"
#include "render/motion_blur_stage.h"
#include "render/oit_stage.h"
#include "render/sharpen_stage.h"
#include "render/sky_renderer.h"
#include "render/tonemap_stage.h"
#include "tavik/core/log.h"
#include "tavik/core/profiler.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/imgui/imgui_dev_tools.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/ui/markup_draw_list.h"
#include "tavik/ui/markup_system.h"
#include "tavik/vr/vr_frame.h"
#include <imgui.h>

namespace tavik {

namespace {

// The resolve passes depend on this function: whatever depth the target still holds must not
// reject the triangle that overwrites it.
constexpr u32 kFrameDepthAlways = 7;  // the kit's ALWAYS, less one

// Each value is one bit of m_reportedMissingPrograms, so the values must stay distinct powers of
// two. If two steps shared a bit, the first missing program would silence the warning for the
// second.
enum FrameProgramStep : u32 {
    kStepResolve = 1u << 0,
    kStepHexBlur = 1u << 1,
    kStepHud = 1u << 2,
    kStepFxaa = 1u << 3,
    kStepVrGui = 1u << 4,
    kStepOculus = 1u << 5,
    kStepRescale = 1u << 6,
};

// Used by the HUD and headset GUI steps, while the other full-screen steps draw
// FullscreenTriangle(). Neither kind supplies vertices of its own: the state of m_fullscreenGeo
// stands in for them.
gx::DrawDesc FrameQuad() {
    gx::DrawDesc desc;
    desc.count = 2;
    desc.primitive = gx::Primitive::TriangleStrip;
    return desc;
}

// Compiles one item for pass in scope and submits it alone.
void SubmitFrameItem(Scope& scope, gx::GpuDevice& device, gx::GpuContext& context, const gx::RenderPass& pass,
                     const char* name, const gx::DrawDesc& draw, std::initializer_list<const gx::StateGroup*> groups,
                     const gx::ClearCommand* clear = nullptr) {
    // Gathers the caller's groups, in the order given, into the array and count that Add takes.
    // The compiled item goes into scope, which must therefore outlive the submit.
    const OitGroupStack stack(groups);
    gx::DrawItemWriter writer;
    writer.Begin(device, &scope);
    writer.BeginPass(pass);
    const gx::DrawItem* item = writer.Add(name, draw, stack.count, stack.groups);
    writer.EndPass();
    writer.End();
    const gx::DrawItemKey key{0, item};
    // When Add yields no item the pass is still submitted, with an empty list, so that a clear
    // requested by the caller is passed on and not lost with the draw.
    context.Submit(pass, item ? gx::DrawList{1, sizeof(key), &key.item} : gx::DrawList{}, clear);
}

// The viewport a pass takes: max depth 1 when both depths are 0.
gx::RenderPassViewport FramePassViewport(const gx::RenderPassViewport& vp) {
    // Depths 0 and 0 become 0 and 1, while a range such as 0.2 to 0.8 passes unchanged. Position
    // and size are copied as they are.
    gx::RenderPassViewport out = vp;
    if (out.minDepth == 0.0f && out.maxDepth == 0.0f) out.maxDepth = 1.0f;
    return out;
}

// Only the modes vary: a target set to Clear gets depth 0 or stencil 0, and one set to Restore
// keeps its contents. The command is allocated in scope, so scope has to live until the last
// submit that uses it.
gx::ClearCommand* FrameClear(Scope& scope, gx::ClearMode colour, gx::ClearMode depth, gx::ClearMode stencil) {
    gx::ClearSettings cs{};
    cs.colorMode = colour;
    cs.depthMode = depth;
    cs.depth = 0.0f;
    cs.stencilMode = stencil;
    cs.stencil = 0;
    return gx::MakeClearCommand(scope, cs);
}

// A resolve's source at slot 0, drawn over everything without culling.
const gx::StateGroup* FrameResolveSource(Scope& scope, gx::GpuDevice& device, TextureId source) {
    gx::StateGroupWriter groups;
    groups.Begin(device, &scope);
    groups.SetResourceList(0, source);
    // This matters for the depth resolve, whose target m_depth can still hold an earlier view's
    // values. With a comparing function some pixels could fail the test and keep the old depth.
    gx::DepthStencilDesc always;
    always.depthFunc = kFrameDepthAlways;
    groups.SetDepthStencil(always);
    gx::RasterDesc raster;
    raster.cull = gx::CullMode::None;
    groups.SetRaster(raster);
    return groups.End();
}

TVec4<float> FrameScaled(const TVec4<float>& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }

}  // namespace

// A missing program costs one warning per step and not one per frame: the first miss sets the
// step's bit, and later misses return false silently. The colour and depth resolves both pass
// kStepResolve, so together they log once.
bool GameRenderPipe::HasProgram(const gx::StateGroup* program, u32 step, const char* name) {
    if (program) return true;
    if (!(m_reportedMissingPrograms & step)) {
        m_reportedMissingPrograms |= step;
        tqLogWarn("GameRenderPipe", "The pipeline pack has no \"%s\" program: its step is skipped\n", name);
    }
    return false;
}

// Settles the view's choices before anything is drawn, so that the clears, passes, stage lists and
// targets picked later in Render agree with one another. It changes no member, so it can be called
// at any point once m_device is set.
FrameDecisions GameRenderPipe::Decide(bool jitterRequested, const gx::RenderPassViewport* viewport) const {
    const bool fl11 = m_device->GetCapabilities().featureLevel >= u32(gx::GpuFeatureLevel::Model5_0);
    FrameDecisions d;
    d.vr = m_hmd != nullptr;
    // This flag switches nothing off by itself. It is handed to Allowed together with each
    // effect's setting, which decides whether the effect may run in such a view.
    d.restricted = d.vr || viewport || m_lowPower;
    d.temporal = !d.vr && Allowed(m_config.taa, d.restricted) && jitterRequested;
    // A stage without its technique counts as off: it could draw nothing.
    d.smaa = m_smaa && m_smaa->m_stateShader && m_smaa->m_config.enabled && !d.vr;
    // Below 11_0 "toneMapped" has no unordered view for the compute pass to write.
    d.sharpen = Allowed(m_config.cas, d.restricted) && m_sharpen && m_sharpen->stateShader && m_sharpen->enabled &&
                fl11;
    // Tone mapping writes m_final directly only when it is the last full-screen step. FXAA, SMAA
    // and sharpening look for their input in the "toneMapped" pair, so a new step placed after
    // tone mapping has to join this condition or it would read an old image.
    d.toneMapTarget = (fxaa || d.smaa || d.sharpen) ? m_toneMapped[0] : m_final;
    d.motionBlur = m_motionBlur && m_motionBlur->m_params.enable && !d.vr &&
                   Allowed(m_config.motionBlur, d.restricted) && fl11;
    d.depthOfField = dof && !d.vr;
    d.bloom = bloom && Allowed(m_config.bloom, d.restricted);
    // InitPasses creates the ambient occlusion stage only when the shader pack is loaded. The
    // pointer tests here are what let Render dereference the stage and m_aofx without testing them
    // again.
    d.ambientOcclusion = m_aofx && m_aofx->m_enabled && m_ambientOcclusion && fl11 && Allowed(m_config.ssao, d.restricted);
    // Ambient occlusion works from depth before the opaque pass has drawn, so it forces the
    // pre-pass even when the zpp setting is off.
    d.depthPrePass = d.ambientOcclusion || m_config.zpp;
    d.eyes = d.vr ? 2 : 1;
    // A view confined to a rectangle gets two cascades whatever the layout says, and Render pairs
    // them with m_cascadesLowQuality.
    d.cascades = viewport ? 2 : m_shadowLayout.cascades;
    return d;
}

// Shadows and markup are submitted once per call; the rest runs once per eye and ends in m_final.
// Both eyes reuse the same intermediate textures and constant buffers, so nothing of the first eye
// may still be needed when the second starts.
void GameRenderPipe::Render(Scope& scope, DynamicProbes* probes, const ViewOptions& view, const ViewHud& hud,
                            ArrayView<const FlatCameraStages> cameraStages, CameraData& camera, s32 viewIndex,
                            float motionBlurAmount, double time, bool jitterRequested, DebugDrawContext* debugDraw,
                            const gx::RenderPassViewport* viewport, bool backgroundCovers) {
    tqAssertMsg(IsReady(), "m_ready");
    if (!IsReady()) return;
    // An index past the lists would read another view's memory.
    if (!tqVerifyMsg(viewIndex >= 0 && u32(viewIndex) < cameraStages.Size(), "viewIndex < cameraStages.Size()"))
        return;
    // Without the "null" stream format no full-screen step could draw.
    if (!tqVerifyMsg(m_fullscreen && m_fullscreenGeo, "m_fullscreen")) return;
    gx::GpuDevice& device = *m_device;
    gx::GpuContext& context = *device.GetImmediateContext();
    const FlatCameraStages& stages = cameraStages[u32(viewIndex)];
    const bool overlay = view.overlayOnly;
    const bool screenshot = ImGuiScreenshotModeActive();

    // Passes, clear commands and state groups built during this call live in this child scope.
    // None of them may be stored in a member or used after Render returns.
    Scope temp(scope, "render temp");
    gx::RenderPassWriter passes;
    // The writer stays open until the end of the function, because the eye loop creates passes as
    // it goes. The early returns all come before this point, so none of them leaves it open.
    passes.Begin(device, temp);

    const FrameDecisions d = Decide(jitterRequested, viewport);

    // Camera matrices; the scene projection carries the anti-aliasing jitter.
    Mat4 projection[2], sceneProjection[2], viewMatrix[2], previousView[2], previousProjection[2];
    VrViewport eyeViewports[2] = {};
    if (d.vr) {
        tqPROFILE_ZONE("HmdUpdate");
        VrGetViewports(*m_hmd, eyeViewports);
        // The per-eye matrices are copied out of camera only after this conversion, so the loop
        // below must stay behind it.
        camera.ConvertToHmd(*m_hmd);
        tqAssertMsg(!d.smaa, "!doSmaa");
        for (u32 e = 0; e < 2; ++e) {
            projection[e] = camera.projection[e];
            viewMatrix[e] = camera.view[e];
            previousView[e] = camera.previousView[e];
            previousProjection[e] = camera.previousProjection[e];
        }
    } else {
        // Cameras of the other kinds take the head view here instead of the first per-eye view,
        // and previousExtra as the matching view of the previous frame.
        const bool single = camera.kind == CameraData::kSingle;
        projection[0] = camera.projection[0];
        previousProjection[0] = camera.previousProjection[0];
        viewMatrix[0] = single ? camera.view[0] : camera.headView;
        previousView[0] = single ? camera.previousView[0] : camera.previousExtra;
        // An overlay-only view ignores the camera's placement. Current and previous view are both
        // set to identity, so the two show no camera movement between frames.
        if (overlay) viewMatrix[0] = previousView[0] = Mat4Identity();
    }
    // Only the scene projection is jittered. The plain one is kept for the shadows and for the
    // overlays, which are drawn after anti-aliasing.
    for (u32 e = 0; e < d.eyes; ++e)
        sceneProjection[e] = d.smaa ? m_smaa->JitterProjection(projection[e], d.temporal) : projection[e];

    const gx::TextureInfo finalInfo = device.GetTextureInfo(m_final);
    // A size of 0 becomes 1, because both values are divisors below.
    const float W = float(finalInfo.width ? finalInfo.width : 1), H = float(finalInfo.height ? finalInfo.height : 1);
    // Buffers 0, 1 and 2 serve full, half and quarter size targets with k of 1, 2 and 4. For a
    // 1920 by 1080 image, r = 1 gives a texel of 2/1920 by 2/1080 and a size of 960 by 540.
    for (u32 r = 0; r < 3; ++r) {
        const float k = float(1u << r);
        float post[8] = {k / W, k / H, W / k, H / k, 1.0f, 1.0f, 0.0f, 0.0f};
        // The last four values are the view's scale and offset as fractions of the whole image. A
        // 960 by 540 rectangle at (480, 270) in 1920 by 1080 gives 0.5, 0.5, 0.25, 0.25; without a
        // viewport they stay 1, 1, 0, 0.
        if (viewport) {
            post[4] = float(viewport->width) / W;
            post[5] = float(viewport->height) / H;
            post[6] = float(viewport->x) / W;
            post[7] = float(viewport->y) / H;
        }
        context.Update(m_postConstants[r], post, sizeof post);
    }

    // The cascades are rendered once, from the first eye's unjittered matrices, and both eyes
    // share them. With no shadow items the cascades are not rendered at all.
    if (const auto* shadowList = stages.List(m_shadowStage); shadowList && !shadowList->empty()) {
        ShadowInputs in;
        in.debugDraw = debugDraw;
        in.pipe = this;
        in.time = time;
        in.projection = projection[0];
        in.view = viewMatrix[0];
        in.cascadeCount = d.cascades;
        in.settings = viewport ? &m_cascadesLowQuality : &m_cascades;
        RenderCascadedShadows(in, temp, context, AsDrawList(shadowList));
    }

    if (hud.markup && !screenshot && m_markup) DeferredGuiSubmit(context, *hud.markup);

    using gx::ClearMode;
    // This is the one clear of depth and stencil in a normal view. The scene clears below use
    // Restore for both, since clearing again would throw away what the pre-pass has written.
    const gx::ClearCommand* depthClear = FrameClear(temp, ClearMode::Restore, ClearMode::Clear, ClearMode::Clear);
    const gx::ClearCommand* sceneClear = nullptr;
    // The motion target is cleared even when the background covers the view, as pixels no opaque
    // item touches would otherwise keep old motion. Without motion blur, a covering background
    // leaves sceneClear null and nothing is cleared.
    if (d.motionBlur) {
        gx::ClearSettingsMrt mrt{};
        mrt.numTargets = 2;
        mrt.color[0].mode = backgroundCovers ? ClearMode::Restore : ClearMode::Clear;
        mrt.color[1].mode = ClearMode::Clear;
        mrt.depthMode = ClearMode::Restore;
        mrt.stencilMode = ClearMode::Restore;
        sceneClear = gx::MakeClearCommand(temp, mrt);
    } else if (!backgroundCovers) {
        sceneClear = FrameClear(temp, ClearMode::Clear, ClearMode::Restore, ClearMode::Restore);
    }
    // An overlay-only view has no pre-pass, so its single clear has to take colour, depth and
    // stencil together.
    const gx::ClearCommand* overlayClear = FrameClear(temp, ClearMode::Clear, ClearMode::Clear, ClearMode::Clear);
    const gx::ClearCommand* guiClear = FrameClear(temp, ClearMode::Clear, ClearMode::Restore, ClearMode::Restore);

    // The adjusted copy is declared outside the eye loop because vp points to it and is used until
    // the loop ends. A null vp means the caller gave no rectangle.
    const gx::RenderPassViewport passViewport = viewport ? FramePassViewport(*viewport) : gx::RenderPassViewport{};
    const gx::RenderPassViewport* vp = viewport ? &passViewport : nullptr;
    const bool msaa = m_msaa.IsValid() && m_msaaFlag != 0;
    // The sky draws straight into these two textures, so they must be the ones InitPasses gave the
    // scene passes.
    const TextureId sceneColourTarget = msaa ? m_msaa : m_accumulators[0];
    const TextureId sceneDepthTarget = msaa ? m_msaaDepth : m_depth;
    const gx::StateGroup* postFull = m_postGroups[0];
    const gx::DrawDesc triangle = FullscreenTriangle();

    for (u32 eye = 0; eye < d.eyes; ++eye) {
        tqPROFILE_ZONE("Camera");
        // The position in this array is the slot the shaders read, and the third is deliberately
        // empty. With ambient occlusion off, m_white takes the place of m_ao, which is then not
        // drawn for this view.
        const ResourceId lights[kSceneLights] = {
            m_envProbes.cube.Get(),          m_textures[1].Id(), ResourceId(),         m_textures[2].Id(),
            m_textures[3].Id(), d.ambientOcclusion ? m_ao : m_white, m_textures[0].Id()};
        context.Update(m_sceneLights.Get(), kSceneLights, lights);
        Viewport constantsViewport{};
        if (viewport)
            constantsViewport = {s32(viewport->x), s32(viewport->y), s32(viewport->width), s32(viewport->height)};
        UpdateCameraConstants(context, m_final, viewMatrix[eye], sceneProjection[eye], previousView[eye],
                              previousProjection[eye], camera.nearZ, camera.farZ, time,
                              viewport ? &constantsViewport : nullptr, viewIndex);
        // The motion variants also write the motion texture. Pass and stage list have to be
        // switched by the same flag, since the lists submitted below were gathered for one pass or
        // the other.
        gx::RenderPass* opaquePass = d.motionBlur ? m_opaqueMotionPass : m_opaquePass;
        gx::RenderPass* translucentPass = d.motionBlur ? m_translucentMotionPass : m_translucentPass;
        // These passes outlive the call and keep their last viewport. Setting it every time, null
        // included, stops one view's rectangle from carrying over to the next.
        for (gx::RenderPass* pass : {opaquePass, translucentPass, m_translucentPrePass})
            if (pass) pass->SetViewport(vp);

        if (overlay) {
            // Overlay-only: a cleared scene.
            if (m_opaquePass) {
                // The loop above sets the viewport of the motion variant when motion blur is on,
                // so this pass needs its own call before the clear.
                m_opaquePass->SetViewport(vp);
                context.SubmitClear(*m_opaquePass, *overlayClear);
            }
        } else {
            // Depth pre-pass and ambient occlusion.
            const auto* depthList = stages.List(m_depthStage);
            const bool hasDepthList = depthList && !depthList->empty();
            if (d.ambientOcclusion && hasDepthList) {
                {
                    gx::GpuMarkerScope marker(context, "ZPP");
                    tqPROFILE_ZONE("ZPP");
                    context.Submit(*m_depthPass, AsDrawList(depthList), depthClear);
                }
                // This has to sit between the depth pass, which supplies its input, and the opaque
                // pass, whose light list carries m_ao.
                m_ambientOcclusion->Submit(temp, context, camera, TextureId(0), m_ao, m_depth, *m_aofx);
            } else if (m_depthPass) {
                gx::GpuMarkerScope marker(context, "ZPP");
                tqPROFILE_ZONE("ZPP");
                // Without a usable pre-pass the depth target is still cleared, because the opaque
                // clear keeps depth and would otherwise test against the previous view.
                if (d.depthPrePass && hasDepthList)
                    context.Submit(*m_depthPass, AsDrawList(depthList), depthClear);
                else
                    context.SubmitClear(*m_depthPass, *depthClear);
            }
            // A view without opaque items clears nothing.
            const auto* opaqueList = stages.List(d.motionBlur ? m_opaqueMotionStage : m_opaqueStage);
            if (opaqueList && !opaqueList->empty() && opaquePass)
                context.Submit(*opaquePass, AsDrawList(opaqueList), sceneClear);
            // This pass multiplies the scene colour and the translucent pass then adds to it. In
            // the reverse order the added light would be attenuated as well.
            if (m_translucentPrePass)
                context.Submit(*m_translucentPrePass, AsDrawList(stages.List(m_translucentPreStage)));
            if (translucentPass)
                context.Submit(*translucentPass,
                               AsDrawList(stages.List(d.motionBlur ? m_translucentMotionStage : m_translucentStage)));
            // The sky fills what the scene left uncovered.
            if (backgroundCovers && m_sky) m_sky->RenderFog(context, sceneColourTarget, sceneDepthTarget, TextureId(), vp);
        }

        // Multisample resolve: the scene is in "accumulators[0]" from here on.
        if (msaa) {
            // A non-zero setting resolves colour with the program's pass 0, and zero leaves it to
            // a plain copy. Depth goes through the program's pass 1 in either case.
            if (m_config.msaahdr != 0) {
                gx::RenderPass* resolve = passes.Create("resolve", 0, nullptr, m_accumulators[0], TextureId());
                if (resolve && HasProgram(m_resolveProgram, kStepResolve, "resolve"))
                    SubmitFrameItem(temp, device, context, *resolve, "resolve", triangle,
                                    {m_fullscreenGeo->state, FrameResolveSource(temp, device, m_msaa),
                                     m_resolveProgram});
            } else {
                context.Copy(ResourceId(m_accumulators[0]), ResourceId(m_msaa));
            }
            gx::RenderPass* resolveDepth = passes.Create("resolve", 1, nullptr, 0u, nullptr, m_depth);
            if (resolveDepth && HasProgram(m_resolveProgram, kStepResolve, "resolve"))
                SubmitFrameItem(temp, device, context, *resolveDepth, "resolve", triangle,
                                {m_fullscreenGeo->state, FrameResolveSource(temp, device, m_msaaDepth),
                                 m_resolveProgram});
            // Motion is only written by the motion passes, so without motion blur there is nothing
            // new to bring across.
            if (d.motionBlur) context.Copy(ResourceId(m_motion), ResourceId(m_motionMsaa));
        }
        // From here on this variable names the accumulator that holds the image, as transparency
        // and motion blur may each move it to the other one.
        TextureId scene = m_accumulators[0];

        if (probes && !overlay) {
            // The jittered projection is used because colour and depth were rendered with it. The
            // probes read the scene before transparency, so they see neither transparent surfaces
            // nor post effects.
            const Mat4 viewProjection = MulMat4(sceneProjection[eye], viewMatrix[eye]);
            probes->ScreenToCloud(temp, context, u32(viewIndex), m_accumulators[0], m_depth, viewProjection,
                                  InverseMat4(sceneProjection[eye]));
        }
        // Transparency: its result holds the scene from here on.
        if (!overlay && tqVerifyMsg(m_oit, "m_oit")) {
            OitView oit;
            oit.lists = &stages;
            oit.geometry = m_fullscreen;
            oit.postGroup = postFull;
            oit.opaque = m_accumulators[0];
            oit.second = m_accumulators[1];
            oit.motion = d.motionBlur ? m_motion : TextureId();
            // The same choice as oitDepth in InitPasses, which the transparency stage was created
            // with, so the two must change together.
            oit.depth = m_roDepth.IsValid() ? m_roDepth : m_depth;
            oit.viewport = vp;
            scene = m_oit->Submit(temp, context, oit);
        }

        if (d.depthOfField && HasProgram(m_hexBlurProgram, kStepHexBlur, "hexblur")) {
            gx::GpuMarkerScope marker(context, "DepthOfField");
            tqPROFILE_ZONE("DepthOfField");
            // The blur lists run in index order, each reading what earlier ones wrote. List 4
            // writes the full size scene and takes the full size constants; the other four write
            // half size targets and take those of index 1.
            for (u32 i = 0; i < kHexBlurLists; ++i)
                if (m_hexBlurPasses[i])
                    SubmitFrameItem(temp, device, context, *m_hexBlurPasses[i], "hexBlur quad", triangle,
                                    {m_fullscreenGeo->state, m_hexBlurGroups[i], m_postGroups[i == 4 ? 0 : 1],
                                     m_hexBlurProgram});
        }
        if (d.motionBlur && motionBlurAmount != 0.0f) {
            // The blur cannot read and write one texture, so it gets whichever accumulator is not
            // holding the scene and returns the one with the result.
            const TextureId other = scene == m_accumulators[0] ? m_accumulators[1] : m_accumulators[0];
            scene = m_motionBlur->Submit(temp, context, motionBlurAmount, *m_fullscreen, postFull, scene, other,
                                         m_motion, vp);
        }
        if (hud.composite && !screenshot && m_hudPass && HasProgram(m_hudProgram, kStepHud, "hud")) {
            context.Update(m_hudBuffer.Get(), hud.constants, sizeof hud.constants);
            // The pass was created on the first accumulator, but the image may be in the second by
            // now. The HUD is added before bloom and tone mapping, so both affect it.
            m_hudPass->ReplaceTargets(device, 1, &scene, TextureId());
            m_hudPass->SetViewport(vp);
            SubmitFrameItem(temp, device, context, *m_hudPass, "hud quad", FrameQuad(),
                            {m_fullscreenGeo->state, m_hudGroup, postFull, m_hudProgram});
        }
        if (d.bloom) RenderBloom(temp, context, scene);
        if (m_tonemap) m_tonemap->Submit(temp, context, camera, *m_fullscreen, postFull, scene, d.toneMapTarget, vp);
        // This only has meaning when a later step is on, which is when tone mapping wrote
        // m_toneMapped[0]. Otherwise the image is already in m_final and neither input nor result
        // is read.
        TextureId input = m_toneMappedSrgb[0];
        if (fxaa) {
            // FXAA reads m_toneMapped[0], so it writes the other texture of the pair while SMAA or
            // sharpening still follows, and m_final when it comes last.
            const TextureId target = (d.smaa || d.sharpen) ? m_toneMapped[1] : m_final;
            gx::RenderPass* pass = passes.Create("FXAA", 0, nullptr, target, TextureId(), vp);
            if (pass && HasProgram(m_fxaaProgram, kStepFxaa, "fxaa"))
                SubmitFrameItem(temp, device, context, *pass, "fxaa quad", triangle,
                                {m_fullscreenGeo->state, m_toneMappedSource, postFull, m_fxaaProgram});
            input = m_toneMappedSrgb[1];
        }
        TextureId result = input;
        // A back buffer of bytes takes no sRGB view: SMAA, which reads and
        // writes light, then writes a "toneMapped" sRGB view and its bytes
        // are copied into "final", as its temporal images have that format.
        const bool finalLacksSrgb = m_finalSrgb == m_final && m_toneMappedSrgb[0] != m_toneMapped[0];
        if (d.smaa) {
            TextureId output = d.sharpen || finalLacksSrgb ? m_toneMappedSrgb[0] : m_finalSrgb;
            // SMAA must not write what it reads. With sharpening on and FXAA off, input and output
            // both start as m_toneMappedSrgb[0], so output moves to index 1; with FXAA on, input
            // is index 1 and output stays at 0.
            if (output == input) output = m_toneMappedSrgb[1];
            // The same image as input, through the texture's other format, so the index has to
            // match.
            const TextureId inputLinear = input == m_toneMappedSrgb[0] ? m_toneMapped[0] : m_toneMapped[1];
            // The order is x, width, y, height, unlike constantsViewport, which holds x and y
            // first.
            const float rect[4] = {viewport ? float(viewport->x) : 0.0f, viewport ? float(viewport->width) : 0.0f,
                                   viewport ? float(viewport->y) : 0.0f, viewport ? float(viewport->height) : 0.0f};
            m_smaa->Submit(context, *m_fullscreenGeo, output, inputLinear, input, m_depth, m_mirrorDepth,
                           motionBlurAmount != 0.0f ? m_motion : TextureId(), d.temporal, viewport ? rect : nullptr);
            result = output;
            // The copy takes the texture behind the view just written. With sharpening on it is
            // left out, because that step fills m_final itself.
            if (finalLacksSrgb && !d.sharpen)
                context.Copy(ResourceId(m_final),
                             ResourceId(output == m_toneMappedSrgb[0] ? m_toneMapped[0] : m_toneMapped[1]));
        }
        if (d.sharpen) {
            // Sharpening reads the texture that holds the result and writes the other. With no
            // other step on, the result is index 0, so it goes from m_toneMapped[0] to [1] and
            // from there to m_final.
            const bool first = result == m_toneMappedSrgb[0];
            const TextureId source = first ? m_toneMapped[0] : m_toneMapped[1];
            const TextureId destination = first ? m_toneMapped[1] : m_toneMapped[0];
            m_sharpen->Submit(temp, context, source, destination);
            context.Copy(ResourceId(m_final), ResourceId(destination));
        }
        // The overlays use the unjittered projection.
        if (!overlay) {
            // Items drawn from here on go into the finished image, where no later step would
            // smooth the jitter out. The constants stay in this state for drawLate too.
            UpdateCameraConstants(context, m_final, viewMatrix[eye], projection[eye], previousView[eye],
                                  previousProjection[eye], camera.nearZ, camera.farZ, time,
                                  viewport ? &constantsViewport : nullptr, viewIndex);
            // DeclareStages registers one of these two stages by the same flag, and m_ldrPass was
            // created to match it.
            const auto* ldrList = stages.List(m_hdrOutput ? m_ldrOnHdrStage : m_ldrStage);
            if (ldrList && !ldrList->empty() && m_ldrPass) {
                m_ldrPass->SetViewport(vp);
                context.Submit(*m_ldrPass, AsDrawList(ldrList));
            }
            if (view.drawLate) view.drawLate(view.drawLateUser, context);
        }
        if (d.vr) {
            // Headset: its GUI quad, then this eye's image into its target.
            gx::GpuMarkerScope marker(context, "HMD");
            tqPROFILE_ZONE("HMD");
            tqAssertMsg(!viewport, "!viewport");
            const Mat4 m = InverseMat4(camera.kind != CameraData::kSingle ? camera.headView : camera.view[0]);
            {
                // When the lock is not obtained, the sliders are skipped and both values stay as
                // they were. An edit takes effect at once, as the constants are built from them
                // just below.
                ImGuiLock lock(ImGuiLockMode::FullOnly);
                if (lock) {
                    ImGuiWindow window(lock, "VR GUI", nullptr);
                    if (window.IsVisible()) {
                        ImGui::SliderFloat("Size", &m_vrGuiSize, 0.0f, 10.0f, "%.3f");
                        ImGui::SliderFloat("Depth", &m_vrGuiDepth, 0.0f, 10.0f, "%.3f");
                    }
                }
            }
            // Row 3 of the inverted view goes first and unscaled, then rows 0 to 2 with their
            // scales. The second scale is 9/16 of the first, so a size of 2 gives 2 and 1.125. The
            // 64 bytes fill m_vrguiBuffer exactly.
            const TVec4<float> gui[4] = {m.rows[3], FrameScaled(m.rows[0], m_vrGuiSize),
                                         FrameScaled(m.rows[1], m_vrGuiSize * 0.5625f),
                                         FrameScaled(m.rows[2], m_vrGuiDepth)};
            context.Update(m_vrguiBuffer.Get(), gui, sizeof gui);
            // The pass exists only if InitPasses found a valid m_gui. An overlay-only view clears
            // the colour of m_final first, leaving just the GUI quad in the headset.
            if (m_vrguiPass && HasProgram(m_vrguiProgram, kStepVrGui, "vrgui"))
                SubmitFrameItem(temp, device, context, *m_vrguiPass, "gui quad", FrameQuad(),
                                {m_fullscreenGeo->state, m_vrguiGroup, postFull, m_vrguiProgram},
                                overlay ? guiClear : nullptr);
            const VrViewport& ev = eyeViewports[eye];
            const gx::RenderPassViewport eyeViewport{ev.x, ev.width, ev.y, ev.height, 0.0f, 1.0f};
            // With fewer targets than eyes, the second eye falls back to target 0 and only its
            // viewport sets it apart. This copy has to finish the iteration, as the next eye
            // overwrites m_final.
            const TextureId eyeTarget = m_targets[eye < m_numTargets ? eye : 0];
            gx::RenderPass* oculus = passes.Create("oculus", 0, nullptr, eyeTarget, TextureId(), &eyeViewport);
            if (oculus && HasProgram(m_oculusProgram, kStepOculus, "oculus"))
                SubmitFrameItem(temp, device, context, *oculus, "GameRenderPipe-quad", triangle,
                                {m_fullscreenGeo->state, m_finalSource, postFull, m_oculusProgram});
        } else if (m_numTargets && m_targets[0] != m_final) {
            // The back buffer is not "final": a rescaled copy.
            gx::StateGroupWriter groups;
            groups.Begin(device, &temp);
            // The source goes to slot 1 here, not to slot 0 as in m_finalSource, so the two groups
            // are not interchangeable.
            groups.SetResourceList(1, m_final);
            const gx::StateGroup* source = groups.End();
            gx::RenderPass* rescale = passes.Create("rescale", 2, nullptr, m_targets[0], TextureId());
            if (rescale && HasProgram(m_utilsProgram, kStepRescale, "utils"))
                SubmitFrameItem(temp, device, context, *rescale, "GameRenderPipe-quad", triangle,
                                {m_fullscreenGeo->state, source, postFull, m_utilsProgram});
        }
    }
    passes.End();
}

}  // namespace tavik
