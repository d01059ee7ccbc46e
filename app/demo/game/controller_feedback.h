#pragma once
// What the game tells the input devices, motion outputs and telemetry each
// frame: force-feedback tuning and effects per player. The game scene writes
// it during play; frames without a state write the neutral default so the
// devices stop pushing during start-up and shutdown.
#include <cstring>

#include "tavik/core/ptr.h"
#include "tavik/core/types.h"

namespace tavik {

struct UserInputs;

// The controls-file keys of a wheel's force feedback.
struct ForceFeedbackTuning {
    float power = 1.0f;
    float steerSmoothing = 0.1f;
    float lowSpeedDamping = 0.7f;
    float damping = 0.0f;
    float roadEffect = 0.5f;
    float dirtEffect = 0.5f;
    float wetEffect = 0.5f;
    float slipEffect = 1.0f;
    float skidEffect = 0.5f;
    float rumbleStripEffect = 0.5f;
    float vibrationEffect = 0.71f;
    float absEffect = 0.68f;
    float steerEffect = 0.8f;
    float minimumForce = 0.06f;
    float sandEffect = 0.4f;
    float selfCenterEffect = 0.1f;
    float heavyWheelEffect = 1.0f;
    float antiOscillateDeadzone = 0.13f;
    float antiOscillateStrength = 0.5f;
    float airborneEffect = 1.0f;
    s32 algorithm = 1;
    float advanced_scalePre = 10.0f;
    float advanced_scalePost = 3.0f;
    float advanced_gamma = 0.5f;
};
static_assert(sizeof(ForceFeedbackTuning) == 24 * 4);

// One player's effects; the plain words belong to their writers and readers.
struct VehicleFeedbackEffects {
    u8 active = 0;
    u8 pad[3] = {};
    u32 words0[9] = {};
    float rangeLow = 1000.0f;
    float rangeHigh = 10000.0f;
    u32 words1[6] = {};
    float angle = 180.0f;
    u32 words2[2] = {};
    ForceFeedbackTuning tuning;
    u32 words3[11] = {};
    float scale = 1.0f;
    u32 words4[3] = {};
};

struct ControllerFeedback {
    static constexpr u32 kEntries = 252;

    // Every entry starts zeroed: frame memory is reused, and stale words
    // must never reach a device.
    ControllerFeedback() { memset(entries, 0, sizeof(entries)); }

    u32 entries[kEntries];
    VehicleFeedbackEffects effects[kEntries];
    bool flag = false;
    u64 value = 0;
    Ptr<UserInputs> inputs;  // the inputs this feedback belongs to
};

}  // namespace tavik
