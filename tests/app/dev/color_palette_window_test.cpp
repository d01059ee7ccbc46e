// The colour palette editor: its buttons' gradients, the clipboard text and
// a frame of the window on a headless GUI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dev/color_palette_window.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/core/keys.h"
#include "tavik/imgui/imgui_lock.h"

namespace tavik::test {
namespace {

// The largest draw, which lands on the upper end of a range, as 0 does on the lower.
constexpr u32 kMaxDraw = 0xFFFFFFFFu;
constexpr float kPi = 3.1415927f;

// A scripted generator: Next hands out values in order and gives 0 once they run out. next tells
// how many of them were used.
struct PaletteDraws {
    std::vector<u32> values;
    size_t next = 0;
    static u32 Next(void* self) {
        auto* d = static_cast<PaletteDraws*>(self);
        return d->next < d->values.size() ? d->values[d->next++] : 0;
    }
};

class ColorPaletteTest : public ::testing::Test {
protected:
    // The callback writes into m_clipboard, which is destroyed before gui because it is declared
    // after it. Clearing the callback here keeps the GUI from reaching a dead string while it
    // shuts down.
    void TearDown() override {
        if (ImGui::GetCurrentContext()) ImGui::GetIO().SetClipboardTextFn = nullptr;
    }
    static void Capture(void* user, const char* text) { *static_cast<std::string*>(user) = text; }
    void Draw() {
        ImGuiLock lock;
        ImGuiColorPaletteWindow::DrawEditor(&window, &lock);
    }
    // Routes the GUI's clipboard to m_clipboard.
    void CaptureClipboard() {
        // GetIO belongs to the current context, so this GUI's context has to be made current
        // first.
        ImGui::SetCurrentContext(&gui.Context());
        ImGui::GetIO().SetClipboardTextFn = &Capture;
        ImGui::GetIO().ClipboardUserData = &m_clipboard;
    }

    ImGuiHeadless gui{1280, 2000};
    LocalScope<4096> m_scope{"palette"};  // developer windows live in scopes
    // A reference to an object living in m_scope, so m_scope must stay declared above it.
    ImGuiColorPaletteWindow& window = *m_scope->New<ImGuiColorPaletteWindow>();
    std::string m_clipboard;
};

TEST_F(ColorPaletteTest, ClearGivesAFlatGrey) {
    // Gives Clear something to undo.
    window.Randomise(nullptr, nullptr);  // the thread's generator
    window.Clear();
    window.Sample();
    for (const TVec3<float>& c : window.m_samples) {
        // Clear leaves the frequency at 1, so equal samples mean that the amplitude is zero.
        EXPECT_EQ(c.x, 0.5f);
        EXPECT_EQ(c.y, 0.5f);
        EXPECT_EQ(c.z, 0.5f);
    }
}

TEST_F(ColorPaletteTest, SamplesRunFromZeroToOne) {
    // A ramp: cos(2 pi (t / 2 - 1/2)) goes from -1 at t = 0 to 1 at t = 1.
    window.m_gradient.offset = {0.5f, 0.5f, 0.5f};
    window.m_gradient.amp = {0.5f, 0.5f, 0.5f};
    window.m_gradient.freq = {0.5f, 0.5f, 0.5f};
    window.m_gradient.phase = {-0.5f, -0.5f, -0.5f};
    window.Sample();
    EXPECT_NEAR(window.m_samples[0].x, 0.0f, 1e-6f);
    // Sample i lies at t = i / 255, so the last one reaches t = 1 exactly: 0.5 + 0.5 * cos(0) = 1.
    EXPECT_NEAR(window.m_samples[255].x, 1.0f, 1e-6f);
    EXPECT_NEAR(window.m_samples[127].x, window.m_gradient.Evaluate(127.0f / 255.0f).x, 1e-6f);
}

TEST_F(ColorPaletteTest, RandomiseTakesFiveDrawsPerChannelInOrder) {
    // x: 1, 0, pi, -pi; y: 0, 1, 0 (one factor 0), pi; z: all from 0.
    PaletteDraws draws{{kMaxDraw, 0, kMaxDraw, kMaxDraw, 0, 0, kMaxDraw, kMaxDraw, 0, kMaxDraw, 0, 0, 0, 0, 0}};
    // The five draws of a channel are offset, amplitude, two factors whose product scales pi for
    // the frequency, and the phase from -pi to pi. For y the factors are 1 and 0, so the frequency
    // is 0.
    window.Randomise(&PaletteDraws::Next, &draws);
    EXPECT_EQ(draws.next, 15u);
    const CosGradient& g = window.m_gradient;
    EXPECT_FLOAT_EQ(g.offset.x, 1.0f);
    EXPECT_FLOAT_EQ(g.amp.x, 0.0f);
    EXPECT_FLOAT_EQ(g.freq.x, kPi);
    EXPECT_FLOAT_EQ(g.phase.x, -kPi);
    EXPECT_FLOAT_EQ(g.offset.y, 0.0f);
    EXPECT_FLOAT_EQ(g.amp.y, 1.0f);
    EXPECT_FLOAT_EQ(g.freq.y, 0.0f);
    EXPECT_FLOAT_EQ(g.phase.y, kPi);
    EXPECT_FLOAT_EQ(g.offset.z, 0.0f);
    EXPECT_FLOAT_EQ(g.freq.z, 0.0f);
    EXPECT_FLOAT_EQ(g.phase.z, -kPi);
}

TEST_F(ColorPaletteTest, ClipboardTextOfAKnownGradient) {
    CosGradient g;
    g.offset = {0.5f, 0.25f, 1.0f};
    g.amp = {0.5f, 0.5f, 0.5f};
    g.freq = {1.0f, 2.0f, 1.0f / 3.0f};
    g.phase = {0.0f, -0.25f, kPi};
    // Numbers carry six significant digits without trailing zeros: a third becomes 0.333333, pi
    // 3.14159 and 1.0 just 1.
    EXPECT_EQ(ImGuiColorPaletteWindow::ClipboardText(g),
              "gradient = {\r\n"
              "\toffset = { 0.5, 0.25, 1 },\r\n"
              "\tamp    = { 0.5, 0.5, 0.5 },\r\n"
              "\tfreq   = { 1, 2, 0.333333 },\r\n"
              "\tphase  = { 0, -0.25, 3.14159 },\r\n"
              "}\r\n");
}

TEST_F(ColorPaletteTest, TheWindowsButtonsAndCtrlC) {
    auto draw = [&] { Draw(); };
    gui.Frame(draw);
    EXPECT_EQ(gui.Id("Color Palette Editor", {"Clear"}), 0u) << "a closed window is not drawn";

    window.SetOpen(true);
    // The widgets must have been drawn once before their ids can be looked up.
    gui.Frame(draw);
    CaptureClipboard();
    gui.Press(gui.Id("Color Palette Editor", {"Clear"}), draw);
    EXPECT_EQ(window.m_gradient.offset.y, 0.5f);
    EXPECT_EQ(window.m_gradient.freq.z, 1.0f);

    gui.Press(gui.Id("Color Palette Editor", {"Copy to clipboard"}), draw);
    EXPECT_EQ(m_clipboard, ImGuiColorPaletteWindow::ClipboardText(window.m_gradient));

    // The button left the same text here, so it is emptied to prove that the shortcut copies by
    // itself.
    m_clipboard.clear();
    // Both keys are down during the frame that follows and are released after it, so later frames
    // do not see the shortcut.
    gui.Renderer().InputLayer().Key(Key::LeftControl, InputAction::Press);
    gui.Renderer().InputLayer().Key('C', InputAction::Press);
    gui.Frame(draw);
    EXPECT_EQ(m_clipboard, ImGuiColorPaletteWindow::ClipboardText(window.m_gradient));
    gui.Renderer().InputLayer().Key('C', InputAction::Release);
    gui.Renderer().InputLayer().Key(Key::LeftControl, InputAction::Release);

    // Without a clipboard callback nothing is handed anywhere.
    ImGui::GetIO().SetClipboardTextFn = nullptr;
    m_clipboard.clear();
    gui.Press(gui.Id("Color Palette Editor", {"Copy to clipboard"}), draw);
    EXPECT_TRUE(m_clipboard.empty());

    // Without a lock nothing is drawn.
    gui.Activate(gui.Id("Color Palette Editor", {"Randomise"}));
    const CosGradient before = window.m_gradient;
    gui.Frames(2, [&] { ImGuiColorPaletteWindow::DrawEditor(&window, nullptr); });
    EXPECT_EQ(window.m_gradient.offset.x, before.offset.x);
    EXPECT_EQ(window.m_gradient.amp.x, before.amp.x);
}

}  // namespace
}  // namespace tavik::test
