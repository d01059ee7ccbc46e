// The board's developer window in headless ImGui frames: its menu entry,
// the lists and picks the scripts hand it, and the device's shortcuts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board_rig.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/midi/xtouch_mini_dev_window.h"

namespace tavik {
namespace {

class XTouchMiniWindow : public ::testing::Test {
protected:
    // Members initialise in declaration order, so the rig exists before Make builds the board, and
    // the board before its window is asked for.
    XTouchMiniWindow() : board(rig.Make()), window(*board.DevWindow()) {}

    void Frame() {
        gui.Frame([&] {
            ImGuiLock lock;
            window.Draw(lock, 1.0f / 60, nullptr);
        });
    }
    // A layer A button of the device, pressed or released, then a frame.
    void Button(u32 b, bool down) {
        // Layer A's buttons are notes from 8 up, so button 0 is note 8 and button 8 is note 16.
        // DeliverNow returns after the board's callback has run, so the frame that follows sees
        // the new state.
        rig.midi.DeliverNow({u8(down ? 0x90 : 0x80), u8(8 + b), u8(down ? 127 : 0)});
        Frame();
    }
    // Press and release each get a frame, because the window acts on a press and must then see the
    // buttons up before it takes another.
    void Tap(u32 b) {
        Button(b, true);
        Button(b, false);
    }
    // Opens the window and hands it the lists.
    void Systems(std::vector<const char*> names) {
        board.DevSelectTweakSystem(ArrayView<const char*>(names.data(), u32(names.size())));
    }
    std::string Groups(std::vector<const char*> names) {
        return board.DevSelectGroup(ArrayView<const char*>(names.data(), u32(names.size())));
    }

    test::ImGuiHeadless gui;
    test::BoardRig rig;
    XTouchMini& board;
    XTouchMiniDevWindow& window;
};

TEST_F(XTouchMiniWindow, IsListedUnderHardware) {
    EXPECT_STREQ(window.GetName(), "XTouchMini");
    for (int level : {0, 1, 5}) EXPECT_STREQ(window.GetCategory(level), "Hardware");
    EXPECT_EQ(window.GetMenuDepth(), 1);
    EXPECT_EQ(window.GetCategoryOrder(0), 1000);
    EXPECT_EQ(window.GetItemOrder(), 1000);
    EXPECT_EQ(window.GetWindowFlags(), 64);
    EXPECT_TRUE(window.IsEnabled());
    EXPECT_TRUE(window.ShowInMinimalGui());
    EXPECT_EQ(window.GetShortcut(), nullptr);
}

TEST_F(XTouchMiniWindow, TweakSystemsAreSortedInPlaceAndThePickStays) {
    const char* names[] = {"two", "one", "three"};
    // The return value is the current pick, empty so far, and not an entry of the list just handed
    // over.
    EXPECT_STREQ(window.SelectTweakSystem(ArrayView<const char*>(names)), "");
    EXPECT_STREQ(names[0], "one");
    EXPECT_STREQ(names[1], "three");
    EXPECT_STREQ(names[2], "two");
    window.SetOpen(true);
    Tap(0);
    EXPECT_EQ(window.TweakSystem(), "two");
    const char* others[] = {"b", "a"};
    // The pick is kept although the new list does not hold it, which differs from how groups
    // behave.
    EXPECT_STREQ(window.SelectTweakSystem(ArrayView<const char*>(others)), "two");
}

TEST_F(XTouchMiniWindow, WithoutAPickButtonZeroTakesTheLastAndOneTheFirst) {
    window.SetOpen(true);
    Systems({"b", "c", "a"});
    // The list is sorted to a, b, c. With no pick, button 0 starts at the end with c and then
    // steps back to b.
    Tap(0);
    EXPECT_EQ(window.TweakSystem(), "c");
    Tap(0);
    EXPECT_EQ(window.TweakSystem(), "b");
    Tap(1);
    EXPECT_EQ(window.TweakSystem(), "c");
    // Stepping forward from c, the last entry, wraps round to a.
    Tap(1);
    EXPECT_EQ(window.TweakSystem(), "a");
}

TEST_F(XTouchMiniWindow, ButtonOneWithoutAPickTakesTheFirst) {
    window.SetOpen(true);
    Systems({"b", "a"});
    Tap(1);
    EXPECT_EQ(window.TweakSystem(), "a");
}

TEST_F(XTouchMiniWindow, AHeldButtonActsOnceUntilAllAreReleased) {
    window.SetOpen(true);
    Systems({"a", "b", "c"});
    Button(1, true);
    // If a held button repeated, these two frames would move the pick from a to b and then c.
    Frame();
    Frame();
    EXPECT_EQ(window.TweakSystem(), "a");
    // Another button while one is held does nothing either.
    Button(0, true);
    Button(1, false);
    EXPECT_EQ(window.TweakSystem(), "a");
    Button(0, false);
    // Both buttons are up by now, so this press counts and steps from a to b.
    Tap(1);
    EXPECT_EQ(window.TweakSystem(), "b");
}

TEST_F(XTouchMiniWindow, GroupsKeepAListedPickElseTakeTheFirst) {
    EXPECT_EQ(Groups({"z"}), "z");
    EXPECT_EQ(Groups({"x", "y"}), "x");
    // The pick x is kept though it is no longer first. In the call before, z was missing from the
    // list, so the first entry replaced it.
    EXPECT_EQ(Groups({"y", "x", "w"}), "x");
    EXPECT_EQ(Groups({}), "");
    EXPECT_EQ(window.Group(), "");
}

TEST_F(XTouchMiniWindow, GroupButtonsStepWithoutWrapping) {
    window.SetOpen(true);
    Groups({"x", "y", "z"});
    // With x picked, the first entry, stepping back stays put.
    Tap(6);
    EXPECT_EQ(window.Group(), "x");
    Tap(7);
    Tap(7);
    EXPECT_EQ(window.Group(), "z");
    Tap(7);
    EXPECT_EQ(window.Group(), "z");
    Tap(6);
    EXPECT_EQ(window.Group(), "y");
    EXPECT_EQ(Groups({"x", "y"}), "y");
}

TEST_F(XTouchMiniWindow, ClickingAGroupPicksIt) {
    window.SetOpen(true);
    Groups({"x", "y"});
    Frame();
    const ImGuiID groups = test::ImGuiHeadless::Under(gui.Id("XTouchMini", {"##groups"}), 1);
    // A click spans several frames in ImGui, down in one and up in a later one, so the helper is
    // given the drawing to repeat.
    gui.Press(test::ImGuiHeadless::Under(groups, "y"), [&] {
        ImGuiLock lock;
        window.Draw(lock, 1.0f / 60, nullptr);
    });
    EXPECT_EQ(window.Group(), "y");
}

TEST_F(XTouchMiniWindow, FadeValuesOutOfRangeAreIgnored) {
    rig.midi.DeliverNow({0xB0, 9, 0});  // slider A at 0: the fade value shows
    board.DevSetEncoderFadeValue(7, 1, 0.5f);
    // Encoders run from 0 to 7 and layers from 0 to 1. The stray writes use 0.75 so that one
    // landing on encoder 7 of layer B would show in the check below.
    board.DevSetEncoderFadeValue(8, 1, 0.75f);
    board.DevSetEncoderFadeValue(7, 2, 0.75f);
    EXPECT_FLOAT_EQ(board.GetEncoderValue(7, 1), 0.5f);
    board.DevSetEncoderFadeValue(0, 0, 0.25f);
    EXPECT_FLOAT_EQ(board.GetEncoderValue(0, 0), 0.25f);
    board.DevSetEncoderName(8, 0, "far");
    board.DevSetEncoderName(1, 0, nullptr);
    window.SetOpen(true);
    // Draws once with the ignored index and the null name having been handed over.
    Frame();
}

TEST_F(XTouchMiniWindow, ButtonEightShowsAndHidesTheWindow) {
    EXPECT_FALSE(window.IsOpen());
    Tap(8);
    EXPECT_TRUE(window.IsOpen());
    Tap(8);
    EXPECT_FALSE(window.IsOpen());
    // Layer B's button 8 is no shortcut.
    rig.midi.DeliverNow({0x90, 40, 127});
    Frame();
    rig.midi.DeliverNow({0x80, 40, 0});
    Frame();
    EXPECT_FALSE(window.IsOpen());
    Systems({"a"});
    // Note 32 is button 0 of layer B, which must not pick a system as layer A's button 0 would.
    rig.midi.DeliverNow({0x90, 32, 127});
    Frame();
    EXPECT_EQ(window.TweakSystem(), "");
}

TEST_F(XTouchMiniWindow, AWindowWhoseBoardIsGoneDrawsNothing) {
    window.SetOpen(true);
    Groups({"x"});
    // The board goes first: its window lives on in the parts' scope.
    test::BoardRig other;
    test::HeapScope holder{1 << 12};
    // Held by pointer so that the test decides when it ends: it owns the orphaned window and must
    // outlast the frames that draw it.
    auto* parts = new test::HeapScope(1 << 16);
    XTouchMini* gone = holder.Get().New<XTouchMini>(parts->Get());
    XTouchMiniDevWindow* orphan = gone->DevWindow();
    orphan->SetOpen(true);
    // Ends the board alone. The window pointer stays valid, but whatever it draws must no longer
    // reach the board.
    holder.Get().Unwind();
    for (int i = 0; i < 3; ++i)
        gui.Frame([&] {
            ImGuiLock lock;
            orphan->Draw(lock, 1.0f / 60, nullptr);
        });
    delete parts;
    // The first board's window still draws and keeps its group, untouched by the other board's
    // end.
    Frame();
    EXPECT_EQ(window.Group(), "x");
}

}  // namespace
}  // namespace tavik
