#pragma once
// The public state records of the input devices. The device sets fill them
// under the lock of the basic inputs; the input mapping, the controls editor,
// the joystick database and the debug window read them.
#include "tavik/core/types.h"
#include "tavik/input/game_control_config.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

// The weight of the old value when smoothing with argument x: clamp(2^-x, 0, 1)
// (a NaN argument gives 1, as 0 does).
float SmoothingFactor(float x);

// One listed device.
struct UserInputDeviceId {
    rde::basic_string<char> name;
    u32 productId;  // VR hands: the model number; 0 for keyboard, mouse and gamepad
    u32 vendorId;   // 0 for VR hands, keyboard, mouse and gamepad
    InputDeviceClass::Type deviceClass;
};

// XInput pad state after shaping. Axis numbers: 0 left x, 1 left y, 2 right x,
// 3 right y, 4 left trigger, 5 right trigger.
struct GamepadState {
    static constexpr u32 kAxes = 6;
    // Virtual buttons, in the high half of buttons, pressed and released.
    enum VirtualButton : u32 {
        kLeftTrigger = 0x1,
        kRightTrigger = 0x2,
        kLeftThumbUp = 0x4,
        kLeftThumbDown = 0x8,
        kLeftThumbRight = 0x10,
        kLeftThumbLeft = 0x20,
        kRightThumbUp = 0x40,
        kRightThumbDown = 0x80,
        kRightThumbRight = 0x100,
        kRightThumbLeft = 0x200,
    };

    u32 buttons;  // XInput word low, virtual buttons high; set while held
    u32 pressed;  // edges since the controller task last cleared them
    u32 released;
    float leftTrigger, rightTrigger;  // -1 released .. +1 fully pressed
    float leftStickX, leftStickY, rightStickX, rightStickY;
    float previous[kAxes];
    float smoothed[kAxes];

    // Reads one axis; an axis above 5 asserts and reads 0.
    float GetAxis(u32 axis) const;
    // Consumes one axis: sticks to 0, triggers to -1 (released), with their
    // previous and smoothed values.
    void ClearAxis(u32 axis);
};

// Three 64-bit words: buttons 0..127, then 128 + 4 * hat + direction
// (0 up, 1 down, 2 left, 3 right).
struct JoystickBits {
    static constexpr u32 kBits = 144;
    u64 words[3];

    bool Test(u32 bit) const { return bit < kBits && (words[bit >> 6] >> (bit & 63)) & 1; }
    void Set(u32 bit) {
        if (bit < kBits) words[bit >> 6] |= u64(1) << (bit & 63);
    }
};

struct JoystickState {
    static constexpr u32 kAxes = 8;  // X, Y, Z, rotation X, Y, Z, slider 0, slider 1
    static constexpr u32 kHats = 4;
    static constexpr u32 kButtons = 128;
    enum HatDirection : u32 { kHatUp = 1, kHatDown = 2, kHatLeft = 4, kHatRight = 8 };

    struct Hat {
        u32 directions;
        float angle;  // radians, -1 when centred
        float sine, cosine;
    };
    struct HatChange {
        u32 newDirections;
        float angle, sine, cosine;
    };

    float axes[kAxes];  // -1..1
    float previous[kAxes];
    float smoothed[kAxes];
    Hat hats[kHats];
    HatChange hatChanges[kHats];
    JoystickBits held, pressed, released;
    // What the game writes back for OIS devices.
    float outputAxes[kAxes];
    float outputButtons[JoystickBits::kBits];
    u32 vendorId, productId;
    const char* name;  // owned by the device set
    u8 axisMask;       // bit per present axis
    u8 hatMask;        // bit per present hat
    u32 buttonMask[4];
    // Copied from the device set; the PC joystick set leaves them empty.
    rde::vector<const char*> axisNames;
    rde::vector<const char*> buttonNames;

    // The default label of a button: a fixed format with one %d and the
    // number it takes ("Button %d" with index + 1, "DPad %d Up" with the hat's
    // number, "Invalid Button %d" with the index).
    static const char* GetButtonNameFormat(s32 button, s32* argument);
};

// Per joystick, beside its state; all zero: no dead zone, rotation or inversion.
struct JoystickSettings {
    float deadZones[JoystickState::kAxes];     // 0..1
    float hatRotations[JoystickState::kHats];  // degrees
    u8 invertAxes[JoystickState::kAxes];
    u8 invertButtons[JoystickState::kButtons];
};

struct VrHandsState {
    static constexpr u32 MAX_AXES = 32;
    static constexpr u32 MAX_BUTTONS = 256;
    // Axes 25..27 yaw, pitch, roll of the left controller, 28..30 of the right,
    // 31 the two-hand steering value.
    static constexpr u32 kLeftYaw = 25, kRightYaw = 28, kSteering = 31;
    enum Model : s32 { kGeneric = 0, kVive = 1, kOculus = 2, kSixense = 3, kWindowsMr = 4 };

    struct Bits {
        u64 words[MAX_BUTTONS / 64];
        bool Test(u32 bit) const { return bit < MAX_BUTTONS && (words[bit >> 6] >> (bit & 63)) & 1; }
        void Set(u32 bit) {
            if (bit < MAX_BUTTONS) words[bit >> 6] |= u64(1) << (bit & 63);
        }
        void Clear(u32 bit) {
            if (bit < MAX_BUTTONS) words[bit >> 6] &= ~(u64(1) << (bit & 63));
        }
    };

    float axes[MAX_AXES];
    float previous[MAX_AXES];
    float smoothed[MAX_AXES];
    Bits held, pressed, released;
    s32 model;
    char modelName[32];
    u8 leftPresent, rightPresent;
    float leftPose[16];  // row by row
    float rightPose[16];

    // Consumes one button (held, pressed and released), with the touchpad
    // click it stands for on Vive and Windows MR controllers; 256 and above
    // are ignored.
    void ClearButton(u32 button);
};

}  // namespace tavik
