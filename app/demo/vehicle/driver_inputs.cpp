/*
 * Feeds the cars' physics models with either a fixed stopped input or the player's controls.
 * ApplyUserInputs first classifies the steering device, then weighs the steering assist, settles
 * the gear and hands the controls to SetInputs in one call; afterwards it copies model readings
 * back into the input slots and the steering widget. The H-shifter state is kept per vehicle, so a
 * held gear button is acted on once, when it goes down.
 */
#include "vehicle/driver_inputs.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "vehicle/vd_vehicle.h"
#include "tavik/input/game_control_config.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {

namespace {

// Mouse steering counts as a joystick once deflected this far.
constexpr float kMouseJoystickDeflection = 0.2f;
constexpr float kHandBrakeOn = 0.5f;

// Bit k of the result: the k-th of "gear_R", "gear_N", "gear_1".."gear_7" reads held.
u32 GearButtons(const VehicleUserInput& in) {
    // The array order fixes the bit numbers that HShifter and its gear formula rely on.
    const InputSlot* buttons[HShifter::kButtons] = {&in.gear_R, &in.gear_N, &in.gear_1, &in.gear_2, &in.gear_3,
                                                    &in.gear_4, &in.gear_5, &in.gear_6, &in.gear_7};
    u32 bits = 0;
    for (u32 k = 0; k < HShifter::kButtons; ++k) bits |= buttons[k]->presses != 0 ? 1u << k : 0u;
    return bits;
}

// Only a joystick (or a mouse moved far enough) sets the flag; the other
// classes clear it, and an unmapped input leaves it.
void DetectJoystickSteering(const InputSlot& steer, bool& joystickSteering) {
    if (!steer.source) return;
    switch (steer.source->Device()) {
        case InputDeviceClass::Mouse:
            if (std::fabs(steer.value) >= kMouseJoystickDeflection) joystickSteering = true;
            break;
        case InputDeviceClass::Joystick:
            joystickSteering = true;
            break;
        default:
            joystickSteering = false;
            break;
    }
}

// A wheel centres itself: near the centre it gets the centred multiplier.
float AssistWeight(const GameVehicle& v, float steer, float strength) {
    if (!v.m_joystickSteering) return strength;
    // The cubed distance from full lock makes the centred multiplier fade fast: at steer 0.5 it
    // keeps only an eighth of the weight.
    const float c = 1.0f - std::fabs(steer);
    const float o = std::clamp(c * c * c, 0.0f, 1.0f);
    const VehicleConfig& config = v.m_vehicleConfig;
    return strength * (o * config.joystickCenteredAssistMultiplier + (1.0f - o) * config.joystickAssistMultiplier);
}

void UpdateWidgetSteering(GameVehicle& v, const VdVehicle& pv) {
    if (!v.m_driverWidgets) return;
    // A car without steering reads as centred.
    const float maxAngle = DegToRad(pv.config.maxSteering);
    v.m_driverWidgets->steering = maxAngle != 0.0f ? pv.steerAngle / maxAngle : 0.0f;
}

}  // namespace

bool HShifter::Update(float dt, u32 buttons, s32& gear) {
    u32 now = 0;
    if (buttons != 0) {
        holdTime += dt;
        releaseTime = 0.0f;
        now = buttons;
    } else if (releaseTime != 0.0f) {
        // With 0.016 s steps neutral arrives on the sixth call after the release; the made-up
        // neutral bit then passes through the same edge test as a real button.
        releaseTime += dt;
        holdTime = 0.0f;
        if (releaseTime > kReleaseToNeutral) {
            now = kNeutralBit;
            releaseTime = 0.0f;
        }
    }
    const u32 added = now & ~prevButtons;
    const u32 removed = prevButtons & ~now;
    if (added == 0 && removed == 0) return false;
    prevButtons = now;
    // gear_2 alone is bit 3: its width is 4, so gear becomes 2. gear_R has width 1 and gives -1.
    if (added != 0) {
        // Bit k is gear k - 1: reverse, neutral, then 1..7.
        gear = s32(std::bit_width(added)) - 2;
        return true;
    }
    // Counting starts at dt, not 0, because 0 means the timer is off.
    if (holdTime > kHoldForNeutral) releaseTime = dt;
    return false;
}

void GameVehicleSystem::ApplyNeutralInputs(float dt) {
    for (GameVehicle& v : *this) {
        if (!v.m_physicsVehicle) continue;
        // Argument order as in ApplyUserInputs: no steering or accel, full brake and full hand
        // brake.
        static_cast<VdVehicle&>(*v.m_physicsVehicle)
            .SetInputs(dt, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, false, false, false, true);
    }
}

void GameVehicleSystem::ApplyUserInputs(GameVehicleId id, VehicleUserInput& in, const ForceFeedbackTuning* feedback,
                                        const VehicleInputSettings& settings, float dt, bool drivingAllowed,
                                        GliderSystem* gliders, ArrayView<const TVec4<float>> droneTilt) {
    GameVehicle* v = Row(id);
    if (!v || !v->m_activeVisual || !v->m_physicsVehicle) return;
    VdVehicle& pv = static_cast<VdVehicle&>(*v->m_physicsVehicle);

    // Returns before gears, feedback and tilts, so those keep their previous values.
    if (!drivingAllowed) {
        // The engine still revs while the hand brake holds the car.
        pv.SetInputs(dt, 0.0f, 0.0f, in.accel.value, in.brake.value, 1.0f, 0.0f, 0.0f, 0.0f, false, false, false, true);
        UpdateWidgetSteering(*v, pv);
        return;
    }

    const float steer = in.steer.value;
    DetectJoystickSteering(in.steer, v->m_joystickSteering);
    const float assistWeight = AssistWeight(*v, steer, settings.steerAssist);

    bool glider = false;
    if (gliders) {
        if (const GliderComponent* g = gliders->Find(v->m_glider.Get())) glider = g->isAirmode;
    }

    const u32 buttons = GearButtons(in);
    // A held gear button overrides automatic shifting for that call.
    const bool automatic = v->m_vehicleConfig.automaticShifting && buttons == 0;
    if (!automatic) {
        s32 gear = pv.gear;
        bool change = true;
        // gear_up and gear_down bypass the shifter's Update, so a gear button pressed in the same
        // call still counts as new in the next one if held.
        if (in.gear_up.presses != 0)
            gear += 1;
        else if (in.gear_down.presses != 0)
            gear -= 1;
        else
            change = v->m_shifterState.Update(dt, buttons, gear);
        if (change) pv.SetGear(gear);
    }

    if (feedback) v->m_forceFeedback = *feedback;

    // A shorter array is allowed; vehicles beyond its end keep their last tilts.
    if (id.Index() < droneTilt.Size()) {
        const TVec4<float>& tilt = droneTilt[id.Index()];
        pv.droneTilt[0] = tilt.x;
        pv.droneTilt[1] = tilt.y;
        pv.droneTilt[2] = tilt.z;
        pv.droneTilt[3] = tilt.w;
    }

    // Turns the analogue hand brake into on or off; exactly 0.5 is still off.
    const float handBrake = in.hbrake.value > kHandBrakeOn ? 1.0f : 0.0f;
    pv.SetInputs(dt, steer, in.aux_h.value, in.accel.value, in.brake.value, handBrake, in.slot2.value, assistWeight,
                 settings.steerSpeed, in.downforce.presses != 0, glider, true, automatic);
    in.accel.output = pv.engineLoad;
    in.brake.output = pv.engineValue + pv.absActiveWheels;
    in.downforce.output = pv.limiterThrottle;

    UpdateWidgetSteering(*v, pv);
}

}  // namespace tavik
