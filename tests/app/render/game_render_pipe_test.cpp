// The render pipeline on the stand-in: its targets across configurations,
// readiness when the heap is filled by a job, the stages it declares, the
// camera constants, frame preparation, script data, shadows and bloom.
#include "render/game_render_pipe.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/loop/systems_rig.h"
#include "lua/lua_support.h"
#include "post_stage_fixture.h"
#include "render/motion_blur_stage.h"
#include "render/plloit_stage.h"
#include "render/sharpen_stage.h"
#include "render/smaa_stage.h"
#include "render/tonemap_stage.h"
#include "render/wboit_stage.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/gx/gpu_adapters.h"
#include "tavik/rendering/gx_debug_draw.h"
#include "thread/support.h"

namespace tavik {
namespace {

using gx::TextureFormat;
namespace TF = gx::TextureFlags;

// Never looked into: the pipeline only asks whether a headset is there.
alignas(16) u8 g_fakeHeadset[64];
VrDevice* FakeHeadset() { return reinterpret_cast<VrDevice*>(g_fakeHeadset); }

// Tests start a device with Begin, build pipelines with Make and end with Drop or TearDown. Each
// pipeline lives inside its own scope: m_scopes owns the storage and m_pipes holds plain pointers
// into it. Both vectors grow and shrink together, so their last entries belong to the same
// pipeline.
class PipeFixture : public test::PostStageFixture {
protected:
    // Width and height differ so that swapped dimensions show up. Both divide evenly down to the
    // smallest target: a half-size frame is 32x16, and its quarter accumulators are 8x4.
    static constexpr u32 kBackW = 64, kBackH = 32;

    // Left empty because the device can start only once a test has chosen its adapter, which
    // happens in Begin.
    void SetUp() override {}
    // The order matters: pipelines give their resources back while their scopes and the device
    // still exist, then the scopes unwind, then the shared back buffer and constant buffer go.
    // Some tests call this by hand inside a loop and the framework calls it once more at the end,
    // so a second run must find nothing left to release.
    void TearDown() override {
        for (GameRenderPipe* pipe : m_pipes) pipe->ReleaseGpuResources(*m_device);
        m_pipes.clear();
        if (m_device) NextFrame(m_device);  // released textures go at the next frame
        for (auto& scope : m_scopes) scope.reset();
        m_scopes.clear();
        if (m_backBuffer.IsValid() && m_device) m_device->ReleaseTexture(m_backBuffer);
        if (m_cb.IsValid() && m_device) m_device->ReleaseConstantBuffer(m_cb);
        // Cleared ids fail the IsValid checks above, so a repeated TearDown doesn't release the
        // same id twice.
        m_backBuffer = TextureId();
        m_cb = ConstantBufferId();
        PostStageFixture::TearDown();
    }
    // A device on adapter whose back buffer has format; mode: its display's mode.
    void Begin(const test::OitAdapter& adapter, TextureFormat format = TextureFormat::RGBA8,
               u32 mode = gx::DisplayFlags::Sdr) {
        Start(adapter);
        // A fatal assertion returns only from the function it stands in. Callers of Begin
        // therefore repeat this check before they touch the device.
        ASSERT_FALSE(HasFatalFailure());
        // The display's format and mode are written into the capabilities before any pipeline is
        // made, so that one built by Make sees them.
        D11().m_caps.displayFormat = u32(format);
        D11().m_caps.displayMode = mode;
        m_backBuffer = m_device->CreateTexture(nullptr, {"BackBuffer"}, TF::RenderTarget | TF::GpuRead, kBackW,
                                               kBackH, 1, 1, format);
        ASSERT_TRUE(m_backBuffer.IsValid());
        m_cb = m_device->CreateConstantBuffer({"cb"}, nullptr, 512, gx::UsageFlags::GpuRead | 0x40);
    }
    // A pipeline in a scope of its own, given the sample pack; initialised
    // unless init is false.
    GameRenderPipe& Make(bool headset = false, bool init = true) {
        // The scope is held through a unique_ptr, so its address stays put when the vector grows.
        // Pipelines made earlier keep a valid reference to theirs.
        m_scopes.push_back(std::make_unique<LocalScope<4096>>("pipe test"));
        Scope& scope = m_scopes.back()->Get();
        // With a headset both entries are passed, one per eye, and both name the same back buffer.
        // Without one the view below covers just the first entry.
        const TextureId targets[2] = {m_backBuffer, m_backBuffer};
        GameRenderPipe* pipe =
            scope.New<GameRenderPipe>(scope, "Primary", *m_device, m_config, nullptr,
                                      ArrayView<const TextureId>(targets, headset ? 2u : 1u),
                                      headset ? FakeHeadset() : nullptr, m_cb, 1u, 1u);
        // The pack has to be in place before Init, which builds the passes and stages from it.
        pipe->m_shaderPack = Pack();
        // Recorded whether or not Init runs, so TearDown also releases a pipeline that was only
        // constructed.
        m_pipes.push_back(pipe);
        if (init) pipe->Init(scope);
        return *pipe;
    }
    // m_data carries a number rather than an address: the slot plus one, so slot 0 is stored as 1
    // and doesn't look like a null pointer. The asset keeps a pointer to m_storage, which is why
    // that is a member and not a local.
    gx::ShaderPackAsset Pack() {
        m_storage.m_data = reinterpret_cast<void*>(uintptr_t(m_slot + 1));
        return gx::ShaderPackAsset(&m_storage);
    }
    // Releases and unwinds the newest pipeline.
    void Drop() {
        ASSERT_FALSE(m_pipes.empty());
        // Resources are released before the scope is reset, because the pipeline object itself
        // lives in that scope.
        m_pipes.back()->ReleaseGpuResources(*m_device);
        m_pipes.pop_back();
        m_scopes.back().reset();
        m_scopes.pop_back();
        // Textures released above leave only at the next frame, so without this step a count of
        // live ids taken after Drop would still include them.
        NextFrame(m_device);
    }
    gx::TextureInfo Info(TextureId id) { return m_device->GetTextureInfo(id); }
    void* Rtv(TextureId id) { return D11().m_textures[id.Value()].rtv; }
    void* Dsv(TextureId id) { return D11().m_textures[id.Value()].dsv; }

    RenderConfig m_config;
    TextureId m_backBuffer;
    ConstantBufferId m_cb;
    AssetStorage m_storage;
    std::vector<GameRenderPipe*> m_pipes;
    std::vector<std::unique_ptr<LocalScope<4096>>> m_scopes;
};

// ---- Targets ----------------------------------------------------------------

struct TargetCase {
    u32 vendor;
    D3D_FEATURE_LEVEL level;
};

class PipeTargets : public PipeFixture, public ::testing::WithParamInterface<TargetCase> {};

// Starts one device per back buffer format and builds eight pipelines on it, one for each mix of
// headset and msaa setting. Each is dropped before the next, so the id count after each Drop shows
// whether that configuration left anything behind.
TEST_P(PipeTargets, EveryTargetMatchesItsConfiguration) {
    const TargetCase c = GetParam();
    const bool lowPower = c.vendor == 0x8086, fl11 = c.level >= D3D_FEATURE_LEVEL_11_0;
    // Set explicitly because the default depends on the adapter: a low-power one would pick 1024.
    // With 2048 asked for, the feature level alone decides the size expected below.
    m_config.shadowSize = 2048;
    for (TextureFormat bb : {TextureFormat::RGBA8, TextureFormat::RGBA16F}) {
        Begin({c.vendor, c.level}, bb);
        ASSERT_FALSE(HasFatalFailure());
        // Taken after Begin, so the back buffer and the constant buffer are part of the baseline.
        const u32 liveBefore = m_device->NumLiveIds();
        for (bool headset : {false, true})
            for (s32 msaa : {0, 1, 2, 8}) {
                SCOPED_TRACE(testing::Message() << "format " << u32(bb) << " headset " << headset << " msaa " << msaa);
                m_config.msaa = msaa;
                GameRenderPipe& p = Make(headset);
                EXPECT_TRUE(p.IsReady());
                // Only a low-power adapter without a headset renders at half size, here 32x16
                // instead of 64x32. With a headset the size stays whole on the same adapter.
                const u32 W = (!headset && lowPower) ? kBackW / 2 : kBackW;
                const u32 H = (!headset && lowPower) ? kBackH / 2 : kBackH;
                EXPECT_EQ(p.RenderWidth(), W);
                EXPECT_EQ(p.RenderHeight(), H);
                // "final" is the back buffer itself only without a headset on a full-power adapter.
                EXPECT_EQ(p.m_final == m_backBuffer, !headset && !lowPower);
                // A separate sRGB id is expected only when the format is RGBA8 and "final" is a
                // texture of the pipeline's own. For RGBA16F, or when "final" is the back buffer,
                // both names hold the same id.
                EXPECT_EQ(p.m_finalSrgb == p.m_final, bb != TextureFormat::RGBA8 || p.m_final == m_backBuffer);
                const gx::TextureInfo fin = Info(p.m_final);
                EXPECT_EQ(fin.width, W);
                EXPECT_EQ(fin.format, u32(bb));
                if (bb == TextureFormat::RGBA8) {
                    if (p.m_final != m_backBuffer) {
                        EXPECT_EQ(Info(p.m_finalSrgb).format, u32(TextureFormat::RGBA8_Srgb));
                    }
                    EXPECT_EQ(Info(p.m_toneMappedSrgb[1]).format, u32(TextureFormat::RGBA8_Srgb));
                } else {
                    EXPECT_EQ(p.m_toneMappedSrgb[0], p.m_toneMapped[0]);
                    EXPECT_EQ(p.m_toneMappedSrgb[1], p.m_toneMapped[1]);
                }
                // The setting isn't the sample count itself: 0 turns multisampling off, 2 and 8
                // are taken as they are, and 1 stands for four samples.
                const u32 samples = msaa == 0 ? 0 : (msaa == 2 ? 2 : (msaa == 8 ? 8 : 4));
                const u32 sampleFlag = samples == 8 ? TF::Msaa8x : samples == 4 ? TF::Msaa4x
                                                             : samples == 2 ? TF::Msaa2x
                                                                            : 0u;
                EXPECT_EQ(p.m_msaa.IsValid(), samples != 0);
                EXPECT_EQ(p.m_motionMsaa.IsValid(), samples != 0);
                if (samples) {
                    // Msaa8x serves as the mask for the sample count. The comparison with the 2x
                    // and 4x flags works because their bits lie within it.
                    EXPECT_EQ(Info(p.m_msaa).flags & TF::Msaa8x, sampleFlag);
                    EXPECT_EQ(Info(p.m_msaaDepth).format, u32(TextureFormat::D32F));
                    EXPECT_STREQ(Info(p.m_motionMsaa).name, "motionMsaa");
                }
                EXPECT_EQ(p.m_gui.IsValid(), headset);
                EXPECT_EQ(p.m_vrguiPass != nullptr, headset);
                // The read-only depth views exist from feature level 11_0 up, and the multisampled
                // one needs multisampling as well.
                EXPECT_EQ(p.m_roDepth.IsValid(), fl11);
                EXPECT_EQ(p.m_roDepthMsaa.IsValid(), fl11 && samples != 0);
                if (fl11) {
                    EXPECT_NE(Info(p.m_roDepth).flags & TF::ReadOnly, 0u);
                }
                // Unordered access is asked for on the full-size accumulators from 11_0 up,
                // whereas the last quarter-size one goes without it at each level.
                EXPECT_EQ((Info(p.m_accumulators[0]).flags & TF::UnorderedAccess) != 0, fl11);
                EXPECT_EQ(Info(p.m_quarterAccumulators[3]).flags & TF::UnorderedAccess, 0u);
                // Sizes follow the render size, not the back buffer: at half size W is 32 and this
                // target is 16 wide.
                EXPECT_EQ(Info(p.m_halfAccumulators[2]).width, W / 2);
                EXPECT_EQ(Info(p.m_quarterAccumulators[0]).height, H / 4);
                const gx::TextureInfo hud = Info(p.m_hud);
                EXPECT_STREQ(hud.name, "hud");
                // The HUD keeps a fixed size, whatever the render size is.
                EXPECT_EQ(hud.width, 1280u);
                EXPECT_EQ(hud.height, 720u);
                const gx::TextureInfo shadow = Info(p.m_shadow);
                // Below 11_0 the requested 2048 is cut to 1024.
                EXPECT_EQ(shadow.width, fl11 ? 2048u : 1024u);
                // Four slices are expected on each adapter, even on the low-power one, whose
                // default layout uses just two cascades.
                EXPECT_EQ(shadow.depth, 4u);
                EXPECT_EQ(shadow.format, u32(TextureFormat::D_PCF));
                EXPECT_EQ(Info(p.m_mirrorDepth).format, u32(TextureFormat::D24S8));
                EXPECT_EQ(Info(p.m_depth).format, u32(TextureFormat::D32F));
                EXPECT_STREQ(Info(p.m_capture).name, "capture");
                EXPECT_EQ(Info(p.m_capture).format, u32(bb));
                Drop();
                EXPECT_EQ(m_device->NumLiveIds(), liveBefore) << "ids left behind";
            }
        // The next format needs a fresh device, so this one is taken down by hand before Begin
        // runs again.
        TearDown();
    }
}

// Pairs a full-power and a low-power vendor with a level below 11_0 and 11_0 itself, so size rules
// and feature rules are checked independently.
INSTANTIATE_TEST_SUITE_P(Adapters, PipeTargets,
                         ::testing::Values(TargetCase{0x1002, D3D_FEATURE_LEVEL_10_1},
                                           TargetCase{0x1002, D3D_FEATURE_LEVEL_11_0},
                                           TargetCase{0x8086, D3D_FEATURE_LEVEL_10_1},
                                           TargetCase{0x8086, D3D_FEATURE_LEVEL_11_0}));

// A software rasteriser's adapter record is a low-power one (half-size
// targets, per-pixel lists off, the small shadow set), said once at the
// device's start; a GPU's keeps every default: 2048-texel slices and 4
// cascades. The option "integrated" overrides either.
TEST_F(PipeFixture, ASoftwareRasteriserTakesTheLowPowerFrame) {
    // An option of -1 leaves the choice to the adapter, 0 forces the full frame and 1 the
    // low-power one. told marks the rows on which the device logs which path it takes.
    struct Row {
        const char* what;
        test::OitAdapter adapter;
        s32 option;
        bool lowPower;
        u32 shadow, cascades;
        bool told;
    };
    const test::OitAdapter software{0x1414, D3D_FEATURE_LEVEL_11_0, false, true};
    const test::OitAdapter gpu{test::kNvidia, D3D_FEATURE_LEVEL_11_0};
    const Row rows[] = {
        {"a software rasteriser", software, -1, true, 1024, 2, true},
        {"a GPU", gpu, -1, false, 2048, 4, false},
        {"a software rasteriser, integrated 0", software, 0, false, 2048, 4, true},
        {"a GPU, integrated 1", gpu, 1, true, 1024, 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The option is global state, so it has to be set before the device starts and put back
        // after the loop.
        gx::SetIntegratedGpuOption(r.option);
        // Opened ahead of Begin, since the message counted below is logged while the device
        // starts.
        test::LogCapture log;
        Begin(r.adapter);
        ASSERT_FALSE(HasFatalFailure());
        GameRenderPipe& p = Make();
        EXPECT_EQ(p.LowPower(), r.lowPower);
        EXPECT_EQ(p.RenderWidth(), r.lowPower ? kBackW / 2 : kBackW);
        EXPECT_EQ(p.RenderHeight(), r.lowPower ? kBackH / 2 : kBackH);
        EXPECT_EQ(Info(p.m_shadow).width, r.shadow);
        EXPECT_EQ(p.m_shadowLayout.cascades, r.cascades);
        // A software rasteriser logs exactly one of the two messages, depending on the path taken.
        // A GPU logs neither, not even when the option forces it onto the low-power path.
        EXPECT_EQ(log.Count("Stand-in GPU is a software rasteriser: the frame takes the low-power path"),
                  r.told && r.lowPower ? 1 : 0);
        EXPECT_EQ(log.Count("Stand-in GPU is a software rasteriser: the frame is drawn whole"),
                  r.told && !r.lowPower ? 1 : 0);
        Drop();
        TearDown();
    }
    gx::SetIntegratedGpuOption(-1);
}

// ---- Readiness --------------------------------------------------------------

TEST_F(PipeFixture, ReadyOnlyOnceTheHeapJobHasBuiltThePasses) {
    Begin({});
    ASSERT_FALSE(HasFatalFailure());
    JobPoolImpl* pool = GetScope().New<JobPoolImpl>(GetScope());
    // The pool is handed to the device between Begin and Make: with a pool present Init queues the
    // heap's job instead of finishing the work itself.
    D11().m_pool = pool;
    GameRenderPipe& p = Make();
    // No worker thread exists yet, so nothing can have run the job and this check can't race.
    EXPECT_FALSE(p.IsReady());  // queued, not run

    test::Watchdog watchdog;
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w)
        workers.emplace_back([&] {
            // RunJob returns false when it found nothing to run. The worker then yields and tries
            // again until stop is set.
            while (!stop)
                if (!pool->RunJob(nullptr)) std::this_thread::yield();
        });
    while (!p.IsReady()) std::this_thread::yield();
    // Everything the passes step makes is visible once the flag reads 1.
    EXPECT_NE(p.m_debugPass, nullptr);
    EXPECT_NE(p.m_oit, nullptr);
    EXPECT_NE(p.m_smaa, nullptr);
    // Must come before the joins, because the workers loop for as long as stop is false.
    stop = true;
    for (std::thread& w : workers) w.join();
    Drop();
    // The pool lives in the fixture's scope, so the device lets go of it before that scope is
    // unwound.
    D11().m_pool = nullptr;
}

// Drop runs while the heap's job may still be waiting, with a second thread as the only worker.
// The worker may get to the job before or during the release. In either order the job has to be
// finished and the id count back at its starting value.
TEST_F(PipeFixture, ReleasedWhileItsHeapJobIsQueuedFinishesTheJobFirst) {
    Begin({});
    ASSERT_FALSE(HasFatalFailure());
    JobPoolImpl* pool = GetScope().New<JobPoolImpl>(GetScope());
    D11().m_pool = pool;
    const u32 before = m_device->NumLiveIds();
    Make();
    // This thread leaves its loop only after it has run one job, so the join below returns only if
    // it really got one.
    std::thread worker([&] {
        test::Watchdog watchdog;
        while (!pool->RunJob(nullptr)) std::this_thread::yield();
    });
    Drop();
    worker.join();
    EXPECT_EQ(m_device->NumLiveIds(), before);
    D11().m_pool = nullptr;
}

// ---- Stages and masks ---------------------------------------------------------

struct StageCase {
    const char* what;
    test::OitAdapter adapter;
    s32 oit;
    bool perPixel;
    // How many assertions with the literal expression "false" building the pipeline is expected to
    // raise.
    u32 falseAssertions;
};

class PipeStages : public PipeFixture, public ::testing::WithParamInterface<StageCase> {};

TEST_P(PipeStages, TransparencyVariantAndMasks) {
    const StageCase c = GetParam();
    Begin(c.adapter);
    ASSERT_FALSE(HasFatalFailure());
    m_config.oit = c.oit;
    // In place before Make, because the assertions counted below are raised while the pipeline is
    // built.
    test::ExpectAssertions expect;
    GameRenderPipe& p = Make();
    int falses = 0;
    for (const std::string& e : expect.Expressions()) falses += e == "false";
    EXPECT_EQ(falses, int(c.falseAssertions));
    ASSERT_NE(p.m_oit, nullptr);
    EXPECT_EQ(p.m_oit->pll.Get() != nullptr, c.perPixel) << c.what;
    gx::PipelineStages stages;
    gx::PipelineStagesInitializer init(stages);
    // Declaring the stages also stores their indices in the pipeline and its passes. The index and
    // mask checks that follow depend on this call having run.
    const gx::StageMask all = p.DeclareStages(init);
    EXPECT_EQ(all, p.GetActiveStages());
    EXPECT_EQ(p.m_depthStage, 0u);
    EXPECT_EQ(p.m_shadowStage, 6u);
    EXPECT_EQ(p.m_ldrStage, 7u);
    EXPECT_EQ(stages.stages[0].sortMode, 4u);
    EXPECT_EQ(stages.stages[3].sortMode, 2u);
    EXPECT_EQ(stages.stages[7].sortMode, 0u);
    // With the LDR stage at index 7 this is bit 7 plus bit 0, or 128 + 1 = 129.
    const gx::StageMask ui = (1ull << p.m_ldrStage) | 1ull;
    EXPECT_EQ(p.GetStageMask(1), ui);
    EXPECT_EQ(p.GetStageMask(2), 0u);
    EXPECT_EQ(p.StageSubset(0), p.GetStageMask(0));
    if (c.perPixel) {
        const PllOitStage& pll = *p.m_oit->pll;
        // Fatal rather than a plain expectation, because the index is used as a shift count right
        // after.
        ASSERT_NE(pll.collectionStage, gx::kNoStage);
        EXPECT_NE(p.GetStageMask(0) & (1ull << pll.collectionStage), 0u);
        EXPECT_NE(p.GetStageMask(0) & (1ull << pll.layerCountStage), 0u);
        // On this vendor the layers are counted in stage 0, the one the depth pass uses, so no
        // extra stage is declared for it.
        if (c.adapter.vendorId == test::kNvidia) {
            EXPECT_EQ(pll.layerCountStage, 0u);
        }
    } else {
        const WbOitStage& wb = *p.m_oit->wb;
        // The first index after the LDR stage at 7.
        EXPECT_EQ(wb.collectionA, 8u);
        EXPECT_NE(p.GetStageMask(0) & (1ull << wb.collectionA), 0u);
    }
}

// Per-pixel lists need 11_0, a nonzero option and an adapter that isn't low-power; otherwise the
// weighted variant is expected. An option of 3 raises one assertion and still gets the lists.
INSTANTIATE_TEST_SUITE_P(
    Adapters, PipeStages,
    ::testing::Values(StageCase{"weighted at 10_0", {0x1002, D3D_FEATURE_LEVEL_10_0}, 1, false, 0},
                      StageCase{"lists on AMD", {0x1002, D3D_FEATURE_LEVEL_11_0}, 1, true, 0},
                      StageCase{"lists on NVIDIA", {test::kNvidia, D3D_FEATURE_LEVEL_11_0}, 1, true, 0},
                      StageCase{"oit off", {0x1002, D3D_FEATURE_LEVEL_11_0}, 0, false, 0},
                      StageCase{"variant 3 counts as allowed", {0x1002, D3D_FEATURE_LEVEL_11_0}, 3, true, 1},
                      StageCase{"low power never lists", {0x8086, D3D_FEATURE_LEVEL_11_0}, 2, false, 0}));

// On an HDR display the LDRonHDR pass takes the place of the LDR pass. m_ldrStage therefore stays
// at kNoStage after the declaration, and mask 1 is made of the replacement's stage and stage 0.
TEST_F(PipeFixture, HdrOutputHasOnlyTheLdrOnHdrPass) {
    Begin({}, TextureFormat::RGBA16F, gx::DisplayFlags::Hdr10_PQ);
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    EXPECT_TRUE(p.HdrOutput());
    ASSERT_NE(p.m_ldrPass, nullptr);
    EXPECT_STREQ(p.m_ldrPass->name, "LDRonHDR");
    EXPECT_EQ(p.m_ldrPass->shaderPassIdx, 13u);
    EXPECT_EQ(p.PassByName("LDR"), nullptr);
    gx::PipelineStages stages;
    gx::PipelineStagesInitializer init(stages);
    p.DeclareStages(init);
    EXPECT_EQ(p.m_ldrStage, gx::kNoStage);
    EXPECT_EQ(p.GetStageMask(1), (1ull << p.m_ldrOnHdrStage) | 1ull);
}

TEST_F(PipeFixture, TheSmaaOptionSetsTheStagesOwnSwitch) {
    Begin({});
    ASSERT_FALSE(HasFatalFailure());
    for (const s32 option : {1, 0}) {
        // Changed before each Make, so each pipeline is built with its own value. Both pipelines
        // stay alive until TearDown.
        m_config.smaa = option;
        const GameRenderPipe& p = Make();
        ASSERT_NE(p.m_smaa, nullptr);
        EXPECT_EQ(p.m_smaa->m_config.enabled, option != 0);
    }
}

// Goes with the target test, where the read-only depth exists only from 11_0 up: below that level
// this pass has no depth texture to bind.
TEST_F(PipeFixture, BelowFeatureLevel11TranslucentPreHasNoDepthTarget) {
    Begin({0x1002, D3D_FEATURE_LEVEL_10_1});
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    ASSERT_NE(p.m_translucentPrePass, nullptr);
    EXPECT_FALSE(p.m_translucentPrePass->depth.IsValid());
    EXPECT_EQ(p.m_translucentPrePass->shaderPassIdx, 14u);
}

// ---- Camera constants ---------------------------------------------------------

TEST_F(PipeFixture, CameraConstantsOfAViewportAndTheTimeRows) {
    Begin({});
    ASSERT_FALSE(HasFatalFailure());
    // Left uninitialised, since the constants come from the arguments alone and need no targets or
    // passes.
    GameRenderPipe& p = Make(false, false);
    const Viewport vp{100, 50, 200, 100};
    CameraConstants c;
    const Mat4 id = Mat4Identity();
    p.BuildCameraConstants(c, 400, 200, id, id, id, id, 0.5f, 1000.0f, 2.0, &vp, 3);
    // The viewport's size and then its offset, as fractions of the 400x200 target: 200/400 and
    // 100/200 give 0.5, 100/400 and 50/200 give 0.25.
    const float row26[4] = {0.5f, 0.5f, 0.25f, 0.25f};
    for (u32 i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(c.rows[26][i], row26[i]);
    s32 rect[4];
    // Row 31 holds integers in float slots. Copying the bytes recovers them, while reading the
    // slots as floats would give unrelated values.
    std::memcpy(rect, c.rows[31], sizeof rect);
    EXPECT_EQ(rect[0], 100);
    EXPECT_EQ(rect[1], 50);
    EXPECT_EQ(rect[2], 200);
    EXPECT_EQ(rect[3], 100);
    // Built from the depth range 0.5 to 1000: the near distance itself, the product 0.5 * 1000 =
    // 500, the difference 0.5 - 1000 = -999.5, and 500 + 0.5 = 500.5.
    EXPECT_FLOAT_EQ(c.rows[25][0], 0.5f);
    EXPECT_FLOAT_EQ(c.rows[25][1], 500.0f);
    EXPECT_FLOAT_EQ(c.rows[25][2], -999.5f);
    EXPECT_FLOAT_EQ(c.rows[25][3], 500.5f);
    // For a time of 2 the rows hold 5 * 2 = 10, the time itself and its cosine. Row 30 begins with
    // the cosines of 10 and 40, which are 5 and 20 times the time.
    EXPECT_FLOAT_EQ(c.rows[29][0], 10.0f);
    EXPECT_FLOAT_EQ(c.rows[29][2], 2.0f);
    EXPECT_FLOAT_EQ(c.rows[29][3], float(std::cos(2.0)));
    EXPECT_FLOAT_EQ(c.rows[30][0], float(std::cos(10.0)));
    EXPECT_FLOAT_EQ(c.rows[30][1], float(std::cos(40.0)));
    s32 viewIndex;
    // The view index is another integer stored bit for bit in a float slot.
    std::memcpy(&viewIndex, &c.rows[30][3], sizeof viewIndex);
    EXPECT_EQ(viewIndex, 3);

    // Without a viewport the constants describe the whole target: scale 1, offset 0 and a
    // rectangle of 400x200.
    p.BuildCameraConstants(c, 400, 200, id, id, id, id, 0.5f, 1000.0f, 0.0, nullptr, 0);
    EXPECT_FLOAT_EQ(c.rows[26][0], 1.0f);
    EXPECT_FLOAT_EQ(c.rows[26][2], 0.0f);
    std::memcpy(rect, c.rows[31], sizeof rect);
    EXPECT_EQ(rect[2], 400);
    EXPECT_EQ(rect[3], 200);
}

// ---- Frame preparation and script data ------------------------------------------

TEST_F(PipeFixture, TheSkyReachesTheProbesOnTheFirstFrameAndOnRequestOnly) {
    Begin({});
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    gx::PipelineStages stages;
    gx::PipelineStagesInitializer init(stages);
    p.DeclareStages(init);
    // doSky works as a request flag. It starts at 1, PrepareFrame draws the sky and sets it to 0,
    // and later frames draw nothing until someone sets it to 1 again.
    EXPECT_EQ(p.doSky, 1);
    // Empties the journal of whatever was drawn during setup, so the draws found below come from
    // PrepareFrame.
    ClearJournals();
    p.PrepareFrame();
    EXPECT_EQ(p.doSky, 0);
    EXPECT_FALSE(d3d11shim::DrawJournal().empty());
    ClearJournals();
    p.PrepareFrame();
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
    p.doSky = 1;
    p.PrepareFrame();
    EXPECT_FALSE(d3d11shim::DrawJournal().empty());
}

TEST_F(PipeFixture, ReloadingScriptDataKeepsTheFallbacksOfMissingGetters) {
    Begin({});
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    test::ErrorAnswers errors;
    LuaErrorHandler handler{&errors, &test::ErrorAnswers::OnError};
    LuaState lua(nullptr, &handler);
    RegisterGameLuaTypes(lua.L);
    // The script table offers GetBloom alone, and that returns a single member. This covers both a
    // missing getter and a getter with an incomplete result.
    ASSERT_TRUE(LuaDoString(lua, "RenderPipe = { GetBloom = function() return { sharpRing = 0.5 } end }", "test"));
    // These two values differ from the defaults on purpose. The checks after the reload expect the
    // defaults again, so a missing getter resets its parameters instead of keeping the old ones.
    p.m_tonemap->m_params.exposure = 9.0f;
    p.m_motionBlur->m_params.shutterTime = 7.0f;
    {
        test::ExpectAssertions expect;  // the members the table leaves out
        p.ReloadLuaData(lua);
    }
    EXPECT_FLOAT_EQ(p.m_bloom.sharpRing, 0.5f);
    EXPECT_FLOAT_EQ(p.m_tonemap->m_params.exposure, TonemapParams().exposure);
    EXPECT_FLOAT_EQ(p.m_motionBlur->m_params.shutterTime, MotionBlurParams().shutterTime);
    // The reload has to leave the Lua stack balanced, including for the getters it didn't find.
    EXPECT_EQ(lua_gettop(lua.L), 0);
}

// ---- Shadows ----------------------------------------------------------------

TEST(ShadowLayouts, TheSettingsChooseTheSlicesAndCascades) {
    // A size or cascade count of 0 leaves the choice to the adapter; warnings is the number of log
    // lines a refused setting causes.
    struct Row {
        const char* what;
        s32 size, cascades;
        bool fl11, lowPower;
        u32 wantSize, wantCascades;
        int warnings;
    };
    // Sizes from 256 to 4096 that are powers of two are taken, even on a low-power adapter. Others
    // fall back to the adapter's default with one warning: 1000 becomes 2048 on a GPU, 128 becomes
    // 1024 on low power. The same goes for cascade counts other than 2 and 4. The cut to 1024
    // below 11_0 gives no warning.
    const Row rows[] = {
        {"a GPU's defaults", 0, 0, true, false, 2048, 4, 0},
        {"a GPU's below 11_0", 0, 0, false, false, 1024, 4, 0},
        {"a low-power adapter's", 0, 0, true, true, 1024, 2, 0},
        {"large, four on low power", 4096, 4, true, true, 4096, 4, 0},
        {"small, two on a GPU", 256, 2, true, false, 256, 2, 0},
        {"below 11_0", 2048, 4, false, false, 1024, 4, 0},
        {"not a power of two", 1000, 2, true, false, 2048, 2, 1},
        {"too small", 128, 2, true, true, 1024, 2, 1},
        {"too large", 8192, 2, true, false, 2048, 2, 1},
        {"negative", -1024, 2, true, true, 1024, 2, 1},
        {"three cascades", 1024, 3, true, false, 1024, 4, 1},
        {"one cascade", 1024, 1, true, true, 1024, 2, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RenderConfig settings;
        settings.shadowSize = r.size;
        settings.cascades = r.cascades;
        test::LogCapture logs;
        const ShadowLayout layout = ChooseShadowLayout(settings, r.fl11, r.lowPower);
        EXPECT_EQ(layout.size, r.wantSize);
        EXPECT_EQ(layout.cascades, r.wantCascades);
        // The two fragments belong to the size and the cascade warning, so the sum counts a
        // refusal of either kind.
        EXPECT_EQ(logs.Count("Shadow slices of") + logs.Count("shadow cascades, not"), r.warnings);
    }
}

TEST(CascadeSplits, DistancesOfTheDefaultSets) {
    struct Row {
        const char* what;
        CascadeSettings settings;
        u32 n;
        float R;
        // Holds n + 1 entries: cascade u reaches from bounds[u] to bounds[u + 1].
        std::vector<float> bounds;  // distances along the view
    };
    CascadeSettings meters;
    meters.splitType = CascadeSettings::ManualMeters;
    meters.maxDistance = 200.0f;
    // In the third row the depth of 40 lies before the second split at 46.077, so that split is
    // clamped to 40 and the last two cascades have no length. In the manual row the first split is
    // the fraction 1/200, which over a depth of 50 gives 0.25.
    const Row rows[] = {
        {"normal", CascadeSettings::Normal(), 4, 10000.0f, {0.0f, 8.744f, 46.077f, 348.094f, 3500.0f}},
        {"low quality", CascadeSettings::LowQuality(), 2, 1000.0f, {0.0f, 89.048f, 187.0f}},
        {"depth below a split", CascadeSettings::Normal(), 4, 40.0f, {0.0f, 8.744f, 40.0f, 40.0f, 40.0f}},
        // Meters over the maximum distance, whatever the frustum depth.
        {"manual meters", meters, 2, 50.0f, {0.0f, 50.0f * 1.0f / 200.0f, 50.0f}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (u32 u = 0; u < r.n; ++u) {
            // Splits come back as fractions of the depth R, so they are multiplied by R before the
            // comparison. One cascade's far bound and the next one's near bound are checked
            // against the same number, which rules out gaps beyond the tolerance.
            const CascadeSplit s = ComputeCascadeSplit(r.settings, u, r.n, r.R);
            EXPECT_NEAR(s.nearFraction * r.R, r.bounds[u], 0.01f) << u;
            EXPECT_NEAR(s.farFraction * r.R, r.bounds[u + 1], 0.01f) << u;
        }
    }
}

// Adds to the pipeline fixture a ready pipeline, three casters to draw and a set of shadow inputs.
// Tests change m_settings or m_in and call Shadow, which renders and returns the draws of that
// call alone.
class PipeShadows : public PipeFixture {
protected:
    void SetUp() override {
        Begin({});
        ASSERT_FALSE(HasFatalFailure());
        m_pipe = &Make();
        ASSERT_NE(m_pipe->m_shadowPass, nullptr);
        // Three casters drawn with a vertex-less technique of the pack.
        // Compiled for the shadow pass state; the sample technique has shader pass 0 only.
        gx::RenderPassWriter passes;
        passes.Begin(*m_device, GetScope());
        const gx::RenderPass* format =
            passes.Create("caster format", 0, m_pipe->m_shadowPass->passState, 0u, nullptr, m_pipe->m_shadowSlices[0]);
        passes.End();
        ASSERT_NE(format, nullptr);
        gx::DrawItemWriter writer;
        writer.Begin(*m_device, &GetScope());
        writer.BeginPass(*format);
        // Stacks the pipeline's own fullscreen state group with the technique's group, so the
        // items bind what the technique needs.
        const OitGroupStack stack({m_pipe->m_fullscreen->groups[0], Technique("fullscreen")});
        for (u64 i = 0; i < 3; ++i) {
            const gx::DrawItem* item = writer.Add("caster", FullscreenTriangle(), stack.count, stack.groups);
            // Shadow hands these pointers to the renderer, so a refused item has to stop the setup
            // here.
            ASSERT_NE(item, nullptr);
            m_keys.push_back({i, item});
        }
        writer.EndPass();
        writer.End();
        m_in.pipe = m_pipe;
        // The inputs point at the fixture's settings rather than copying them. Changes a test
        // makes reach the next render, and biases written back by the renderer show up in
        // m_settings.
        m_in.settings = &m_settings;
        m_in.time = 1.0;
        m_in.projection = Mat4PerspectiveFov(1.0f, 2.0f, 1.0f, 4000.0f);
        m_in.view = Mat4Identity();
    }
    std::vector<d3d11shim::DrawRecord> Shadow(u32 cascades) {
        m_in.cascadeCount = cascades;
        ClearJournals();
        // The draw list reads m_keys in place: it starts at the first key's item pointer and steps
        // by the size of a whole key. The vector must not be empty, and it must not grow during
        // the call.
        m_pipe->RenderCascadedShadows(m_in, GetScope(), Context(),
                                      gx::DrawList{u32(m_keys.size()), sizeof(gx::DrawItemKey), &m_keys[0].item});
        return d3d11shim::DrawJournal();
    }
    GameRenderPipe* m_pipe = nullptr;
    std::vector<gx::DrawItemKey> m_keys;
    CascadeSettings m_settings;
    ShadowInputs m_in;
};

TEST_F(PipeShadows, EachCascadeDrawsTheWholeListIntoItsSlice) {
    const auto draws = Shadow(4);
    // Four cascades times three casters.
    ASSERT_EQ(draws.size(), 12u);
    for (u32 i = 0; i < 12; ++i) {
        // Draws come cascade by cascade, so i / 3 gives the slice: draws 0 to 2 go to slice 0 and
        // draws 9 to 11 to slice 3.
        EXPECT_EQ(draws[i].depthStencil, Dsv(m_pipe->m_shadowSlices[i / 3])) << i;
        EXPECT_NE(std::find(draws[i].markers.begin(), draws[i].markers.end(), "Shadows"), draws[i].markers.end());
    }
    const ShadowConstants& s = m_pipe->Shadows();
    for (u32 u = 0; u < 4; ++u) {
        EXPECT_GT(s.bias[u], 0.0f);
        EXPECT_FLOAT_EQ(s.bias[u], m_settings.bias[u]);  // the automatic bias is written back
        // One infinite or NaN component makes the sum non-finite, so a single check covers the
        // row.
        for (const TVec4<float>& row : s.cascades[u].rows) EXPECT_TRUE(std::isfinite(row.x + row.y + row.z + row.w));
    }
    EXPECT_TRUE(Shadow(4).size() == 12u);
    EXPECT_TRUE(Shadow(0).empty());
}

TEST_F(PipeShadows, TwoCascadesLeaveTheOtherTwoAndFixedBiasesAsTheyWere) {
    Shadow(4);
    // A copy, since Shadows returns a reference to constants that the next render overwrites.
    const ShadowConstants before = m_pipe->Shadows();
    m_settings.autoBias = false;
    // With the automatic bias off, the renderer has to pass these values through unchanged.
    for (float& b : m_settings.bias) b = 0.25f;
    // Moving the view would change any matrix that is computed again, so equal bytes in cascades 2
    // and 3 show that they were left alone.
    m_in.view = Mat4Translation(TVec3<float>{10.0f, 0.0f, 0.0f});
    EXPECT_EQ(Shadow(2).size(), 6u);
    const ShadowConstants& after = m_pipe->Shadows();
    EXPECT_FLOAT_EQ(after.bias[0], 0.25f);
    EXPECT_FLOAT_EQ(after.bias[1], 0.25f);
    // Compares two matrices in one go, cascades 2 and 3, which sit next to each other in the
    // array.
    EXPECT_EQ(std::memcmp(&after.cascades[2], &before.cascades[2], 2 * sizeof(Mat4)), 0);
    EXPECT_FLOAT_EQ(after.bias[2], before.bias[2]);
    EXPECT_FLOAT_EQ(after.bias[3], before.bias[3]);
}

TEST_F(PipeShadows, ADegenerateLightBoxKeepsTheLastCascadeAndIsReportedOnce) {
    Shadow(4);
    const ShadowConstants before = m_pipe->Shadows();
    m_in.projection = Mat4();  // every corner collapses
    test::LogCapture logs;
    Shadow(4);
    // The second failing render checks that the report isn't repeated, as the log must hold one
    // line after both.
    Shadow(4);
    // Compares the whole structure, so the biases have to survive the failed renders as well as
    // the matrices.
    EXPECT_EQ(std::memcmp(&m_pipe->Shadows(), &before, sizeof before), 0);
    EXPECT_EQ(logs.Count("empty light box"), 1);
}

TEST_F(PipeShadows, DebugLinesOnlyWithTheWindowOptions) {
    DebugDrawContext* dd = GetScope().New<GxDebugDrawContext>();
    // Supplying a debug context isn't enough to get lines: the first render leaves it empty, and
    // only the window's option makes the second one draw.
    m_in.debugDraw = dd;
    Shadow(2);
    EXPECT_FALSE(dd->HasPendingDraws());
    m_pipe->m_window->m_drawSplits = true;
    Shadow(2);
    EXPECT_TRUE(dd->HasPendingDraws());
    dd->Clear();
}

// ---- Bloom --------------------------------------------------------------------

TEST_F(PipeFixture, BloomRunsElevenPassesIntoTheirTargetsAndEndsInTheScene) {
    Begin({});
    ASSERT_FALSE(HasFatalFailure());
    GameRenderPipe& p = Make();
    p.m_bloom.blurryFlares = 0.25f;
    p.m_bloom.layerHalf.alpha = 0.75f;
    ClearJournals();
    p.RenderBloom(GetScope(), Context(), p.m_accumulators[1]);
    const auto draws = d3d11shim::DrawJournal();
    ASSERT_EQ(draws.size(), 11u);
    const TextureId *half = p.m_halfAccumulators, *quarter = p.m_quarterAccumulators;
    // The target of each pass in order. The chain goes from half size down to quarter size and
    // back up, then ends in the scene texture passed to RenderBloom. Several targets are written
    // more than once, such as half[1] in passes 0, 2 and 6, so the order of the passes is part of
    // what is checked.
    const TextureId targets[11] = {half[1],  half[0], half[1], quarter[0], quarter[1],          quarter[0],
                                   half[1],  half[2], half[0], half[2],    p.m_accumulators[1]};
    for (u32 i = 0; i < 11; ++i) {
        EXPECT_EQ(draws[i].renderTargets[0], Rtv(targets[i])) << i;
        // Each pass must see the same 112-byte block in slot 1. The two values set above are
        // expected at byte offsets 0 and 20, and a constant 1 and -1 at offsets 104 and 108.
        const std::vector<u8> bloom = ConstantsAt(draws[i], 1);
        ASSERT_EQ(bloom.size(), 112u) << i;
        EXPECT_FLOAT_EQ(Read<float>(bloom, 0), 0.25f);
        EXPECT_FLOAT_EQ(Read<float>(bloom, 20), 0.75f);
        EXPECT_FLOAT_EQ(Read<float>(bloom, 104), 1.0f);
        EXPECT_FLOAT_EQ(Read<float>(bloom, 108), -1.0f);
        EXPECT_NE(std::find(draws[i].markers.begin(), draws[i].markers.end(), "Bloom"), draws[i].markers.end());
    }

    // Switching bloom off skips the whole chain, including the last pass into the scene.
    p.bloom = 0;
    p.m_bloom.blurryFlares = 0.5f;
    ClearJournals();
    p.RenderBloom(GetScope(), Context(), p.m_accumulators[1]);
    EXPECT_TRUE(d3d11shim::DrawJournal().empty());
}

// ---- Release ------------------------------------------------------------------

TEST_F(PipeFixture, ReleaseGivesBackEveryIdTheStagesOwnedToo) {
    Begin({});
    ASSERT_FALSE(HasFatalFailure());
    const u32 before = m_device->NumLiveIds();
    GameRenderPipe& p = Make();
    // Called directly instead of through Drop, so that the pipeline object is still alive and its
    // members can be checked after the release.
    p.ReleaseGpuResources(*m_device);
    EXPECT_FALSE(p.IsReady());
    EXPECT_EQ(p.m_tonemap, nullptr);  // the stages went with their scope
    EXPECT_FALSE(p.m_dirtyLensList.Get().IsValid());
    // The rest of what Drop does, by hand. Taking the pipeline off the list keeps TearDown from
    // releasing it a second time.
    m_pipes.pop_back();
    m_scopes.back().reset();
    m_scopes.pop_back();
    NextFrame(m_device);
    EXPECT_EQ(m_device->NumLiveIds(), before);
}

TEST_F(PipeFixture, AForeignDeviceIsReportedByPrecache) {
    Begin({});
    ASSERT_FALSE(HasFatalFailure());
    // An uninitialised pipeline is enough, as the test is only about which device Precache is
    // given.
    GameRenderPipe& p = Make(false, false);
    gx::GpuDevice* other = MakeDevice();
    ASSERT_NE(other, nullptr);
    test::ExpectAssertions expect;
    p.Precache(GetScope(), *other, Assets());
    EXPECT_TRUE(expect.Saw("&m_gpu == sys.m_gpuDevice"));
}

// ---- The game's own pipeline ------------------------------------------------------

TEST(GameRenderPipeSystems, ReadyOnTheSampleContentAndReleasedWithoutLeaks) {
    test::Watchdog watchdog;
    test::LogCapture logs;
    // Counted before the rig exists and compared after it is gone, so each object created in
    // between has to be released.
    const long liveBefore = d3d11shim::LiveObjects();
    // The results are copied into flags because the pipeline no longer exists once the rig's block
    // has ended.
    bool ready = false, debugPass = false, sky = false, oit = false;
    {
        test::SystemsRig rig;
        rig.frame = [&](Scope&, GameSystems& gs, internal::ThreadId&) {
            GameRenderPipe* pipe = gs.m_renderPipe.Get();
            // The content loads over several frames, so the callback returns false until the
            // pipeline exists and is ready, and reads its members only then.
            if (!pipe || !pipe->IsReady()) return false;
            ready = true;
            debugPass = pipe->DebugPass() != nullptr;
            sky = pipe->m_sky != nullptr;
            oit = pipe->m_oit != nullptr;
            return true;
        };
        rig.Run();
        EXPECT_TRUE(rig.releasedEverywhere);
    }
    EXPECT_TRUE(ready);
    EXPECT_EQ(d3d11shim::LiveObjects(), liveBefore);
    EXPECT_FALSE(logs.Has("Leak detected"));
    // The pack and its stream formats load side by side, in either order.
    EXPECT_FALSE(logs.Has("a technique's state group was refused"));
    EXPECT_TRUE(debugPass);
    EXPECT_TRUE(sky);
    EXPECT_TRUE(oit);
}

}  // namespace
}  // namespace tavik
