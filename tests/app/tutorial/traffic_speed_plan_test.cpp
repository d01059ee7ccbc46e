// Speed planning along hand-made look-aheads: the signal answers with their
// yellow and gap rules, a failing signal script, hazards, roundabout points,
// queue events at stop lines and the corner limit.
#include "app/tutorial/traffic_fixture.h"
#include "support/harness.h"
#include "tutorial/roundabout_prop.h"
#include "tutorial/trafficbraking.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {
namespace {

using test::LogCapture;

// A quarter turn in radians. Lanes and cars given this heading run along +x instead of +z, across
// the road that the own car drives on.
constexpr float kPlanQuarter = 1.5707964f;

// The own car stands at the origin facing +z on "south"; the crossing, the
// roads beyond it and the crossing road "west" lie far off, so only the
// look-ahead says where they are. Paths south -> north and west -> east
// cross each other.
class SpeedPlanTest : public test::TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        s = AddLane("south", {0, 0, -50});
        x = AddLane("crossing", {0, 0, 200}, 0.0f, VehicleTriggerMap::Intersection);
        n = AddLane("north", {0, 0, 220});
        w = AddLane("west", {-10, 0, 200}, kPlanQuarter);  // front end at (-5, -0.75, 200)
        e = AddLane("east", {10, 0, 200}, kPlanQuarter);
        ring = AddLane("ring-in", {0, 0, 10});
        // The index matches the only entry pushed into m_intersections below, so the crossing lane
        // leads to the two paths.
        LaneRecord(x).intersectionIndex = 0;
        // The masks 0b10 and 0b01 each set the bit of the other path's place in this list: bit 1
        // for west to east, bit 0 for south to north.
        m_paths = {PathOf(s, n, 0b10), PathOf(w, e, 0b01)};
        m_intersections.push_back({{m_paths.data(), u32(m_paths.size())}});
        car = AddCar({0, 0, 0});
        state = TrafficAiState(car, 60.0f);
        SetCourse(state, {s, x, n});
        MakeSignal();
        Map();
    }

    TrafficAiState::Waypoint& Point(float distance, RoadLaneId lane, RoadLaneId next = {}) {
        // Hands out the next free entry by reference, so a caller can still change single fields
        // before planning. The position lies on the z axis at the same distance, which fits a car
        // standing at the origin.
        TrafficAiState::Waypoint& p = state.lookAhead[state.numLookAhead++];
        // Begin() only sets the count back to zero, so the entry may still hold a roundabout, a
        // flag or a checkpoint from the previous case. It is wiped before the new values go in.
        p = TrafficAiState::Waypoint();
        p.distance = distance;
        p.speed = 60.0f;
        p.lane = lane;
        p.nextLane = next;
        p.position = {0, 0, distance, 1};
        return p;
    }
    // A new look-ahead: the plan as its generation leaves it.
    void Begin() {
        state.numLookAhead = 0;
        state.waypointSpeed = 60.0f;
        state.planDistance = 0.0f;
        state.suggestedBrake = 0.0f;
        state.watches.clear();
    }
    // The car, the stop line before the crossing at distance, a point inside.
    TrafficAiState::Waypoint& StopLine(float distance) {
        // Always lays out three points, which puts the line at index 1. The returned reference
        // lets a test override a field, but only after this call, since building the points resets
        // them.
        Begin();
        Point(0, s);
        TrafficAiState::Waypoint& line = Point(distance, s, x);
        line.intersectionPath = m_paths[0].key;
        // Index 1 of the course {south, crossing, north}, the one place with both a lane before
        // and a lane after it. The signal is asked with these three names.
        line.checkCheckpoint = 1;
        Point(distance + 10, x);
        return state.lookAhead[1];
    }
    // A null signal stands for a road without one. m_events is not cleared here, so a test that
    // plans several times and counts events has to clear it itself.
    void Plan(bool withSignal = true) {
        TrafficAiState::AdjustLookAhead(state, Map(), m_lua, withSignal ? &m_signal : nullptr, *m_vehicles, m_events);
    }
    // Driving on at the limit, or stopping for the line at distance.
    void ExpectGo() { EXPECT_EQ(state.adjustedSpeed, 60.0f); }
    void ExpectStopFor(float distance) {
        // The planned stop is one metre short of the line, so a line at 30 m is approached as a
        // standstill at 29 m, while waypointDistance keeps the full 30. Exact comparison works
        // because the expected value comes from the same function.
        EXPECT_EQ(state.adjustedSpeed, ApproachSpeed(state.currentSpeed, 60.0f, 0.0f, distance - 1.0f));
        EXPECT_EQ(state.waypointDistance, distance);
    }
    // A car on "west" d metres before its end, coming at kmh.
    GameVehicleId Approaching(float d, float kmh) {
        // The lane's front end is at x = -5, so d = 10 puts the car at x = -15, heading for the
        // crossing.
        const GameVehicleId id = AddOther({-5.0f - d, -0.75f, 200.0f}, kmh, kPlanQuarter);
        Touch(id, w);
        return id;
    }

    RoadLaneId s, x, n, w, e, ring;
    GameVehicleId car;
    TrafficAiState state;
    // Backing store for the view held in m_intersections. Adding a path after SetUp() could move
    // the elements and leave that view pointing at freed memory.
    std::vector<VehicleTriggerMap::Path> m_paths;
};

// Each answer is Lua source for what the signal returns: 0 is red, 1 yellow, 2 green. Red and
// yellow are settled by the signal and the own speed, while green also looks at conflicting movers
// and at cars coming on the crossing road.
TEST_F(SpeedPlanTest, SignalAnswersDecideBetweenStoppingAndGoing) {
    struct Case {
        const char* name;
        const char* answer;
        float kmh;
        bool conflictMoving, blocker;
        s32 thought;
        bool stops;
        u32 watches;
    };
    // The two yellow rows differ only in speed. Braking to a standstill within 30 m takes about
    // 4.6 m/s² from 60 km/h but only about 1.2 m/s² from 30 km/h, so the first runs the light and
    // the second stops.
    const Case cases[] = {
        {"red", "0", 30, false, false, StopAtRed, true, 0},
        {"yellow, too fast to stop in 30 m", "1", 60, false, false, RunYellow, false, 0},
        {"yellow, time to stop", "1", 30, false, false, StopAtYellow, true, 0},
        {"green, a conflicting mover inside", "2", 30, true, false, WaitForGap, true, 0},
        {"green, clear", "2", 30, false, false, Driving, false, 0},
        {"green, a car coming on the crossing road", "2", 30, false, true, StopAtRed, true, 1},
        {"another answer: no gap check", "7", 30, false, true, Driving, false, 0},
        {"not a number: red", "'green'", 30, false, false, StopAtRed, true, 0},
    };
    // 10 m at 36 km/h, or 10 m/s, is one second from the crossing, well inside the needed gap. One
    // car serves all rows and is switched on or off for each.
    const GameVehicleId coming = Approaching(10.0f, 36.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vehicle(coming).SetActive(c.blocker, false);
        SetAnswer(c.answer);
        // A yellow that was run in the previous think is run again, as the end of this test shows.
        // Without the reset, the second yellow row could inherit that decision from the first.
        state.thought = state.previousThought = Driving;
        state.currentSpeed = c.kmh;
        StopLine(30.0f).conflictMoving = c.conflictMoving;
        m_luaErrors.clear();
        Plan();
        // The script stores its arguments in this global, which proves that it was asked, and with
        // the lanes before, at and after the crossing.
        EXPECT_EQ(GlobalText("names"), "south,crossing,north");
        EXPECT_EQ(state.thought, c.thought);
        // Repeats the check by name, so that a failure prints readable thoughts next to the bare
        // numbers.
        EXPECT_STREQ(TrafficThoughtName(state.thought), TrafficThoughtName(c.thought));
        if (c.stops)
            ExpectStopFor(30.0f);
        else
            ExpectGo();
        // Has to end the test on a mismatch, since the lines below index the first watch.
        ASSERT_EQ(state.watches.size(), c.watches);
        if (c.watches) {
            EXPECT_EQ(state.watches[0].vehicleId, coming);
            EXPECT_EQ(state.watches[0].laneStrict, 1);
            EXPECT_EQ(state.watches[0].distance, -1.0f);
        }
        // Only the answer in Lua quotes is a string rather than a number. It counts as red and
        // must also be reported, exactly once.
        if (c.answer[0] == '\'') {
            ASSERT_EQ(m_luaErrors.size(), 1u);
            EXPECT_NE(m_luaErrors[0].find("Expected float, received string"), std::string::npos) << m_luaErrors[0];
        } else {
            EXPECT_TRUE(m_luaErrors.empty());
        }
    }

    // Running a yellow goes on while the previous think ran it.
    SetAnswer("1");
    // Same answer and speed as the row that stops, so the previous thought alone makes the
    // difference.
    state.previousThought = RunYellow;
    state.thought = Driving;
    state.currentSpeed = 30.0f;
    StopLine(30.0f);  // at 30 km/h this yellow would stop it
    Plan();
    EXPECT_EQ(state.thought, RunYellow);
    ExpectGo();
}

TEST_F(SpeedPlanTest, ASignalScriptErrorIsRedAndNoSignalIsGo) {
    // The script raises an error instead of returning. The driver must then stop as at red, and
    // the message must reach both the log and the error list.
    MakeSignal("error('signal broke')");
    state.currentSpeed = 30.0f;
    StopLine(30.0f);
    {
        LogCapture log;
        Plan();
        EXPECT_TRUE(log.Has("Lua: "));
        EXPECT_TRUE(log.Has("signal broke"));
        ASSERT_EQ(m_luaErrors.size(), 1u);
    }
    EXPECT_EQ(state.thought, StopAtRed);
    ExpectStopFor(30.0f);

    // The first half left StopAtRed behind, which would hide whether the second plan sets a
    // thought of its own.
    state.thought = Driving;
    StopLine(30.0f);
    Plan(false);
    EXPECT_EQ(state.thought, Driving);
    ExpectGo();
}

TEST_F(SpeedPlanTest, AStopLineWithoutCourseNeighboursGoesWithoutAsking) {
    // The signal would say red, so driving on shows that it was not asked.
    SetAnswer("0");
    state.currentSpeed = 30.0f;
    struct Case {
        s32 checkpoint;
        const char* assertion;
    };
    // The course has three entries. Index -1 is no checkpoint at all, 0 has no lane before it, and
    // 2 has none after it because 2 + 1 < 3 fails. Each trips its assertion, and the plan still
    // finishes.
    for (const Case c : {Case{-1, "wp.checkCheckpoint"},
                         Case{2, "wp.checkCheckpoint > 0 && wp.checkCheckpoint+1 < (int)state.course.length"},
                         Case{0, "wp.checkCheckpoint > 0 && wp.checkCheckpoint+1 < (int)state.course.length"}}) {
        SCOPED_TRACE(c.checkpoint);
        // The global outlives a plan, so it is emptied first; a name found afterwards could then
        // only come from this call.
        ASSERT_TRUE(LuaDoString(m_lua, "names = nil", "reset"));
        StopLine(30.0f).checkCheckpoint = c.checkpoint;
        test::ExpectAssertions expect;
        Plan();
        EXPECT_TRUE(expect.Saw(c.assertion));
        EXPECT_EQ(GlobalText("names"), "");
        ExpectGo();
    }
}

TEST_F(SpeedPlanTest, TheGapNeededShrinksFromThreeAndAHalfToOnePointEightSeconds) {
    SetAnswer("2");
    struct Case {
        const char* name;
        float ownKmh, line, otherDistance;
        bool blocks;
    };
    // The car coming at 36 km/h covers 35 m in 3.5 s and 18 m in 1.8 s.
    const Case cases[] = {
        {"standing, 34 m off", 0, 30, 34, true},
        {"standing, 36 m off", 0, 30, 36, false},
        {"close and moving, 17 m off", 20, 8, 17, true},
        {"close and moving, 19 m off", 20, 8, 19, false},
    };
    // Made once so that it stays recorded on "west"; each row then only moves it with Drive().
    const GameVehicleId coming = Approaching(0, 36.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drive(coming, {-5.0f - c.otherDistance, -0.75f, 200.0f}, 36.0f, kPlanQuarter);
        state.currentSpeed = c.ownKmh;
        StopLine(c.line);
        Plan();
        EXPECT_EQ(state.watches.size(), c.blocks ? 1u : 0u);
    }
    // Indicating a turn its path does not take: not the crossing traffic.
    if (VehicleDriverWidgets* widgets = m_vehicles->GetDriverWidgets(coming)) {
        // 10 m before the lane's end is one second away, which would block under either gap. Only
        // the indicator can explain the empty watch list.
        Drive(coming, {-15.0f, -0.75f, 200.0f}, 36.0f, kPlanQuarter);
        widgets->indicator = 1;
        StopLine(30.0f);
        Plan();
        EXPECT_TRUE(state.watches.empty());
    }
}

TEST_F(SpeedPlanTest, StoppedRightAtARedLineIgnoresTheRest) {
    SetAnswer("0");
    state.currentSpeed = 0.0f;
    // Standing 1.5 m from the line, the driver is held at full brake with speed and distance zero,
    // rather than given an approach speed as at 30 m.
    StopLine(1.5f);
    Point(20, n, x);  // never asked: it has no checkpoint
    Plan();
    EXPECT_EQ(state.adjustedBrake, 1.0f);
    EXPECT_EQ(state.adjustedSpeed, 0.0f);
    EXPECT_EQ(state.waypointDistance, 0.0f);
    // The state was in no queue before, so standing first at the line also counts as joining one.
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].type, QueueEvent::Joined);
}

// Positions count from 1 at the line, and 0 means not queueing. An event is expected when the
// position changes, and its duration is the time spent in the position being left.
TEST_F(SpeedPlanTest, QueueEventsAtTheStopLine) {
    struct Case {
        const char* name;
        u32 position;
        bool inCrossing;  // rear wheels in it: passing into it
        u32 type, from, to;
        float duration;
        u32 positionAfter;
    };
    const Case cases[] = {
        {"joined", 0, false, QueueEvent::Joined, 0, 1, 0.0f, 1},
        {"moved up", 3, false, QueueEvent::MovedUp, 3, 1, 4.5f, 1},
        {"left", 1, true, QueueEvent::Left, 1, 0, 4.5f, 0},
    };
    SetAnswer("0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_events.clear();
        // A wheel left in the crossing by an earlier row would make the next one look as if it
        // were passing through.
        m_touching[car.Index()].clear();
        if (c.inCrossing) Touch(car, x, VehicleTriggerMap::W3);
        state.queuePosition = c.position;
        // Set for every row, yet a joining car must report 0, because no earlier position was
        // held.
        state.queueDuration = 4.5f;
        state.queueingForLane = c.position ? x : RoadLaneId();
        state.queueLane = c.position ? s : RoadLaneId();
        StopLine(3.0f);
        Plan();
        ASSERT_EQ(m_events.size(), 1u);
        const QueueEvent& q = m_events[0];
        EXPECT_EQ(q.type, c.type);
        EXPECT_EQ(q.fromPosition, c.from);
        EXPECT_EQ(q.toPosition, c.to);
        EXPECT_EQ(q.queueingForLane, x);
        EXPECT_EQ(q.lane, s);
        EXPECT_EQ(q.vehicleId, car);
        EXPECT_EQ(q.duration, c.duration);
        EXPECT_EQ(state.queuePosition, c.positionAfter);
        // The plan writes these two flags into the stop line's own entry, from the lanes that the
        // car's parts touch.
        EXPECT_EQ(state.lookAhead[1].touchingIntersection, c.inCrossing);
        EXPECT_EQ(state.lookAhead[1].insideIntersection, c.inCrossing);
        if (c.positionAfter) {
            EXPECT_EQ(state.queueingForLane, x);
            EXPECT_EQ(state.queueEntryLane, s);
            EXPECT_EQ(state.queueLane, s);
        } else {
            EXPECT_EQ(state.queueDuration, 0.0f);
        }
    }
    // Still first at the line: nothing to report.
    m_events.clear();
    m_touching[car.Index()].clear();
    // First before and first after is no change, so no event may appear.
    state.queuePosition = 1;
    StopLine(3.0f);
    Plan();
    EXPECT_TRUE(m_events.empty());
}

TEST_F(SpeedPlanTest, HazardsStopTheDriverShortOfThem) {
    struct Case {
        const char* name;
        float z;
        bool otherLane;
        bool ahead, reached;
    };
    // The rows bracket two thresholds: a hazard counts as ahead somewhere between 20 m and 6 m,
    // and as reached between 6 m and 3 m. The row at -3 shows that nearness decides, not
    // direction, and the last that the lane must match.
    const Case cases[] = {
        {"20 m ahead", 20, false, false, false},
        {"6 m ahead", 6, false, true, false},
        {"3 m ahead", 3, false, true, true},
        {"3 m behind", -3, false, true, true},
        {"on another lane", 3, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Map().m_hazards.clear();
        // The plan writes the reached flag back into the map's own entry, so each row starts with
        // a fresh, unreached hazard.
        Map().m_hazards.push_back({{0, 0, c.z, 1}, c.otherLane ? n : s, false});
        state.currentSpeed = 0.0f;
        Begin();
        Point(0, s);
        Point(30, s);
        Plan(false);
        EXPECT_EQ(state.hazardAhead, c.ahead);
        EXPECT_EQ(Map().m_hazards[0].reached, c.reached);
        if (c.ahead) {
            EXPECT_EQ(state.adjustedBrake, 1.0f);  // standing at point 0: held
        }
    }
    Map().m_hazards.clear();
}

TEST_F(SpeedPlanTest, ARoundaboutPointIsAStopLineUntilWithin50m) {
    RoundaboutProp prop(Map(), *m_vehicles);
    const GameVehicleId ahead = AddOther({0, 0, 10});
    SetMotion(ahead, {70, 0, 0}, Mat4Translation(TVec3<float>{0, 0, 10}));  // fast across: only noted
    Touch(ahead, ring);
    // One distance on each side of 50 m. Begin() leaves pendingAvoids alone, so the far case,
    // which expects none, comes first.
    for (float distance : {60.0f, 45.0f}) {
        SCOPED_TRACE(distance);
        state.currentSpeed = 60.0f;
        Begin();
        Point(0, s);
        TrafficAiState::Waypoint& p = Point(distance, s, ring);
        p.roundabout = &prop;
        Point(distance + 10, ring);
        Plan();
        if (distance > 50.0f) {
            // Nothing noted means that the roundabout was not consulted yet; the point is treated
            // as a plain stop line.
            EXPECT_TRUE(state.pendingAvoids.empty());
            ExpectStopFor(distance);
            EXPECT_EQ(state.thought, Driving);
        } else {
            ASSERT_EQ(state.pendingAvoids.size(), 1u);  // asked the roundabout
            EXPECT_EQ(state.pendingAvoids[0].kind, TrafficAiState::QueueAwareness);
            EXPECT_EQ(state.thought, Driving);  // a stop here would be "Stop At Red"
        }
    }
}

TEST_F(SpeedPlanTest, CornersLimitTheSpeedOnAnLShapedCourse) {
    struct Case {
        const char* name;
        float turnX;  // x of the last two points; 0: straight on
        s32 thought;
        float lo, hi;
    };
    const Case cases[] = {
        {"straight", 0, Driving, 60, 60},
        {"a right angle 20 m ahead", 20, SlowingForCorner, 19.99f, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.thought = Driving;
        state.currentSpeed = 50.0f;
        Begin();
        Point(0, s);
        Point(20, s);
        // With turnX = 20 the points run (0, 20), (20, 20), (40, 20) in x and z. Each leg is still
        // 20 m, so the distances 40 and 60 hold along the bend too.
        Point(40, s).position = {c.turnX, 0, c.turnX ? 20.0f : 40.0f, 1};
        Point(60, s).position = {c.turnX * 2, 0, c.turnX ? 20.0f : 60.0f, 1};
        Plan(false);
        EXPECT_EQ(state.thought, c.thought);
        // The lower bound of 19.99 leaves room for rounding around 20.
        EXPECT_GE(state.adjustedSpeed, c.lo);
        EXPECT_LE(state.adjustedSpeed, c.hi);
        // The steering target lies at the preview distance, 27 m at 50 km/h.
        EXPECT_NEAR(state.steerTarget.x, c.turnX ? 7.0f : 0.0f, 1e-4f);
    }
}

}  // namespace
}  // namespace tavik
