// The splash screens over the services on the sample content and the
// Direct3D 11 stand-in: the clear while the images load, the quad drawn
// with its images and "params" once they have, and nothing left behind.
// Each frame's step is given, so the sequence runs on a clock of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "app/loop/systems_rig.h"
#include "render/game_render_pipe.h"
#include "d3d11/d3d11.h"
#include "render/splash_screens.h"
#include "support/d3d11_views.h"
#include "support/harness.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/rendering/physics_debug_renderer.h"
#include "tavik/rendering/pipeline_assets.h"

namespace tavik::test {
namespace {

constexpr AssetName kStudio("rgba=Korvo_studio.tga.rgba.tex");
constexpr AssetName kTitle("rgba=Korvo_title.tga.rgba.tex");
constexpr AssetName kLoading("rgba=Korvo_loading.tga.rgba.tex");
constexpr float kStep = 0.1f;

const void* ResourceAt(const d3d11shim::DrawRecord& r, u32 slot) {
    for (const d3d11shim::BoundObject& o : r.resources)
        if (o.slot == slot && o.stage == d3d11shim::Stage::Pixel) return ViewedResource(o.object);
    return nullptr;
}

std::vector<u8> ConstantsAt(const d3d11shim::DrawRecord& r, u32 slot) {
    for (const d3d11shim::ConstantSnapshot& c : r.constants)
        if (c.slot == slot && c.stage == d3d11shim::Stage::Pixel) return c.bytes;
    return {};
}

std::vector<u8> FirstTexel(gx::GpuDevice& device, TextureId id) {
    std::vector<unsigned char> data;
    d3d11shim::RegionKind kind;
    EXPECT_TRUE(d3d11shim::ReadSubresource(static_cast<ID3D11Resource*>(device.GetNativeTexture(id)), 0, 0, &data,
                                           &kind));
    data.resize(4);
    return data;
}

TextureId LoadedTexture(SplashScreens& splash, AssetName name) {
    return TextureAsset(splash.Assets().Find(name)).Id();
}

struct FitCase {
    int width, height;  // the window, so the back buffer
    float scaleX, scaleY;
};

class SplashScreensGpu : public ::testing::TestWithParam<FitCase> {};

// The sample's first image (the studio's card) is 320 x 128 and the loading image 16 x 16.
TEST_P(SplashScreensGpu, WhiteFadeInClearsWhiteThenDrawsTheFittedImageAndLeavesNothing) {
    Watchdog watchdog;
    LogCapture log;
    SystemsRig rig;
    rig.workers = 1;
    rig.window.width = GetParam().width;
    rig.window.height = GetParam().height;
    SplashConfig configs[2];
    configs[0].texture = kStudio;
    configs[0].effect = {SplashEffect::WhiteFade, SplashEffect::BlackFade, 0.5f, 0.5f, 0.5f};
    configs[1].texture = kTitle;
    configs[1].effect = {SplashEffect::BlackFade, SplashEffect::BlackFade, 0.5f, 0.5f, 0.5f};

    std::unique_ptr<LocalScope<1024>> state;
    SplashScreens* splash = nullptr;
    u32 idsBefore = 0, loadingFrames = 0, drawnFrames = 0;
    bool checked = false;
    rig.frame = [&](Scope& scratch, GameSystems& systems, internal::ThreadId& t) {
        gx::GpuDevice& device = *systems.m_gpuDevice;
        gx::GpuContext& context = *device.GetImmediateContext();
        const TextureId backBuffer = systems.m_backBuffer;
        if (!splash) {
            // The pipeline's targets come from a job: counted once they are in.
            if (!systems.m_renderPipe->IsReady()) return false;
            idsBefore = device.NumLiveIds();
            state = std::make_unique<LocalScope<1024>>("local");
            splash = state->Get().New<SplashScreens>(state->Get(), 2, configs, kLoading, *systems.m_assetScope,
                                                     *systems.m_textureFactory, device);
        }
        splash->Assets().Update(t);
        d3d11shim::ClearDrawJournal();
        if (!int(splash->m_loaded)) {
            ++loadingFrames;
            splash->Draw(scratch, context, backBuffer, false, kStep);
            EXPECT_EQ(FirstTexel(device, backBuffer), std::vector<u8>(4, 255)) << "the white fade-in's background";
            EXPECT_TRUE(d3d11shim::DrawJournal().empty());
            return loadingFrames > 2000;
        }
        splash->Draw(scratch, context, backBuffer, true, kStep);
        ++drawnFrames;
        if (!checked) {
            checked = true;
            const std::vector<d3d11shim::DrawRecord> draws = d3d11shim::DrawJournal();
            EXPECT_TRUE(log.Has("Splash screen loaded"));
            if (draws.size() != 1) {
                ADD_FAILURE() << draws.size() << " draws on the first loaded frame";
                return true;
            }
            const d3d11shim::DrawRecord& r = draws[0];
            EXPECT_EQ(r.call, "Draw");
            EXPECT_EQ(r.args[0], 4u) << "a strip of two triangles";
            EXPECT_EQ(r.topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
            EXPECT_EQ(ViewedResource(r.renderTargets[0]), device.GetNativeTexture(backBuffer));
            // Resource lists 1 and 2 are the program's registers 0 and 2.
            EXPECT_EQ(ResourceAt(r, 0), device.GetNativeTexture(LoadedTexture(*splash, kStudio)));
            EXPECT_EQ(ResourceAt(r, 2), device.GetNativeTexture(LoadedTexture(*splash, kLoading)));
            // White fading in: a tenth of a second into half a second.
            const SplashParams expected = SplashSequence::MakeParams(1.0f, 0.8f, 1.0f, kStep, u32(GetParam().width),
                                                                     u32(GetParam().height), 320, 128, 16, 16);
            const std::vector<u8> bytes = ConstantsAt(r, 0);
            EXPECT_EQ(bytes.size(), sizeof(SplashParams));
            EXPECT_EQ(std::memcmp(bytes.data(), &expected, std::min(bytes.size(), sizeof expected)), 0);
            SplashParams seen{};
            std::memcpy(&seen, bytes.data(), std::min(bytes.size(), sizeof seen));
            EXPECT_FLOAT_EQ(seen.scaleOffset[0], GetParam().scaleX);
            EXPECT_FLOAT_EQ(seen.scaleOffset[1], GetParam().scaleY);
            EXPECT_FLOAT_EQ(seen.fade[0], 0.8f);

            // A frame far shorter than the pacing step waits out 3 ms and
            // advances the least step.
            const auto start = std::chrono::steady_clock::now();
            splash->Draw(scratch, context, backBuffer, true, 0.0005f);
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3));
            EXPECT_FLOAT_EQ(splash->Sequence().SplashTime(), kStep + SplashSequence::kMinStep);
        }
        if (!splash->Finished() && drawnFrames < 100) return false;
        EXPECT_TRUE(splash->Finished());
        EXPECT_EQ(splash->Sequence().Current(), 1u);

        // The start-up state's leaving path: the ids, each worker's share,
        // then the destructor.
        splash->ReleaseGpuResources(device);
        EXPECT_TRUE(splash->Assets().Release(t));
        state.reset();
        splash = nullptr;
        device.Present();
        EXPECT_EQ(device.NumLiveIds(), idsBefore);
        return true;
    };
    rig.Run();
    EXPECT_TRUE(checked);
    EXPECT_GT(loadingFrames, 0u);
    EXPECT_TRUE(log.Has("Splash finished"));
    EXPECT_EQ(log.Count("Leak detected"), 0);
}

INSTANTIATE_TEST_SUITE_P(Fit, SplashScreensGpu,
                         ::testing::Values(FitCase{640, 400, 2.0f, 3.125f},   // centred at one texel per pixel
                                           FitCase{160, 100, 1.0f, 1.5625f}));  // wider: shrunk

// The services request the physics debug renderer's shader pack and
// stream formats with their own assets.
TEST(PhysicsDebugAssets, TheRendererKeepsItsShaderPack) {
    Watchdog watchdog;
    SystemsRig rig;
    rig.workers = 1;
    bool seen = false;
    rig.frame = [&](Scope&, GameSystems& systems, internal::ThreadId&) {
        seen = true;
        EXPECT_EQ(systems.m_physicsDebugRenderer->Shaders().Storage(), systems.m_assetScope->Find(kPipelineEffectAsset));
        EXPECT_GE(systems.m_physicsDebugRenderer->Shaders().Slot(), 0);
        EXPECT_NE(systems.m_assetScope->Find(kTestShaderFormatAsset), nullptr);
        return true;
    };
    rig.Run();
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace tavik::test
