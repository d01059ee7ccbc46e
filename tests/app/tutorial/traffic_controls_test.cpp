// Driving controls: stop requests and the brake delay, the accelerator wait,
// steering gain, the staggered start of a queue, the end of the course, the
// hand brake, lights against the sun, and records that cannot be driven.
#include <cmath>

#include "app/tutorial/traffic_fixture.h"
#include "gameplay/controller_task.h"
#include "render/atmosphere.h"
#include "support/harness.h"
#include "tavik/core/math/random.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {
namespace {

// Calls the traffic driver's React one frame at a time at 60 frames per second and checks the
// pedals, steering and lights it produces. A test sets the wishes on the driver state, such as
// adjusted speed, adjusted brake and waypoint distance. React eases its internal pedal states
// towards them and writes the results to the vehicle's input entry. State carries over between
// frames, so delays are measured by counting calls, and Course is used to start again with a fresh
// driver.
constexpr float kControlsFrame = 1.0f / 60.0f;

// The player's car in slot 0; the traffic car (id 2, input entry 1) at the
// origin facing +z, its course "near" (front centre set per test) then "far".
class ControlsTest : public test::TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        // Added first to take slot 0, which leaves the traffic car the second entry.
        player = AddCar({0, 0, -500});
        car = AddCar({0, 0, 0});
        far = AddLane("far", {0, 0, 300});
        Inputs(4);
        // Comes last because it needs both the car's id and the far lane.
        Course({0, 0, 95});
    }
    void TearDown() override {
        // The lights test changes the sun in this global, which would otherwise carry over into
        // later tests.
        g_atmosphere = kDefaultAtmosphere;
        TrafficTest::TearDown();
    }
    // A fresh driver on a course whose first lane ends at front.
    void Course(TVec3<float> front, bool last = false) {
        // The lane is placed by its centre and reaches 5 m ahead of it, so a front at z = 95 needs
        // a centre at 90.
        near = AddLane("near", {front.x, front.y, front.z - 5.0f});
        // Replacing the whole state also clears pedal states, delays and the vehicle id, so a test
        // that wants another vehicle sets the id after this call.
        state = TrafficAiState(car, 60.0f);
        if (last)
            SetCourse(state, {near});
        else
            SetCourse(state, {near, far});
        state.adjustedSpeed = 60.0f;
        state.waypointDistance = 100.0f;
    }
    // False means that the course is over or the record cannot be driven.
    bool React(float dt = kControlsFrame) { return TrafficAiState::React(state, dt, *m_inputs, *m_vehicles); }
    VehicleUserInput& In(GameVehicleId id) { return m_inputs->users[id.Index()].vehicle; }

    GameVehicleId player, car;
    RoadLaneId near, far;
    TrafficAiState state;
};

TEST_F(ControlsTest, AStopRequestBrakesAfterTwoTenthsOfASecond) {
    Drive(car, {0, 0, 0}, 60.0f);
    ASSERT_TRUE(React());  // cruising at the limit: no pedal
    EXPECT_EQ(In(car).brake.value, 0.0f);

    state.adjustedSpeed = 0.0f;
    state.waypointDistance = 0.5f;
    float firstBrake = -1.0f;
    for (int frame = 1; frame <= 30 && firstBrake < 0.0f; ++frame) {
        ASSERT_TRUE(React());
        EXPECT_EQ(state.thought, Stop);
        EXPECT_EQ(In(car).accel.value, 0.0f);
        if (In(car).brake.value > 0.0f) firstBrake = float(frame) * kControlsFrame;
    }
    // 0.2 s is 12 frames and the upper limit is 14.5, so the brake has to show at about the 12th
    // to 14th frame. If it never comes, firstBrake stays -1 and this check fails.
    EXPECT_GE(firstBrake, 0.2f);
    EXPECT_LE(firstBrake, 0.2f + 2.5f * kControlsFrame);  // plus the outputs' frame of lag
}

TEST_F(ControlsTest, AfterARealBrakeTheAcceleratorWaitsOneSecond) {
    state.adjustedBrake = 0.5f;
    state.adjustedSpeed = 10.0f;
    // Half a second of braking brings the brake state close to the wished 0.5. The accelerator's
    // delay is held at its full second meanwhile and starts to run down after the release.
    for (int frame = 0; frame < 30; ++frame) ASSERT_TRUE(React());
    EXPECT_GT(state.brakeState, 0.4f);
    EXPECT_EQ(state.accelDelay, 1.0f);

    state.adjustedBrake = 0.0f;
    state.adjustedSpeed = 60.0f;
    float t = 0.0f, firstAccel = -1.0f, brakeStateThen = 1.0f;
    while (t < 3.0f && firstAccel < 0.0f) {
        // Taken before the call, because the question is how far the brake had eased off when the
        // accelerator was allowed to move.
        const float brakeStateBefore = state.brakeState;
        ASSERT_TRUE(React());
        t += kControlsFrame;
        if (state.accelState > 0.0f) {
            firstAccel = t;
            brakeStateThen = brakeStateBefore;
        } else if (t < 1.0f - kControlsFrame) {
            // While the accelerator waits, the written brake keeps a light minimum even though the
            // brake state itself is running out.
            EXPECT_GE(In(car).brake.value, 0.06f) << t;
        }
    }
    EXPECT_GE(firstAccel, 1.0f);
    EXPECT_LE(brakeStateThen, 0.01f);
}

TEST_F(ControlsTest, SteeringTakesFullLockAtFortyFiveDegrees) {
    struct Case {
        TVec3<float> front;
        float steer;
    };
    // The tangent of 22.5 degrees, used to place a lane front at half the angle that gives full
    // lock.
    const float eighth = std::tan(3.14159265f / 8.0f);
    // Steering is proportional to the angle up to 45 degrees: 22.5 / 45 = 0.5. The second row is
    // almost 90 degrees to the side and stays clamped at 1. A front at negative x steers positive.
    const Case cases[] = {
        {{-10, 0, 10}, 1.0f}, {{-10, 0, 0.001f}, 1.0f}, {{10, 0, 10}, -1.0f}, {{-10 * eighth, 0, 10}, 0.5f},
        {{0, 0, 30}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steer);
        Course(c.front);
        // Two seconds of frames let the eased steering settle on its final value.
        for (int frame = 0; frame < 120; ++frame) ASSERT_TRUE(React());
        EXPECT_NEAR(In(car).steer.value, c.steer, 1e-3f);
        EXPECT_EQ(state.steerTarget.x, c.front.x);
    }
}

TEST_F(ControlsTest, TheThirdCarOfAQueueActsAboutOneFrameInSixAndSlowly) {
    // Whether a waiting car acts in a frame is random, so a fixed seed makes the count repeatable.
    GetThreadRandom().seed(11);
    state.thought = StopAtRed;
    state.queuePosition = 3;
    int acted = 0;
    const int frames = 6000;
    for (int frame = 0; frame < frames; ++frame) {
        const float before = state.accelState;
        ASSERT_TRUE(React());
        acted += state.accelState != before;
        ASSERT_LE(state.accelState, 0.2f);
    }
    // One frame in six of 6000 is 1000, with room for 150 either way.
    EXPECT_NEAR(acted, frames / 6, 150);
    // The queue time runs in each frame, acting or not: 6000 / 60 = 100 s.
    EXPECT_NEAR(state.queueDuration, frames * kControlsFrame, 0.05f);
    // One acting frame moves the accelerator by 0.2 x (0.2 x 0.01 + 0.001).
    state.accelState = 0.0f;
    // The step above comes to 0.0006 per acting frame. The first car must gain more than 0.05 in
    // one frame, over eighty times as much.
    state.queuePosition = 1;
    state.waypointDistance = 100.0f;
    ASSERT_TRUE(React());
    EXPECT_GT(state.accelState, 0.05f);  // the first car is not held back
}

TEST_F(ControlsTest, TheCourseEndsWithin20mOfTheLastLanesFront) {
    // The two distances lie on either side of the limit. With a further lane behind it a near
    // front does not end the course, as the steering cases with fronts 10 m ahead show.
    for (const auto& [distance, keeps] : {std::pair{19.0f, false}, std::pair{21.0f, true}}) {
        SCOPED_TRACE(distance);
        Course({0, 0, distance}, true);
        EXPECT_EQ(React(), keeps);
    }
}

TEST_F(ControlsTest, HandBrakeOnlyAtANearlyFullBrake) {
    struct Case {
        float brake;
        bool hazard;
        float hbrake;
    };
    // The hand brake fades out quickly below a full brake: losing 0.01 of brake costs 0.48 of it,
    // and at half brake it is gone. A hazard ahead pulls it fully with no brake at all.
    for (const Case& c : {Case{1.0f, false, 1.0f}, Case{0.99f, false, 0.52f}, Case{0.5f, false, 0.0f},
                          Case{0.0f, true, 1.0f}}) {
        SCOPED_TRACE(c.brake);
        // State and output are set together, so the smoothing between them has nothing to change
        // in the single frame that is checked.
        state.brakeState = state.brakeOut = c.brake;
        state.accelState = state.accelOut = 0.0f;
        state.hazardAhead = c.hazard;
        ASSERT_TRUE(React());
        EXPECT_NEAR(In(car).brake.value, c.brake, 1e-6f);
        EXPECT_NEAR(In(car).hbrake.value, c.hbrake, 1e-4f);
    }
}

TEST_F(ControlsTest, IndicatorLightsAndRageSignalReachTheVehicle) {
    VehicleDriverWidgets widgets;
    Vehicle(car).m_driverWidgets = &widgets;
    struct Case {
        TVec3<float> sun;
        s32 lights;
    };
    // What counts is the sun's height after scaling to unit length. The first sun has a height of
    // about 0.158 and needs no lights, while (10, 0.4, 0) scales to 0.04 and does, although its
    // raw y is larger.
    for (const Case& c : {Case{{0.5769264f, 0.1579482f, 0.8013790f}, 0}, Case{{10, 0.4f, 0}, 1},
                          Case{{0, -1, 0}, 1}, Case{{0, 3, 0}, 0}}) {
        SCOPED_TRACE(c.sun.y);
        g_atmosphere.sunDirection[0] = c.sun.x;
        g_atmosphere.sunDirection[1] = c.sun.y;
        g_atmosphere.sunDirection[2] = c.sun.z;
        state.indicator = -1;
        state.rageSignal = c.lights ? 1.0f : 0.0f;
        ASSERT_TRUE(React());
        EXPECT_EQ(widgets.lights, c.lights);
        EXPECT_EQ(widgets.indicator, -1);
        // Presses are set in each frame and not added up: two signalling cases in a row still give
        // 1, and the last case brings it back to 0.
        EXPECT_EQ(In(car).slot12.presses, c.lights ? 1 : 0);
    }
    // The widgets are local to this test, so the vehicle must not keep pointing at them.
    Vehicle(car).m_driverWidgets = nullptr;
}

TEST_F(ControlsTest, RecordsThatCannotBeDrivenWriteNothing) {
    // A marker value: finding it unchanged after the failed calls shows that no pedal was written.
    In(car).accel.value = 0.25f;
    {
        test::ExpectAssertions expect;
        // The course has two lanes, so 0 and 1 are valid and 2 is the first index past the end. As
        // an unsigned number -1 becomes huge, so the same comparison covers it.
        state.checkpoint = 2;
        EXPECT_FALSE(React());
        EXPECT_TRUE(expect.Saw("(uint)state.checkpoint < state.course.length"));
        state.checkpoint = -1;
        EXPECT_FALSE(React());
        state.checkpoint = 0;
        state.course.Free();
        EXPECT_FALSE(React());
        EXPECT_TRUE(expect.Saw("state.course.length"));
    }
    EXPECT_EQ(In(car).accel.value, 0.25f);

    // A vehicle past the input entries drives on its states without writing.
    GameVehicleId extra;
    // Four more cars on top of two make six, against four input entries.
    for (u32 i = 0; i < 4; ++i) extra = AddCar({0, 0, 0});
    ASSERT_GE(extra.Index(), m_inputs->Count());
    Course({0, 0, 95});
    state.vehicleId = extra;
    {
        test::ExpectAssertions expect;
        EXPECT_TRUE(React());
        EXPECT_TRUE(expect.Saw("i<size"));
        EXPECT_TRUE(React());  // reported once per driver
        EXPECT_EQ(expect.Count(), 1);
    }
    // The driver went on working out its pedals although it had no entry to write them to.
    EXPECT_GT(state.accelState, 0.0f);

    // The first entry in free drive keeps its own inputs.
    Course({0, 0, 95});
    state.vehicleId = player;
    // Free drive on the first entry means the player's own pedals stand; React still returns true,
    // so the driver carries on.
    m_inputs->users[0].dev.cheatFreeDrive.presses = 1;
    In(player).accel.value = 0.75f;
    EXPECT_TRUE(React());
    EXPECT_EQ(In(player).accel.value, 0.75f);
}

}  // namespace
}  // namespace tavik
