#pragma once
// The small records behind turning a player's vehicle controls into the car
// model's inputs: the gameplay data's steering assist settings and the
// H-shifter's button state. The per-frame operations are GameVehicleSystem's
// ApplyNeutralInputs and ApplyUserInputs (driver_inputs.cpp).
#include "tavik/core/types.h"

namespace tavik {

// Steering assist handed to every input step of the players' cars.
struct VehicleInputSettings {
    float steerSpeed = 7.0f;   // assist rate
    float steerAssist = 0.9f;  // assist strength
};

// One button per gear, emulated from buttons that read held: bit 0
// "gear_R", bit 1 "gear_N", bits 2..8 "gear_1".."gear_7".
struct HShifter {
    static constexpr u32 kReverseBit = 1u << 0;
    static constexpr u32 kNeutralBit = 1u << 1;
    static constexpr u32 kButtons = 9;
    // Letting go after this long a hold drops to neutral...
    static constexpr float kHoldForNeutral = 0.5f;
    // ...once this long has passed without a new button.
    static constexpr float kReleaseToNeutral = 0.1f;

    // True when a gear change is wanted; gear is then -1 (reverse), 0
    // (neutral) or 1..7. Several new buttons at once: the highest gear wins.
    bool Update(float dt, u32 buttons, s32& gear);

    u32 prevButtons = 0;
    float holdTime = 0.0f;     // seconds gear buttons have been held
    float releaseTime = 0.0f;  // seconds since all were let go; 0 when not counting
};
static_assert(sizeof(HShifter) == 12);

}  // namespace tavik
