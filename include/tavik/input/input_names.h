#pragma once
// The fixed texts of every physical input a mapping can name (keys, mouse,
// gamepad, joystick and VR controller buttons and axes) and the way back
// from texts to codes. Texts returned are static or interned and live as long
// as the program, except a button set's text, which lives in the given scope.
// Texts to codes compare whole texts, ignoring case. Any thread may call.
#include "tavik/core/types.h"

namespace tavik {

class Scope;
struct InputMapping;

// Key codes of tavik/core/keys.h; "Unknown" for negative codes and above 318.
const char* KeyToString(s32 key);
// The first code from -1 to 318 with that text; 0 when none.
s32 StringToKey(const char* text);

const char* MouseButtonToString(s32 index);
const char* MouseAxisToString(s32 index);
const char* GamepadAxisToString(s32 index);
// 0 when no entry matches.
s32 StringToMouseButton(const char* text);
s32 StringToMouseAxis(const char* text);
s32 StringToGamepadAxis(const char* text);

// The text of one gamepad bit; the empty text for anything else.
const char* GamepadSingleButtonToString(u32 bit);
// Names joined by "|", lowest bit first; several names are allocated in scope.
const char* GamepadButtonToString(u32 mask, Scope& scope);
// The mask of the "|"-separated names; 0 when nothing is recognised.
u32 StringToGamepadButtons(const char* text);

// Buttons 0..127 and the hats' directions 128..143; null otherwise.
const char* JoystickButtonToString(s32 index);
// Axes 0..3; null otherwise.
const char* JoystickAxisToString(s32 axis);

// 1 Vive, 2 Oculus, 3 Sixense, 4 WindowsMR, 0 any other name.
s32 VrModelFromString(const char* model);
// Null when the model's list does not cover the index.
const char* VrButtonToString(s32 model, s32 index);
// The model's axis, else the pose axis (25..31), else null.
const char* VrAxisToString(s32 model, s32 index);
// -1 when none matches or the model is 0.
s32 StringToVrButton(s32 model, const char* text);
s32 StringToVrAxis(const char* text, s32 model);

// The default display text of the input a mapping names, or null.
const char* GetInputDefaultName(const InputMapping& mapping);

}  // namespace tavik
