/*
 * Checks how a mapping list takes over the input a player is holding or moving, and how the
 * mapping widgets show and rename inputs. The first tests call the capture functions directly on
 * hand-built key arrays and device states. The GUI tests write a state into the fixture's devices,
 * draw a widget through WidgetWindow in a headless ImGui, and then read the mapping or the name
 * database. An open list is ImGui state that lives from frame to frame, so the order of frames,
 * clicks and state changes matters there.
 */
#include "tavik/input/mapping_widgets.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <vector>

#include "input/input_devices_fixture.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "support/input_rig.h"
#include "tavik/core/keys.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/input/input_device_states.h"
#include "tavik/input/input_names.h"
#include "tavik/input/joystick_database.h"
#include "tavik/input/joystick_devices.h"
#include "tavik/input/vr_hands_devices.h"
#include "thread/support.h"

namespace tavik {
namespace {

TEST(MappingCapture, KeysTakeTheLowestListedKeyHeldOtherThanTheCurrent) {
    struct Case {
        std::vector<s32> held;
        s32 current;
        s32 expected;
    };
    const Case cases[] = {
        {{}, 'A', -1},
        {{'A'}, 'A', -1},               // the current key changes nothing
        {{'A', 'B'}, 'A', 'B'},         // another key held beside it
        {{'Z', 'C', 'Q'}, 'A', 'C'},    // the lowest code
        {{'!', 'D'}, 'A', 'D'},         // '!' has no text, so is not listed
        {{Key::Escape}, -1, Key::Escape},
        {{Key::NumpadEnter}, 0, Key::NumpadEnter},
        {{10}, 0, -1},                  // below the list
    };
    for (const Case& c : cases) {
        bool down[512] = {};
        for (s32 k : c.held) down[k] = true;
        EXPECT_EQ(CaptureKey(down, 512, c.current), c.expected) << c.current;
    }
    // The second argument is the number of entries, so index 39 is the last one that may be read.
    // It is the apostrophe, which is listed, so the second check shows that the search reaches the
    // very last entry.
    bool short_[40] = {};
    short_[35] = true;
    EXPECT_EQ(CaptureKey(short_, 40, 0), -1) << "'#' has no text";
    short_[39] = true;
    EXPECT_EQ(CaptureKey(short_, 40, 0), '\'');
}

TEST(MappingCapture, MouseButtonsZeroToFourOtherThanTheCurrent) {
    bool down[8] = {false, true, false, true, false, false, true, true};
    EXPECT_EQ(CaptureMouseButton(down, 8, 0), 1);
    EXPECT_EQ(CaptureMouseButton(down, 8, 1), 3);
    down[3] = false;
    EXPECT_EQ(CaptureMouseButton(down, 8, 1), -1) << "buttons 5 to 7 are never captured";
}

TEST(MappingCapture, GamepadButtonsTakeTheLowestNamedBitOutsideTheMask) {
    struct Case {
        u32 pressed, mask, expected;
    };
    // The values are button bits, not button numbers, and 0 means that nothing was taken. 0x0400 |
    // 0x8000 gives 0x8000: a bit without a name is stepped over and does not end the search.
    const Case cases[] = {
        {0x1000, 0x1000, 0},           // pressing a button already in the mask does nothing
        {0x1000 | 0x2000, 0x1000, 0x2000},
        {0x0400 | 0x0800, 0, 0},       // bits 10 and 11 have no name
        {0x0400 | 0x8000, 0, 0x8000},
        {1u << 25, 0, 1u << 25},
        {1u << 26, 0, 0},              // above the list
        {0x3, 0x4, 0x1},
    };
    for (const Case& c : cases) EXPECT_EQ(CaptureGamepadButton(c.pressed, c.mask), c.expected) << c.pressed;
}

// Triggers rest at -1, not 0, and entries 4 and 5 of previous are theirs. Both sides have to be
// set: with previous left at 0, an untouched trigger would look like a movement of 1.0 and win
// over the sticks.
GamepadState RestingPad() {
    GamepadState s{};
    s.leftTrigger = s.rightTrigger = -1.0f;
    s.previous[4] = s.previous[5] = -1.0f;
    return s;
}

TEST(MappingCapture, GamepadAxesMoveMoreThanTwoSteps) {
    GamepadState s = RestingPad();
    EXPECT_EQ(CaptureGamepadAxis(s), -1) << "triggers at rest";
    s.leftStickX = 1.9f / 255;
    EXPECT_EQ(CaptureGamepadAxis(s), -1) << "less than 2/255";
    s.leftStickX = 2.5f / 255;
    EXPECT_EQ(CaptureGamepadAxis(s), 0);
    s.rightStickY = -3.0f / 255;
    EXPECT_EQ(CaptureGamepadAxis(s), 3) << "the largest change";
    s.rightTrigger = -1.0f + 3.0f / 255;
    EXPECT_EQ(CaptureGamepadAxis(s), 3) << "a tie goes to the first";
    s.rightTrigger = 0.0f;
    EXPECT_EQ(CaptureGamepadAxis(s), 5);
}

// Lists axes 0 to 2, one hat and buttons 0 to 11. Tests then move or press inputs inside and
// outside these masks.
JoystickState Wheel() {
    JoystickState s = JoystickState();
    s.axisMask = 0b0000'0111;
    s.hatMask = 0b0001;
    s.buttonMask[0] = 0xFFF;  // 12 buttons
    return s;
}

TEST(MappingCapture, JoystickAxesMoveMoreThanEightStepsAndMustBeListed) {
    JoystickState s = Wheel();
    s.axes[1] = 7.5f / 255;
    EXPECT_EQ(CaptureJoystickAxis(s, false), -1) << "a stick's 2/255 is not enough";
    s.axes[1] = 8.5f / 255;
    EXPECT_EQ(CaptureJoystickAxis(s, false), 1);
    // Axis 1 is still 8.5/255 away from rest and listed, yet the result is -1. The largest change
    // is picked first and only then checked against the list; there is no falling back to the next
    // largest.
    s.axes[5] = 20.0f / 255;
    EXPECT_EQ(CaptureJoystickAxis(s, false), -1) << "the largest change is on an axis the wheel lacks";
    EXPECT_EQ(CaptureJoystickAxis(s, true), 5) << "listed when every input is shown";
    // Making previous equal to the current value takes axis 5 out of the running, since capture
    // looks at the change and not the position. Axis 2 then moves down by as much as axis 1 moved
    // up, so the sign does not count.
    s.previous[5] = s.axes[5];
    s.previous[2] = 0.5f;
    s.axes[2] = 0.5f - 8.5f / 255;
    EXPECT_EQ(CaptureJoystickAxis(s, false), 1) << "a tie goes to the first";
}

TEST(MappingCapture, JoystickButtonsTakeTheHighestListedPressed) {
    JoystickState s = Wheel();
    EXPECT_EQ(CaptureJoystickButton(s, false), -1);
    s.pressed.Set(3);
    s.pressed.Set(7);
    EXPECT_EQ(CaptureJoystickButton(s, false), 7);
    s.pressed.Set(20);  // the wheel has 12 buttons
    EXPECT_EQ(CaptureJoystickButton(s, false), 7);
    EXPECT_EQ(CaptureJoystickButton(s, true), 20);
    // Numbers from 128 on are hat directions, four to a hat in the order up, down, left, right.
    // 128 + 5 is therefore the second hat's down, and 128 + 1 the first hat's. Unlike with axes,
    // an unlisted button is passed over for the highest listed one, 129.
    s.pressed.Set(128 + 5);  // hat 2, which the wheel lacks
    s.pressed.Set(128 + 1);  // hat 1 down
    EXPECT_EQ(CaptureJoystickButton(s, false), 129);
    EXPECT_EQ(CaptureJoystickButton(s, true), 133);

    EXPECT_TRUE(JoystickButtonListed(nullptr, 143, false)) << "no device: everything is listed";
    EXPECT_FALSE(JoystickButtonListed(nullptr, 144, true));
    EXPECT_FALSE(JoystickAxisListed(nullptr, 8, true));
}

TEST(MappingCapture, VrInputsStayInsideTheModelsListAndSkipTheCurrent) {
    VrHandsState s{};
    s.pressed.Set(30);
    EXPECT_EQ(CaptureVrButton(s, VrHandsNumButtons(1), 0), -1) << "past Vive's 26 buttons";
    EXPECT_EQ(CaptureVrButton(s, VrHandsNumButtons(0), 0), 30);
    // Button 30 is still pressed but lies past the 26 listed, so with 4 as the current one nothing
    // is left to take.
    s.pressed.Set(4);
    EXPECT_EQ(CaptureVrButton(s, 26, 4), -1) << "the current one";
    EXPECT_EQ(CaptureVrButton(s, 26, 0), 4);

    s.axes[7] = 0.5f;
    EXPECT_EQ(CaptureVrAxis(s, VrHandsNumAxes(1), 0), -1) << "Vive lists 6 axes";
    EXPECT_EQ(CaptureVrAxis(s, VrHandsNumAxes(2), 0), 7);
    EXPECT_EQ(CaptureVrAxis(s, VrHandsNumAxes(2), 7), -1) << "the current one";
    s.axes[7] = 1.9f / 255;
    EXPECT_EQ(CaptureVrAxis(s, 8, 0), -1);
}

TEST(MappingWidgets, ListSizesAndNamesFollowTheModel) {
    EXPECT_EQ(VrHandsNumButtons(VrModelFromString("Vive")), 26);
    EXPECT_EQ(VrHandsNumButtons(VrModelFromString("Pimax")), 256);
    EXPECT_EQ(VrHandsNumAxes(VrModelFromString("oculus")), 8);
    EXPECT_EQ(VrHandsNumAxes(0), 24);
    {
        // Each of the three calls below gets a number out of range and must raise one assertion
        // besides returning its fallback. The block keeps the expectation away from the checks
        // that follow.
        test::ExpectAssertions expect;
        EXPECT_EQ(VrHandsNumButtons(9), 256) << "an unknown number counts as generic";
        EXPECT_EQ(VrHandsNumAxes(-1), 24);
        EXPECT_STREQ(GetAxtraAxisModeName(3), "?");
        EXPECT_EQ(expect.Count(), 3);
    }

    EXPECT_STREQ(GetAxtraAxisModeName(0), "No extra axis");
    EXPECT_STREQ(GetAxtraAxisModeName(1), "Join with extra axis");
    EXPECT_STREQ(GetAxtraAxisModeName(2), "Overlay extra axis");

    struct Case {
        s32 button;
        const char* format;
        s32 argument;
    };
    // Names count from 1 while button numbers count from 0. For 133, 133 - 128 = 5; 5 / 4 = 1
    // gives the second DPad and 5 % 4 = 1 gives Down. A number outside 0 to 143 is shown
    // unchanged.
    const Case cases[] = {{0, "Button %d", 1},          {127, "Button %d", 128},    {128, "DPad %d Up", 1},
                          {133, "DPad %d Down", 2},     {143, "DPad %d Right", 4},  {144, "Invalid Button %d", 144},
                          {-1, "Invalid Button %d", -1}};
    for (const Case& c : cases) {
        s32 argument = 0;
        EXPECT_STREQ(JoystickState::GetButtonNameFormat(c.button, &argument), c.format) << c.button;
        EXPECT_EQ(argument, c.argument) << c.button;
    }
}

TEST(MappingWidgets, ParameterSlidersShowPercentagesAndNeverStoreZero) {
    EXPECT_FLOAT_EQ(SensitivityFromSlider(50.0f, true), -0.5f);
    EXPECT_FLOAT_EQ(SensitivityFromSlider(50.0f, false), 0.5f);
    // A stored 0 means "not set" and reads back as 100%, so a slider pulled to the bottom has to
    // store a tiny value instead; otherwise it would jump to full. The same holds for the
    // exponent, with 0.01.
    EXPECT_FLOAT_EQ(SensitivityFromSlider(0.0f, false), 0.001f);
    EXPECT_FLOAT_EQ(SensitivityFromSlider(0.0f, true), 0.001f) << "also with Invert on";
    EXPECT_FLOAT_EQ(SensitivitySliderValue(0.0f), 100.0f) << "not set reads as 1";
    EXPECT_FLOAT_EQ(SensitivitySliderValue(-0.5f), 50.0f);
    EXPECT_FLOAT_EQ(ExponentSliderValue(0.0f), 100.0f);
    EXPECT_FLOAT_EQ(ExponentSliderValue(2.5f), 250.0f);
    EXPECT_FLOAT_EQ(ExponentFromSlider(0.0f), 0.01f);
    EXPECT_FLOAT_EQ(ExponentFromSlider(150.0f), 1.5f);
}

// Draws widgets into one window of a headless developer GUI.
class WidgetWindow {
public:
    // One frame; remembers where the window's first item sits.
    template <class F>
    void Frame(F&& draw) {
        gui.Frame([&] { InWindow(draw); });
    }
    // Clicks the first item drawn by draw: press, then release.
    template <class F>
    void ClickFirst(F&& draw) {
        // The first frame lays the window out and fills m_first, which the mouse position is
        // computed from. Press and release need a frame each, because ImGui sees a click as a
        // change of the button between frames.
        Frame(draw);
        gui.MouseAt(int(m_first.x) + 8, int(m_first.y) + 8);
        gui.MouseButton(true);
        Frame(draw);
        gui.MouseButton(false);
        Frame(draw);
    }
    // Presses the item of that id path (ID scopes under the window).
    template <class F>
    void Press(ImGuiID id, F&& draw) {
        gui.Press(id, [&] { InWindow(draw); });
    }
    ImGuiID Window() { return gui.Id("widgets", {}); }
    // Hashes the bytes of the pointer itself, as ImGui does for an id pushed as a pointer. The
    // address passed must be that of the very object the widget draws, since a copy gives another
    // id.
    static ImGuiID Under(ImGuiID seed, const void* pointer) { return ImHashData(&pointer, sizeof pointer, seed); }

    test::ImGuiHeadless gui;

private:
    template <class F>
    void InWindow(F& draw) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 700));
        ImGui::Begin("widgets");
        m_first = ImGui::GetCursorScreenPos();
        draw();
        ImGui::End();
    }
    ImVec2 m_first;
};

class MappingWidgetsGui : public test::InputDevicesTest {
protected:
    WidgetWindow gui;
};

InputMapping VrMapping(const char* model) {
    InputMapping m;
    m.device = InputDeviceClass::VrHands;
    strncpy(m.vr.model, model, sizeof m.vr.model - 1);
    return m;
}

// A live VR device with button 30 pressed: the open list takes it only when
// the model lists 256 buttons.
TEST_F(MappingWidgetsGui, AnOpenVrListCapturesOnlyButtonsOfItsModel) {
    for (const char* model : {"Vive", "Pimax"}) {
        VrHandsState& s = devices->VrHands().m_states[0];
        s = VrHandsState{};
        strncpy(s.modelName, model, sizeof s.modelName - 1);
        s.model = VrModelFromString(model);
        s.pressed.Set(30);
        devices->VrHands().m_valid[0] = 1;
        InputMapping m = VrMapping(model);
        bool changed = false;
        // Results are gathered over the three frames of the click, as the frame that takes the
        // button need not be the last. Button 30 is pressed from the start, so the model's list
        // length decides: past Vive's 26 the index stays 0, within Pimax's 256 it becomes 30.
        gui.ClickFirst([&] { changed |= DrawVrButtonMapping(m.vr, *devices); });
        EXPECT_EQ(m.vr.input.index, s.model == 1 ? 0 : 30) << model;
        EXPECT_EQ(changed, s.model != 1) << model;
    }
}

// A joystick axis combo sits after its rename button, in a scope of its label.
ImGuiID AxisCombo(WidgetWindow& gui, const InputMapping::Joystick& joystick, const char* label) {
    // The label goes in twice, first as the scope and then as the combo inside it.
    return test::ImGuiHeadless::Under(test::ImGuiHeadless::Under(gui.Under(gui.Window(), &joystick), label), label);
}

TEST_F(MappingWidgetsGui, AnOpenJoystickListCapturesAnAxisAboveEightSteps) {
    JoystickDevices& joysticks = devices->Joysticks();
    JoystickState& s = joysticks.m_states[0];
    s = Wheel();
    s.vendorId = 0x046D;
    s.productId = 0xC24F;
    joysticks.m_valid[0] = 1;
    InputMapping m;
    m.kind = InputMapping::Range;
    m.device = InputDeviceClass::Joystick;
    // The vendor id sits in the upper 32 bits and the product id in the lower. Both must match the
    // state set above for the mapping to find this device.
    m.joystick.vidPid = u64(0x046D) << 32 | 0xC24F;
    m.joystick.input.index = 0;
    auto draw = [&] { DrawJoystickAxisMapping(m.joystick, *devices, *database, false); };

    s.axes[2] = 7.0f / 255;
    gui.Frame(draw);
    gui.Press(AxisCombo(gui, m.joystick, "##a"), draw);
    EXPECT_EQ(m.joystick.input.index, 0) << "below 8/255";
    s.axes[2] = 9.0f / 255;
    // No click or key comes with this frame, so taking axis 2 depends on the list still being open
    // from the press before.
    gui.Frame(draw);
    EXPECT_EQ(m.joystick.input.index, 2) << "the list stayed open and took the axis";
}

// Names come from devices, files and peers: they are shown as text, never
// formatted nor used as ids.
TEST_F(MappingWidgetsGui, NamesWithFormatsAndIdMarkersAreShownAsTheyAre) {
    const u64 key = u64(0x044F) << 32 | 0xB664;
    // Used as a format, these names would read arguments that are not there, and %n would write
    // through one. Used as ids, the part from ### on would make all entries the same item. All 144
    // buttons and 8 axes get such a name, and the widgets are drawn with every input shown.
    for (s32 b = 0; b < 144; ++b) database->SetButtonNameLocked(key, b, "%s%s%s%s%n###same");
    for (s32 a = 0; a < 8; ++a) database->SetAxisNameLocked(key, a, "%n%s###same");
    InputMapping button;
    button.device = InputDeviceClass::Joystick;
    button.joystick.vidPid = key;
    InputMapping axis = button;
    axis.kind = InputMapping::Range;
    axis.joystick.input.extraAxisMode = 1;
    auto drawButton = [&] { DrawJoystickButtonMapping(button.joystick, *devices, *database, true); };
    gui.Frame(drawButton);
    gui.Press(test::ImGuiHeadless::Under(gui.Under(gui.Window(), &button.joystick), "##button"), drawButton);
    gui.Frame(drawButton);
    auto drawAxis = [&] { DrawJoystickAxisMapping(axis.joystick, *devices, *database, true); };
    gui.Frame(drawAxis);
    gui.Press(AxisCombo(gui, axis.joystick, "##e"), drawAxis);
    gui.ClickFirst(drawAxis);  // the rename dialog, prefilled with the name
    InputMapping vr = VrMapping("%s%n###x");
    gui.ClickFirst([&] { DrawVrAxisMapping(vr.vr, *devices); });
    EXPECT_EQ(button.joystick.input.index, 0);
    EXPECT_EQ(axis.joystick.input.index, 0);
}

TEST_F(MappingWidgetsGui, ARenamedJoystickButtonKeepsItsNicknameInTheDatabase) {
    const u64 key = u64(0x046D) << 32 | 0xC24F;  // the G29, whose button 4 is "R Paddle"
    InputMapping m;
    m.device = InputDeviceClass::Joystick;
    m.joystick.vidPid = key;
    m.joystick.input.index = 4;
    auto draw = [&] { DrawJoystickButtonMapping(m.joystick, *devices, *database, false); };
    gui.ClickFirst(draw);  // the rename button opens the dialog
    gui.Frame(draw);       // which focuses its text field
    gui.gui.Type("Shift Up");
    gui.Frame(draw);
    char popup[32];
    // The rename button sits in a scope numbered one above the button index, hence 4 + 1. The
    // popup's window name is built from that button's id, and looking the window up by this name
    // gives 0 if it is not open.
    const ImGuiID rename = test::ImGuiHeadless::Under(gui.Under(gui.Window(), &m.joystick), 4 + 1);
    const ImGuiID dialog = gui.gui.Id(test::ImGuiHeadless::PopupName(test::ImGuiHeadless::Under(rename, "Rename"), popup), {});
    ASSERT_NE(dialog, 0u) << "the dialog is open";
    // The dialog's confirming button has the same label as the one that opened it; the dialog's id
    // as seed keeps the two apart.
    gui.Press(test::ImGuiHeadless::Under(dialog, "Rename"), draw);
    EXPECT_STREQ(database->GetButtonName(key, 4), "Shift Up") << "typed over the prefilled name";
    EXPECT_EQ(m.joystick.input.index, 4) << "a rename leaves the mapping";
}

}  // namespace
}  // namespace tavik
