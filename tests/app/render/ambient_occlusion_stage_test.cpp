// The ambient-occlusion stage: when it clears to white instead of running
// the AOFX passes, the clamps on the frame's parameters, the one shared
// context that lives as long as some stage does, and the sample track's
// surfaces in the depth it reads.
#include <cmath>

#include "aofx_fixture.h"
#include "contentpack/model_writer.h"
#include "gx/gx_fixture.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

class AmbientOcclusionStageTest : public AofxFixture {};

TEST_F(AmbientOcclusionStageTest, WithoutOcclusionTheTargetIsClearedToWhite) {
    struct Case {
        const char* what;
        void (*change)(AofxParams&);
    };
    const Case cases[] = {
        {"switched off", [](AofxParams& p) { p.m_enabled = false; }},
        {"every layer disabled",
         [](AofxParams& p) {
             for (AofxLayer& l : p.m_layers) l.layerProcess = AofxLayerProcess::Disabled;
         }},
        {"disabled below the enum's range",
         [](AofxParams& p) {
             for (AofxLayer& l : p.m_layers) l.layerProcess = AofxLayerProcess::Type(-7);
         }},
    };
    auto stage = MakeStage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Context().ClearTexture(m_a, {0.0f, 0.0f, 0.0f, 0.0f});
        AofxParams params;
        c.change(params);
        ClearJournals();
        Submit(*stage, params);
        EXPECT_TRUE(Passes().empty()) << "no AOFX pass";
        EXPECT_TRUE(IsWhite(m_a));
    }
}

TEST_F(AmbientOcclusionStageTest, BelowFeatureLevelElevenTheStageOnlyClears) {
    Start({0x1002, D3D_FEATURE_LEVEL_10_1});
    ASSERT_FALSE(HasFatalFailure());
    auto stage = MakeStage();
    EXPECT_EQ(AmbientOcclusionStage::SharedContext(), nullptr);
    EXPECT_EQ(AmbientOcclusionStage::LiveStages(), 0);
    ClearJournals();
    Submit(*stage, AofxParams());
    EXPECT_TRUE(Passes().empty());
    EXPECT_TRUE(IsWhite(m_a));
    stage.reset();
    EXPECT_EQ(AmbientOcclusionStage::LiveStages(), 0) << "it never counted itself";
}

TEST_F(AmbientOcclusionStageTest, APackWithoutAnAofxTechniqueClearsToWhite) {
    m_without = {"amd_dilate"};
    Start({});
    ASSERT_FALSE(HasFatalFailure());
    std::unique_ptr<AmbientOcclusionStage> stage;
    {
        ExpectAssertions expect;
        stage = MakeStage();
        EXPECT_TRUE(expect.Saw("index >= 0"));
    }
    ClearJournals();
    Submit(*stage, AofxParams());
    EXPECT_TRUE(Passes().empty());
    EXPECT_TRUE(IsWhite(m_a));
}

TEST_F(AmbientOcclusionStageTest, TheFramesParametersAreClampedIntoTheContext) {
    auto stage = MakeStage();
    AofxParams params;
    AofxLayer& layer = params.m_layers[0];
    layer.layerProcess = AofxLayerProcess::Type(9);
    layer.sampleCount = AofxSampleCount::Type(-4);
    layer.bilateralBlurRadius = AofxBlurRadius::Type(12);
    layer.pixelScale = 5.0f;
    layer.useNormals = true;  // but no normal buffer
    layer.distanceFade = 0.0f;
    Submit(*stage, params);
    const AofxContext& c = Ctx();
    EXPECT_EQ(c.m_layerProcess[0], AofxLayerProcess::Deinterleave_8);
    EXPECT_EQ(c.m_sampleQuality[0], AofxSampleCount::Low);
    EXPECT_EQ(c.m_blurRadius[0], AofxBlurRadius::Radius_16);
    EXPECT_EQ(c.m_layerScale[0], 2.0f);
    EXPECT_EQ(c.m_normalOption[0], 0);
    EXPECT_EQ(m_device->GetTextureInfo(Impl().m_inputAO[0]).format, u32(gx::TextureFormat::R16F));
    EXPECT_TRUE(std::isinf(c.m_recipFadeDistance[0]));
    EXPECT_TRUE(std::isinf(Impl().m_cacheAOData[0].recipFadeDistance)) << "passed on unguarded";
    EXPECT_EQ(c.m_outputChannelMask, 8u);
    EXPECT_EQ(c.m_outputBlend, &AmbientOcclusionStage::kOutputBlend);
    EXPECT_EQ(c.m_context, m_device->GetImmediateContext()) << "reset after the frame";

    // With a normal buffer the option holds and the input keeps normals.
    Submit(*stage, params, m_b);
    EXPECT_EQ(Ctx().m_normalOption[0], 1);
    EXPECT_EQ(m_device->GetTextureInfo(Impl().m_inputAO[0]).format, u32(gx::TextureFormat::RGBA16F));
}

TEST_F(AmbientOcclusionStageTest, StagesShareOneContextThatEndsWithTheLast) {
    const u32 before = m_device->NumLiveIds();
    auto first = MakeStage();
    AofxContext* shared = AmbientOcclusionStage::SharedContext();
    ASSERT_NE(shared, nullptr);
    const ConstantBufferId patterns = Impl().m_cbSamplePatterns;
    auto second = MakeStage(48, 24);
    EXPECT_EQ(AmbientOcclusionStage::SharedContext(), shared);
    EXPECT_EQ(AmbientOcclusionStage::LiveStages(), 2);
    EXPECT_EQ(Impl().m_cbSamplePatterns, patterns) << "recreated under the same id";
    EXPECT_EQ(shared->m_inputWidth, 48u) << "the latest stage's size";

    first.reset();
    ASSERT_EQ(AmbientOcclusionStage::SharedContext(), shared);
    ClearJournals();
    Submit(*second, AofxParams());
    EXPECT_EQ(Passes().back(), "AOFX") << "occlusion still runs for the other stage";

    second.reset();
    EXPECT_EQ(AmbientOcclusionStage::SharedContext(), nullptr);
    EXPECT_EQ(AmbientOcclusionStage::LiveStages(), 0);
    EXPECT_FALSE(Impl().m_cbSamplePatterns.IsValid());
    EXPECT_FALSE(Impl().m_dilateAO.IsValid());
    EXPECT_EQ(m_device->NumLiveIds(), before) << "every AOFX object released";

    // A later stage builds a new context around the same object.
    auto third = MakeStage();
    ClearJournals();
    Submit(*third, AofxParams());
    EXPECT_EQ(Passes().back(), "AOFX");
}

// The occlusion reads the depth pre-pass, which draws the materials' shader
// pass 9: a track surface left out of it is far away to the occlusion, and
// nothing darkens at a car's or a barrier's foot on it.
TEST(AmbientOcclusionSampleTrack, EveryTrackSurfaceDrawsInTheDepthPrePass) {
    content::ModelDescription d;
    std::string error;
    ASSERT_TRUE(content::ParseModelJson(ReadFile(TAVIK_SAMPLE_SOURCE "/src/ring.model.json"), d, error)) << error;
    ASSERT_TRUE(d.materialPack);
    ASSERT_FALSE(d.materialPack->materials.empty());
    for (const content::PackMaterialSource& m : d.materialPack->materials)
        EXPECT_TRUE(m.passMask & (1u << 9)) << m.name;
}

}  // namespace
}  // namespace tavik::test
