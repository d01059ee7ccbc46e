// Pipeline stages: the 64-stage limit, the masks a collection derives, and a
// stage bit without a stage.
#include <gtest/gtest.h>

#include "gx/scene_test_support.h"
#include "support/harness.h"
#include "tavik/core/assert.h"

namespace tavik {
namespace {

TEST(Pipeline, SixtyFourStagesFitAndTheNextIsRefused) {
    LocalScope<8192> scope;
    // The position in modes is the stage index. The stages given 2, 4 and 3 come back as bits 2, 5
    // and 63 of the sorted mask, while those left at 0 stay out of it; stage 63 covers the top
    // bit.
    std::vector<u32> modes(64, 0);
    modes[2] = 2;
    modes[5] = 4;
    modes[63] = 3;
    test::FakePipeline pipeline(modes);
    gx::Pipeline* p = &pipeline;
    gx::PipelineCollection collection(scope, p);
    ASSERT_EQ(pipeline.m_indices.size(), 64u);
    EXPECT_EQ(pipeline.m_indices[63], 63u);
    EXPECT_EQ(collection.Stages().stageMask, ~gx::StageMask(0));
    EXPECT_EQ(collection.Stages().passMask, 0xFFFFFFFFu) << "pass indices 0-31, each twice";
    EXPECT_EQ(collection.Infos().Size(), 1u);
    EXPECT_EQ(collection.Infos()[0].stageMask, ~gx::StageMask(0));
    EXPECT_EQ(collection.Infos()[0].sortedStageMask,
              (gx::StageMask(1) << 2) | (gx::StageMask(1) << 5) | (gx::StageMask(1) << 63));
    EXPECT_EQ(collection.Stages().stages[5].pass->shaderPassIdx, 5u);

    // A 65th stage changes nothing.
    gx::RenderPass pass{};
    gx::PipelineStages stages;
    gx::PipelineStagesInitializer init(stages);
    gx::StageIndex index = 0;
    // Filling all 64 places with the same zeroed pass keeps passMask at bit 0 alone, so a change
    // made by the refused stage would show.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(init.AddStage(&pass, 0, index));
    {
        test::ExpectAssertions expect;
        EXPECT_FALSE(init.AddStage(&pass, 0, index));
        EXPECT_TRUE(expect.Saw("index < sizeof(StageMask)*8"));
    }
    EXPECT_EQ(index, gx::kNoStage);
    EXPECT_EQ(stages.stages.size(), 64u);
    EXPECT_EQ(stages.passMask, 1u);
}

TEST(Pipeline, SubsetsAreCollectedAndANullPipelineGivesNone) {
    LocalScope<4096> scope;
    test::FakePipeline pipeline({0, 1, 0});
    // The key is a subset number and the value its stages: subset 0 holds stages 0 and 1, subset 1
    // holds stage 2. Subset 7 is never set and must give an empty mask.
    pipeline.subsets[0] = 0b011;
    pipeline.subsets[1] = 0b100;
    gx::Pipeline* p = &pipeline;
    gx::PipelineCollection collection(scope, p);
    EXPECT_EQ(collection.CollectStageMask(0), 0b011u);
    EXPECT_EQ(collection.CollectStageMask(1), 0b100u);
    EXPECT_EQ(collection.CollectStageMask(7), 0u);
    EXPECT_EQ(collection.Infos()[0].sortedStageMask, 0u) << "sort mode 1 folds no depth in";

    test::ExpectAssertions expect;
    gx::Pipeline* none = nullptr;
    // The null pipeline is reported through an assertion, yet the collection is still built and
    // can be queried; it just holds nothing.
    gx::PipelineCollection empty(scope, none);
    EXPECT_EQ(empty.NumPipelines(), 0u);
    EXPECT_EQ(empty.CollectStageMask(0), 0u);
    EXPECT_TRUE(expect.Saw("pipeline"));
}

TEST(PipelineDeathTest, AStageBitWithoutItsStageIsFatal) {
    // The block runs in a child process, so the hook can't affect other tests. It prints to stderr
    // because that is what the pattern is matched against. Two stages account for bits 0 and 1, so
    // stray bit 5 names a stage that was never added, and the child must exit with 255.
    EXPECT_EXIT(
        {
            internal::SetFatalErrorHook(+[](const char*, const char* text) { fprintf(stderr, "fatal: %s\n", text); });
            LocalScope<4096> scope;
            test::FakePipeline pipeline({0, 0});
            pipeline.strayBits = gx::StageMask(1) << 5;
            gx::Pipeline* p = &pipeline;
            gx::PipelineCollection collection(scope, p);
        },
        ::testing::ExitedWithCode(255), "fatal: Returned a bit in the stage mask, but didn't initialize that stage\\?");
}

}  // namespace
}  // namespace tavik
