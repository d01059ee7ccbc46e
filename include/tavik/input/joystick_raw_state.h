#pragma once
// The polled record of one joystick-like device (a DirectInput state, now and
// at the poll before), and the one conversion of such records into the public
// JoystickState records that every joystick-like set runs: the wheels and
// joysticks over 8 slots, the serial OIS devices over 32.
#include "dinput/dinput.h"
#include "tavik/core/types.h"
#include "tavik/input/input_device_states.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct JoystickCaps {
    u8 axisMask;  // bit per axis (X, Y, Z, Rx, Ry, Rz, slider 0, slider 1)
    u8 hatMask;   // bit per hat
    u8 padding[2];
    u32 buttonMask[4];
};
static_assert(sizeof(JoystickCaps) == 20);

struct JoystickRawState {
    DIJOYSTATE2 current;
    DIJOYSTATE2 previous;
    u32 vendorId, productId;
    const char* name;  // never null once polled; owned by the device set or its kit
    JoystickCaps caps;
    u8 padding[4];
};
static_assert(sizeof(JoystickRawState) == 584);

// The slots of one set. The name lists may be null (the public lists then
// stay as they are); everything else has count entries.
struct JoystickCopySlots {
    u32 count;
    const JoystickRawState* raw;
    const u8* present;
    const rde::vector<const char*>* axisNames;
    const rde::vector<const char*>* buttonNames;
    const JoystickSettings* settings;
    JoystickState* states;
    u8* valid;
};

// Copies the present flags into the valid flags and converts every present
// slot: axes through the slot's dead zone and inversion into -1..1 and
// smoothed with argument x, buttons (inverted as set) and hats (rotated as
// set) into the held, pressed and released sets. Runs under the lock of the
// basic inputs; allocates only when a name list grows.
void CopyJoystickPublicState(const JoystickCopySlots& slots, float x);

// One hat's direction flags, angle, sine and cosine from its raw value (in
// hundredths of a degree clockwise from up; 0xFFFF in the low word centred)
// turned by rotation degrees.
JoystickState::Hat DecodeJoystickHat(u32 raw, float rotation);

// One raw axis value (+-32767) through a dead zone (clamped to 0..0.999) and
// an inversion, into -1..1.
float JoystickAxisValue(s32 raw, float deadZone, bool invert);

}  // namespace tavik
