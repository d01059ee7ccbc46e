/*
 * Translates input codes into readable names and back for the keyboard, mouse, gamepads, joysticks
 * and VR hands, using constant tables in which the position is the code. The order of entries is
 * therefore part of their meaning: moving one renames a control and changes what a stored name
 * reads back as. GetInputDefaultName sits on top and picks the lookup that fits a mapping's device
 * and kind. An unknown code or name has no common answer: depending on the device it is a
 * placeholder, an empty text, null, 0 or -1.
 */
#include "tavik/input/input_names.h"

#include <strings.h>

#include <array>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/interned_names.h"
#include "tavik/core/keys.h"
#include "tavik/input/game_control_config.h"

namespace tavik {

namespace {

// One zero-terminated text per character code: a constant table, so threads
// never write while others read.
constexpr auto kCharacterTexts = [] {
    // The zero fill supplies the terminators and leaves codes not put below as empty texts.
    // Lower-case letters are among those: code 65 reads "A", code 97 reads "".
    std::array<std::array<char, 2>, 256> t{};
    auto put = [&](int c) { t[c][0] = static_cast<char>(c); };
    for (int c = '0'; c <= '9'; ++c) put(c);
    for (int c = 'A'; c <= 'Z'; ++c) put(c);
    for (char c : {'\'', ',', '-', '.', '/', ';', '=', '[', '\\', ']', '`'}) put(c);
    return t;
}();

// Entry i names key 256 + i, so key 302 is entry 46, "KP 0".
constexpr const char* kSpecialKeys[] = {
    "Special", "Esc",  "F1",        "F2",          "F3",          "F4",     "F5",         "F6",       "F7",
    "F8",      "F9",   "F10",       "F11",         "F12",         "F13",    "F14",        "F15",      "F16",
    "F17",     "F18",  "F19",       "F20",         "F21",         "F22",    "F23",        "F24",      "F25",
    "Up",      "Down", "Left",      "Right",       "LShift",      "RShift", "LCtrl",      "RCtrl",    "LAlt",
    "RAlt",    "Tab",  "Enter",     "Backspace",   "Insert",      "Del",    "PageUp",     "PageDown", "Home",
    "End",     "KP 0", "KP 1",      "KP 2",        "KP 3",        "KP 4",   "KP 5",       "KP 6",     "KP 7",
    "KP 8",    "KP 9", "KP Divide", "KP Multiply", "KP Subtract", "KP Add", "KP Decimal", "KP Equal", "KP Enter",
};
// The count catches an entry added on one side only. The values below pin both ends and the start
// of the keypad, since renumbered keys could leave the count right and the texts wrong.
static_assert(std::size(kSpecialKeys) == Key::Last - 256 + 1);
static_assert(Key::Escape == 257 && Key::NumpadEnter == 318 && Key::Numpad0 == 302);

constexpr const char* kMouseButtons[] = {"Left",     "Right",    "Middle",   "Button 4",
                                         "Button 5", "Button 6", "Button 7", "Button 8"};
constexpr const char* kMouseAxes[] = {"X", "Y", "Z"};
constexpr const char* kGamepadAxes[] = {"LX", "LY", "RX", "RY", "LTrigger", "RTrigger"};

// Bit i of a gamepad button set; bits 10 and 11 have no name.
constexpr const char* kGamepadButtons[] = {
    "DPad Up",
    "DPad Down",
    "DPad Left",
    "DPad Right",
    "Start",
    "Back",
    "LThumb",
    "RThumb",
    "LShoulder",
    "RShoulder",
    "",
    "",
    "A",
    "B",
    "X",
    "Y",
    "LTrigger",
    "RTrigger",
    "LThumb Up",
    "LThumb Down",
    "LThumb Right",
    "LThumb Left",
    "RThumb Up",
    "RThumb Down",
    "RThumb Right",
    "RThumb Left",
};
static_assert(std::size(kGamepadButtons) == 26);

constexpr u32 kJoystickButtons = 128;
constexpr u32 kJoystickInputs = kJoystickButtons + 16;
constexpr u32 kJoystickNamedAxes = 4;

// N counts the closing zero, so i + 1 < N stops before it. The target array starts as zeros, which
// ends the name.
template <size_t N>
constexpr void Append(std::array<char, 16>& out, u32& at, const char (&text)[N]) {
    for (size_t i = 0; i + 1 < N; ++i) out[at++] = text[i];
}
// Digits are gathered lowest first and written in reverse: 128 is collected as 8, 2, 1. The do
// loop makes 0 come out as one digit.
constexpr void AppendNumber(std::array<char, 16>& out, u32& at, u32 n) {
    char digits[4] = {};
    u32 count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    while (count) out[at++] = digits[--count];
}

// "Button 1".."Button 128", then "DPad 1 Up".."DPad 4 Right".
constexpr auto kJoystickButtonNames = [] {
    std::array<std::array<char, 16>, kJoystickInputs> t{};
    for (u32 i = 0; i < kJoystickInputs; ++i) {
        u32 at = 0;
        if (i < kJoystickButtons) {
            Append(t[i], at, "Button ");
            AppendNumber(t[i], at, i + 1);
            continue;
        }
        // The 16 inputs after the buttons are four hats of four directions. Index 141 is 13 past
        // the buttons: hat 13 / 4 = 3 and direction 13 % 4 = 1, so "DPad 4 Down".
        const u32 hat = (i - kJoystickButtons) / 4, direction = (i - kJoystickButtons) % 4;
        Append(t[i], at, "DPad ");
        AppendNumber(t[i], at, hat + 1);
        if (direction == 0) Append(t[i], at, " Up");
        if (direction == 1) Append(t[i], at, " Down");
        if (direction == 2) Append(t[i], at, " Left");
        if (direction == 3) Append(t[i], at, " Right");
    }
    return t;
}();
constexpr const char* kJoystickAxes[kJoystickNamedAxes] = {"Axis 1", "Axis 2", "Axis 3", "Axis 4"};

// The order sets the model numbers: VrModelFromString returns the position plus one, and
// kVrButtonLists and kVrAxisLists must keep the same order behind their empty first entry.
constexpr const char* kVrModels[] = {"Vive", "Oculus", "Sixense", "WindowsMR"};

constexpr const char* kViveButtons[] = {
    "Vive LPad Click",     "Vive RPad Click",     "Vive LPad Touch",     "Vive RPad Touch",     "Vive LApplication",
    "Vive RApplication",   "Vive LGrip",          "Vive RGrip",          "Vive LTrigger Click", "Vive RTrigger Click",
    "Vive LTrigger Press", "Vive RTrigger Press", "Vive LTrigger Touch", "Vive RTrigger Touch", "Vive LSystem",
    "Vive RSystem",        "Vive LThumb Up",      "Vive LThumb Down",    "Vive LThumb Right",   "Vive LThumb Left",
    "Vive LThumb Center",  "Vive RThumb Up",      "Vive RThumb Down",    "Vive RThumb Right",   "Vive RThumb Left",
    "Vive RThumb Center",
};
constexpr const char* kOculusButtons[] = {
    "Oculus LStick Click",
    "Oculus RStick Click",
    "Oculus LStick Touch",
    "Oculus RStick Touch",
    "Oculus A",
    "Oculus B",
    "Oculus X",
    "Oculus Y",
    "Oculus A Touch",
    "Oculus B Touch",
    "Oculus X Touch",
    "Oculus Y Touch",
    "Oculus LTrigger Touch",
    "Oculus RTrigger Touch",
    "Oculus LSystem",
    "Oculus Pose LPoint",
    "Oculus Pose RPoint",
    "Oculus Pose LThumbUp",
    "Oculus Pose RThumbUp",
    "Oculus LTrigger",
    "Oculus RTrigger",
    "Oculus LGrip",
    "Oculus RGrip",
    "Oculus LGrip Touch",
    "Oculus RGrip Touch",
    "Oculus LThumb Up",
    "Oculus LThumb Down",
    "Oculus LThumb Right",
    "Oculus LThumb Left",
    "Oculus RThumb Up",
    "Oculus RThumb Down",
    "Oculus RThumb Right",
    "Oculus RThumb Left",
};
constexpr const char* kSixenseButtons[] = {
    "Sixense LStick Click", "Sixense RStick Click", "Sixense L1",      "Sixense L2",      "Sixense L3",
    "Sixense L4",           "Sixense R1",           "Sixense R2",      "Sixense R3",      "Sixense R4",
    "Sixense LStart",       "Sixense RStart",       "Sixense LBumper", "Sixense RBumper",
};
constexpr const char* kWindowsMrButtons[] = {
    "WindowsMR LTrigger Touch", "WindowsMR LTrigger Press", "WindowsMR RTrigger Touch", "WindowsMR RTrigger Press",
    "WindowsMR LGrip",          "WindowsMR RGrip",          "WindowsMR LMenu",          "WindowsMR RMenu",
    "WindowsMR LStick Click",   "WindowsMR RStick Click",   "WindowsMR LPad Click",     "WindowsMR RPad Click",
    "WindowsMR LPad Touch",     "WindowsMR RPad Touch",     "WindowsMR LPad Up",        "WindowsMR LPad Down",
    "WindowsMR LPad Right",     "WindowsMR LPad Left",      "WindowsMR LPad Center",    "WindowsMR RPad Up",
    "WindowsMR RPad Down",      "WindowsMR RPad Right",     "WindowsMR RPad Left",      "WindowsMR RPad Center",
};
constexpr const char* kViveAxes[] = {"Vive Axis LX", "Vive Axis LY",       "Vive Axis RX",
                                     "Vive Axis RY", "Vive Axis LTrigger", "Vive Axis RTrigger"};
constexpr const char* kOculusAxes[] = {"Oculus Axis LX",    "Oculus Axis LY",       "Oculus Axis RX",
                                       "Oculus Axis RY",    "Oculus Axis LTrigger", "Oculus Axis RTrigger",
                                       "Oculus Axis LGrip", "Oculus Axis RGrip"};
constexpr const char* kSixenseAxes[] = {"Sixense Axis LX", "Sixense Axis LY",       "Sixense Axis RX",
                                        "Sixense Axis RY", "Sixense Axis LTrigger", "Sixense Axis RTrigger"};
constexpr const char* kWindowsMrAxes[] = {
    "WindowsMR Axis LPadX",   "WindowsMR Axis LPadY",   "WindowsMR Axis LTrigger", "WindowsMR Axis LStickX",
    "WindowsMR Axis LStickY", "WindowsMR Axis RPadX",   "WindowsMR Axis RPadY",    "WindowsMR Axis RTrigger",
    "WindowsMR Axis RStickX", "WindowsMR Axis RStickY",
};
// Pose axes are shared by all models. They start above the longest axis list of a model
// (WindowsMR, 0 to 9), so a number is in one list only; the seven names cover 25 to 31.
constexpr s32 kFirstPoseAxis = 25;
constexpr const char* kPoseAxes[] = {"Pose Axis LYaw",   "Pose Axis LPitch", "Pose Axis LRoll", "Pose Axis RYaw",
                                     "Pose Axis RPitch", "Pose Axis RRoll",  "Pose Axis Wheel"};

// A view of a name table with its length, so tables of different sizes share the lookups and fit
// in one array. It owns nothing. At gives null outside the table, and Find treats a null text as
// not found.
struct TextList {
    const char* const* texts;
    s32 count;
    const char* At(s32 i) const { return i >= 0 && i < count ? texts[i] : nullptr; }
    // The first index whose text matches whole, ignoring case; -1 when none.
    s32 Find(const char* text) const {
        for (s32 i = 0; text && i < count; ++i)
            if (!strcasecmp(texts[i], text)) return i;
        return -1;
    }
};
template <size_t N>
constexpr TextList Names(const char* const (&t)[N]) {
    return {t, static_cast<s32>(N)};
}

// Indexed by model number; model 0 knows no names.
constexpr TextList kVrButtonLists[] = {
    {nullptr, 0}, Names(kViveButtons), Names(kOculusButtons), Names(kSixenseButtons), Names(kWindowsMrButtons)};
constexpr TextList kVrAxisLists[] = {
    {nullptr, 0}, Names(kViveAxes), Names(kOculusAxes), Names(kSixenseAxes), Names(kWindowsMrAxes)};
constexpr TextList kPoseAxisList = Names(kPoseAxes);

// A model number outside 0 to 4 gets the empty list, so the lookups find nothing instead of
// reading past the array.
TextList VrList(const TextList (&lists)[5], s32 model) { return model >= 0 && model <= 4 ? lists[model] : lists[0]; }

const char* Unknown(const char* text) { return text ? text : "Unknown"; }
// Not found becomes 0, the same answer as for the first entry: "Left" and an unknown mouse button
// name both give 0.
s32 FirstOrZero(s32 index) { return index < 0 ? 0 : index; }

}  // namespace

// A code below 256 that has no character gives an empty text, while negative codes and those above
// Key::Last give "Unknown".
const char* KeyToString(s32 key) {
    if (key == 0) return "Null";
    if (key == Key::Space) return "Space";
    if (key > 0 && key < 256) return kCharacterTexts[key].data();
    if (key >= 256 && key <= Key::Last) return kSpecialKeys[key - 256];
    return "Unknown";
}

// Inverts KeyToString by trying the codes in turn, ignoring case, so "a" and "A" both give 65. The
// search begins at -1, so "Unknown" reads back as -1; null or unmatched text gives 0, as "Null"
// does.
s32 StringToKey(const char* text) {
    if (!text) return 0;
    for (s32 key = -1; key <= Key::Last; ++key)
        if (!strcasecmp(KeyToString(key), text)) return key;
    return 0;
}

const char* MouseButtonToString(s32 index) { return Unknown(Names(kMouseButtons).At(index)); }
const char* MouseAxisToString(s32 index) { return Unknown(Names(kMouseAxes).At(index)); }
const char* GamepadAxisToString(s32 index) { return Unknown(Names(kGamepadAxes).At(index)); }
s32 StringToMouseButton(const char* text) { return FirstOrZero(Names(kMouseButtons).Find(text)); }
s32 StringToMouseAxis(const char* text) { return FirstOrZero(Names(kMouseAxes).Find(text)); }
s32 StringToGamepadAxis(const char* text) { return FirstOrZero(Names(kGamepadAxes).Find(text)); }

const char* GamepadSingleButtonToString(u32 bit) {
    // bit & (bit - 1) clears the lowest set bit, so anything left means the mask held several.
    // Zero has to leave here too, since __builtin_ctz has no defined result for it.
    if (bit == 0 || (bit & (bit - 1)) != 0) return "";
    const u32 index = static_cast<u32>(__builtin_ctz(bit));
    return index < std::size(kGamepadButtons) ? kGamepadButtons[index] : "";
}

// Joins the names from the lowest bit up, so 0x3000 gives "A|B", the form StringToGamepadButtons
// reads. Zero or one bit returns a constant text; a longer list is built in scope and lasts only
// as long as that memory.
const char* GamepadButtonToString(u32 mask, Scope& scope) {
    if (mask == 0) return "";
    if ((mask & (mask - 1)) == 0) return GamepadSingleButtonToString(mask);
    u32 length = 0;
    // bits & -bits isolates the lowest set bit and bits &= bits - 1 removes it. The added 1 pays
    // for the bar between names or the final zero: "A|B" needs 2 + 2 = 4.
    for (u32 bits = mask; bits; bits &= bits - 1) length += strlen(GamepadSingleButtonToString(bits & -bits)) + 1;
    char* buffer = scope.Alloc<char>(length);
    char* out = buffer;
    for (u32 bits = mask; bits; bits &= bits - 1) {
        const char* name = GamepadSingleButtonToString(bits & -bits);
        if (out != buffer) *out++ = '|';
        const size_t n = strlen(name);
        memcpy(out, name, n);
        out += n;
    }
    *out = 0;
    tqAssertMsg(strlen(buffer) + 1 <= length, "strlen(buffer)+1 <= bufferLength");
    return buffer;
}

// Unknown parts are dropped silently and blanks are not trimmed: "A|nope|B" gives 0x3000, "A | B"
// gives 0.
u32 StringToGamepadButtons(const char* text) {
    if (!text) return 0;
    u32 mask = 0;
    for (const char* token = text;;) {
        const char* end = strchr(token, '|');
        const size_t n = end ? static_cast<size_t>(end - token) : strlen(token);
        // Without the n test an empty part would match the empty name of bit 10 and set that bit.
        for (u32 i = 0; n && i < std::size(kGamepadButtons); ++i) {
            const char* name = kGamepadButtons[i];
            // The lengths must agree, or the part "L" would pass for "LThumb".
            if (strlen(name) == n && !strncasecmp(name, token, n)) {
                mask |= 1u << i;
                break;
            }
        }
        if (!end) break;
        token = end + 1;
    }
    return mask;
}

// The cast turns negative indexes into large ones, so one comparison rejects both ends. An unknown
// index gives null here, not "Unknown" as for the mouse.
const char* JoystickButtonToString(s32 index) {
    return static_cast<u32>(index) < kJoystickInputs ? kJoystickButtonNames[index].data() : nullptr;
}
const char* JoystickAxisToString(s32 axis) {
    return static_cast<u32>(axis) < kJoystickNamedAxes ? kJoystickAxes[axis] : nullptr;
}

// Find's -1 for an unknown or null text becomes 0, the model without names; "Oculus", at position
// 1, becomes 2.
s32 VrModelFromString(const char* model) { return Names(kVrModels).Find(model) + 1; }

const char* VrButtonToString(s32 model, s32 index) { return VrList(kVrButtonLists, model).At(index); }

const char* VrAxisToString(s32 model, s32 index) {
    // The model's own list goes first, then the shared pose names: index 27 gives pose entry 2,
    // "Pose Axis LRoll", even for model 0. An index in neither list gives null.
    if (const char* name = VrList(kVrAxisLists, model).At(index)) return name;
    return kPoseAxisList.At(index - kFirstPoseAxis);
}

s32 StringToVrButton(s32 model, const char* text) { return VrList(kVrButtonLists, model).Find(text); }

// Adds back the offset that VrAxisToString takes off, so "Pose Axis LRoll" gives 25 + 2 = 27. The
// result is -1 when neither list has the text.
s32 StringToVrAxis(const char* text, s32 model) {
    const s32 axis = VrList(kVrAxisLists, model).Find(text);
    if (axis >= 0) return axis;
    const s32 pose = kPoseAxisList.Find(text);
    return pose < 0 ? -1 : kFirstPoseAxis + pose;
}

// Returns null for a joystick or VR control outside the tables, so callers have to check, as
// GetInputNickname does.
const char* GetInputDefaultName(const InputMapping& mapping) {
    bool range = mapping.kind == InputMapping::Range;
    tqAssertMsg(range || mapping.kind == InputMapping::Action, "false");
    switch (mapping.device) {
        case InputDeviceClass::Mouse:
            return range ? MouseAxisToString(mapping.mouse.index) : MouseButtonToString(mapping.mouse.index);
        case InputDeviceClass::Gamepad:
            // A gamepad range holds an axis number, but an action holds the button's bit, not its
            // position: "A" is 0x1000 here, not 12.
            return range ? GamepadAxisToString(mapping.gamepad.index)
                         : GamepadSingleButtonToString(static_cast<u32>(mapping.gamepad.index));
        case InputDeviceClass::Joystick:
            return range ? JoystickAxisToString(mapping.joystick.input.index)
                         : JoystickButtonToString(mapping.joystick.input.index);
        case InputDeviceClass::VrHands: {
            const s32 model = VrModelFromString(mapping.VrModel());
            return range ? VrAxisToString(model, mapping.vr.input.index)
                         : VrButtonToString(model, mapping.vr.input.index);
        }
        case InputDeviceClass::Keyboard:
            break;
        default:
            tqAssertMsg(false, "false");
            break;
    }
    // The name of a key range is its keyLo key's, kept for the program's life.
    return range ? InternName(KeyToString(mapping.keyRange.keyLo)) : KeyToString(mapping.keyAction.key);
}

}  // namespace tavik
