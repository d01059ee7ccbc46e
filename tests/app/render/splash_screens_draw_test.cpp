// A splash effect of a kind the script should not give: each frame's draw
// step reports it, then fades as from black, in and out.
#include <gtest/gtest.h>

#include "render/splash_screens.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

TEST(SplashScreensDraw, AnUnknownFadeKindCountsAsBlack) {
    SplashEffect image;
    image.in = static_cast<SplashEffect::Transition>(7);
    image.out = static_cast<SplashEffect::Transition>(2);
    image.inDuration = 1.0f;
    image.holdDuration = 1.0f;
    image.outDuration = 1.0f;
    SplashSequence splash(1, &image);
    {
        ExpectAssertions asserts;
        splash.Step(true, 0.25f);
        EXPECT_GE(asserts.Count(), 1);
        EXPECT_FLOAT_EQ(splash.Visible(), 0.25f);
        EXPECT_EQ(splash.White(), 0.0f);
        EXPECT_EQ(splash.Grey(), 0.0f);
    }
    {
        ExpectAssertions asserts;
        for (int i = 0; i < 8; ++i) splash.Step(true, 0.25f);
        EXPECT_GE(asserts.Count(), 1);
        EXPECT_FLOAT_EQ(splash.Visible(), 0.75f) << "a quarter into the fade-out";
        EXPECT_EQ(splash.White(), 0.0f);
    }
}

}  // namespace
}  // namespace tavik::test
