/*
 * Draws the ImGui editors for one input mapping: lists to pick a key, button or axis, and sliders
 * for how an axis responds. The Draw functions edit the mapping in place and return true when they
 * changed it. The lists end up in ListCombo, often through EditIndex; while a list is open it also
 * asks a Capture function for live device input, so pressing a button selects it. Joystick lists
 * also read and edit nicknames in JoystickDatabase, under its lock. The code must run inside an
 * ImGui frame, and a mapping must keep its address while its list is open, since that address is
 * its ImGui id.
 */
#include "tavik/input/mapping_widgets.h"

#include <imgui.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/keys.h"
#include "tavik/core/thread/futex.h"
#include "tavik/imgui/imgui_widgets.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/input/gamepad_devices.h"
#include "tavik/input/input_device_states.h"
#include "tavik/input/input_names.h"
#include "tavik/input/joystick_database.h"

namespace tavik {

namespace {

constexpr s32 kFirstListedKey = 32;
constexpr u32 kGamepadButtonBits = 26;  // 1 .. 2^25
// Live capture looks at the first five buttons, the size of ImGui's MouseDown array, while the
// list offers eight; the other three can be picked by a click.
constexpr s32 kMouseCaptureButtons = 5;
constexpr s32 kMappingMouseButtons = 8;

using LabelBuffer = char[64];

// Shared by the key list and by CaptureKey, so a key press can never select a key that the list
// does not show.
bool KeyListed(s32 key) {
    const char* text = KeyToString(key);
    return key >= kFirstListedKey && key <= Key::Last && text && *text;
}

// The largest change since the previous frame among count axes, the first
// one winning ties; -1 when none exceeds threshold.
template <class Current>
s32 LargestAxisChange(u32 count, const float* previous, Current current, float threshold) {
    s32 best = -1;
    // Starting at the threshold lets one strict comparison do both jobs. With threshold 0.5,
    // changes of 0.3, 0.7 and 0.7 give index 1. A NaN change compares false and is never picked.
    float bestChange = threshold;
    for (u32 a = 0; a < count; ++a) {
        const float change = std::fabs(current(a) - previous[a]);
        if (change > bestChange) {
            best = static_cast<s32>(a);
            bestChange = change;
        }
    }
    return best;
}

// A list item showing text as it is: names from devices and files may hold
// "%" or "##", which must neither format nor change the item's id.
bool PlainSelectable(const char* text, bool selected) {
    // Taken before the Selectable, which moves the cursor on to the next line.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The id is the same for all rows, so the caller has to push an id of its own around each row,
    // as ListCombo does with the index.
    const bool clicked = ImGui::Selectable("##item", selected);
    ImGui::GetWindowDrawList()->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), text);
    return clicked;
}

// Refers to the item drawn last, so it must directly follow that item.
void WidgetTooltip(const char* text) {
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetTooltip("%s", text);
}

// A selection list over the indices [begin, end): label gives an item's text
// (null: not listed), capture the live input while the list is open (-1 when
// none). Returns the index chosen by a click or by the live input, else -1.
template <class Label, class Selected, class Capture>
s32 ListCombo(const char* id, const char* preview, s32 begin, s32 end, Label label, Selected selected,
              Capture capture) {
    s32 chosen = -1;
    // While the list is closed, capture is not called, so live input cannot change a mapping by
    // accident.
    if (!ImGui::BeginCombo(id, preview)) return chosen;
    // One buffer serves all rows: a row's text is drawn before the next label call overwrites it.
    LabelBuffer buffer;
    for (s32 i = begin; i < end; ++i) {
        const char* text = label(i, buffer);
        if (!text) continue;
        ImGui::PushID(i);
        const bool isSelected = selected(i);
        if (PlainSelectable(text, isSelected)) chosen = i;
        // Opens the list scrolled to the current choice.
        if (isSelected) ImGui::SetItemDefaultFocus();
        ImGui::PopID();
    }
    // Runs after the rows, so live input wins over a click made in the same frame.
    const s32 live = capture();
    if (live >= 0) {
        chosen = live;
        // A clicked Selectable closes the popup by itself; a choice by live input has to close it
        // here.
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndCombo();
    return chosen;
}

// A list that edits an index in place, in an ID scope of the index.
template <class Label, class Capture>
bool EditIndex(s32& value, const char* id, const char* preview, s32 begin, s32 end, Label label, Capture capture) {
    // The address keeps two lists with the same label apart, such as the two keys of a pair. If
    // the value moved in memory, its open popup would close.
    ImGui::PushID(&value);
    const s32 chosen = ListCombo(id, preview, begin, end, label, [&](s32 i) { return i == value; }, capture);
    ImGui::PopID();
    // Picking the current entry again is not a change, so callers do not see a false edit.
    if (chosen < 0 || chosen == value) return false;
    value = chosen;
    return true;
}

// The format must take exactly one int. Text longer than 63 characters is cut.
const char* NumberedLabel(LabelBuffer buffer, const char* format, s32 number) {
    // The size comes from the type: the parameter has decayed to a pointer, and sizeof buffer
    // would be the size of that pointer.
    snprintf(buffer, sizeof(LabelBuffer), format, number);
    return buffer;
}

// The default when the database holds no nickname. The format and the number belong together,
// because hat directions are numbered by hat and not by button.
const char* JoystickButtonDefaultLabel(s32 button, LabelBuffer buffer) {
    s32 number = 0;
    const char* format = JoystickState::GetButtonNameFormat(button, &number);
    return NumberedLabel(buffer, format, number);
}

const char* JoystickAxisDefaultLabel(s32 axis, LabelBuffer buffer) { return NumberedLabel(buffer, "Axis %d", axis + 1); }

// Falls back to a number counted from 1 when the model has no name for the button: index 0 becomes
// "Button 1".
const char* VrButtonLabel(s32 model, s32 button, LabelBuffer buffer) {
    const char* name = VrButtonToString(model, button);
    return name ? name : NumberedLabel(buffer, "Button %d", button + 1);
}

const char* VrAxisLabel(s32 model, s32 axis, LabelBuffer buffer) {
    const char* name = VrAxisToString(model, axis);
    return name ? name : NumberedLabel(buffer, "Axis %d", axis + 1);
}

// The mapping's model name, cut to its field: a file or a peer may have
// filled the field without a terminator.
struct WidgetModelName {
    char text[InputMapping::kModelLength];
    explicit WidgetModelName(const InputMapping::VrHands& vr) {
        memcpy(text, vr.model, sizeof text - 1);
        text[sizeof text - 1] = 0;
    }
};

// The key packs two 32-bit ids, the upper half passed first: 0x0000000100000002 looks up (1, 2).
const JoystickState* LiveJoystick(GameInputDevices& devices, u64 key) {
    return devices.FindJoystickState(static_cast<u32>(key >> 32), static_cast<u32>(key));
}

// The rename button of a joystick input's nickname, prefilled with the
// nickname or the default label; the caller holds the database's lock.
// *dialogOpen tells whether the rename dialog is open.
void NicknameButton(JoystickDatabase& database, u64 key, s32 index, bool axis, bool* dialogOpen) {
    // One rename dialog is open at a time, on the GUI frame's thread.
    static char s_nickname[256];
    const char* nickname = axis ? database.FindAxisName(key, index) : database.FindButtonName(key, index);
    // Right for an axis as it stands. For a button, GetButtonNameFormat overwrites it, since a hat
    // direction needs the hat's number instead.
    s32 argument = index + 1;
    const char* format = axis ? "Axis %d" : JoystickState::GetButtonNameFormat(index, &argument);
    if (!ImGui::RenamableText(nickname, s_nickname, format, argument, nullptr, dialogOpen)) return;
    if (axis)
        database.SetAxisName(key, index, nickname);
    else
        database.SetButtonName(key, index, nickname);
}

// Parameter row widths: five units, the sensitivity taking two.
float ParameterWidth(bool sensitivity, bool exponent, bool deadzone, bool smoothing) {
    // Leaves out the units of absent parameters. A mouse row has no deadzone, so 4 units remain,
    // and 400 pixels give 100 per slider. The sensitivity's second unit makes room for its Invert
    // checkbox. With no parameters at all the result is 0, which also avoids the division by zero.
    const s32 units = 5 - (sensitivity ? 0 : 2) - (exponent ? 0 : 1) - (deadzone ? 0 : 1) - (smoothing ? 0 : 1);
    return units > 0 ? ImGui::GetContentRegionAvail().x / float(units) : 0.0f;
}

// One percentage slider of the parameter row: true when it changed *shown.
bool ParameterSlider(bool& first, float width, const char* id, float* shown, float min, float max,
                     const char* format, const char* tooltip) {
    // The flag is shared along the row: whichever widget comes first starts the line and the later
    // ones join it, whatever parameters are missing.
    if (!first) ImGui::SameLine();
    first = false;
    // A width of 0 leaves ImGui's default width in place.
    if (width > 0.0f) ImGui::SetNextItemWidth(width);
    const bool changed = ImGui::SliderFloat(id, shown, min, max, format);
    WidgetTooltip(tooltip);
    return changed;
}

// The axis row shared by gamepad, joystick and VR axis mappings: the axis
// combo, the parameter row, the extra-axis mode and, with a mode, the extra
// axis combo drawn by the same function.
template <class AxisCombo>
bool DrawAxisRow(InputMapping::Axis& axis, AxisCombo combo) {
    bool changed = combo("##a", axis.index);
    ImGui::SameLine();
    // The results are joined with |= and not with ||, which would skip drawing the remaining
    // widgets in the frame where an earlier one changed.
    changed |= DrawMappingParameters(&axis.sensitivity, &axis.exponent, &axis.deadzone, &axis.smoothing);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
    changed |= DrawExtraAxisModeCombo(axis.extraAxisMode);
    // Tested after the mode list, so a mode chosen in this frame shows its extra axis at once.
    // Going back to mode 0 hides the extra axis but keeps its index.
    if (axis.extraAxisMode != 0) {
        ImGui::SameLine();
        changed |= combo("##e", axis.extraAxis);
    }
    return changed;
}

}  // namespace

// Button indices come first, followed by four directions for each hat. Index kButtons + 5 is hat 5
// / 4 + 1 = 2 and direction 5 % 4 = 1, so "DPad 2 Down". All returned formats take one int, which
// argument receives, so the pair can go straight to a printf function.
const char* JoystickState::GetButtonNameFormat(s32 button, s32* argument) {
    static const char* const kHatFormats[] = {"DPad %d Up", "DPad %d Down", "DPad %d Left", "DPad %d Right"};
    if (button >= 0 && button < s32(kButtons)) {
        *argument = button + 1;
        return "Button %d";
    }
    if (button >= s32(kButtons) && button < s32(JoystickBits::kBits)) {
        *argument = (button - s32(kButtons)) / 4 + 1;
        return kHatFormats[(button - s32(kButtons)) % 4];
    }
    *argument = button;
    // The raw index is shown here, not counted from 1, so a bad value in a mapping can be
    // recognised.
    return "Invalid Button %d";
}

// Indexed by model, 0 to 4. Another model asserts and then gets the count of model 0, the largest
// in the table.
s32 VrHandsNumButtons(s32 model) {
    static const s32 kCounts[] = {256, 26, 33, 14, 24};
    if (model >= 0 && model < 5) return kCounts[model];
    tqAssertMsg(false, "false");
    return kCounts[0];
}

// The models have to stay in the same order as in VrHandsNumButtons.
s32 VrHandsNumAxes(s32 model) {
    static const s32 kCounts[] = {24, 6, 8, 6, 10};
    if (model >= 0 && model < 5) return kCounts[model];
    tqAssertMsg(false, "false");
    return kCounts[0];
}

const char* GetAxtraAxisModeName(s32 mode) {
    switch (mode) {
        case 0:
            return "No extra axis";
        case 1:
            return "Join with extra axis";
        case 2:
            return "Overlay extra axis";
        default:
            tqAssertMsg(false, "false");
            // Keeps the text non-null for the list's preview when a mapping holds an unknown mode.
            return "?";
    }
}

// Returns the lowest listed key that is down. The current key is passed over, so holding it does
// not close the list, and another key held with it can still be chosen.
s32 CaptureKey(const bool* keysDown, u32 count, s32 current) {
    for (s32 key = kFirstListedKey; key <= Key::Last && u32(key) < count; ++key)
        if (key != current && keysDown[key] && KeyListed(key)) return key;
    return -1;
}

s32 CaptureMouseButton(const bool* buttonsDown, u32 count, s32 current) {
    for (s32 b = 0; b < kMouseCaptureButtons && u32(b) < count; ++b)
        if (b != current && buttonsDown[b]) return b;
    return -1;
}

// Returns a single bit that is pressed, named and not yet in the mask, the lowest first: pressed 6
// with mask 2 gives 4. The result is 0 when there is none.
u32 CaptureGamepadButton(u32 pressed, u32 mask) {
    for (u32 i = 0; i < kGamepadButtonBits; ++i) {
        const u32 bit = 1u << i;
        if ((pressed & bit) && !(mask & bit) && *GamepadSingleButtonToString(bit)) return bit;
    }
    return 0;
}

s32 CaptureGamepadAxis(const GamepadState& state) {
    return LargestAxisChange(
        GamepadState::kAxes, state.previous, [&](u32 a) { return state.GetAxis(a); }, kCaptureAxisChange);
}

// Without a connected device its masks are unknown, so all valid buttons are offered. The range
// check comes first because the index is used to address the mask.
bool JoystickButtonListed(const JoystickState* state, s32 button, bool showAll) {
    if (button < 0 || button >= s32(JoystickBits::kBits)) return false;
    if (showAll || !state) return true;
    // A mask word holds 32 buttons: the index shifted right by 5 picks the word, its low five bits
    // the bit. For 37 that is word 1, bit 5.
    if (button < s32(JoystickState::kButtons)) return (state->buttonMask[button >> 5] >> (button & 31)) & 1;
    // The four directions of a hat share one bit of the hat mask, so they are listed or hidden
    // together.
    return (state->hatMask >> ((button - s32(JoystickState::kButtons)) / 4)) & 1;
}

bool JoystickAxisListed(const JoystickState* state, s32 axis, bool showAll) {
    if (axis < 0 || axis >= s32(JoystickState::kAxes)) return false;
    return showAll || !state || ((state->axisMask >> axis) & 1);
}

// Searches from the top, so hat directions win over buttons, and higher buttons over lower ones,
// when several are pressed together. The current button is not passed over: pressing it closes the
// list without a change.
s32 CaptureJoystickButton(const JoystickState& state, bool showAll) {
    for (s32 b = s32(JoystickBits::kBits) - 1; b >= 0; --b)
        if (state.pressed.Test(u32(b)) && JoystickButtonListed(&state, b, showAll)) return b;
    return -1;
}

// The list filter follows the search: when the axis that moved most is not listed, nothing is
// captured in this frame.
s32 CaptureJoystickAxis(const JoystickState& state, bool showAll) {
    const s32 axis = LargestAxisChange(
        JoystickState::kAxes, state.previous, [&](u32 a) { return state.axes[a]; }, kCaptureJoystickAxisChange);
    return axis >= 0 && JoystickAxisListed(&state, axis, showAll) ? axis : -1;
}

// The count depends on the model and may not fit the state's storage, so both limits apply.
s32 CaptureVrButton(const VrHandsState& state, s32 count, s32 current) {
    for (s32 b = 0; b < count && b < s32(VrHandsState::MAX_BUTTONS); ++b)
        if (b != current && state.pressed.Test(u32(b))) return b;
    return -1;
}

s32 CaptureVrAxis(const VrHandsState& state, s32 count, s32 current) {
    const s32 axis = LargestAxisChange(
        VrHandsState::MAX_AXES, state.previous, [&](u32 a) { return state.axes[a]; }, kCaptureAxisChange);
    return axis >= 0 && axis < count && axis != current ? axis : -1;
}

// A stored 0 means the default and shows as 100%. The sign is left out here because it is shown by
// the Invert checkbox: -0.5 shows as 50.
float SensitivitySliderValue(float sensitivity) {
    return sensitivity == 0.0f ? 100.0f : std::fabs(sensitivity) * 100.0f;
}

// Reverses SensitivitySliderValue: 50 with invert gives -0.5. A slider at 0 is stored as 0.001,
// because a stored 0 would come back as 100%; 0.001 still displays as 0%.
float SensitivityFromSlider(float shown, bool invert) {
    const float value = (invert ? -shown : shown) / 100.0f;
    return value == 0.0f ? 0.001f : value;
}

float ExponentSliderValue(float exponent) { return (exponent == 0.0f ? 1.0f : exponent) * 100.0f; }

// As with the sensitivity, a stored 0 reads as the default, so it must not be written. The slider
// starts at 50, but ImGui lets a value outside the range be typed in.
float ExponentFromSlider(float shown) {
    const float value = shown / 100.0f;
    return value == 0.0f ? 0.01f : value;
}

bool DrawKeyCombo(const char* label, s32& key) {
    return EditIndex(
        key, label, KeyToString(key), kFirstListedKey, Key::Last + 1,
        [](s32 k, LabelBuffer) { return KeyListed(k) ? KeyToString(k) : nullptr; },
        [&] {
            const ImGuiIO& io = ImGui::GetIO();
            return CaptureKey(io.KeysDown, IM_ARRAYSIZE(io.KeysDown), key);
        });
}

bool DrawKeyPairMapping(InputMapping::KeyRange& pair) {
    ImGui::PushID(&pair);
    const float glyph = ImGui::CalcTextSize(ImGuiIcon::kArrows).x;
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Both lists share what the arrows and the two gaps leave over: 400 pixels with a glyph of 20
    // and a spacing of 8 give (400 - 20 - 16) / 2 = 182.
    const float half = (ImGui::GetContentRegionAvail().x - glyph - 2.0f * spacing) * 0.5f;
    ImGui::SetNextItemWidth(half);
    bool changed = DrawKeyCombo("##a", pair.keyLo);
    ImGui::SameLine();
    ImGui::TextUnformatted(ImGuiIcon::kArrows);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(half);
    changed |= DrawKeyCombo("##b", pair.keyHi);
    ImGui::PopID();
    return changed;
}

bool DrawMouseButtonCombo(s32& index) {
    return EditIndex(
        index, "##mapping", MouseButtonToString(index), 0, kMappingMouseButtons,
        [](s32 b, LabelBuffer) { return MouseButtonToString(b); },
        [&] {
            const ImGuiIO& io = ImGui::GetIO();
            return CaptureMouseButton(io.MouseDown, IM_ARRAYSIZE(io.MouseDown), index);
        });
}

// There is no live capture for mouse axes: moving the pointer towards an entry is itself axis
// input and would select one.
bool DrawMouseAxisMapping(InputMapping::Mouse& mouse) {
    ImGui::PushID(&mouse);
    bool changed = EditIndex(
        mouse.index, "##axis", MouseAxisToString(mouse.index), 0, 3,
        [](s32 a, LabelBuffer) { return MouseAxisToString(a); }, [] { return -1; });
    ImGui::SameLine();
    changed |= DrawMappingParameters(&mouse.sensitivity, &mouse.exponent, nullptr, &mouse.smoothing);
    ImGui::PopID();
    return changed;
}

// The value is a bit mask, while the list works on bit numbers, so this uses ListCombo directly
// and converts. A choice replaces the whole mask: with mask 6, picking entry 3 stores 8. An entry
// is marked as selected when the mask is exactly its bit.
bool DrawGamepadButtonCombo(s32& mask, GameInputDevices& devices, s32 player) {
    const u32 current = static_cast<u32>(mask);
    // The preview names every bit of the mask, as the file writes it.
    char preview[512] = {};
    for (u32 i = 0, at = 0; i < 32; ++i) {
        const char* text = GamepadSingleButtonToString(1u << i);
        if (!(current & (1u << i)) || !*text) continue;
        const int n = snprintf(preview + at, sizeof preview - at, "%s%s", at ? "|" : "", text);
        // snprintf returns the length it would have needed. Stopping here keeps the position
        // inside the buffer, with the cut text still terminated.
        if (n < 0 || at + u32(n) >= sizeof preview) break;
        at += u32(n);
    }
    const GamepadDevices& pads = devices.Gamepads();
    // A negative player means none and is tested before the cast, which would turn it into a huge
    // index.
    const GamepadState* live = player >= 0 && pads.Connected(u32(player)) ? &pads.State(u32(player)) : nullptr;

    ImGui::PushID(&mask);
    const s32 chosen = ListCombo(
        "##mapping", preview, 0, s32(kGamepadButtonBits),
        [](s32 i, LabelBuffer) {
            const char* text = GamepadSingleButtonToString(1u << i);
            return *text ? text : nullptr;
        },
        [&](s32 i) { return current == (1u << i); },
        [&] {
            const u32 bit = live ? CaptureGamepadButton(live->pressed, current) : 0;
            // Turns the bit back into a list index. __builtin_ctz is undefined for 0, hence the
            // test.
            return bit ? __builtin_ctz(bit) : -1;
        });
    ImGui::PopID();
    if (chosen < 0 || current == (1u << chosen)) return false;
    mask = static_cast<s32>(1u << chosen);
    return true;
}

bool DrawGamepadAxisCombo(const char* label, s32& axis, const GamepadState* state) {
    return EditIndex(
        axis, label, GamepadAxisToString(axis), 0, s32(GamepadState::kAxes),
        [](s32 a, LabelBuffer) { return GamepadAxisToString(a); },
        [&] { return state ? CaptureGamepadAxis(*state) : -1; });
}

bool DrawGamepadAxisMapping(InputMapping::Axis& axis, GameInputDevices& devices, s32 player) {
    const GamepadDevices& pads = devices.Gamepads();
    const GamepadState* live = player >= 0 && pads.Connected(u32(player)) ? &pads.State(u32(player)) : nullptr;
    ImGui::PushID(&axis);
    const bool changed =
        DrawAxisRow(axis, [&](const char* label, s32& a) { return DrawGamepadAxisCombo(label, a, live); });
    ImGui::PopID();
    return changed;
}

bool DrawJoystickButtonMapping(InputMapping::Joystick& joystick, GameInputDevices& devices,
                               JoystickDatabase& database, bool showAll) {
    const u64 key = joystick.vidPid;
    const JoystickState* live = LiveJoystick(devices, key);
    s32& button = joystick.input.index;
    // Held until the function returns: NicknameButton requires it, and the nicknames read below
    // stay in use until the list has been drawn.
    FutexLock lock(database.GetLock());
    ImGui::PushID(&joystick);
    bool renaming = false;
    NicknameButton(database, key, button, false, &renaming);
    LabelBuffer buffer;
    // Looked up after NicknameButton, so that a rename made in this frame shows at once.
    const char* nickname = database.FindButtonName(key, button);
    const char* current = nickname ? nickname : JoystickButtonDefaultLabel(button, buffer);
    s32 chosen = -1;
    // During a rename plain text stands in for the list, so its capture does not run and a
    // joystick press cannot change the mapping.
    if (renaming) {
        ImGui::SameLine();
        ImGui::TextUnformatted(current);
    } else {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1.0f);
        chosen = ListCombo(
            "##button", current, 0, s32(JoystickBits::kBits),
            [&](s32 b, LabelBuffer out) -> const char* {
                // Hides inputs the device does not have. The current button still appears in the
                // preview even if it is hidden here.
                if (!JoystickButtonListed(live, b, showAll)) return nullptr;
                const char* name = database.FindButtonName(key, b);
                return name ? name : JoystickButtonDefaultLabel(b, out);
            },
            [&](s32 b) { return b == button; }, [&] { return live ? CaptureJoystickButton(*live, showAll) : -1; });
    }
    ImGui::PopID();
    if (chosen < 0 || chosen == button) return false;
    button = chosen;
    return true;
}

// Does not lock the database: the caller must hold the lock, as DrawJoystickAxisMapping does
// around the whole row.
bool DrawJoystickAxisCombo(const char* label, s32& axis, u64 key, const JoystickState* state,
                           JoystickDatabase& database, bool showAll) {
    // The label separates the main axis from the extra axis in the same row, including their
    // rename buttons.
    ImGui::PushID(label);
    bool renaming = false;
    NicknameButton(database, key, axis, true, &renaming);
    LabelBuffer buffer;
    const char* nickname = database.FindAxisName(key, axis);
    const char* current = nickname ? nickname : JoystickAxisDefaultLabel(axis, buffer);
    s32 chosen = -1;
    ImGui::SameLine();
    if (renaming) {
        ImGui::TextUnformatted(current);
    } else {
        chosen = ListCombo(
            label, current, 0, s32(JoystickState::kAxes),
            [&](s32 a, LabelBuffer out) -> const char* {
                if (!JoystickAxisListed(state, a, showAll)) return nullptr;
                const char* name = database.FindAxisName(key, a);
                return name ? name : JoystickAxisDefaultLabel(a, out);
            },
            [&](s32 a) { return a == axis; }, [&] { return state ? CaptureJoystickAxis(*state, showAll) : -1; });
    }
    ImGui::PopID();
    if (chosen < 0 || chosen == axis) return false;
    axis = chosen;
    return true;
}

bool DrawJoystickAxisMapping(InputMapping::Joystick& joystick, GameInputDevices& devices,
                             JoystickDatabase& database, bool showAll) {
    const u64 key = joystick.vidPid;
    const JoystickState* live = LiveJoystick(devices, key);
    FutexLock lock(database.GetLock());
    ImGui::PushID(&joystick);
    const bool changed = DrawAxisRow(joystick.input, [&](const char* label, s32& a) {
        return DrawJoystickAxisCombo(label, a, key, live, database, showAll);
    });
    ImGui::PopID();
    return changed;
}

bool DrawVrButtonMapping(InputMapping::VrHands& vr, GameInputDevices& devices) {
    const WidgetModelName name(vr);
    const VrHandsState* live = devices.FindVrHandsByName(name.text);
    // The model reported by a connected device takes precedence; the stored name decides while it
    // is absent. The model sets both the labels and the number of entries.
    const s32 model = live ? live->model : VrModelFromString(name.text);
    const s32 count = VrHandsNumButtons(model);
    s32& button = vr.input.index;
    // Holds the preview text while the list is drawn. ListCombo writes the row labels to a buffer
    // of its own, so they do not overwrite it.
    LabelBuffer buffer;
    return EditIndex(
        button, "##mapping", VrButtonLabel(model, button, buffer), 0, count,
        [&](s32 b, LabelBuffer out) { return VrButtonLabel(model, b, out); },
        [&] { return live ? CaptureVrButton(*live, count, button) : -1; });
}

bool DrawVrAxisCombo(const char* label, s32& axis, s32 model, const VrHandsState* state) {
    const s32 count = VrHandsNumAxes(model);
    LabelBuffer buffer;
    return EditIndex(
        axis, label, VrAxisLabel(model, axis, buffer), 0, count,
        [&](s32 a, LabelBuffer out) { return VrAxisLabel(model, a, out); },
        [&] { return state ? CaptureVrAxis(*state, count, axis) : -1; });
}

bool DrawVrAxisMapping(InputMapping::VrHands& vr, GameInputDevices& devices) {
    const WidgetModelName name(vr);
    const VrHandsState* live = devices.FindVrHandsByName(name.text);
    const s32 model = live ? live->model : VrModelFromString(name.text);
    ImGui::PushID(&vr);
    const bool changed =
        DrawAxisRow(vr.input, [&](const char* label, s32& a) { return DrawVrAxisCombo(label, a, model, live); });
    ImGui::PopID();
    return changed;
}

// A null pointer leaves its parameter out of the row. The slider ids are fixed texts, so the
// caller must have pushed an id for the mapping, or two rows would share their sliders.
bool DrawMappingParameters(float* sensitivity, float* exponent, float* deadzone, float* smoothing) {
    const float width = ParameterWidth(sensitivity, exponent, deadzone, smoothing);
    bool first = true, changed = false;
    if (sensitivity) {
        bool invert = *sensitivity < 0.0f;
        float shown = SensitivitySliderValue(*sensitivity);
        // The checkbox begins the row, so the sensitivity slider already has to join its line.
        first = false;
        bool edited = ImGui::Checkbox("Invert", &invert);
        edited |= ParameterSlider(first, width, "##sensitivity", &shown, 0.0f, 200.0f, "Sensitivity %.0f%%",
                                  "Sensitivity");
        // Writing back only after an edit keeps a stored 0, the default, from turning into 1 just
        // by being drawn.
        if (edited) {
            *sensitivity = SensitivityFromSlider(shown, invert);
            changed = true;
        }
    }
    if (deadzone) {
        // Deadzone and smoothing have no special zero, unlike the other two, so they are scaled
        // directly: 0.15 shows as 15.
        float shown = *deadzone * 100.0f;
        if (ParameterSlider(first, width, "##deadzone", &shown, 0.0f, 75.0f, "Deadzone %.0f%%", "Deadzone")) {
            *deadzone = shown / 100.0f;
            changed = true;
        }
    }
    if (exponent) {
        float shown = ExponentSliderValue(*exponent);
        if (ParameterSlider(first, width, "##exponent", &shown, 50.0f, 300.0f, "Exponent %.0f%%", "Exponent")) {
            *exponent = ExponentFromSlider(shown);
            changed = true;
        }
    }
    if (smoothing) {
        float shown = *smoothing * 100.0f;
        if (ParameterSlider(first, width, "##smoothing", &shown, 0.0f, 100.0f, "Smoothing %.0f%%", "Smoothing")) {
            *smoothing = shown / 100.0f;
            changed = true;
        }
    }
    return changed;
}

bool DrawExtraAxisModeCombo(s32& mode) {
    return EditIndex(
        mode, "##extraAxisMode", GetAxtraAxisModeName(mode), 0, 3,
        [](s32 m, LabelBuffer) { return GetAxtraAxisModeName(m); }, [] { return -1; });
}

}  // namespace tavik
