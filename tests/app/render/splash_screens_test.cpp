// The splash sequence's timing: images in order, the last held while the
// game loads, the profile request at each new image, and an empty sequence
// that does not hold start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "records/profile_capture.h"
#include "render/splash_screens.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

SplashEffect Image(float in, float hold, float out) {
    SplashEffect e;
    e.inDuration = in;
    e.holdDuration = hold;
    e.outDuration = out;
    return e;
}

TEST(SplashScreens, EmptySequenceIsFinishedAtOnce) {
    SplashSequence none(0, nullptr);
    EXPECT_EQ(int(none.m_finished), 1);
    none.Step(false, 1.0f);
    EXPECT_EQ(int(none.m_finished), 1);
}

TEST(SplashScreens, ImagesInOrderLastHeldUntilLoaded) {
    const SplashEffect images[2] = {Image(0.25f, 0.5f, 0.25f), Image(0.25f, 0.5f, 0.25f)};
    g_profileCapture.startupRequest = 0;
    SplashSequence splash(2, images);
    // First image: one second; then the next image raises the profile request.
    for (int i = 0; i < 9; ++i) splash.Step(false, 0.1f);
    EXPECT_EQ(splash.Current(), 0u);
    EXPECT_EQ(int(g_profileCapture.startupRequest), 0);
    splash.Step(false, 0.15f);
    EXPECT_EQ(splash.Current(), 1u);
    EXPECT_EQ(int(g_profileCapture.startupRequest), 1);
    g_profileCapture.startupRequest = 0;
    // The last image holds as long as the game is not loaded.
    for (int i = 0; i < 100; ++i) splash.Step(false, 0.1f);
    EXPECT_EQ(int(splash.m_finished), 0);
    // Loaded: it fades out and the sequence is finished.
    splash.Step(true, 0.1f);
    EXPECT_EQ(int(splash.m_finished), 0);
    splash.Step(true, 0.2f);
    EXPECT_EQ(int(splash.m_finished), 1);
    EXPECT_EQ(int(g_profileCapture.startupRequest), 0);
}


SplashEffect Fades(SplashEffect::Transition in, SplashEffect::Transition out, float inDuration, float hold,
                   float outDuration) {
    SplashEffect e = Image(inDuration, hold, outDuration);
    e.in = in;
    e.out = out;
    return e;
}

struct SplashStepCase {
    float step;
    float advance;
};

class SplashSteps : public ::testing::TestWithParam<SplashStepCase> {};

TEST_P(SplashSteps, AFrameAdvancesByItsStepClamped) {
    const SplashEffect image = Image(10.0f, 10.0f, 10.0f);
    SplashSequence splash(1, &image);
    splash.Step(true, GetParam().step);
    EXPECT_FLOAT_EQ(splash.SplashTime(), GetParam().advance);
}

INSTANTIATE_TEST_SUITE_P(Clamp, SplashSteps,
                         ::testing::Values(SplashStepCase{0.5f, 0.444f}, SplashStepCase{0.0005f, 0.001f},
                                           SplashStepCase{0.1f, 0.1f}));

TEST(SplashScreens, FadesFollowTheEffect) {
    // No fade-in: fully visible at once.
    {
        const SplashEffect image = Image(0.0f, 1.0f, 1.0f);
        SplashSequence splash(1, &image);
        splash.Step(true, 0.01f);
        EXPECT_EQ(splash.Visible(), 1.0f);
        EXPECT_EQ(splash.White(), 0.0f);
    }
    // No hold: straight from the fade-in to the fade-out.
    {
        const SplashEffect image = Image(0.1f, 0.0f, 0.2f);
        SplashSequence splash(1, &image);
        splash.Step(true, 0.05f);
        EXPECT_FLOAT_EQ(splash.Visible(), 0.5f);
        splash.Step(true, 0.15f);
        EXPECT_FLOAT_EQ(splash.Visible(), 0.5f) << "half way through the fade-out";
    }
    // From white: the whiteness falls, the background is white, and the
    // fade-out to white raises it again.
    {
        const SplashEffect image = Fades(SplashEffect::WhiteFade, SplashEffect::WhiteFade, 1.0f, 1.0f, 1.0f);
        SplashSequence splash(1, &image);
        splash.Step(true, 0.25f);
        EXPECT_FLOAT_EQ(splash.White(), 0.75f);
        EXPECT_EQ(splash.Visible(), 1.0f);
        EXPECT_EQ(splash.Grey(), 1.0f);
        const SplashParams p = splash.Params(64, 64, 32, 32, 0, 0);
        for (float g : p.background) EXPECT_EQ(g, 1.0f);
        for (int i = 0; i < 10; ++i) splash.Step(true, 0.2f);
        EXPECT_NEAR(splash.White(), 0.25f, 1e-4f);
    }
}

TEST(SplashScreens, AnImageWithoutFadeOutEndsWithItsHold) {
    const SplashEffect images[2] = {Image(0.1f, 0.1f, 0.0f), Image(0.1f, 0.1f, 0.0f)};
    g_profileCapture.startupRequest = 0;
    SplashSequence splash(2, images);
    splash.Step(true, 0.15f);
    EXPECT_EQ(splash.Current(), 0u);
    splash.Step(true, 0.1f);
    EXPECT_EQ(splash.Current(), 1u);
    EXPECT_EQ(int(g_profileCapture.startupRequest), 1);
    g_profileCapture.startupRequest = 0;
    splash.Step(true, 0.25f);
    EXPECT_EQ(int(splash.m_finished), 1);
}

TEST(SplashScreens, TheLastImageHoldsWhileLoadingAndSaysSoOncePerProcess) {
    LogCapture log;
    const SplashEffect image = Image(0.25f, 0.5f, 0.25f);
    for (int sequence = 0; sequence < 2; ++sequence) {
        SplashSequence splash(1, &image);
        for (int i = 0; i < 1000; ++i) splash.Step(false, 0.444f);
        EXPECT_EQ(int(splash.m_finished), 0);
        EXPECT_FLOAT_EQ(splash.SplashTime(), 0.75f);
        EXPECT_EQ(splash.Visible(), 1.0f);
    }
    // An earlier test of the process may have written it already.
    EXPECT_LE(log.Count("Splash being held for loading tasks..."), 1);
}

TEST(SplashScreens, ParamsPlaceTheImageAndTheLoadingImage) {
    // Half the screen each way: centred at one texel per pixel; the loading
    // image an eighth of the screen, at the bottom left.
    const SplashParams p = SplashSequence::MakeParams(1.0f, 0.25f, 0.5f, 1.0f, 128, 64, 64, 32, 16, 8);
    const float expected[16] = {1, 1, 1, 1, 2, 2, -0.5f, -0.5f, 0.25f, 0.5f, std::fabs(std::sin(1.0f)), 0, 8, 8, 0, -7};
    EXPECT_EQ(std::memcmp(&p, expected, sizeof(expected)), 0);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(&p)[i], expected[i]) << i;

    struct FitCase {
        u32 w, h;
        float scaleX, scaleY;
    };
    // Wider than the screen: shrunk by the larger ratio, keeping its aspect;
    // taller likewise.
    for (const FitCase& c : {FitCase{3840, 1080, 1.0f, 2.0f}, FitCase{960, 2160, 4.0f, 1.0f}}) {
        const SplashParams fit = SplashSequence::MakeParams(0, 0, 1, 0, 1920, 1080, c.w, c.h, 0, 0);
        EXPECT_FLOAT_EQ(fit.scaleOffset[0], c.scaleX) << c.w;
        EXPECT_FLOAT_EQ(fit.scaleOffset[1], c.scaleY) << c.w;
        EXPECT_FLOAT_EQ(fit.scaleOffset[2], -0.5f * (c.scaleX - 1.0f)) << c.w;
        EXPECT_FLOAT_EQ(fit.scaleOffset[3], -0.5f * (c.scaleY - 1.0f)) << c.w;
    }
}

}  // namespace
}  // namespace tavik::test
