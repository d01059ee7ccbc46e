// The render pipeline as the game systems build, load and release it.
#include "render/game_render_pipe.h"
#include "config/game_app_config.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"

namespace tavik {
namespace {

class GameRenderPipeTest : public test::GxFixture {
protected:
    void SetUp() override {
        GxFixture::SetUp();
        m_device = MakeDevice();
        ASSERT_NE(m_device, nullptr);
    }
    GameRenderPipe* Make(ArrayView<const TextureId> targets) {
        return GetScope().New<GameRenderPipe>(GetScope(), "Primary", *m_device, m_settings, nullptr, targets, nullptr,
                                              ConstantBufferId(1), 1u, 1u);
    }
    gx::GpuDevice* m_device = nullptr;
    RenderConfig m_settings;
};

TEST_F(GameRenderPipeTest, ReadyOnceInitialisedAfterTheAssets) {
    const TextureId eyes[] = {TextureId(3), TextureId(4)};
    GameRenderPipe* pipe = Make(eyes);
    EXPECT_STREQ(pipe->Name(), "Primary");
    ASSERT_EQ(pipe->Targets().Size(), 2u);
    EXPECT_EQ(pipe->Targets()[1], TextureId(4));
    EXPECT_EQ(&pipe->Settings(), &m_settings);
    pipe->Precache(GetScope(), *m_device, Assets());
    EXPECT_FALSE(pipe->IsReady());
    pipe->Init(GetScope());
    EXPECT_TRUE(pipe->IsReady());
    pipe->ReleaseGpuResources(*m_device);
    EXPECT_FALSE(pipe->IsReady());
}

TEST_F(GameRenderPipeTest, WrongTargetCountsAndAForeignDeviceAreReported) {
    const TextureId three[] = {TextureId(1), TextureId(2), TextureId(3)};
    test::ExpectAssertions expect;
    GameRenderPipe* pipe = Make(three);
    EXPECT_TRUE(expect.Saw("numTargets == 1 || numTargets == 2"));
    EXPECT_EQ(pipe->Targets().Size(), 2u);  // the rest left out, none read past

    gx::GpuDevice* other = MakeDevice();
    ASSERT_NE(other, nullptr);
    pipe->Precache(GetScope(), *other, Assets());
    EXPECT_TRUE(expect.Saw("m_device == systems.m_gpuDevice"));
}

}  // namespace
}  // namespace tavik
