#pragma once
// The compact ImGui widgets that edit one mapping's payload in the controls
// editor: a selection list per kind and device class, and for axes the
// shaping parameters. While a list is open the widget listens to the live
// devices and selects the input the user operates.
//
// Every widget draws into the current ImGui window inside an ID scope made
// from the edited payload and returns true when it changed it. They run on
// the controller task inside the developer GUI frame, while the task holds
// the lock of the basic inputs. Names from devices, files and peers are drawn
// as plain text, never used as formats or ids.
#include "tavik/core/types.h"
#include "tavik/input/game_control_config.h"

namespace tavik {

class GameInputDevices;
class JoystickDatabase;
struct GamepadState;
struct JoystickState;
struct VrHandsState;

// List sizes by VR model number (1 Vive, 2 Oculus, 3 Sixense, 4 WindowsMR,
// 0 generic); another number asserts and counts as generic.
s32 VrHandsNumButtons(s32 model);
s32 VrHandsNumAxes(s32 model);

// "No extra axis", "Join with extra axis", "Overlay extra axis"; "?" otherwise.
const char* GetAxtraAxisModeName(s32 mode);

// Live capture: what an open list selects from this frame's device state, or
// -1 (gamepad buttons: 0) when nothing. Axis changes are measured from the
// previous frame's value.
inline constexpr float kCaptureAxisChange = 2.0f / 255.0f;          // gamepad and VR axes
inline constexpr float kCaptureJoystickAxisChange = 8.0f / 255.0f;  // joystick axes
// The lowest listed key code (32..318) held in keysDown (indexed by key code),
// other than current.
s32 CaptureKey(const bool* keysDown, u32 count, s32 current);
// The lowest mouse button 0..4 held, other than current.
s32 CaptureMouseButton(const bool* buttonsDown, u32 count, s32 current);
// The lowest named button bit in pressed that is not in mask.
u32 CaptureGamepadButton(u32 pressed, u32 mask);
s32 CaptureGamepadAxis(const GamepadState& state);
// The listed buttons of a joystick: all of them with showAll or without a
// device, else the ones its button and hat masks name.
bool JoystickButtonListed(const JoystickState* state, s32 button, bool showAll);
bool JoystickAxisListed(const JoystickState* state, s32 axis, bool showAll);
// The highest listed button pressed this frame (the current one included).
s32 CaptureJoystickButton(const JoystickState& state, bool showAll);
s32 CaptureJoystickAxis(const JoystickState& state, bool showAll);
// count: the model's list size.
s32 CaptureVrButton(const VrHandsState& state, s32 count, s32 current);
s32 CaptureVrAxis(const VrHandsState& state, s32 count, s32 current);

// The parameter row's sliders show percentages; these turn a stored value
// into what a slider shows and back.
float SensitivitySliderValue(float sensitivity);  // |s| * 100, 0 shown as 100
float SensitivityFromSlider(float shown, bool invert);  // 0 stores 0.001
float ExponentSliderValue(float exponent);  // 0 shown as 100
float ExponentFromSlider(float shown);  // 0 stores 0.01

bool DrawKeyCombo(const char* label, s32& key);
bool DrawKeyPairMapping(InputMapping::KeyRange& pair);
bool DrawMouseButtonCombo(s32& index);
bool DrawMouseAxisMapping(InputMapping::Mouse& mouse);

// The gamepad of player is the live source.
bool DrawGamepadButtonCombo(s32& mask, GameInputDevices& devices, s32 player);
bool DrawGamepadAxisCombo(const char* label, s32& axis, const GamepadState* state);
bool DrawGamepadAxisMapping(InputMapping::Axis& axis, GameInputDevices& devices, s32 player);

// The connected joystick whose key is the mapping's is the live source; the
// widgets start with a rename button for the input's nickname, stored under
// the database's lock. showAll lists inputs the device does not have.
bool DrawJoystickButtonMapping(InputMapping::Joystick& joystick, GameInputDevices& devices,
                               JoystickDatabase& database, bool showAll);
// The caller holds the database's lock. state: the live device or null.
bool DrawJoystickAxisCombo(const char* label, s32& axis, u64 key, const JoystickState* state,
                           JoystickDatabase& database, bool showAll);
bool DrawJoystickAxisMapping(InputMapping::Joystick& joystick, GameInputDevices& devices,
                             JoystickDatabase& database, bool showAll);

// The valid VR hands device of the mapping's model (ignoring case) is the
// live source; without one the lists follow the model the name gives.
bool DrawVrButtonMapping(InputMapping::VrHands& vr, GameInputDevices& devices);
bool DrawVrAxisCombo(const char* label, s32& axis, s32 model, const VrHandsState* state);
bool DrawVrAxisMapping(InputMapping::VrHands& vr, GameInputDevices& devices);

// Null leaves a parameter out of the row.
bool DrawMappingParameters(float* sensitivity, float* exponent, float* deadzone, float* smoothing);
bool DrawExtraAxisModeCombo(s32& mode);

}  // namespace tavik
