// ImGuiLock, ImGuiWindow and the shared widgets on a headless renderer.
#include <gtest/gtest.h>

#include <cstring>

#include "support/imgui_headless.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_widgets.h"

namespace tavik {
namespace {

// Drives the lock, the window wrapper and the rename widget through whole frames of a headless
// renderer and checks what each leaves behind. A draw function builds its lock and windows as
// locals, so they close in reverse order before the frame ends. Frame runs that function once,
// while Press and Type feed input to it; state that must last between frames lives in the test
// body.
class ImGuiLockTest : public ::testing::Test {
protected:
    test::ImGuiHeadless m_gui;
};

TEST_F(ImGuiLockTest, ALockHoldsTheRendererOnlyInsideItsWorkersFrame) {
    { ImGuiLock none; EXPECT_FALSE(none); }
    m_gui.Frame([&] {
        ImGuiLock lock;
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock.Renderer(), &m_gui.Renderer());
        EXPECT_TRUE(m_gui.Renderer().dbg_IsLocked());
    });
    EXPECT_FALSE(m_gui.Renderer().dbg_IsLocked());
    { ImGuiLock after; EXPECT_FALSE(after); }
}

// The use counted in the first frame shows in the second. That frame takes only an uncounted lock,
// so the flag is down again in the third.
TEST_F(ImGuiLockTest, ACountedUseSetsTheInputFlagAtTheNextFrameOnly) {
    m_gui.Frame([] { ImGuiLock counted(ImGuiLockMode::Default, true); });
    m_gui.Frame([] {
        EXPECT_TRUE(ImGuiRenderer::InputFlag());
        ImGuiLock uncounted;
    });
    m_gui.Frame([] { EXPECT_FALSE(ImGuiRenderer::InputFlag()); });
}

// Under the minimal GUI a full-only lock fails outright. A lock that shows it succeeds, but each
// window must still opt in through its last argument, or it is never begun.
TEST_F(ImGuiLockTest, TheMinimalGuiOpensOnlyWindowsThatAskForIt) {
    m_gui.Renderer().SetMinimalGui(true);
    m_gui.Frame([] {
        { ImGuiLock full(ImGuiLockMode::FullOnly); EXPECT_FALSE(full); }
        ImGuiLock lock(ImGuiLockMode::ShowsMinimalGui);
        EXPECT_TRUE(lock.MinimalGui());
        bool open = true;
        {
            ImGuiWindow dev(lock, "Dev", &open);
            EXPECT_FALSE(dev.begun);
        }
        ImGuiWindow shown(lock, "Shown", &open, 0, 1, 0, 0, true);
        EXPECT_TRUE(shown.visible);
    });
}

TEST_F(ImGuiLockTest, ClosingADeveloperWindowClearsItsOpenFlag) {
    ImGuiDeveloperWindow window("Tool");
    window.SetOpen(true);
    auto draw = [&] {
        ImGuiLock lock;
        ImGuiWindow w(lock, window, 1, 200, 100);
    };
    m_gui.Frame(draw);
    EXPECT_TRUE(window.IsOpen());
    // The close button is a widget with its own id under the window, and pressing it needs draw so
    // that the window is there to receive the click.
    m_gui.Press(m_gui.Id("Tool", {"#CLOSE"}), draw);
    EXPECT_FALSE(window.IsOpen());
    m_gui.Frame([&] {
        ImGuiLock lock;
        ImGuiWindow w(lock, window);
        EXPECT_FALSE(w.begun);
    });
}

TEST_F(ImGuiLockTest, RenamableTextKeepsNamesOutOfFormats) {
    char buffer[256] = {};
    const char* text = "Wheel %s %n ###x";
    bool popup = false, confirmed = false;
    auto draw = [&] {
        ImGuiLock lock;
        ImGuiWindow w(lock, "Names", nullptr);
        // The call stands left of the || so the widget is drawn in every frame, even after
        // confirmed has become true. Swapping the operands would stop drawing it.
        confirmed = ImGui::RenamableText(text, buffer, "Joystick %d", 3, "Rename", &popup) || confirmed;
    };
    m_gui.Frame(draw);
    // The widget's ids nest under the window and then under the index 3, so rows with the same
    // label stay apart.
    const ImGuiID scope = test::ImGuiHeadless::Under(m_gui.Id("Names", {}), 3);
    m_gui.Press(test::ImGuiHeadless::Under(scope, "Rename"), draw);
    EXPECT_TRUE(popup);
    EXPECT_STREQ(buffer, "Wheel %s %n ###x");
    m_gui.Type("Pedals");  // the focused field starts with all its text selected
    char name[32];
    const ImGuiID popupId = test::ImGuiHeadless::Under(scope, "Rename");
    m_gui.Press(m_gui.Id(test::ImGuiHeadless::PopupName(popupId, name), {"Rename"}), draw);
    EXPECT_TRUE(confirmed);
    // A pointer comparison: confirming redirects text to the caller's buffer, which must therefore
    // outlive it.
    EXPECT_EQ(text, buffer);
    EXPECT_STREQ(text, "Pedals");
    EXPECT_FALSE(popup);

    // No current text: the default format of the index.
    text = nullptr;
    m_gui.Press(test::ImGuiHeadless::Under(scope, "Rename"), draw);
    EXPECT_STREQ(buffer, "Joystick 3");
}

TEST_F(ImGuiLockTest, TheIconGlyphsAreTheirCodePoints) {
    struct Case {
        const char* glyph;
        unsigned code;
    } cases[] = {{ImGuiIcon::kArrows, 0xF07E},   {ImGuiIcon::kHand, 0xF0A4},   {ImGuiIcon::kAdd, 0xF0FE},
                 {ImGuiIcon::kGamepad, 0xF11B},  {ImGuiIcon::kKeyboard, 0xF11C}, {ImGuiIcon::kRename, 0xF14B},
                 {ImGuiIcon::kMouse, 0xF245},    {ImGuiIcon::kJoystick, 0xF287}, {ImGuiIcon::kDelete, 0xF2D3}};
    for (const Case& c : cases) {
        unsigned code = 0;
        // UTF-8 uses three bytes for code points from U+0800 to U+FFFF, where all of these lie.
        ASSERT_EQ(ImTextCharFromUtf8(&code, c.glyph, nullptr), 3);
        EXPECT_EQ(code, c.code);
    }
}

}  // namespace
}  // namespace tavik
