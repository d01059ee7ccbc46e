// The splash sequence's timing: images in order, the last held while the
// game loads, the profile request at each new image, and an empty sequence
// that does not hold start-up.
#include <gtest/gtest.h>

#include "loop/game_interrupt.h"
#include "render/splash_screens.h"

namespace tavik::test {
namespace {

SplashConfig Image(float in, float hold, float out) {
    SplashConfig c;
    c.effect.inDuration = in;
    c.effect.holdDuration = hold;
    c.effect.outDuration = out;
    return c;
}

TEST(SplashScreens, EmptySequenceIsFinishedAtOnce) {
    SplashScreens none(0, nullptr, AssetName("rgba=Korvo_loading.tga.rgba.tex"));
    EXPECT_EQ(int(none.m_loaded), 1);
    EXPECT_EQ(int(none.m_finished), 1);
    none.Draw(false, 1.0f);
    EXPECT_EQ(int(none.m_finished), 1);
}

TEST(SplashScreens, ImagesInOrderLastHeldUntilLoaded) {
    const SplashConfig images[2] = {Image(0.25f, 0.5f, 0.25f), Image(0.25f, 0.5f, 0.25f)};
    g_profileCapture.startupRequest = 0;
    SplashScreens splash(2, images, AssetName("rgba=Korvo_loading.tga.rgba.tex"));
    // First image: one second; then the next image raises the profile request.
    for (int i = 0; i < 9; ++i) splash.Draw(false, 0.1f);
    EXPECT_EQ(splash.Current(), 0u);
    EXPECT_EQ(int(g_profileCapture.startupRequest), 0);
    splash.Draw(false, 0.15f);
    EXPECT_EQ(splash.Current(), 1u);
    EXPECT_EQ(int(g_profileCapture.startupRequest), 1);
    g_profileCapture.startupRequest = 0;
    // The last image holds as long as the game is not loaded.
    for (int i = 0; i < 100; ++i) splash.Draw(false, 0.1f);
    EXPECT_EQ(int(splash.m_finished), 0);
    // Loaded: it fades out and the sequence is finished.
    splash.Draw(true, 0.1f);
    EXPECT_EQ(int(splash.m_finished), 0);
    splash.Draw(true, 0.2f);
    EXPECT_EQ(int(splash.m_finished), 1);
    EXPECT_EQ(int(g_profileCapture.startupRequest), 0);
}

}  // namespace
}  // namespace tavik::test
