// The launcher over the headless window system, driven by injected events.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/launcher/launcher_support.h"
#include "core/os/os_window.h"
#include "launcher/launcher.h"
#include "support/harness.h"

namespace tavik {
namespace {

using test::LauncherDriver;
namespace Spot = test::LauncherSpot;

// Runs the start-up code with the launcher option on the test's thread while a LauncherDriver on a
// second thread pushes clicks into the headless screen. The driver has to exist before
// StartWithLauncher is called, as that call returns only when the window is done; the inner braces
// then join the driver's thread before the results are checked. The headless screen and the
// settings file are shared by all tests, so both are cleared before and after each one.
class LauncherWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied, because the pointer from getenv may not outlive the unsetenv below.
        if (const char* display = getenv("DISPLAY")) m_display = display;
        unsetenv("DISPLAY");
        // The driver starts once the present count reaches 1; a count left by an earlier test
        // would let it click before this window shows.
        os::GetHeadlessScreen().Reset();
        GetLaunchSettingsPath(m_path);
        remove(m_path);
    }
    void TearDown() override {
        if (!m_display.empty()) setenv("DISPLAY", m_display.c_str(), 1);
        os::GetHeadlessScreen().Reset();
        remove(m_path);
    }
    void Write(const std::string& text) { ASSERT_TRUE(test::WriteFile(m_path, text)); }
    std::string m_display;
    char m_path[4096];
};

bool StartWithLauncher(GameAppConfig& config) {
    // Writable arrays, since argv takes char* and a string literal is const. No null pointer ends
    // argv, so the count of 3 bounds it.
    char program[] = "Korvo_d11", option[] = "-launcher", value[] = "1";
    char* argv[] = {program, option, value};
    return ConfigureStartUp(config, 3, argv);
}

TEST_F(LauncherWindow, LaunchStartsTheGameAndSavesTheSettings) {
    // No step touches vsync, so finding it true in the saved text proves the file was loaded
    // before it was written.
    Write(R"({"vsync": true})");
    GameAppConfig config;
    bool started;
    {
        LauncherDriver driver({LauncherDriver::Click(Spot::kLaunchX, Spot::kLaunchY)});
        started = StartWithLauncher(config);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(test::ReadFile(m_path),
              "{\n    \"vr\": 0,\n    \"vrResScale\": 1,\n    \"vsync\": true,\n    \"arcade\": false\n}");
    EXPECT_FALSE(os::GetHeadlessScreen().Window().open);
}

TEST_F(LauncherWindow, ClosingEndsTheProgramAndLeavesTheFile) {
    // On one line, unlike the layout a save writes, so even a save of the same values would change
    // the text.
    const std::string before = R"({"vr": 2, "arcade": true})";
    Write(before);
    GameAppConfig config;
    bool started;
    {
        LauncherDriver driver({{os::WindowEvent::Close()}});
        started = StartWithLauncher(config);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_FALSE(started);
    EXPECT_EQ(test::ReadFile(m_path), before);
}

TEST_F(LauncherWindow, HeadsetSupersamplingAndArcadeAreSaved) {
    Write(R"({"vsync": true})");
    GameAppConfig config;
    {
        // The order matters: choosing a headset puts the slider in the second row and moves arcade
        // to the third. The item clicked is number 3 counting from 0, at y = 115 + 3 * 25 = 190.
        // The drag is split into three steps so that frames are presented between press, move and
        // release; its 127 pixels cover five steps of 10%.
        LauncherDriver driver({
            LauncherDriver::Click(Spot::kComboX, Spot::kComboY),
            LauncherDriver::Click(Spot::kItemX, Spot::kFirstItemY + 3 * Spot::kItemHeight),
            // The cursor sits at 100%; dragging five steps right makes 150%.
            {os::WindowEvent::MouseMove(535, Spot::kSecondRowY), os::WindowEvent::ButtonDown(MouseInput::Left)},
            {os::WindowEvent::MouseMove(662, Spot::kSecondRowY)},
            {os::WindowEvent::ButtonUp(MouseInput::Left)},
            LauncherDriver::Click(Spot::kComboX, Spot::kThirdRowY),
            LauncherDriver::Click(Spot::kLaunchX, Spot::kLaunchY),
        });
        EXPECT_TRUE(StartWithLauncher(config));
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(config.vr, VrBackEnd::Oculus);
    EXPECT_FLOAT_EQ(config.vrresscale, 1.5f);
    EXPECT_TRUE(config.arcade);
    EXPECT_EQ(test::ReadFile(m_path),
              "{\n    \"vr\": 3,\n    \"vrResScale\": 1.5,\n    \"vsync\": true,\n    \"arcade\": true\n}");
}

TEST_F(LauncherWindow, AFakeHeadsetFromTheFileStaysChosenAndTheFrameIsDrawn) {
    // 7 is clamped to 4 on loading, which is the fake headset.
    Write(R"({"vr": 7, "vrResScale": 1.25})");
    GameAppConfig config;
    {
        // Opening and cancelling the list changes nothing.
        LauncherDriver driver({LauncherDriver::Click(Spot::kComboX, Spot::kComboY), LauncherDriver::Click(790, 590),
                               LauncherDriver::Click(Spot::kLaunchX, Spot::kLaunchY)});
        EXPECT_TRUE(StartWithLauncher(config));
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(config.vr, VrBackEnd::FakeVr);
    EXPECT_FLOAT_EQ(config.vrresscale, 1.25f);
    std::vector<u32> frame;
    int width = 0, height = 0;
    // Read before TearDown resets the screen; the last frame outlives the closed window.
    ASSERT_TRUE(os::GetHeadlessScreen().LastFrame(&frame, &width, &height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    u32 text = 0;  // pixels in the text colour's range
    // Tests bits 16 to 23 of the pixel, and the comparison adds 0 or 1. The bar of 200 among
    // 480000 pixels tells a drawn page from a blank one without fixing its exact look.
    for (u32 p : frame) text += ((p >> 16) & 0xFF) > 120;
    EXPECT_GT(text, 200u);
}

}  // namespace
}  // namespace tavik
