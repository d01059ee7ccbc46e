#pragma once
// What the game tells the input devices, motion outputs and telemetry each
// frame: force-feedback tuning and effects per player. The game scene writes
// it during play; frames without a state write the neutral default so the
// devices stop pushing during start-up and shutdown.
#include <cstddef>
#include <cstring>

#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/input/force_feedback_tuning.h"

namespace tavik {

struct UserInputs;

// What the force-feedback model computes from a record; the last four values
// are state that must survive from tick to tick.
struct FeedbackEffectOutputs {
    float constantForce = 0.0f;
    float damper = 0.0f;
    float springOffset = 0.0f;
    float springSaturation = 0.0f;
    float springDeadband = 0.0f;
    float springCoefficient = 0.0f;
    float surfaceMagnitude = 0.0f;
    float surfacePeriod = 0.0f;
    float slipMagnitude = 0.0f;
    float dirtMagnitude = 0.0f;
    float rumble = 0.0f;
    float absSign = 1.0f;
    s32 absCounter = 0;
    float lastAbs = 0.0f;
    float steeringForceSmoothed = 0.0f;
};
static_assert(sizeof(FeedbackEffectOutputs) == 15 * 4);

// One player's effects: the vehicle's inputs, the player's tuning, and a copy
// of the last computed outputs.
struct VehicleFeedbackEffects {
    u8 active = 0;
    float steeringTorque = 0.0f;
    float steeringForce = 0.0f;
    float centering = 0.0f;
    float abs = 0.0f;
    float skid = 0.0f;
    float vibration = 0.0f;
    float rumbleStrip = 0.0f;
    float speed = 0.0f;
    float rpm = 0.0f;
    float rpmFirstLed = 1000.0f;
    float rpmRedLine = 10000.0f;
    float displaySpeed = 0.0f;
    float wet = 0.0f;  // the process-wide wet flag; the model reads its own copy
    float slip = 0.0f;
    float airborne = 0.0f;
    float dirt = 0.0f;
    float sand = 0.0f;
    float maxWheelAngle = 180.0f;
    float wheelPosition = 0.0f;
    float wheelTarget = 0.0f;
    ForceFeedbackTuning tuning;
    FeedbackEffectOutputs outputs;
};
static_assert(offsetof(VehicleFeedbackEffects, steeringTorque) == 4);
static_assert(offsetof(VehicleFeedbackEffects, rpmFirstLed) == 40);
static_assert(offsetof(VehicleFeedbackEffects, maxWheelAngle) == 72);
static_assert(offsetof(VehicleFeedbackEffects, tuning) == 84);
static_assert(offsetof(VehicleFeedbackEffects, outputs) == 84 + 24 * 4);
static_assert(sizeof(VehicleFeedbackEffects) == 84 + 24 * 4 + 15 * 4);

// One frame's feedback, from the scene to the devices. Gamepad i reads
// effects[i]; every other device reads effects[0].
struct ControllerFeedback {
    static constexpr u32 kEntries = 252;

    // Every flag word starts zeroed: frame memory is reused, and stale words
    // must never reach a device.
    ControllerFeedback() { memset(flags, 0, sizeof(flags)); }

    u32 flags[kEntries];  // per local player; the scene's own
    VehicleFeedbackEffects effects[kEntries];
    u8 paused = 0;  // the simulation is paused: pads get no vibration
    // The controls configuration to select, or null (the controller task reads it).
    const char* configName = nullptr;
    Ptr<UserInputs> inputs;  // the inputs this feedback belongs to
};
static_assert(offsetof(ControllerFeedback, effects) == ControllerFeedback::kEntries * 4);

}  // namespace tavik
