/*
 * Checks the tables that turn input codes into texts and back, for keys, mouse, gamepad, joystick
 * and VR hands, and the default name picked for a whole mapping. The tests walk lists of cases and
 * try codes just outside the ranges. What a failed lookup gives differs by table: a code may
 * answer "Unknown", an empty text or null, and a text may answer 0 or -1. The mapping test rests
 * on the same tables, so a changed text can fail in two places.
 */
#include "tavik/input/input_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/keys.h"
#include "tavik/input/game_control_config.h"

namespace tavik {
namespace {

// Codes outside the table, such as -5 and 319, read "Unknown" like the -1 entry, while a code
// inside it without a name, such as 97, gives an empty text.
TEST(InputNames, KeyTexts) {
    const struct {
        s32 key;
        const char* text;
    } cases[] = {
        {319, "Unknown"}, {-5, "Unknown"},  {-1, "Unknown"}, {97, ""},          {92, "\\"},        {0, "Null"},
        {32, "Space"},    {48, "0"},        {65, "A"},       {90, "Z"},         {96, "`"},         {1, ""},
        {255, ""},        {256, "Special"}, {257, "Esc"},    {282, "F25"},      {283, "Up"},       {287, "LShift"},
        {297, "Del"},     {302, "KP 0"},    {311, "KP 9"},   {317, "KP Equal"}, {318, "KP Enter"},
    };
    for (const auto& c : cases) EXPECT_STREQ(KeyToString(c.key), c.text) << c.key;
    // Each character has its own text: one does not overwrite another.
    const char* a = KeyToString('A');
    const char* b = KeyToString('B');
    EXPECT_STREQ(a, "A");
    EXPECT_STREQ(b, "B");
    EXPECT_NE(a, b);
    EXPECT_STREQ(KeyToString(Key::Escape), "Esc");
}

// Matching ignores case and takes the first hit counting up from -1, so the empty text gives 1,
// the lowest key whose text is empty. No match and null both give 0, which is also the code of
// "Null", so the result alone cannot tell them apart.
TEST(InputNames, StringToKeySearchesFromMinusOne) {
    const struct {
        const char* text;
        s32 key;
    } cases[] = {
        {"unknown", -1}, {"kp enter", 318}, {"a", 65},   {"no such key", 0},
        {"", 1},         {"null", 0},       {"f1", 258}, {"\\", 92},
    };
    for (const auto& c : cases) EXPECT_EQ(StringToKey(c.text), c.key) << c.text;
    EXPECT_EQ(StringToKey(nullptr), 0);
}

TEST(InputNames, MouseAndGamepadAxisTables) {
    EXPECT_STREQ(MouseButtonToString(0), "Left");
    EXPECT_STREQ(MouseButtonToString(7), "Button 8");
    EXPECT_STREQ(MouseButtonToString(8), "Unknown");
    EXPECT_STREQ(MouseButtonToString(-1), "Unknown");
    EXPECT_STREQ(MouseAxisToString(2), "Z");
    EXPECT_STREQ(MouseAxisToString(3), "Unknown");
    EXPECT_STREQ(GamepadAxisToString(5), "RTrigger");
    EXPECT_STREQ(GamepadAxisToString(6), "Unknown");
    EXPECT_EQ(StringToMouseButton("button 5"), 4);
    // A text that is not found gives 0, the same value as the entry "Left".
    EXPECT_EQ(StringToMouseButton("nothing"), 0);
    EXPECT_EQ(StringToMouseAxis("y"), 1);
    EXPECT_EQ(StringToGamepadAxis("rtrigger"), 5);
    EXPECT_EQ(StringToGamepadAxis("Unknown"), 0);
}

// Set bits are joined from the lowest up: 0x1001 is bit 0, "DPad Up", then bit 12, "A". A nameless
// bit still gets its separator, so 0x80000080 ends in "|".
TEST(InputNames, GamepadButtonSets) {
    LocalScope<1024> scope;
    const struct {
        u32 mask;
        const char* text;
    } cases[] = {
        {0x1001, "DPad Up|A"},
        {0, ""},
        {0x2000000, "RThumb Left"},
        {0x400, ""},
        {0x4000000, ""},
        {0x2001000, "A|RThumb Left"},
        {0x80000080, "RThumb|"},  // unnamed bits add their empty text
    };
    for (const auto& c : cases) EXPECT_STREQ(GamepadButtonToString(c.mask, scope), c.text) << c.mask;
    EXPECT_STREQ(GamepadSingleButtonToString(0x3), "");
    EXPECT_STREQ(GamepadSingleButtonToString(0x8000), "Y");

    // Parsing splits at "|" and ORs the parts it knows, so "A||B" is 0x1000 | 0x2000. Parts are
    // not trimmed: "A " with its space matches no button.
    const struct {
        const char* text;
        u32 mask;
    } back[] = {
        {"a|rthumb left", 0x2001000}, {"A||B", 0x3000}, {"", 0}, {"|", 0}, {"nothing", 0},
        {"DPad Up|nothing", 0x1},     {"A ", 0},
    };
    for (const auto& c : back) EXPECT_EQ(StringToGamepadButtons(c.text), c.mask) << c.text;
}

TEST(InputNames, JoystickAndVrTexts) {
    EXPECT_STREQ(JoystickButtonToString(0), "Button 1");
    EXPECT_STREQ(JoystickButtonToString(7), "Button 8");
    EXPECT_STREQ(JoystickButtonToString(127), "Button 128");
    // Codes from 128 up are hat directions, 128 + 4 * hat + direction: 143 is 128 + 4 * 3 + 3,
    // right on the fourth hat. At 144 the answer is null, not "Unknown".
    EXPECT_STREQ(JoystickButtonToString(128), "DPad 1 Up");
    EXPECT_STREQ(JoystickButtonToString(131), "DPad 1 Right");
    EXPECT_STREQ(JoystickButtonToString(143), "DPad 4 Right");
    EXPECT_EQ(JoystickButtonToString(144), nullptr);
    EXPECT_EQ(JoystickButtonToString(-1), nullptr);
    EXPECT_STREQ(JoystickAxisToString(3), "Axis 4");
    EXPECT_EQ(JoystickAxisToString(4), nullptr);

    EXPECT_EQ(VrModelFromString("oculus"), 2);
    EXPECT_EQ(VrModelFromString("WINDOWSMR"), 4);
    EXPECT_EQ(VrModelFromString("Index"), 0);
    EXPECT_EQ(VrModelFromString(nullptr), 0);
    EXPECT_STREQ(VrButtonToString(2, 32), "Oculus RThumb Left");
    EXPECT_EQ(VrButtonToString(2, 33), nullptr);
    EXPECT_STREQ(VrButtonToString(1, 25), "Vive RThumb Center");
    EXPECT_EQ(VrButtonToString(0, 0), nullptr);
    EXPECT_EQ(VrButtonToString(9, 0), nullptr);
    EXPECT_STREQ(VrAxisToString(4, 9), "WindowsMR Axis RStickY");
    EXPECT_STREQ(VrAxisToString(3, 31), "Pose Axis Wheel");
    EXPECT_EQ(VrAxisToString(3, 6), nullptr);
    EXPECT_EQ(VrAxisToString(3, 32), nullptr);
    EXPECT_EQ(StringToVrButton(3, "sixense rbumper"), 13);
    EXPECT_EQ(StringToVrButton(0, "Sixense RBumper"), -1);
    // Pose axes are shared by the models, so index 31 is found even for model 0, the value an
    // unrecognised model name gets.
    for (s32 model = 0; model <= 4; ++model) EXPECT_EQ(StringToVrAxis("Pose Axis Wheel", model), 31) << model;
    EXPECT_EQ(StringToVrAxis("Vive Axis LX", 2), -1);
    EXPECT_EQ(StringToVrAxis("vive axis ly", 1), 1);
    EXPECT_EQ(StringToVrAxis("nothing", 1), -1);
}

InputMapping Mapping(s32 device, s32 kind) {
    InputMapping m;
    m.device = device;
    m.kind = kind;
    return m;
}

// Class and kind decide which part of the mapping is read. A key range is named after keyLo, so Up
// and Down give "Down", and a gamepad mask with two bits gives an empty text. Each push copies m,
// so it can be filled again.
TEST(InputNames, DefaultNamesByKindAndClass) {
    std::vector<std::pair<InputMapping, const char*>> cases;
    InputMapping m = Mapping(InputDeviceClass::Keyboard, InputMapping::Action);
    m.keyAction.key = 'Q';
    cases.push_back({m, "Q"});
    m = Mapping(InputDeviceClass::Keyboard, InputMapping::Range);
    m.keyRange.keyHi = Key::Up;
    m.keyRange.keyLo = Key::Down;
    cases.push_back({m, "Down"});
    m = Mapping(InputDeviceClass::Mouse, InputMapping::Action);
    m.mouse.index = 2;
    cases.push_back({m, "Middle"});
    m = Mapping(InputDeviceClass::Mouse, InputMapping::Range);
    m.mouse.index = 1;
    cases.push_back({m, "Y"});
    m = Mapping(InputDeviceClass::Gamepad, InputMapping::Action);
    m.gamepad.index = 0x1000;
    cases.push_back({m, "A"});
    m.gamepad.index = 0x3000;
    cases.push_back({m, ""});
    m = Mapping(InputDeviceClass::Gamepad, InputMapping::Range);
    m.gamepad.index = 4;
    cases.push_back({m, "LTrigger"});
    m = Mapping(InputDeviceClass::Joystick, InputMapping::Action);
    m.joystick.input.index = 130;
    cases.push_back({m, "DPad 1 Left"});
    m.joystick.input.index = 144;
    cases.push_back({m, nullptr});
    m.joystick.input.index = -1;
    cases.push_back({m, nullptr});
    m = Mapping(InputDeviceClass::Joystick, InputMapping::Range);
    m.joystick.input.index = 0;
    cases.push_back({m, "Axis 1"});
    m.joystick.input.index = 5;
    cases.push_back({m, nullptr});
    m = Mapping(InputDeviceClass::VrHands, InputMapping::Action);
    strcpy(m.vr.model, "vive");
    m.vr.input.index = 4;
    cases.push_back({m, "Vive LApplication"});
    m = Mapping(InputDeviceClass::VrHands, InputMapping::Range);
    // "Other" is no known model, yet index 27 has a name because it is a pose axis; index 0 is not
    // one and gives null.
    strcpy(m.vr.model, "Other");
    m.vr.input.index = 27;
    cases.push_back({m, "Pose Axis LRoll"});
    m.vr.input.index = 0;
    cases.push_back({m, nullptr});
    for (const auto& [mapping, text] : cases) {
        const char* name = GetInputDefaultName(mapping);
        if (!text) {
            EXPECT_EQ(name, nullptr) << mapping.device << "/" << mapping.kind;
        } else {
            EXPECT_STREQ(name, text) << mapping.device << "/" << mapping.kind;
        }
    }

    // Broken invariants: a class outside 1..5 acts as a keyboard.
    test::ExpectAssertions expect;
    m = Mapping(9, InputMapping::Action);
    m.keyAction.key = 'Z';
    EXPECT_STREQ(GetInputDefaultName(m), "Z");
    m = Mapping(9, InputMapping::Range);
    m.keyRange.keyLo = -1;
    EXPECT_STREQ(GetInputDefaultName(m), "Unknown");
    // One assertion for each of the two calls with class 9.
    EXPECT_EQ(expect.Count(), 2);
}

}  // namespace
}  // namespace tavik
