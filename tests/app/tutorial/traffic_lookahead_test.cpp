// Look-ahead generation over hand-placed lanes: where the first point lies
// near a lane end, the course's end, the watch distance, the point cap,
// overlapping lanes, intersection paths and roundabout indicators.
#include "app/tutorial/traffic_fixture.h"
#include "support/harness.h"

namespace tavik {
namespace {

using test::LogCapture;

// A quarter turn in radians (pi / 2). As a lane's last argument it turns the lane from running
// along z to running along x, which makes a side arm or an exit.
constexpr float kLookQuarter = 1.5707964f;

// Generate runs the static generator on the fixture's one state, so whatever a test leaves in that
// state carries into the next call unless the test assigns a new TrafficAiState first. The limit
// is the speed the tests then expect in waypointSpeed and in the points.
class LookAheadTest : public test::TrafficTest {
protected:
    void Generate(float limit = 50.0f) { TrafficAiState::GenerateLookAhead(state, limit, Map(), *m_vehicles); }
    // Reads the first numLookAhead entries of the look-ahead array, because entries beyond that
    // count are not part of the plan. A lane appears once per point, so a repeated lane means two
    // points on it.
    std::vector<RoadLaneId> Lanes() const {
        std::vector<RoadLaneId> out;
        for (u32 i = 0; i < state.numLookAhead; ++i) out.push_back(state.lookAhead[i].lane);
        return out;
    }

    TrafficAiState state;
};

// Three lanes in a row along +z: a (z -5 ... 5), b (5 ... 15), c (15 ... 25).
TEST_F(LookAheadTest, TheFirstPointIsTheProjectedFrontUntilTheLaneEnds) {
    const RoadLaneId a = AddLane("a", {0, 0, 0}), b = AddLane("b", {0, 0, 10}), c = AddLane("c", {0, 0, 20});
    struct Case {
        const char* name;
        float carZ;
        s32 checkpoint;
        std::vector<RoadLaneId> lanes;
        float firstZ, secondZ, secondDistance;
    };
    // The car's front lies 2.055 m ahead of its origin. At z 2 the front is at 4.055, leaving
    // 0.945 m to a's end at 5. At z 3 it is at 5.055, already past a, so the plan begins on b and
    // runs 9.945 m to b's end at 15. At z 24 it is at 26.055, beyond c's end at 25, and no point
    // remains.
    const Case cases[] = {
        {"3 m before the end of a", 2.0f, 0, {a, a, b, c}, 4.055f, 5.0f, 0.945f},
        {"2 m before it: a is skipped", 3.0f, 0, {b, b, c}, 5.055f, 15.0f, 9.945f},
        {"past the last lane", 24.0f, 2, {}, 0, 0, 0},
    };
    const GameVehicleId car = AddCar({0, 0, 0}, 36.0f);
    Inside(car, a);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new state for each case drops the old plan, checkpoint and course, so the course has
        // to be set again after this assignment.
        state = TrafficAiState(car, 50.0f);
        SetCourse(state, {a, b, c});
        Drive(car, {0, 0, k.carZ}, 36.0f);
        // Nothing in the loop ends the car's touch on a, so this case adds c's touch and presets
        // the checkpoint. The check after the loop shows that the checkpoint stays at 2.
        if (k.checkpoint == 2) Inside(car, c);
        state.checkpoint = k.checkpoint;
        // Set to something other than Driving so that both effects of a pass can be seen: the old
        // thought moves to previousThought and the current one returns to Driving.
        state.thought = StopAtRed;
        Generate();
        EXPECT_EQ(state.previousThought, StopAtRed);
        EXPECT_EQ(state.thought, Driving);
        EXPECT_NEAR(state.currentSpeed, 36.0f, 1e-3f);
        EXPECT_EQ(state.waypointSpeed, 50.0f);
        EXPECT_EQ(Lanes(), k.lanes);
        if (k.lanes.empty()) {
            // Nothing ahead: planning leaves the plan as reset.
            TrafficAiState::AdjustLookAhead(state, Map(), m_lua, nullptr, *m_vehicles, m_events);
            EXPECT_EQ(state.adjustedSpeed, 50.0f);
            EXPECT_EQ(state.adjustedBrake, 0.0f);
            EXPECT_EQ(state.waypointDistance, 0.0f);
            continue;
        }
        // Distances count from the first point, not from the car's origin, so the first is exactly
        // 0.
        EXPECT_EQ(state.lookAhead[0].distance, 0.0f);
        EXPECT_NEAR(state.lookAhead[0].position.z, k.firstZ, 1e-4f);
        EXPECT_NEAR(state.lookAhead[1].position.z, k.secondZ, 1e-4f);
        EXPECT_NEAR(state.lookAhead[1].distance, k.secondDistance, 1e-4f);
        EXPECT_NEAR(state.lookAhead[1].position.y, -0.75f, 1e-5f);  // 0.25 above the lane floor
        EXPECT_EQ(state.lookAhead[1].speed, 50.0f);
        // -1 marks a point with no crossing or roundabout to check. The tests below expect a
        // course index here instead.
        EXPECT_EQ(state.lookAhead[1].checkCheckpoint, -1);
    }
    EXPECT_EQ(state.checkpoint, 2);
    EXPECT_TRUE(state.onCourse);
}

TEST_F(LookAheadTest, OverlappingLanesLetTheLaterTriggerWin) {
    // With lanes 10 m long, a covers z -5 to 5, b 3 to 13 and c 13 to 23, so a and b share the
    // stretch from 3 to 5.
    const RoadLaneId a = AddLane("a", {0, 0, 0}), b = AddLane("b", {0, 0, 8}), c = AddLane("c", {0, 0, 18});
    const GameVehicleId car = AddCar({0, 0, -4});
    Inside(car, a);
    Inside(car, b);
    for (bool overlapping : {false, true}) {
        SCOPED_TRACE(overlapping);
        // The geometry and the touches are the same in both passes. The tag alone decides whether
        // b's touch may move the checkpoint from 0 to 1.
        LaneRecord(b).tags = overlapping ? u32(VehicleTriggerMap::Overlapping) : 0u;
        state = TrafficAiState(car, 50.0f);
        SetCourse(state, {a, b, c});
        Generate();
        EXPECT_EQ(state.checkpoint, overlapping ? 1 : 0);
        EXPECT_TRUE(state.onCourse);
    }
    // Out of every trigger: the checkpoint stays and the avoidances go.
    state.avoids.push_back({});
    Untouch(a);
    static_cast<PhysXTrigger*>(Trigger(a)->trigger)->OnTouchEnd(Vehicle(car).m_body.Get());
    static_cast<PhysXTrigger*>(Trigger(b)->trigger)->OnTouchEnd(Vehicle(car).m_body.Get());
    Generate();
    EXPECT_FALSE(state.onCourse);
    // This 1 is left over from the overlapping pass of the loop, as the state was not rebuilt in
    // between.
    EXPECT_EQ(state.checkpoint, 1);
    EXPECT_TRUE(state.avoids.empty());

    // Before an overlapping lane the point sits where that lane begins.
    state = TrafficAiState(car, 50.0f);
    SetCourse(state, {a, b, c});
    Generate();
    ASSERT_GE(state.numLookAhead, 2u);
    EXPECT_EQ(state.lookAhead[1].lane, a);
    EXPECT_NEAR(state.lookAhead[1].position.z, 3.0f, 1e-4f);  // b's back end
    // On the overlapping lane: its point, then a copy moved 4.11 m on along c.
    EXPECT_EQ(state.lookAhead[2].lane, b);
    EXPECT_EQ(state.lookAhead[3].lane, b);
    // b ends at z 13, so the copy lies at 17.11, inside c. Its distance has to grow by the same
    // 4.11 m to stay in step with its position.
    EXPECT_NEAR(state.lookAhead[3].position.z, 13.0f + 4.11f, 1e-4f);
    EXPECT_NEAR(state.lookAhead[3].distance - state.lookAhead[2].distance, 4.11f, 1e-4f);
}

TEST_F(LookAheadTest, BadCourseLanesAreReportedAndSkipped) {
    const RoadLaneId a = AddLane("a", {0, 0, 0}), b = AddLane("b", {0, 0, 10});
    const u32 spare = AddTrigger("spare", {0, 0, 30}, {1, 1, 1});
    const GameVehicleId car = AddCar({0, 0, 0});
    state = TrafficAiState(car, 50.0f);
    // The course is filled by hand because the spare trigger has no lane id to pass to SetCourse.
    state.course.Allocate(3, MemoryTag());
    state.course[0] = Trigger(a);
    state.course[1] = &m_triggers.Triggers()[spare];
    state.course[2] = Trigger(b);
    LogCapture log;
    Generate();
    EXPECT_EQ(log.Count("Invalid lane in course"), 2);  // a's next, and the spare itself
    // Lane a appears once, for the projected front. The point at its end is dropped along with the
    // bad next lane, yet b is still reached.
    EXPECT_EQ(Lanes(), (std::vector<RoadLaneId>{a, b}));
}

TEST_F(LookAheadTest, WatchesStopShortOfTheWatchDistance) {
    const RoadLaneId a = AddLane("a", {0, 0, 0});
    const RoadLaneId far = AddLongLane("far", {0, 0, 55}, 50.0f);  // front at z 105
    const GameVehicleId car = AddCar({0, 0, 2});                      // standing: D = 50
    const GameVehicleId atD = AddOther({0, 0, 0}), inside = AddOther({0, 0, 0});
    const GameVehicleId hidden = AddOther({0, 0, 60});
    Vehicle(hidden).SetActive(false, false);
    Touch(atD, far);
    Touch(inside, far);
    // The driver's own car touches the watched lane as well. The single entry expected below shows
    // that it does not watch itself.
    Touch(car, far);
    Touch(hidden, far);
    state = TrafficAiState(car, 50.0f);
    SetCourse(state, {a, far});
    // The first pass supplies the far lane's point and its distance, which are needed to place the
    // other cars. The driver's car does not move, so the second pass yields the same points.
    Generate();
    ASSERT_EQ(state.numLookAhead, 3u);
    // d = s - |R - position|, R the far lane's front point.
    const float s = state.lookAhead[2].distance;
    const TVec4<float> R = state.lookAhead[2].position;
    // The front starts at z 4.055 and the far point is at 105, so s is 100.945 and k is 50.945. A
    // car k metres short of R has d = 50 exactly and is left out, so the limit is exclusive. Half
    // a metre nearer gives 49.5 and is watched.
    const float k = s - 50.0f;
    Drive(atD, {R.x, R.y, R.z - k}, 0);
    Drive(inside, {R.x, R.y, R.z - k - 0.5f}, 0);
    Generate();
    ASSERT_EQ(state.watches.size(), 1u);
    EXPECT_EQ(state.watches[0].vehicleId, inside);
    EXPECT_NEAR(state.watches[0].distance, 49.5f, 1e-4f);
    EXPECT_EQ(state.watches[0].laneStrict, 0);
}

// The crossing x between south s and north n, with paths s -> n (0) and
// w -> e (1) crossing each other, and w -> n (2) crossing nothing.
class IntersectionLookAheadTest : public LookAheadTest {
protected:
    // Spaces the waypoints evenly from z -5 to 5 and needs at least two, since the step divides by
    // points - 1. Build(5) gives -5, -2.5, 0, 2.5 and 5.
    void Build(u32 points) {
        s = AddLane("s", {0, 0, -10});
        x = AddLane("x", {0, 0, 0}, 0.0f, VehicleTriggerMap::Intersection | VehicleTriggerMap::Signalled);
        n = AddLane("n", {0, 0, 10});
        w = AddLane("w", {-10, 0, 0}, kLookQuarter);
        e = AddLane("e", {10, 0, 0}, kLookQuarter);
        LaneRecord(x).intersectionIndex = 0;
        for (u32 i = 0; i < points; ++i) m_points.push_back({0, -0.75f, -5.0f + 10.0f * float(i) / float(points - 1), 1});
        // This is a view into m_points, so the vector must be filled before this line and left
        // unchanged afterwards. The intersection record below views m_paths in the same way.
        m_geometry.waypoints = {m_points.data(), u32(m_points.size())};
        // The last argument is a bit mask over path indices: 0b10 on path 0 names path 1, and 0b01
        // on path 1 names path 0. Conflicting pairs are entered on both sides.
        m_paths = {PathOf(s, n, 0b10), PathOf(w, e, 0b01), PathOf(w, n, 0)};
        m_paths[0].geometry = &m_geometry;
        m_paths[0].filter = 1;
        m_intersections.push_back({{m_paths.data(), u32(m_paths.size())}});
        car = AddCar({0, 0, -12});
        state = TrafficAiState(car, 50.0f);
        SetCourse(state, {s, x, n});
        Map();
    }
    // Touch adds the record and the key is then written into the newest entry, so nothing may add
    // another touch for this vehicle between the two lines.
    void TouchOnPath(GameVehicleId id, RoadLaneId lane, u32 pathKey) {
        Touch(id, lane);
        m_touching[id.Index()].back().value.pathKey = pathKey;
    }

    RoadLaneId s, x, n, w, e;
    GameVehicleId car;
    std::vector<TVec4<float>> m_points;
    PathGeometry m_geometry;
    std::vector<VehicleTriggerMap::Path> m_paths;
};

TEST_F(IntersectionLookAheadTest, BeforeTheCrossingTheStopLineLeadsToThePathsLastPoint) {
    Build(5);
    Generate();
    ASSERT_EQ(Lanes(), (std::vector<RoadLaneId>{s, s, x, n}));
    const TrafficAiState::Waypoint& line = state.lookAhead[1];
    // The point at the end of s carries everything about the crossing ahead: the lane, the path
    // through it and its course index. The crossing's own point, checked below, has no next lane.
    EXPECT_EQ(line.nextLane, x);
    EXPECT_EQ(line.intersectionPath, m_paths[0].key);
    EXPECT_EQ(line.checkCheckpoint, 1);
    EXPECT_FALSE(line.conflictMoving);
    EXPECT_NEAR(state.lookAhead[2].position.z, 5.0f, 1e-4f);
    EXPECT_EQ(state.lookAhead[2].nextLane, RoadLaneId());
    EXPECT_EQ(state.indicator, 1);  // the path's turn, within 70 m
}

TEST_F(IntersectionLookAheadTest, InsideTheCrossingPointsStartAheadAndAreCappedAt128) {
    Build(200);
    Inside(car, x);
    Drive(car, {0, 0, -7}, 0);
    Generate();
    EXPECT_EQ(state.checkpoint, 1);
    ASSERT_EQ(state.numLookAhead, TrafficAiState::kMaxLookAhead);
    const TrafficAiState::Waypoint& first = state.lookAhead[0];
    EXPECT_EQ(first.lane, x);
    EXPECT_EQ(first.nextLane, x);
    EXPECT_EQ(first.intersectionPath, m_paths[0].key);
    // The car's touch on x has moved the checkpoint from 0 to 1, and the points on the path carry
    // that same index.
    EXPECT_EQ(first.checkCheckpoint, 1);
    // The front reaches z -4.945: points 0 and 1 lie behind it.
    EXPECT_EQ(first.position.z, m_points[2].z);
    EXPECT_EQ(first.distance, 0.0f);
    EXPECT_EQ(state.lookAhead[127].lane, x);
    // Waypoints are 10 / 199, about 0.05 m, apart, so point 1 is at -4.9497 and point 2 at
    // -4.8995. Skipping two leaves 198, of which 128 fit, so the last entry, 127, holds waypoint
    // 129.
    EXPECT_EQ(state.lookAhead[127].position.z, m_points[129].z);
}

TEST_F(IntersectionLookAheadTest, WatchesOnTheCrossingFollowThePaths) {
    Build(3);
    struct Case {
        const char* name;
        u32 pathIndex;  // of the other vehicle; 9: a key the crossing lacks
        float kmh;
        bool watched, moving;
    };
    // A vehicle is watched if it is on the same path or a crossing one, but conflictMoving also
    // needs a crossing path and some speed: 10 km/h sets it and 3 km/h does not.
    const Case cases[] = {
        {"crossing path, moving", 1, 10, true, true},
        {"crossing path, creeping", 1, 3, true, false},
        {"same path", 0, 30, true, false},
        {"path that crosses nothing", 2, 30, false, false},
    };
    const GameVehicleId other = AddOther({0, 0, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Untouch(x);
        // Without this the previous case's touch, with its old path key, would still be listed
        // beside the new one.
        m_touching[other.Index()].clear();
        TouchOnPath(other, x, m_paths[c.pathIndex].key);
        Drive(other, {0, 0, 2}, c.kmh, kLookQuarter);
        Generate();
        ASSERT_EQ(state.watches.size(), c.watched ? 1u : 0u);
        if (c.watched) {
            EXPECT_EQ(state.watches[0].laneStrict, 1);  // signalled crossing
        }
        // The state is kept from case to case, so the creeping case also shows that a flag set by
        // the moving one does not linger.
        EXPECT_EQ(state.lookAhead[1].conflictMoving, c.moving);
    }
    // The conflict test both ways; a key the crossing lacks is reported.
    EXPECT_TRUE(Map().PathsConflict(x, m_paths[0].key, m_paths[1].key));
    EXPECT_TRUE(Map().PathsConflict(x, m_paths[1].key, m_paths[0].key));
    EXPECT_FALSE(Map().PathsConflict(x, m_paths[0].key, m_paths[2].key));
    LogCapture log;
    // An unknown key in either position counts as no conflict and is logged once per call, hence
    // the count of 2.
    EXPECT_FALSE(Map().PathsConflict(x, 0x70007, m_paths[1].key));
    EXPECT_FALSE(Map().PathsConflict(x, m_paths[1].key, 0x70007));
    EXPECT_EQ(log.Count("No!"), 2);
    EXPECT_TRUE(log.Has("VehicleTriggerMap"));
}

TEST_F(IntersectionLookAheadTest, AnIntersectionAtTheCourseEndIsLeftOut) {
    Build(3);
    SetCourse(state, {s, x});
    // Has to exist before Generate runs so that it can record the assertion raised there.
    test::ExpectAssertions expect;
    Generate();
    // The crossing has index 1 in a course of length 2, so cid + 1 < 2 fails: a crossing needs a
    // lane before and after it. The approach keeps its two points.
    EXPECT_TRUE(expect.Saw("cid > 0 && cid+1<(int)state.course.length"));
    EXPECT_EQ(Lanes(), (std::vector<RoadLaneId>{s, s}));
}

// A long approach, one ring lane and the exit lane off to the side.
TEST_F(LookAheadTest, TheRoundaboutIndicatorComesOnWithin70m) {
    const RoadLaneId approach = AddLongLane("approach", {0, 0, 50}, 50.0f);  // front at z 100
    const RoadLaneId ring = AddLane("ring", {0, 0, 105}, 0.0f, VehicleTriggerMap::Roundabout);
    const RoadLaneId exit = AddLane("exit", {5, 0, 110}, kLookQuarter, VehicleTriggerMap::RoundaboutExit);
    Link(ring, exit);
    const GameVehicleId car = AddCar({0, 0, 0});
    struct Case {
        float startDistance;
        s32 indicator;
    };
    for (const Case c : {Case{80.0f, 0}, Case{71.0f, 0}, Case{69.0f, 1}}) {
        SCOPED_TRACE(c.startDistance);
        state = TrafficAiState(car, 50.0f);
        SetCourse(state, {approach, ring, exit});
        // The ring's point lies at its front end, z 110. Taking off the wanted distance and the
        // 2.055 m to the car's front gives, for 80, an origin at 27.945 and a front at 30.
        Drive(car, {0, 0, 110.0f - 2.055f - c.startDistance}, 0);
        Generate();
        ASSERT_EQ(Lanes(), (std::vector<RoadLaneId>{approach, approach, ring, exit}));
        EXPECT_NEAR(state.lookAhead[2].distance, c.startDistance, 1e-3f);
        EXPECT_EQ(state.lookAhead[2].roundaboutExit, exit);
        EXPECT_EQ(state.lookAhead[2].nextLane, exit);
        EXPECT_EQ(state.lookAhead[2].checkCheckpoint, 1);
        EXPECT_EQ(state.lookAhead[1].roundaboutExit, RoadLaneId());
        EXPECT_EQ(state.indicator, c.indicator);
        EXPECT_EQ(state.roundaboutIndicator, c.indicator);
        // Seeing the roundabout ahead, even with the indicator on, does not count as having
        // entered it.
        EXPECT_FALSE(state.roundaboutEntered);
    }
    // On the ring: the exit's indicator, left once the exit is within 15 m.
    for (const Case c : {Case{101.0f, -1}, Case{106.0f, 1}}) {
        SCOPED_TRACE(c.startDistance);
        state.roundaboutEntered = true;
        state.roundaboutIndicator = -1;
        // Put back to Driving so that RoundaboutThought below must come from this pass. The course
        // and the rest of the state are still those of the last approach case.
        state.thought = Driving;
        Drive(car, {0, 0, c.startDistance}, 0);
        Generate();
        EXPECT_EQ(state.thought, RoundaboutThought);
        EXPECT_EQ(state.indicator, c.indicator);
        EXPECT_TRUE(state.roundaboutEntered);
    }
}

}  // namespace
}  // namespace tavik
