// Players' controls into the car's inputs: the H-shifter's timeline, gear
// selection and what reaches the queued input step (assist by device class,
// hand brake threshold, driving not allowed, glider, drone tilts, feedback
// read-outs), and the neutral inputs of a race without a game type.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/vehicle/game_vehicle_scene_fixture.h"
#include "support/harness.h"
#include "tavik/input/game_control_config.h"
#include "vehicle/driver_inputs.h"
#include "vehicle/model/vd_interfaces.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {
namespace {

// One displayed frame. It is the dt of nearly every input step below and the unit in which the
// shifter phases are counted.
constexpr float kFrame = 1.0f / 60.0f;
constexpr u32 kR = 1u << 0, kN = 1u << 1;
// Forward gears follow reverse and neutral in the button mask, so gear 1 is bit 2 and Gear(3) is 1
// << 4 = 16.
constexpr u32 Gear(u32 n) { return 1u << (n + 1); }

// ---------------------------------------------------------------------------
// H-shifter

struct Phase {
    // Rounded to whole frames by RunShifter: 0.05 s at 60 frames per second becomes 3 frames.
    float seconds;
    u32 buttons;
};
struct Change {
    float time;  // end of the frame that asked for it
    s32 gear;
};

// Plays the phases back to back on one shifter, so hold and release timers carry over from one
// phase to the next. Only frames in which Update returns true are recorded; a held gear therefore
// gives one entry, not one per frame.
std::vector<Change> RunShifter(const std::vector<Phase>& phases) {
    HShifter shifter;
    std::vector<Change> changes;
    float t = 0.0f;
    for (const Phase& p : phases) {
        const int frames = int(std::lround(p.seconds / kFrame));
        for (int i = 0; i < frames; ++i) {
            // Time advances before the update, so a change in the very first frame is stamped
            // kFrame and not 0.
            t += kFrame;
            // No gear has this number: an Update that returned true without writing the gear would
            // show up as 99 in the comparison.
            s32 gear = 99;
            if (shifter.Update(kFrame, p.buttons, gear)) changes.push_back({t, gear});
        }
    }
    return changes;
}

struct ShifterCase {
    const char* name;
    std::vector<Phase> phases;
    std::vector<Change> expected;  // times within 1.5 frames
};

TEST(HShifterTest, Timelines) {
    // Neutral comes once the release timer passes 0.1 s: 6 or 7 frames.
    const float neutralAfter = 0.1f + 0.5f * kFrame;
    // In the case with a new button, gear 3 is released for 3 frames (0.05 s), short of the 0.1 s
    // timer. Gear 4 then has to cancel the pending neutral, and its own 0.2 s hold is too short to
    // start another.
    const ShifterCase cases[] = {
        {"a long hold drops to neutral after release", {{1.0f, Gear(3)}, {1.0f, 0}},
         {{kFrame, 3}, {1.0f + neutralAfter, 0}}},
        {"a short hold keeps the gear", {{0.3f, Gear(3)}, {1.0f, 0}}, {{kFrame, 3}}},
        {"the highest of two new buttons wins", {{0.2f, Gear(2) | Gear(5)}}, {{kFrame, 5}}},
        {"reverse, then neutral", {{0.2f, kR}, {0.2f, kN}}, {{kFrame, -1}, {0.2f + kFrame, 0}}},
        {"a new button before the timer ends", {{1.0f, Gear(3)}, {0.05f, 0}, {0.2f, Gear(4)}, {1.0f, 0}},
         {{kFrame, 3}, {1.05f + kFrame, 4}}},
        {"a second gear held on top of the first", {{0.2f, Gear(1)}, {0.2f, Gear(1) | Gear(2)}},
         {{kFrame, 1}, {0.2f + kFrame, 2}}},
    };
    for (const ShifterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Change> got = RunShifter(c.phases);
        // An assertion rather than an expectation, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].gear, c.expected[i].gear) << i;
            EXPECT_NEAR(got[i].time, c.expected[i].time, 1.5f * kFrame) << i;
        }
    }
}

// Sets up the state after a one second hold directly, then releases the button with dt 0. No gear
// may be reported and the release timer has to stay at zero.
TEST(HShifterTest, NoTimeStepStartsNoReleaseTimer) {
    HShifter s;
    s32 gear = 0;
    s.holdTime = 1.0f;
    s.prevButtons = Gear(3);
    EXPECT_FALSE(s.Update(0.0f, 0, gear));
    EXPECT_EQ(s.releaseTime, 0.0f);
}

// ---------------------------------------------------------------------------
// ApplyUserInputs

class DriverInputsTest : public test::GameVehicleSceneTest {
protected:
    void SetUp() override {
        GameVehicleSceneTest::SetUp();
        // The two multipliers lie on either side of 1, so full lock weakens the assist and centre
        // strengthens it; swapping them would change the results.
        m_config.joystickAssistMultiplier = 0.5f;
        m_config.joystickCenteredAssistMultiplier = 2.0f;
        m_config.maxSteering = 30.0f;
        m_config.automaticShifting = false;
    }
    // Runs one input step of id and returns its queued call (drained after).
    VehicleInputCall Apply(GameVehicleId id, bool drivingAllowed = true, GliderSystem* gliders = nullptr,
                           ArrayView<const TVec4<float>> tilt = {}) {
        // m_in, m_settings and m_feedback are fixture members and keep their values between calls,
        // so a test that calls Apply repeatedly must clear what it no longer wants pressed.
        m_system->ApplyUserInputs(id, m_in, m_feedback, m_settings, kFrame, drivingAllowed, gliders, tilt);
        // Copied before the drain, so the call can still be returned once the queue has been
        // emptied.
        const std::vector<VehicleInputCall> calls = QueuedInputs();
        EXPECT_EQ(calls.size(), 1u);
        Drain();
        // If nothing was queued, the expectation above has already failed; a default call lets the
        // test go on without reading an empty vector.
        return calls.empty() ? VehicleInputCall{} : calls.back();
    }
    InputMapping Mapping(InputDeviceClass::Type device) {
        InputMapping m;
        m.kind = InputMapping::Range;
        m.device = device;
        return m;
    }

    VehicleConfig m_config = DefaultVehicleConfig();
    VehicleUserInput m_in{};
    VehicleInputSettings m_settings;
    const ForceFeedbackTuning* m_feedback = nullptr;
};

// Each control gets a different value, so an input wired to the wrong field of the call is
// noticed. The values pass through unchanged, which allows exact comparison.
TEST_F(DriverInputsTest, ControlsReachTheInputStep) {
    const GameVehicleId id = AddCar(m_config);
    VdVehicle& pv = *Vd(id);
    m_in.steer.value = -0.25f;
    m_in.aux_h.value = 0.5f;
    m_in.accel.value = 0.8f;
    m_in.brake.value = 0.1f;
    m_in.slot2.value = 0.3f;
    m_in.downforce.presses = 1;
    // Rate first, then strength: they arrive as assistRate 5 and assistWeight 0.75.
    m_settings = {5.0f, 0.75f};
    pv.engineLoad = 0.4f;
    pv.engineValue = 2.0f;
    pv.absActiveWheels = 3.0f;
    pv.limiterThrottle = 0.6f;

    const VehicleInputCall c = Apply(id);
    EXPECT_EQ(c.vehicle, &pv);
    EXPECT_FLOAT_EQ(c.dt, kFrame);
    EXPECT_EQ(c.steer, -0.25f);
    EXPECT_EQ(c.auxSteer, 0.5f);
    EXPECT_EQ(c.accel, 0.8f);
    EXPECT_EQ(c.brake, 0.1f);
    EXPECT_EQ(c.handBrake, 0.0f);
    EXPECT_EQ(c.clutch, 0.3f);
    EXPECT_EQ(c.assistWeight, 0.75f);  // no mapping, no joystick: unchanged
    EXPECT_EQ(c.assistRate, 5.0f);
    EXPECT_EQ(c.downforce, 1);
    EXPECT_EQ(c.glider, 0);
    EXPECT_EQ(c.autoReverse, 1);
    EXPECT_EQ(c.automatic, 0);
    // The read-outs go back into the feedback slots.
    EXPECT_EQ(m_in.accel.output, 0.4f);
    // The sum of two read-outs: engineValue 2 + absActiveWheels 3.
    EXPECT_EQ(m_in.brake.output, 5.0f);
    EXPECT_EQ(m_in.downforce.output, 0.6f);
}

// Covers both the joystick flag, which lives in the vehicle's row and outlasts a step, and the
// weight derived from it. With the flag set, the strength is scaled by the blend; with it clear,
// the strength passes through as 0.9.
TEST_F(DriverInputsTest, AssistByDeviceClass) {
    const GameVehicleId id = AddCar(m_config);
    GameVehicle& v = Row(id);
    struct Case {
        const char* name;
        s32 device;  // 0: no mapping
        float steer;
        bool joystickBefore;
        bool joystickAfter;
        float weight;  // of strength 0.9
    };
    // Off centre by s: o = (1 - |s|)^3 blends the centred (2.0) and the
    // full-lock (0.5) multipliers.
    const auto blend = [](float s) {
        const float o = std::pow(1.0f - std::fabs(s), 3.0f);
        return 0.9f * (o * 2.0f + (1.0f - o) * 0.5f);
    };
    // A mouse only sets the flag from 0.2 of steering upwards, in either direction; below that,
    // the previous state decides, hence the two cases at 0.19.
    const Case cases[] = {
        {"joystick at full lock", InputDeviceClass::Joystick, 1.0f, false, true, 0.45f},
        {"joystick at centre", InputDeviceClass::Joystick, 0.0f, false, true, 1.8f},
        {"joystick half way", InputDeviceClass::Joystick, -0.5f, false, true, blend(-0.5f)},
        {"keyboard clears", InputDeviceClass::Keyboard, 1.0f, true, false, 0.9f},
        {"gamepad clears", InputDeviceClass::Gamepad, 1.0f, true, false, 0.9f},
        {"VR hands clear", InputDeviceClass::VrHands, 1.0f, true, false, 0.9f},
        {"mouse below 0.2 keeps it off", InputDeviceClass::Mouse, 0.19f, false, false, 0.9f},
        {"mouse below 0.2 keeps it on", InputDeviceClass::Mouse, 0.19f, true, true, blend(0.19f)},
        {"mouse at 0.2 sets it", InputDeviceClass::Mouse, -0.2f, false, true, blend(-0.2f)},
        {"no mapping keeps it", 0, 0.5f, true, true, blend(0.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InputMapping mapping = Mapping(InputDeviceClass::Type(c.device));
        // The slot keeps a pointer to this iteration's local mapping, so it has to be set anew for
        // each case and cleared after the loop.
        m_in.steer.source = c.device ? &mapping : nullptr;
        m_in.steer.value = c.steer;
        // Set for every case, since the flag left by the previous one would otherwise leak in.
        v.m_joystickSteering = c.joystickBefore;
        const VehicleInputCall call = Apply(id);
        EXPECT_EQ(v.m_joystickSteering, c.joystickAfter);
        EXPECT_NEAR(call.assistWeight, c.weight, 1e-5f);
        EXPECT_EQ(call.assistRate, 7.0f);
    }
    m_in.steer.source = nullptr;
}

// The analogue value becomes on or off, and the limit itself still counts as off: 0.5 gives 0,
// 0.51 gives 1.
TEST_F(DriverInputsTest, HandBrakeOnlyAboveHalf) {
    const GameVehicleId id = AddCar(m_config);
    for (const auto& [value, expected] : {std::pair{0.5f, 0.0f}, {0.51f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}}) {
        m_in.hbrake.value = value;
        EXPECT_EQ(Apply(id).handBrake, expected) << value;
    }
}

TEST_F(DriverInputsTest, DrivingNotAllowedHoldsTheCarButRevsTheEngine) {
    const GameVehicleId id = AddCar(m_config);
    // With automatic shifting off in the row, the automatic = 1 expected below can only come from
    // driving not being allowed.
    Row(id).m_vehicleConfig.automaticShifting = false;
    m_in.steer.value = 1.0f;
    m_in.aux_h.value = 1.0f;
    m_in.accel.value = 0.7f;
    m_in.brake.value = 0.3f;
    m_in.slot2.value = 1.0f;
    m_in.downforce.presses = 1;
    m_in.gear_up.presses = 1;
    ForceFeedbackTuning tuning;
    tuning.power = 0.25f;
    m_feedback = &tuning;
    const VehicleInputCall c = Apply(id, false);
    EXPECT_EQ(c.steer, 0.0f);
    EXPECT_EQ(c.auxSteer, 0.0f);
    EXPECT_EQ(c.accel, 0.7f);
    EXPECT_EQ(c.brake, 0.3f);
    // The hand brake slot is at 0 here; the step pulls the brake by itself.
    EXPECT_EQ(c.handBrake, 1.0f);
    EXPECT_EQ(c.clutch, 0.0f);
    EXPECT_EQ(c.assistWeight, 0.0f);
    EXPECT_EQ(c.assistRate, 0.0f);
    EXPECT_EQ(c.downforce + c.glider + c.autoReverse, 0);
    EXPECT_EQ(c.automatic, 1);
    // Nothing else of the step runs: no gear change, no tuning copy.
    EXPECT_EQ(QueuedChanges(), 0u);
    EXPECT_NE(Row(id).m_forceFeedback.power, 0.25f);
}

// Calls the system directly, because Apply expects exactly one queued call and these must queue
// none.
TEST_F(DriverInputsTest, InactiveOrUnbuiltRowsGetNothing) {
    const GameVehicleId hidden = AddCar(m_config);
    Row(hidden).m_activeVisual = false;
    const GameVehicleId bare = AddVehicle(m_config);
    for (GameVehicleId id : {hidden, bare}) {
        m_system->ApplyUserInputs(id, m_in, nullptr, m_settings, kFrame, true, nullptr);
        EXPECT_TRUE(QueuedInputs().empty());
    }
    // Has to be alive while the invalid ids are passed, so that the bounds assertion is recorded
    // for the check at the end.
    test::ExpectAssertions expect;
    for (u16 raw : {0, 5, 0xFFFF}) {
        m_system->ApplyUserInputs(GameVehicleId(raw), m_in, nullptr, m_settings, kFrame, true, nullptr);
        EXPECT_TRUE(QueuedInputs().empty());
    }
    EXPECT_TRUE(expect.Saw("i<base.Size()"));
}

TEST_F(DriverInputsTest, SequentialAndAutomaticShifting) {
    const GameVehicleId id = AddCar(m_config);
    GameVehicle& v = Row(id);
    IVdCar& car = *Vd(id)->car;
    // The base for sequential shifts: the requests below are worked out from this field, which
    // stays at 2 because no simulation step runs.
    Vd(id)->gear = 2;

    // Manual: gear_up wins over gear_down, asked for on every pressed frame.
    v.m_vehicleConfig.automaticShifting = false;
    m_in.gear_up.presses = 1;
    m_in.gear_down.presses = 1;
    // Not through Apply, which drains: the number of queued changes has to be read first.
    m_system->ApplyUserInputs(id, m_in, nullptr, m_settings, kFrame, true, nullptr);
    EXPECT_EQ(QueuedChanges(), 1u);
    Drain();
    EXPECT_EQ(car.GetGear(), 3);
    m_in.gear_up.presses = 0;
    m_system->ApplyUserInputs(id, m_in, nullptr, m_settings, kFrame, true, nullptr);
    EXPECT_EQ(QueuedChanges(), 1u);
    Drain();
    // 2 - 1 = 1, counted from the vehicle's gear field and not from the 3 just selected on the
    // car.
    EXPECT_EQ(car.GetGear(), 1);

    // Automatic and no H-shifter button: sequential buttons do nothing.
    v.m_vehicleConfig.automaticShifting = true;
    m_in.gear_up.presses = 1;
    m_system->ApplyUserInputs(id, m_in, nullptr, m_settings, kFrame, true, nullptr);
    EXPECT_EQ(QueuedChanges(), 0u);
    EXPECT_EQ(QueuedInputs().back().automatic, 1);
    Drain();

    // An H-shifter button held takes the gearbox over.
    m_in.gear_up.presses = 0;
    m_in.gear_down.presses = 0;
    m_in.gear_4.presses = 1;
    const VehicleInputCall c = Apply(id);
    // The row's configuration still says automatic; the held button overrides it for this step.
    EXPECT_EQ(c.automatic, 0);
    EXPECT_EQ(car.GetGear(), 4);
}

// Guards against the input steps putting the car back into a forward gear once the reverse button
// is let go. One frame of holding is too short to cause a drop to neutral.
TEST_F(DriverInputsTest, ReverseStaysOverTheNextInputSteps) {
    const GameVehicleId id = AddCar(m_config);
    Row(id).m_vehicleConfig.automaticShifting = false;
    Ground();
    Step(kSettle);
    IVdCar& car = *Vd(id)->car;
    ASSERT_EQ(car.GetGear(), 1);

    m_in.gear_R.presses = 1;
    Apply(id);
    EXPECT_EQ(car.GetGear(), -1);
    m_in.gear_R.presses = 0;
    // 20 frames are about 0.33 s, well past the 0.1 s release timer.
    for (int frame = 0; frame < 20; ++frame) {
        m_system->ApplyUserInputs(id, m_in, nullptr, m_settings, kFrame, true, nullptr);
        Step(1);
        EXPECT_EQ(car.GetGear(), -1) << frame;
    }
    // Brake drives it backwards.
    m_in.brake.value = 1.0f;
    for (int frame = 0; frame < 60; ++frame) {
        m_system->ApplyUserInputs(id, m_in, nullptr, m_settings, kFrame, true, nullptr);
        Step(5);
    }
    EXPECT_EQ(car.GetGear(), -1);
    const Mat4 pose = Vd(id)->actor->GetTransform();
    // Translation along z: the car must really have moved backwards, not just kept its gear.
    EXPECT_LT(pose[3].z, -0.1f);
}

TEST_F(DriverInputsTest, GliderFeedbackAndDroneTilt) {
    const GameVehicleId a = AddCar(m_config);
    const GameVehicleId b = AddCar(m_config);
    const GameVehicleId c = AddCar(m_config);
    GliderSystem gliders(m_scope.Get(), 4);
    const GliderComponentId g = gliders.Allocate();
    gliders.Find(g)->isAirmode = true;
    Row(a).m_glider = g;

    ForceFeedbackTuning tuning;
    tuning.power = 0.25f;
    tuning.algorithm = 3;
    m_feedback = &tuning;
    // Two entries for three cars: a takes the first, b the second, and c lies past the end.
    const TVec4<float> tilt[2] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}};
    EXPECT_EQ(Apply(a, true, &gliders, tilt).glider, 1);
    EXPECT_EQ(Apply(b, true, &gliders, tilt).glider, 0);  // no glider row
    EXPECT_EQ(Apply(a, true, nullptr, tilt).glider, 0);   // no glider table
    // A marker value that must survive, showing that a car without an entry is neither written nor
    // zeroed.
    Vd(c)->droneTilt[2] = 9.0f;
    Apply(c, true, &gliders, tilt);  // beyond the table: untouched

    EXPECT_EQ(Row(a).m_forceFeedback.power, 0.25f);
    EXPECT_EQ(Row(a).m_forceFeedback.algorithm, 3);
    const float* ta = Vd(a)->droneTilt;
    const float* tb = Vd(b)->droneTilt;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<float>{ta[0], ta[1], ta[2], ta[3]}), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ((std::vector<float>{tb[0], tb[1], tb[2], tb[3]}), (std::vector<float>{0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(Vd(c)->droneTilt[2], 9.0f);
    // The glider table is local to this test, so the row must not keep an id into it for the
    // fixture's teardown.
    Row(a).m_glider = GliderComponentId(0);
}

TEST_F(DriverInputsTest, WidgetSteeringIsTheShareOfTheMaximum) {
    const GameVehicleId id = AddCar(m_config);
    VehicleDriverWidgets widgets;
    Row(id).m_driverWidgets = &widgets;
    VdVehicle& pv = *Vd(id);
    // The angle is in radians, the maximum in degrees: 15 of 30 degrees reads as 0.5.
    pv.steerAngle = DegToRad(15.0f);
    Apply(id);
    EXPECT_NEAR(widgets.steering, 0.5f, 1e-5f);
    // Not allowed to drive: still updated.
    pv.steerAngle = DegToRad(-30.0f);
    Apply(id, false);
    EXPECT_NEAR(widgets.steering, -1.0f, 1e-5f);
    // A car without steering reads as centred, not as a division by zero.
    pv.config.maxSteering = 0.0f;
    Apply(id);
    EXPECT_EQ(widgets.steering, 0.0f);
    // The widgets live on this function's stack and are gone before the fixture is torn down.
    Row(id).m_driverWidgets = nullptr;
}

// Unlike ApplyUserInputs, the neutral step also reaches hidden vehicles. Three rows exist, but the
// one from AddVehicle has nothing built and is skipped, which leaves two calls in the order of
// adding.
TEST_F(DriverInputsTest, NeutralInputsHoldEveryBuiltVehicle) {
    const GameVehicleId shown = AddCar(m_config);
    const GameVehicleId hidden = AddCar(m_config);
    Row(hidden).SetActive(false, false);
    AddVehicle(m_config);
    m_system->ApplyNeutralInputs(0.02f);
    const std::vector<VehicleInputCall> calls = QueuedInputs();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].vehicle, Vd(shown));
    EXPECT_EQ(calls[1].vehicle, Vd(hidden));
    for (const VehicleInputCall& c : calls) {
        EXPECT_EQ(c.dt, 0.02f);
        // Brake, hand brake and clutch are fully applied, everything else is zero.
        EXPECT_EQ((std::vector<float>{c.steer, c.auxSteer, c.accel, c.brake, c.handBrake, c.clutch, c.assistWeight,
                                      c.assistRate}),
                  (std::vector<float>{0, 0, 0, 1, 1, 1, 0, 0}));
        EXPECT_EQ((std::vector<int>{c.downforce, c.glider, c.autoReverse, c.automatic}),
                  (std::vector<int>{0, 0, 0, 1}));
    }
}

}  // namespace
}  // namespace tavik
