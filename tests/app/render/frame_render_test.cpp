// One view through the pipeline on the stand-in: the decisions it takes,
// read back from the submitted passes ("Submit %s" lines) and the draw
// journal, for normal, sub-rectangle, headset and overlay-only views.
#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/smaa_stage.h"
#include "contentpack/pipeline_passes.h"
#include "post_stage_fixture.h"
#include "records/camera_data.h"
#include "render/dynamic_probes.h"
#include "render/game_render_pipe.h"
#include "render/motion_blur_stage.h"
#include "render/sharpen_stage.h"
#include "vehicle/vehicle_trail.h"
#include "render/vehicle_trail_renderer.h"
#include "support/harness.h"
#include "tavik/core/log.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/imgui/imgui_dev_tools.h"
#include "tavik/rendering/gx_debug_draw.h"
#include "tavik/vr/vr_system.h"
#include "vehicle/vd_vehicle.h"

namespace tavik {
namespace {

namespace TF = gx::TextureFlags;

// Drives one GameRenderPipe over a single view and reads back what it submitted. The calls have an
// order: Begin starts the device and creates m_backBuffer and m_cb, Make hands those to the pipe
// and sets m_pipe, Scene and SmallScene then file items under its stages, and Render runs the
// view. Scene copies the targets of a pass the pipe already holds, so it cannot come before Make.
class FrameFixture : public test::PostStageFixture {
protected:
    // The 2:1 shape matches the aspect of 2.0 in the projection that Make sets up.
    static constexpr u32 kBackW = 64, kBackH = 32;

    // Nothing starts here, because the adapter and the display mode differ from test to test; each
    // test passes them to Begin instead.
    void SetUp() override {}
    // Runs after a failed Begin too, so the pipe, the device and each id are checked before use.
    // The logging and screenshot switches are global and would otherwise leak into the next test.
    void TearDown() override {
        gx::SetSubmitLoggingEnabled(false);
        SetImGuiScreenshotMode(false);
        if (m_pipe) m_pipe->ReleaseGpuResources(*m_device);
        // The pipe lives in m_scope, so the pointer is dropped before the scope goes, and its GPU
        // resources are released while the object still exists.
        m_pipe = nullptr;
        if (m_device) NextFrame(m_device);
        m_scope.reset();
        for (TextureId id : {m_backBuffer, m_eyes[0], m_eyes[1]})
            if (id.IsValid() && m_device) m_device->ReleaseTexture(id);
        if (m_cb.IsValid() && m_device) m_device->ReleaseConstantBuffer(m_cb);
        PostStageFixture::TearDown();
    }
    // A failing ASSERT only returns from this function, not from the test, which is why callers
    // check HasFatalFailure() straight afterwards. The display caps are overwritten before Make so
    // that the pipe is built against the requested mode.
    void Begin(const test::OitAdapter& adapter = {}, u32 mode = gx::DisplayFlags::Sdr) {
        Start(adapter);
        ASSERT_FALSE(HasFatalFailure());
        D11().m_caps.displayFormat = u32(gx::TextureFormat::RGBA8);
        D11().m_caps.displayMode = mode;
        m_backBuffer = Target("BackBuffer", kBackW, kBackH);
        m_cb = m_device->CreateConstantBuffer({"cb"}, nullptr, 512, gx::UsageFlags::GpuRead | 0x40);
    }
    TextureId Target(const char* name, u32 w, u32 h) {
        return m_device->CreateTexture(nullptr, {name}, TF::RenderTarget | TF::GpuRead, w, h, 1, 1,
                                       gx::TextureFormat::RGBA8);
    }
    // The pipeline with its stages declared; a headset renders into two eye targets.
    GameRenderPipe& Make(bool headset = false) {
        // Owns the pipe and the fake headset; both go when m_scope is reset.
        m_scope = std::make_unique<LocalScope<4096>>("frame test");
        Scope& scope = m_scope->Get();
        // Without a headset only the first entry is passed on, since the view below is given a
        // length of 1.
        TextureId targets[2] = {m_backBuffer, m_backBuffer};
        VrDevice* hmd = nullptr;
        if (headset) {
            m_fake = scope.New<FakeVrDevice>(nullptr);
            // The same 32x32 as the two eye targets created below.
            m_fake->m_width = m_fake->m_height = 32;
            hmd = scope.New<VrDeviceImpl>(VrBackEnd::FakeVr, m_fake);
            m_eyes[0] = targets[0] = Target("left", 32, 32);
            m_eyes[1] = targets[1] = Target("right", 32, 32);
        }
        m_pipe = scope.New<GameRenderPipe>(scope, "Primary", *m_device, m_config, nullptr,
                                           ArrayView<const TextureId>(targets, headset ? 2u : 1u), hmd, m_cb, 1u, 1u);
        // The pointer carries a slot number, not an address, and must not be dereferenced. Adding
        // one keeps slot 0 from becoming a null pointer. The pack is set before Init so that it is
        // in place when the pipe prepares itself.
        m_storage.m_data = reinterpret_cast<void*>(uintptr_t(m_slot + 1));
        m_pipe->m_shaderPack = gx::ShaderPackAsset(&m_storage);
        m_pipe->Init(scope);
        EXPECT_TRUE(m_pipe->IsReady());
        gx::PipelineStagesInitializer init(m_stages);
        // The declaration goes into m_stages, which the fixture keeps because tests use it later:
        // the trail renderer caches its items against it and the content tool test walks its
        // stages.
        m_pipe->DeclareStages(init);
        m_camera.nearZ = 1.0f;
        m_camera.farZ = 4000.0f;
        // The previous projection equals the current one, so the projection itself adds no motion
        // between frames. Its near and far planes repeat nearZ and farZ.
        m_camera.projection[0] = m_camera.previousProjection[0] = Mat4PerspectiveFov(1.0f, 2.0f, 1.0f, 4000.0f);
        return *m_pipe;
    }
    // One full-screen item in stage, compiled for pass's targets and state
    // in shader pass 0 (the sample technique has no other).
    void Scene(gx::StageIndex stage, const gx::RenderPass* pass) {
        ASSERT_NE(pass, nullptr);
        gx::RenderPassWriter writer;
        writer.Begin(*m_device, GetScope());
        // Copies the pass's state, targets and depth and changes only the shader pass. The copy
        // serves to compile the item, while stage still decides which of the pipe's own passes
        // draws it.
        const gx::RenderPass* format =
            writer.Create("scene format", 0, pass->passState, pass->numTargets, pass->targets, pass->depth);
        writer.End();
        ASSERT_NE(format, nullptr);
        Items(stage, *format, "fullscreen", 1, nullptr);
    }
    // The usual small scene: depth, opaque, translucent and LDR items.
    void SmallScene() {
        // Holds no shadow item; a test that counts cascades adds its own. Opaque items go into
        // both the plain and the motion stage, because motion blur decides which of the two the
        // view draws. The overlay item follows HdrOutput(), so the display mode must be settled by
        // then.
        GameRenderPipe& p = *m_pipe;
        Scene(p.m_depthStage, p.m_depthPass);
        Scene(p.m_opaqueStage, p.m_opaquePass);
        Scene(p.m_opaqueMotionStage, p.m_opaqueMotionPass);
        Scene(p.m_translucentStage, p.m_translucentPass);
        Scene(p.HdrOutput() ? p.m_ldrOnHdrStage : p.m_ldrStage, p.m_ldrPass);
    }
    // The inputs of one Render. The defaults describe a full view with jitter and motion blur,
    // without HUD, probes or overlay mode, so Render({}) is the ordinary frame and a test changes
    // just the field it is about. A null viewport means the whole view.
    struct Call {
        const gx::RenderPassViewport* viewport = nullptr;
        float motionBlurAmount = 1.0f / 60.0f;
        bool jitter = true;
        bool overlay = false;
        bool backgroundCovers = true;
        bool markLateDraw = false;  // the view's late draw shows in the passes as "late"
        ViewHud hud;
        DynamicProbes* probes = nullptr;
    };
    // Renders view 0 and gives the passes submitted, in order.
    std::vector<std::string> Render(const Call& c) {
        // Cleared first, so that Draws and UnderMarker describe this call alone afterwards.
        ClearJournals();
        gx::SetSubmitLoggingEnabled(true);
        test::LogCapture logs;
        ViewOptions options;
        options.overlayOnly = c.overlay;
        // Logs a line of the same form as a real submission, so the parser below lists the
        // callback among the passes at the moment it ran.
        if (c.markLateDraw) options.drawLate = [](void*, gx::GpuContext&) { tqLogInfo("Frame", "Submit late / 0"); };
        m_pipe->Render(GetScope(), c.probes, options, c.hud, ArrayView<const FlatCameraStages>(&m_lists, 1), m_camera,
                       0, c.motionBlurAmount, 1.0, c.jitter, nullptr, c.viewport, c.backgroundCovers);
        gx::SetSubmitLoggingEnabled(false);
        std::vector<std::string> passes;
        for (const std::string& line : logs.Lines()) {
            // A line without "Submit " leaves at as npos; the second search then finds nothing
            // either, and the line is skipped.
            const size_t at = line.find("Submit ");
            const size_t end = line.find(" / ", at);
            if (at != std::string::npos && end != std::string::npos)
                passes.push_back(line.substr(at + 7, end - at - 7) + (line.find("Clear only") != std::string::npos ? "!" : ""));
        }
        return passes;
    }
    // Names must match in full: "Opaque" does not count "Opaque!", nor does "LDR" count
    // "LDRonHDR".
    static int Count(const std::vector<std::string>& passes, const std::string& name) {
        return int(std::count(passes.begin(), passes.end(), name));
    }
    static bool Has(const std::vector<std::string>& passes, const std::string& name) { return Count(passes, name) > 0; }
    // The transparency stage's passes, of either variant.
    static bool HasTransparency(const std::vector<std::string>& passes) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        return std::any_of(passes.begin(), passes.end(), [](const std::string& p) { return p.rfind("Oit", 0) == 0; });
    }
    // Draws and dispatches recorded under a marker of that name at any depth.
    static int UnderMarker(const std::string& name) {
        int n = 0;
        // A record adds one at most, even if the name occurs twice in its marker stack.
        for (const d3d11shim::DrawRecord& r : d3d11shim::DrawJournal())
            n += std::find(r.markers.begin(), r.markers.end(), name) != r.markers.end();
        return n;
    }
    // Draws whose innermost marker is name.
    static std::vector<d3d11shim::DrawRecord> Draws(const std::string& name) {
        // The records are copied, so the result survives the next Render clearing the journal.
        std::vector<d3d11shim::DrawRecord> out;
        for (const d3d11shim::DrawRecord& r : d3d11shim::DrawJournal())
            if (!r.markers.empty() && r.markers.back() == name) out.push_back(r);
        return out;
    }
    // Looked up afresh on each call. Recreating a texture under the same id can change its view,
    // so take the pointer after a resize, not before.
    void* Rtv(TextureId id) { return D11().m_textures[id.Value()].rtv; }

    // Tests adjust this before Make, which passes it to the pipe's constructor.
    RenderConfig m_config;
    TextureId m_backBuffer, m_eyes[2];
    ConstantBufferId m_cb;
    AssetStorage m_storage;
    std::unique_ptr<LocalScope<4096>> m_scope;
    // Points into m_scope and is not owned here; null until Make has run.
    GameRenderPipe* m_pipe = nullptr;
    FakeVrDevice* m_fake = nullptr;
    gx::PipelineStages m_stages;
    CameraData m_camera;
};

// ---- Decisions ------------------------------------------------------------------

TEST_F(FrameFixture, DecisionsFollowTheViewAndTheAdapter) {
    // The first four fields set up the case; the rest are the decisions expected of it.
    struct Row {
        const char* what;
        test::OitAdapter adapter;
        bool headset, viewport;
        bool restricted, temporal, smaa, sharpen, motion, ao;
        u32 eyes, cascades;
    };
    // After the name and the adapter come headset and viewport, then restricted, temporal, smaa,
    // sharpen, motion, ao, eyes and cascades. The headset row, for example, expects a restricted
    // view with all five effects off, two eyes and still four cascades.
    const Row rows[] = {
        // A full view takes the adapter's cascades by default: 4, and 2 on a
        // low-power adapter; a sub-rectangle always 2.
        {"full view", {}, false, false, false, true, true, true, true, true, 1, 4},
        // A sub-rectangle restricts every allow mode of 1.
        {"viewport", {}, false, true, true, false, true, false, false, false, 1, 2},
        {"headset", {}, true, false, true, false, false, false, false, false, 2, 4},
        // Below 11_0 "toneMapped" has no unordered view for the sharpen pass.
        {"10_1", {0x1002, D3D_FEATURE_LEVEL_10_1}, false, false, false, true, true, false, false, false, 1, 4},
        {"low power", {0x8086, D3D_FEATURE_LEVEL_11_0}, false, false, true, false, true, false, false, false, 1, 2},
    };
    // The adapter is fixed when the device starts, so each row builds a device setup and a pipe of
    // its own and takes them down at the end of the loop body.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Begin(r.adapter);
        ASSERT_FALSE(HasFatalFailure());
        GameRenderPipe& p = Make(r.headset);
        const gx::RenderPassViewport vp{0, 16, 0, 8, 0.0f, 0.0f};
        const FrameDecisions d = p.Decide(true, r.viewport ? &vp : nullptr);
        EXPECT_EQ(d.restricted, r.restricted);
        EXPECT_EQ(d.temporal, r.temporal);
        EXPECT_EQ(d.smaa, r.smaa);
        EXPECT_EQ(d.sharpen, r.sharpen);
        EXPECT_EQ(d.motionBlur, r.motion);
        EXPECT_EQ(d.ambientOcclusion, r.ao);
        EXPECT_EQ(d.depthPrePass, true);  // zpp defaults on
        EXPECT_EQ(d.eyes, r.eyes);
        EXPECT_EQ(d.cascades, r.cascades);
        // The tone map writes "final" directly only if neither SMAA nor sharpening follows. The
        // 10_1 row still has SMAA and so expects m_toneMapped[0]; the headset row has neither and
        // expects m_final.
        EXPECT_EQ(d.toneMapTarget, r.smaa || r.sharpen ? p.m_toneMapped[0] : p.m_final);
        // Decide reads these switches on each call, so the same pipe can be asked again without
        // being rebuilt.
        p.m_sharpen->enabled = false;
        p.m_smaa->m_config.enabled = false;
        EXPECT_EQ(p.Decide(true, nullptr).toneMapTarget, p.m_final) << "nothing follows the tone map";
        // The order of TearDown: GPU resources, then the pointer, then the scope, then the
        // textures. The ids are exchanged for invalid ones, so neither TearDown nor a later row
        // releases them a second time.
        m_pipe->ReleaseGpuResources(*m_device);
        m_pipe = nullptr;
        NextFrame(m_device);
        m_scope.reset();
        for (TextureId& id : m_eyes)
            if (id.IsValid()) m_device->ReleaseTexture(std::exchange(id, TextureId()));
        m_device->ReleaseTexture(std::exchange(m_backBuffer, TextureId()));
        m_device->ReleaseConstantBuffer(std::exchange(m_cb, ConstantBufferId()));
        // Empties the item lists so that nothing filed for this row's pipe reaches the next one.
        m_lists = FlatCameraStages();
    }
}

// The enabled switches are left alone and only the shaders are taken away: Decide has to look at
// both.
TEST_F(FrameFixture, StagesWithoutTheirTechniqueCountAsOff) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    p.m_smaa->m_stateShader = nullptr;
    p.m_sharpen->stateShader = nullptr;
    const FrameDecisions d = p.Decide(true, nullptr);
    EXPECT_FALSE(d.smaa);
    EXPECT_FALSE(d.sharpen);
}

// ---- The pass sequence -----------------------------------------------------------

TEST_F(FrameFixture, AFullViewRunsEveryStepInOrder) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    SmallScene();
    // Switched on for the two HexBlur passes expected below.
    p.dof = 1;
    const auto passes = Render({});
    // Motion blur runs: the opaque and translucent passes with motion.
    const std::vector<std::string> order = {"Depth", "Opaque", "TranslucentPre", "TranslucentMotion", "HexBlur 0",
                                            "HexBlur 4", "Tonemap", "LDR"};
    // Each search starts where the last one ended, so other passes may lie between the names but
    // their order must hold. Once a name is missing, at stays at the end and the names after it
    // fail as well.
    auto at = passes.begin();
    for (const std::string& name : order) {
        at = std::find(at, passes.end(), name);
        EXPECT_NE(at, passes.end()) << name << " missing or out of order";
    }
    EXPECT_TRUE(Has(passes, "Bloom C"));
    EXPECT_FALSE(Has(passes, "FXAA"));
    EXPECT_FALSE(Has(passes, "oculus"));
    EXPECT_TRUE(Has(passes, "SkyFog"));
    // "final" is the back buffer: nothing to rescale.
    EXPECT_FALSE(Has(passes, "rescale"));
    // Sharpening and the depth pre-pass are looked up by marker in the journal, which holds
    // dispatches as well as draws, rather than by submitted name.
    EXPECT_FALSE(Draws("Sharpen").empty());
    EXPECT_GT(UnderMarker("ZPP"), 0);
    // A second view overwrites the same per-call objects.
    EXPECT_EQ(Render({}), passes);
}

// The bloom's upsample and composite and the depth of field's composite
// blend over their targets, the other passes of the two stages replace
// theirs: a pass's own state outranks its items', so the blend is the
// pass's.
TEST_F(FrameFixture, TheBlendedPostPassesBlendAndTheOthersReplace) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    SmallScene();
    p.dof = 1;
    Render({});
    // The number of draws expected under a marker, and which of them blend; a draw not listed must
    // replace its target.
    struct Case {
        const char* marker;
        std::size_t passes;
        std::vector<std::pair<std::size_t, D3D11_BLEND>> blended;  // draw, its source factor
    };
    // Bloom's draws are numbered 0 to 10: 6 and 10 blend, the other nine must not. In depth of
    // field only the last of five blends.
    for (const Case& c : {Case{"Bloom", 11, {{6, D3D11_BLEND_SRC_ALPHA}, {10, D3D11_BLEND_ONE}}},
                          Case{"DepthOfField", 5, {{4, D3D11_BLEND_SRC_ALPHA}}}}) {
        SCOPED_TRACE(c.marker);
        std::vector<d3d11shim::DrawRecord> draws;
        for (const d3d11shim::DrawRecord& r : d3d11shim::DrawJournal())
            if (std::find(r.markers.begin(), r.markers.end(), c.marker) != r.markers.end()) draws.push_back(r);
        // Fatal, because the indices in blended mean nothing once the number of draws differs.
        ASSERT_EQ(draws.size(), c.passes);
        for (std::size_t i = 0; i < draws.size(); ++i) {
            // Zeroed first: a draw without a blend state then reads as BlendEnable off, which is
            // also what Direct3D 11 does by default.
            D3D11_BLEND_DESC d{};
            if (draws[i].blendState) static_cast<const ID3D11BlendState*>(draws[i].blendState)->GetDesc(&d);
            const D3D11_RENDER_TARGET_BLEND_DESC& b = d.RenderTarget[0];
            const auto it = std::find_if(c.blended.begin(), c.blended.end(), [&](const auto& e) { return e.first == i; });
            if (it == c.blended.end()) {
                EXPECT_FALSE(b.BlendEnable) << "draw " << i;
                continue;
            }
            EXPECT_TRUE(b.BlendEnable) << "draw " << i;
            EXPECT_EQ(b.SrcBlend, it->second) << "draw " << i;
            // Shared by both source factors. With a source alpha of 0.25 the target keeps 0.75 of
            // its value, whether the source is multiplied by its alpha (SRC_ALPHA) or taken as it
            // is (ONE).
            EXPECT_EQ(b.DestBlend, D3D11_BLEND_INV_SRC_ALPHA) << "draw " << i;
        }
    }
}

TEST_F(FrameFixture, AViewWithoutOpaqueItemsClearsNoColour) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    Make();
    Scene(m_pipe->m_depthStage, m_pipe->m_depthPass);
    const auto passes = Render({});
    EXPECT_FALSE(Has(passes, "Opaque"));
    // Both spellings are checked, since a pass that merely clears would be listed with the "!".
    EXPECT_FALSE(Has(passes, "Opaque!"));
    EXPECT_TRUE(Has(passes, "Depth"));
}

TEST_F(FrameFixture, NoMotionAmountSkipsMotionBlurAndHandsSmaaNoMotion) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    SmallScene();
    Call c;
    // The amount is read per view: the same pipe and scene go from no motion pass to having one.
    c.motionBlurAmount = 0.0f;
    EXPECT_FALSE(Has(Render(c), "motion"));
    c.motionBlurAmount = 1.0f / 60.0f;
    EXPECT_TRUE(Has(Render(c), "motion"));
    (void)p;
}

TEST_F(FrameFixture, FxaaAndSharpeningWithoutSmaaWriteToneMappedOne) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    SmallScene();
    p.fxaa = 1;
    // With SMAA off, sharpening is the one step left after FXAA. The tone map then writes
    // m_toneMapped[0], so FXAA needs the other texture: it cannot read and write the same one.
    p.m_smaa->m_config.enabled = false;
    Render({});
    const auto fxaa = Draws("FXAA");
    ASSERT_EQ(fxaa.size(), 1u);
    EXPECT_EQ(fxaa[0].renderTargets[0], Rtv(p.m_toneMapped[1]));
    EXPECT_FALSE(Draws("Sharpen").empty());
    EXPECT_EQ(UnderMarker("Smaa"), 0);

    // Nothing after FXAA: it writes "final" itself.
    p.m_sharpen->enabled = false;
    // The stage switch takes effect on the next view, without rebuilding the pipe.
    Render({});
    const auto alone = Draws("FXAA");
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].renderTargets[0], Rtv(p.m_final));
}

// The window resizes the back buffer, not the targets: the frame then lands
// in a "final" of the targets' size, the overlays with it, and is rescaled
// onto the back buffer, until the two sizes agree again.
TEST_F(FrameFixture, AResizedBackBufferGetsTheFrameRescaled) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    SmallScene();
    auto resize = [&](u32 w, u32 h) {
        test::LogCapture quiet;  // recycling the back buffer's id warns
        // Recreated under its existing id, so the id the pipe was given in Make stays valid and
        // only the size behind it changes.
        m_device->CreateTexture(nullptr, {"BackBuffer"}, TF::RenderTarget | TF::GpuRead, w, h, 1, 1,
                                gx::TextureFormat::RGBA8, nullptr, m_backBuffer);
        // Comes after the new texture and before the view, so the pipe can choose "final" and
        // point its passes at it for the new size.
        p.PrepareFrame();
    };
    // 128x64 is larger both ways, 32x32 differs in width alone, and 64x32 brings back the original
    // size and with it the direct path.
    const struct {
        u32 w, h;
        bool rescaled;
    } sizes[] = {{2 * kBackW, 2 * kBackH, true}, {kBackW / 2, kBackH, true}, {kBackW, kBackH, false}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        resize(size.w, size.h);
        Call call;
        call.markLateDraw = true;
        const auto passes = Render(call);
        EXPECT_EQ(Has(passes, "rescale"), size.rescaled);
        // The developer's lists go over the whole view, and leave with it.
        ASSERT_EQ(Count(passes, "late"), 1);
        const auto late = std::find(passes.begin(), passes.end(), "late");
        EXPECT_EQ(std::find(late, passes.end(), "LDR"), passes.end()) << "drawn before the view's last pass";
        // The search stops at late, so getting late back means that no rescale came before it.
        EXPECT_EQ(std::find(passes.begin(), late, "rescale"), late) << "drawn after the frame left";
        EXPECT_EQ(p.m_final == m_backBuffer, !size.rescaled);
        const gx::TextureInfo final = m_device->GetTextureInfo(p.m_final);
        // With a 128x64 back buffer "final" keeps the 64x32 of the targets; the larger size
        // appears only in the rescale pass.
        EXPECT_EQ(final.width, size.rescaled ? kBackW : size.w);
        EXPECT_EQ(final.height, size.rescaled ? kBackH : size.h);
        // The pass objects persist between frames, so their targets must follow m_final each time
        // it changes.
        for (const gx::RenderPass* pass : {p.m_ldrPass, p.m_debugPass}) EXPECT_EQ(pass->targets[0], p.m_final);
        const auto ldr = Draws("LDR");
        ASSERT_FALSE(ldr.empty());
        EXPECT_EQ(ldr[0].renderTargets[0], Rtv(p.m_final));
        if (size.rescaled) {
            const auto rescale = Draws("rescale");
            ASSERT_EQ(rescale.size(), 1u);
            EXPECT_EQ(rescale[0].renderTargets[0], Rtv(m_backBuffer));
        }
    }
}

// The back buffer takes no sRGB view: without sharpening SMAA draws into a
// "toneMapped" sRGB view, in the temporal mode and alone, and its bytes are
// copied into "final"; it never writes light into the back buffer's bytes.
TEST_F(FrameFixture, WithoutSharpeningSmaaWritesAnSrgbViewCopiedIntoFinal) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    SmallScene();
    p.m_sharpen->enabled = false;
    // The stand-in draws no pixels: each image keeps a texel of its own.
    auto fill = [&](TextureId id, u8 value) {
        const u8 texel[4] = {value, value, value, value};
        return d3d11shim::ClearView(static_cast<ID3D11View*>(Rtv(id)), texel, 4);
    };
    // Temporal, plain and temporal again on one pipe, which covers the change of mode in both
    // directions.
    for (const bool temporal : {true, false, true}) {
        SCOPED_TRACE(temporal ? "temporal" : "1x");
        // Three different values, so the byte that ends up in "final" tells which texture was
        // copied there. Refilled on each round because the last copy has overwritten "final".
        ASSERT_TRUE(fill(p.m_final, 0) && fill(p.m_toneMapped[0], 0x11) && fill(p.m_toneMapped[1], 0x22));
        Call c;
        c.jitter = temporal;
        Render(c);
        std::vector<d3d11shim::DrawRecord> smaa;
        for (const d3d11shim::DrawRecord& r : d3d11shim::DrawJournal())
            if (std::find(r.markers.begin(), r.markers.end(), "Smaa") != r.markers.end()) smaa.push_back(r);
        ASSERT_FALSE(smaa.empty());
        for (const auto& r : smaa) EXPECT_NE(r.renderTargets[0], Rtv(p.m_final));
        // The last SMAA draw may land in either texture. The test accepts both and derives the
        // expected byte from the one used: 0x11 for the first, 0x22 for the second.
        const bool first = smaa.back().renderTargets[0] == Rtv(p.m_toneMappedSrgb[0]);
        EXPECT_TRUE(first || smaa.back().renderTargets[0] == Rtv(p.m_toneMappedSrgb[1]));
        std::vector<u8> bytes;
        d3d11shim::RegionKind kind{};
        ASSERT_TRUE(d3d11shim::ReadSubresource(D11().m_textures[p.m_final.Value()].resource, 0, 0, &bytes, &kind));
        // 64 x 32 texels of 4 bytes, 8192 in all.
        ASSERT_EQ(bytes.size(), std::size_t(kBackW) * kBackH * 4);
        EXPECT_EQ(bytes[0], first ? 0x11 : 0x22) << "the SMAA image copied into \"final\"";
        // Every byte must equal the first, so a copy of only part of the image fails.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), bytes[0]), std::ptrdiff_t(bytes.size()));
    }
}

TEST_F(FrameFixture, AtTenOneNothingIsSharpened) {
    Begin({0x1002, D3D_FEATURE_LEVEL_10_1});
    ASSERT_FALSE(HasFatalFailure());
    Make();
    SmallScene();
    // Without sharpening SMAA would write the back buffer, which has no sRGB view.
    m_pipe->m_smaa->m_config.enabled = false;
    Render({});
    // The sharpen switch is not touched here; the feature level alone rules the step out, as in
    // the "10_1" row above.
    EXPECT_TRUE(Draws("Sharpen").empty());
}

TEST_F(FrameFixture, AnOverlayOnlyViewClearsAndStillRunsThePostChain) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    Make();
    // The items are present, so a pass missing below was skipped by the view and not merely empty.
    SmallScene();
    Call c;
    c.overlay = true;
    const auto passes = Render(c);
    // No opaque item is drawn, yet the colour target is still cleared, by a pass that does nothing
    // else.
    EXPECT_TRUE(Has(passes, "Opaque!"));
    EXPECT_FALSE(Has(passes, "Depth"));
    EXPECT_FALSE(Has(passes, "TranslucentMotion"));
    EXPECT_FALSE(Has(passes, "LDR"));
    EXPECT_FALSE(Has(passes, "SkyFog"));
    EXPECT_FALSE(HasTransparency(passes));
    EXPECT_TRUE(Has(passes, "Tonemap"));
}

TEST_F(FrameFixture, HdrOutputDrawsTheOverlaysThroughLdrOnHdr) {
    Begin({}, gx::DisplayFlags::Hdr10_PQ);
    ASSERT_FALSE(HasFatalFailure());
    Make();
    // Fatal and ahead of SmallScene, which picks the stage of its overlay item by HdrOutput().
    ASSERT_TRUE(m_pipe->HdrOutput());
    SmallScene();
    const auto passes = Render({});
    EXPECT_TRUE(Has(passes, "LDRonHDR"));
    EXPECT_FALSE(Has(passes, "LDR"));
}

TEST_F(FrameFixture, ASubRectangleViewUsesTwoLowQualityCascades) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    // Set before Make, so the four cascades of the full view do not depend on the adapter's
    // default.
    m_config.cascades = 4;
    GameRenderPipe& p = Make();
    SmallScene();
    // SmallScene fills no shadow stage, and the counts below need shadow passes.
    Scene(p.m_shadowStage, p.m_shadowPass);
    const gx::RenderPassViewport vp{4, 16, 2, 8, 0.0f, 0.0f};
    Call c;
    c.viewport = &vp;
    // Shadow passes are submitted as "Depth" too, so the rectangle gives 1 + 2 = 3 and the full
    // view 1 + 4 = 5. The full view comes second to show that the limit of two does not stick to
    // the pipe.
    EXPECT_EQ(Count(Render(c), "Depth"), 1 + 2);  // the depth pre-pass and two cascades
    EXPECT_EQ(Count(Render({}), "Depth"), 1 + 4);
    // The scene passes take the rectangle with max depth 1 (no motion blur in a sub-rectangle).
    Render(c);
    // Each view rewrites the same pass objects, so this must directly follow a view with the
    // rectangle. The width of 16 is the second value of vp.
    EXPECT_EQ(p.m_opaquePass->hasViewport, 1);
    EXPECT_EQ(p.m_opaquePass->viewport.width, 16);
    EXPECT_FLOAT_EQ(p.m_opaquePass->viewport.maxDepth, 1.0f);
}

TEST_F(FrameFixture, AHeadsetRendersBothEyesIntoTheirTargets) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    Make(true);
    SmallScene();
    const auto passes = Render({});
    EXPECT_EQ(Count(passes, "oculus"), 2);
    EXPECT_EQ(Count(passes, "VrGui"), 2);
    const auto oculus = Draws("oculus");
    ASSERT_EQ(oculus.size(), 2u);
    // The draws come in eye order, left first, and each has to reach its own target.
    EXPECT_EQ(oculus[0].renderTargets[0], Rtv(m_eyes[0]));
    EXPECT_EQ(oculus[1].renderTargets[0], Rtv(m_eyes[1]));
    // The fixture never sets kind itself; this reads it from the camera that was handed to Render.
    EXPECT_EQ(m_camera.kind, CameraData::kHeadset);

    const gx::RenderPassViewport vp{0, 16, 0, 8, 0.0f, 0.0f};
    Call c;
    c.viewport = &vp;
    // Has to exist before the call, so that the assertion is recorded. A headset view takes no
    // sub-rectangle.
    test::ExpectAssertions expect;
    Render(c);
    EXPECT_TRUE(expect.Saw("!viewport"));
}

TEST_F(FrameFixture, ScreenshotModeLeavesOutTheHudComposite) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    Make();
    SmallScene();
    Call c;
    c.hud.composite = 1;
    // Shows first that the HUD pass is there, so its absence below can only come from the mode.
    EXPECT_TRUE(Has(Render(c), "Hud"));
    SetImGuiScreenshotMode(true);
    EXPECT_FALSE(Has(Render(c), "Hud"));
}

TEST_F(FrameFixture, ProbesGatherFromEveryViewButAnOverlay) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    Make();
    SmallScene();
    // Probes without a frame of their own report each gathering they are asked for.
    DynamicProbes* probes = GetScope().New<DynamicProbes>(GetScope());
    Call c;
    c.probes = probes;
    {
        // Confined to its own block, so it has ended before the second recorder starts and neither
        // sees the other's view.
        test::ExpectAssertions expect;
        Render(c);
        EXPECT_TRUE(expect.Saw("Must call BeginFrame before ScreenToCloud"));
    }
    c.overlay = true;
    test::ExpectAssertions none;
    Render(c);
    EXPECT_FALSE(none.Saw("Must call BeginFrame before ScreenToCloud"));
}

TEST_F(FrameFixture, AMissingProgramSkipsItsStepAndIsReportedOnce) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    SmallScene();
    p.fxaa = 1;
    // The setting stays on while the program is gone, so the view does reach the step and has to
    // skip it.
    p.m_fxaaProgram = nullptr;
    // Spans both frames: a count of 1 means the second one did not repeat the message.
    test::LogCapture logs;
    Render({});
    Render({});
    EXPECT_TRUE(Draws("FXAA").empty());
    EXPECT_EQ(logs.Count("no \"fxaa\" program"), 1);
}

// The game's own layers in the stages the pipeline declares: the tyre
// prints compile, each with a program, for the opaque pass and for the
// opaque pass with motion that stands in for it while motion blur runs, and
// for no depth pass; the developer draw list's lines compile in the
// pipeline's "Debug" pass.
TEST_F(FrameFixture, TrailsAndDebugLinesCompileInThePassesThePipelineDrawsThemIn) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    auto* trails = GetScope().New<VehicleTrailRenderer>(1u, 0u, 64u);
    trails->m_shaderPack = gx::ShaderPackAsset(&m_storage);
    const TextureId print = Target("print", 4, 4);
    // A local object that the renderer's texture asset points to, so it has to outlive every use
    // of trails in this test.
    AssetStorage printStorage;
    printStorage.m_data = TextureFactory::DataOf(print);
    trails->m_texture = TextureAsset(&printStorage);
    trails->Initialize(GetScope(), *m_device, m_cb);
    VehicleTrail trail;
    // Four contacts per wheel, one unit apart in x, at times 1.0, 1.05, 1.1 and 1.15. The buffers
    // are then updated for 1.2, just after the last. Each wheel has its own z and a print 0.2
    // wide.
    for (u32 i = 0; i < 4; ++i) {
        WheelContact contacts[VehicleTrail::NUM_WHEELS];
        for (u32 w = 0; w < VehicleTrail::NUM_WHEELS; ++w) {
            const float x = float(i), z = float(w);
            contacts[w].bottom = {x, 0, z, 1};
            contacts[w].trailEdgeA = {x, 0, z - 0.1f, 1};
            contacts[w].trailEdgeB = {x, 0, z + 0.1f, 1};
        }
        trail.Push(contacts, 100.0f, 1.0 + 0.05 * i, false);
    }
    const VehicleTrail* list[1] = {&trail};
    trails->UpdateBuffers(Context(), ArrayView<const VehicleTrail* const>(list, 1), 1.2);
    // Every stage is offered, so the stages found in the mask below are the renderer's own choice.
    trails->CacheDrawItems(*m_device, m_stages, ~gx::StageMask(0));
    const gx::StageMask drawn = trails->Bounds().stageMask;
    for (gx::StageIndex stage : {p.m_opaqueStage, p.m_opaqueMotionStage}) {
        SCOPED_TRACE(stage);
        // The shift binds tighter than the &, so this tests the single bit of that stage.
        EXPECT_TRUE(drawn >> stage & 1);
        ASSERT_EQ(trails->m_cache[stage].size(), 1u);
        EXPECT_NE(trails->m_cache[stage][0], nullptr) << "no program";
    }
    for (gx::StageIndex stage : {p.m_depthStage, p.m_shadowStage}) EXPECT_FALSE(drawn >> stage & 1) << stage;
    // The renderer lets go of its resources before the print texture it was given is released.
    trails->DisposeGraphics(*m_device);
    m_device->ReleaseTexture(print);

    auto* lines = GetScope().New<GxDebugDrawRenderer>(GetScope(), *m_device);
    lines->m_shaderPack = gx::ShaderPackAsset(&m_storage);
    lines->Init(GetScope(), *m_device, m_cb);
    auto* context = GetScope().New<GxDebugDrawContext>();
    const float a[3] = {0, 0, 0}, b[3] = {1, 1, 1};
    context->Line(a, b, b, 0, true);
    rde::vector<gx::DrawItemKey> keys;
    // Fatal, since the pass is dereferenced in the next call.
    ASSERT_NE(p.DebugPass(), nullptr);
    context->Render(GetScope(), *lines, Context(), *p.DebugPass(), keys, 1.0);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_NE(keys[0].item, nullptr) << "no program";
    lines->ReleaseGpuBuffer(*m_device);
}

// The content tool refuses what the pipeline would never draw by its own
// table of the pipeline's passes: every pass the pipeline declares, and the
// "Debug" pass, are in that table.
TEST_F(FrameFixture, TheContentToolKnowsEveryPassThePipelineSubmits) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    ASSERT_NE(p.DebugPass(), nullptr);
    // One bit per shader pass index, so stages sharing an index are checked once. The "Debug" pass
    // is added by hand because it is not taken from the declared stages.
    u32 positions = 1u << p.DebugPass()->shaderPassIdx;
    for (const gx::PipelineStages::Stage& s : m_stages.stages) positions |= 1u << s.shaderPassIdx;
    // Visits the set bits from the lowest up; bits & (bits - 1) clears the one just handled.
    // 0b10100 gives position 2, then 0b10000 gives 4, then the loop ends.
    for (u32 bits = positions; bits; bits &= bits - 1) {
        const u32 position = u32(std::countr_zero(bits));
        SCOPED_TRACE(position);
        // Looks for the wording of the refusal, so changing that message means changing this text
        // as well.
        EXPECT_EQ(content::PipelinePassMismatch(1u << position, ~0u).find("never submits"), std::string::npos);
    }
}

TEST_F(FrameFixture, AViewIndexPastTheListsIsRefused) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    Make();
    ViewOptions options;
    test::ExpectAssertions expect;
    ClearJournals();
    // Called directly because the fixture's Render always asks for view 0. There is one list, so
    // index 1 is the first one out of range. The empty journal shows that the view was refused
    // before anything was drawn.
    m_pipe->Render(GetScope(), nullptr, options, ViewHud(), ArrayView<const FlatCameraStages>(&m_lists, 1), m_camera,
                   1, 0.0f, 0.0, false, nullptr, nullptr, true);
    EXPECT_TRUE(expect.Saw("viewIndex < cameraStages.Size()"));
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
}

}  // namespace
}  // namespace tavik
