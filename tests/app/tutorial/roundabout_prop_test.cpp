// Roundabout entry speeds over hand-placed lanes and vehicles: the approach
// along the ring lane, the committed and stopped-queue shortcuts, the
// upstream gather and its memory, and the conflict check at the entry.
#include <cmath>
#include <memory>
#include <vector>

#include "app/track/road_network_fixture.h"
#include "support/harness.h"
#include "tutorial/roundabout_prop.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {
namespace {

using test::LogCapture;

constexpr float kRoundaboutQuarter = 1.5707964f;

// The own vehicle stands at the origin facing +z on the entry lane E
// (z -5 ... 5); the ring lane F continues it (z 5 ... 15). The ring lane
// after F, "ring", runs from x 15 back to x 5 at z 10.
class RoundaboutTest : public test::RoadNetworkTest {
protected:
    // entryTags decides whether the entry itself counts as a queue lane. The waiting lane is
    // linked to nothing: it matters through touches and as the last argument of Ask.
    void Build(u32 entryTags) {
        entry = AddLane("entry", {0, 0, 0}, 0.0f, entryTags);
        next = AddLane("next", {0, 0, 10});
        ring = AddLane("ring", {10, 0, 10}, -kRoundaboutQuarter, VehicleTriggerMap::Roundabout);
        waiting = AddLane("waiting", {0, 0, -10}, 0.0f, VehicleTriggerMap::RoundaboutQueue);
        Link(entry, next);
        Link(next, ring);
        own = AddVehicle();
        other = AddVehicle();
        SetMotion(own, {0, 0, 0}, Mat4Translation(TVec3<float>{0, 0, 0}));
        state.vehicleId = own;
    }
    // Built on first use, so tests add their lanes and links before the first Ask. Later calls
    // return the same object, and lane lists set on it last until a test replaces them.
    RoundaboutProp& Prop() {
        if (!m_prop) m_prop = std::make_unique<RoundaboutProp>(Map(), *m_vehicles);
        return *m_prop;
    }
    struct Answer {
        float speed, distance;
        bool notQueueing;
    };
    Answer Ask(float t, RoadLaneId w = {}) {
        // Starts at -1 so that a value left unwritten would show. In these tests 60 is the speed
        // when nothing holds the vehicle back.
        float out[2] = {-1, -1};
        bool notQueueing = false;
        Prop().GetSafeSpeed(out, state, t, own, entry, next, w, notQueueing);
        return {out[0], out[1], notQueueing};
    }
    // Between the cases of one test: no touches, a fresh driver.
    void NextCase() {
        // A touch is kept both in the lane's list and on the vehicle's side, and both have to be
        // cleared. Replacing the state also drops remembered ring traffic and thoughts; positions,
        // links, tags and the prop stay.
        for (VehicleTriggerMap::Lane& l : m_lanes) l.vehicles.clear();
        for (auto& t : m_touching) t.clear();
        state = TrafficAiState();
        state.vehicleId = own;
    }
    void Place(GameVehicleId id, TVec3<float> at, TVec3<float> velocity) {
        SetMotion(id, velocity, Mat4Translation(at));
    }

    RoadLaneId entry, next, ring, waiting;
    GameVehicleId own, other;
    TrafficAiState state;
    // As a member of the derived class it is destroyed before the base's lanes and vehicles, which
    // it was built from.
    std::unique_ptr<RoundaboutProp> m_prop;
};

TEST_F(RoundaboutTest, ApproachingFollowsOrWaitsForTheVehicleAhead) {
    struct Case {
        const char* name;
        float ahead;         // metres along +z
        TVec3<float> speed;  // sideways, so N = |v| x M / 10
        float limit, distance;
        u32 kind;
    };
    // With N = |v| x M / 10 the cases give 40/3 x 3 / 10 = 4, 20 x 10 / 10 = 20 and 70 x 10 / 10 =
    // 70. The 20 becomes the limit as it is, while the 70 ends at 60. The blocking vehicle gives
    // its own distance; the other two leave the 0.5 that was asked with.
    const Case cases[] = {
        {"3 m ahead, N 4: blocks", 3.0f, {40.0f / 3.0f, 0, 0}, 0.0f, 3.0f, TrafficAiState::QueueBlocking},
        {"10 m ahead, N 20: followed", 10.0f, {20, 0, 0}, 20.0f, 0.5f, TrafficAiState::QueueFollow},
        {"10 m ahead, N 70: noted", 10.0f, {70, 0, 0}, 60.0f, 0.5f, TrafficAiState::QueueAwareness},
    };
    Build(0);
    Touch(other, next);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.pendingAvoids.clear();
        Place(other, {0, 0, c.ahead}, c.speed);
        const Answer a = Ask(0.5f);
        EXPECT_TRUE(a.notQueueing);
        EXPECT_NEAR(a.speed, c.limit, 1e-3f);
        EXPECT_NEAR(a.distance, c.distance, 1e-4f);
        ASSERT_EQ(state.pendingAvoids.size(), 1u);
        EXPECT_EQ(state.pendingAvoids[0].kind, c.kind);
        EXPECT_EQ(state.pendingAvoids[0].vehicleIndex, other.Index());
        EXPECT_NEAR(state.pendingAvoids[0].distance, c.ahead, 1e-4f);
        EXPECT_EQ(state.pendingAvoids[0].position.z, c.ahead);
        EXPECT_EQ(state.thought, 0);
    }
}

TEST_F(RoundaboutTest, VehiclesBehindOrFarAreIgnoredOnTheApproach) {
    Build(0);
    Touch(other, next);
    for (float z : {-1.0f, 21.0f}) {  // behind the own vehicle; more than 20 m away
        SCOPED_TRACE(z);
        Place(other, {0, 0, z}, {0, 0, 0});
        const Answer a = Ask(3.0f);
        EXPECT_EQ(a.speed, 60.0f);
        EXPECT_EQ(a.distance, 3.0f);
    }
    // The list is not cleared between the two positions, so one check after the loop covers both.
    EXPECT_TRUE(state.pendingAvoids.empty());
}

TEST_F(RoundaboutTest, QueuedAndFreeEntersWithThoughtTen) {
    Build(VehicleTriggerMap::RoundaboutQueue);
    const Answer a = Ask(0.5f);
    EXPECT_FALSE(a.notQueueing);
    EXPECT_EQ(a.speed, 60.0f);
    EXPECT_EQ(a.distance, 0.5f);
    EXPECT_EQ(state.thought, RoundaboutEntryThought);
    EXPECT_STREQ(TrafficThoughtName(state.thought), "Roundabout Entry");

    // Farther than 1 m the thought is left alone.
    state.thought = 0;
    Ask(4.0f);
    EXPECT_EQ(state.thought, 0);
}

TEST_F(RoundaboutTest, TouchingAQueueLaneCountsAsQueued) {
    Build(0);
    // The entry carries no queue tag here and Ask gets no waiting lane, so the touch alone makes
    // the vehicle count as queued.
    Touch(own, waiting);
    EXPECT_FALSE(Ask(0.5f).notQueueing);
}

TEST_F(RoundaboutTest, ACommittedMovingDriverKeepsGoing) {
    Build(VehicleTriggerMap::RoundaboutQueue);
    Touch(other, ring);
    Place(other, {8, 0, 8}, {-5, 0, 0});  // would block (see the conflict test)
    // The entry thought carried over from before, together with the own speed set below, is what
    // lets the vehicle go on.
    state.previousThought = RoundaboutEntryThought;
    Place(own, {0, 0, 0}, {0, 0, 2});  // 7.2 km/h
    const Answer a = Ask(0.5f);
    EXPECT_EQ(a.speed, 60.0f);
    // Zero rather than the 0.5 asked with, and no avoid is noted for the ring vehicle: the
    // shortcut answers ahead of the conflict check.
    EXPECT_EQ(a.distance, 0.0f);
    EXPECT_EQ(state.thought, RoundaboutEntryThought);
    EXPECT_TRUE(state.pendingAvoids.empty());
}

TEST_F(RoundaboutTest, AStoppedVehicleOfTheWaitingLaneHoldsTheQueue) {
    struct Case {
        const char* name;
        bool stoppedFirst;  // listed before the own vehicle
        u8 parts;
        s32 indicator;
        bool held;
    };
    const Case cases[] = {
        {"stopped ahead", true, VehicleTriggerMap::Body, 0, true},
        {"only its wheels touch", true, VehicleTriggerMap::W0, 0, false},
        {"listed after the own vehicle", false, VehicleTriggerMap::Body, 0, false},
        {"leaving by the first exit", true, VehicleTriggerMap::Body, 1, false},
    };
    Build(VehicleTriggerMap::RoundaboutQueue);
    // The vehicle stands behind the own one in space. That it counts as ahead comes from the order
    // of the lane's list, which the order of the Touch calls sets.
    Place(other, {0, 0, -8}, {0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come first, since it wipes the touches and the state that the lines below set up.
        NextCase();
        if (c.stoppedFirst) Touch(other, waiting, c.parts);
        Touch(own, waiting);
        if (!c.stoppedFirst) Touch(other, waiting, c.parts);
        state.roundaboutIndicator = c.indicator;
        const Answer a = Ask(0.5f, waiting);
        if (c.held) {
            EXPECT_EQ(a.speed, 0.0f);
            EXPECT_EQ(a.distance, 0.0f);
            EXPECT_EQ(state.thought, RoundaboutQueueThought);
            ASSERT_EQ(state.pendingAvoids.size(), 1u);
            EXPECT_EQ(state.pendingAvoids[0].kind, TrafficAiState::QueueBlocking);
            EXPECT_NEAR(state.pendingAvoids[0].distance, 8.0f, 1e-4f);
        } else {
            EXPECT_EQ(a.speed, 60.0f);
            EXPECT_EQ(state.thought, RoundaboutEntryThought);
        }
    }
}

TEST_F(RoundaboutTest, UpstreamBranchesGetTheirOwnPathBits) {
    Build(VehicleTriggerMap::RoundaboutQueue);
    const RoadLaneId ring2 = AddLane("ring2", {-10, 0, 10}, kRoundaboutQuarter);
    Link(next, ring2);
    const GameVehicleId third = AddVehicle();
    Touch(other, ring);
    Touch(third, ring2);
    Place(other, {30, 0, 30}, {0, 0, 0});  // far off: remembered, not minded
    Place(third, {-30, 0, 30}, {0, 0, 0});
    Ask(3.0f);
    ASSERT_EQ(state.roundaboutTraffic.size(), 2u);
    EXPECT_EQ(state.roundaboutTraffic[0].vehicle, other.Index());
    // The branches are told apart by single bits, in the order in which they were linked: ring
    // gets 2, ring2 gets 4. One mask can thus hold several branches at once.
    EXPECT_EQ(state.roundaboutTraffic[0].pathMask, 2);
    EXPECT_EQ(state.roundaboutTraffic[0].lane, ring);
    EXPECT_EQ(state.roundaboutTraffic[1].pathMask, 4);
    EXPECT_EQ(state.roundaboutTraffic[1].age, 0.0f);
    // No lane lists are set on the prop in this test, so no angle is found for the lane and the
    // record holds NaN.
    EXPECT_TRUE(std::isnan(state.roundaboutTraffic[0].angle));
}

TEST_F(RoundaboutTest, AVehicleUnseenForThreeHundredCallsIsForgotten) {
    Build(VehicleTriggerMap::RoundaboutQueue);
    Touch(other, ring);
    Place(other, {30, 0, 30}, {0, 0, 0});
    Ask(3.0f);
    ASSERT_EQ(state.roundaboutTraffic.size(), 1u);
    Untouch(ring);
    const u64 capacity = state.roundaboutTraffic.capacity();
    for (int call = 1; call <= 301; ++call) {
        state.pendingAvoids.clear();
        Ask(3.0f);
        // A call without a sighting adds 0.01, so 299 calls give 2.99 and the record is still
        // there. The next look comes after call 301, since a sum of rounded steps need not hit 3
        // exactly at call 300.
        if (call == 299) {
            ASSERT_EQ(state.roundaboutTraffic.size(), 1u);
            EXPECT_NEAR(state.roundaboutTraffic[0].age, 2.99f, 1e-3f);
        }
    }
    EXPECT_TRUE(state.roundaboutTraffic.empty());
    EXPECT_EQ(state.roundaboutTraffic.capacity(), capacity);  // storage kept
}

TEST_F(RoundaboutTest, SeenAgainTheAgeStartsOver) {
    Build(VehicleTriggerMap::RoundaboutQueue);
    Touch(other, ring);
    Place(other, {30, 0, 30}, {0, 0, 0});
    Ask(3.0f);
    Untouch(ring);
    for (int i = 0; i < 5; ++i) Ask(3.0f);
    EXPECT_NEAR(state.roundaboutTraffic[0].age, 0.05f, 1e-5f);
    Touch(other, ring);
    Ask(3.0f);
    // Still one record: the sighting renews the old entry instead of adding a second for the same
    // vehicle.
    ASSERT_EQ(state.roundaboutTraffic.size(), 1u);
    EXPECT_EQ(state.roundaboutTraffic[0].age, 0.0f);
}

TEST_F(RoundaboutTest, ARingVehicleArrivingInTheWindowBlocksTheEntry) {
    // The other vehicle drives along the ring towards the entry at 5 m/s;
    // lists: entry at angle 0, ring at 1.0; exits in the fourth list.
    struct Case {
        const char* name;
        std::vector<float> exits;
        s32 indicator;
        bool blocks;
    };
    // The other vehicle's lane lies at angle 1.0 and the entry at 0. Exits at 0.2 and 0.4 lie on
    // its way, so it is taken to leave before the entry when there are two of them, or one while
    // it indicates. The exit at 0.9 is not counted, so indicating does not free the entry there.
    const Case cases[] = {
        {"no exit between", {}, 0, true},
        {"one exit between", {0.2f}, 0, true},
        {"two exits between: it leaves first", {0.2f, 0.4f}, 0, false},
        {"one exit and indicating", {0.2f}, 1, false},
        {"exit outside the arc", {0.9f}, 1, true},
    };
    Build(VehicleTriggerMap::RoundaboutQueue);
    Place(other, {8, 0, 8}, {-5, 0, 0});
    std::vector<RoundaboutProp::Lane> first = {{entry, 0.0f}, {ring, 1.0f}};
    Prop().m_lanes[0] = {first.data(), u32(first.size())};
    VehicleDriverWidgets widgets;
    // Points to a local, so it is taken back at the end of the test, before the widgets go.
    Vehicle(other).m_driverWidgets = &widgets;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        Touch(other, ring);
        widgets.indicator = c.indicator;
        std::vector<RoundaboutProp::Lane> fourth;
        for (float a : c.exits) fourth.push_back({RoadLaneId(99), a});
        // The prop borrows the array, and fourth is new in each case, so the list has to be set
        // again before Ask.
        Prop().m_lanes[3] = {fourth.data(), u32(fourth.size())};
        const Answer a = Ask(0.5f);
        if (c.blocks) {
            EXPECT_EQ(a.speed, 0.0f);
            EXPECT_EQ(state.thought, RoundaboutQueueThought);
            ASSERT_EQ(state.pendingAvoids.size(), 1u);
            EXPECT_EQ(state.pendingAvoids[0].kind, TrafficAiState::QueueBlocking);
        } else {
            EXPECT_EQ(a.speed, 60.0f);
            EXPECT_EQ(state.thought, RoundaboutEntryThought);
            EXPECT_TRUE(state.pendingAvoids.empty());
        }
        EXPECT_EQ(a.distance, 0.5f);
    }
    Vehicle(other).m_driverWidgets = nullptr;
}

TEST_F(RoundaboutTest, ARingVehicleOutsideTheWindowOrCrawlingIsOnlyNoted) {
    struct Case {
        const char* name;
        u32 entryTags;
        TVec3<float> velocity;
        float t;
    };
    const Case cases[] = {
        // Past the entry long before the own window (19.7 s on) opens.
        {"queue entry, fast", VehicleTriggerMap::RoundaboutQueue, {-20, 0, 0}, 20.0f},
        // Not a queue entry and barely moving.
        {"plain entry, crawling", 0, {-0.5f, 0, 0}, 0.5f},
    };
    Build(0);
    Place(other, {8, 0, 8}, {0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NextCase();
        // Written straight into the lane record, so that one Build serves both cases.
        LaneRecord(entry).tags = c.entryTags;
        Touch(other, ring);
        // Keeps the own vehicle queued when the entry has no tag, so both cases reach the conflict
        // check instead of the approach.
        Touch(own, waiting);  // queued either way
        Place(other, {8, 0, 8}, c.velocity);
        const Answer a = Ask(c.t);
        EXPECT_EQ(a.speed, 60.0f);
        EXPECT_EQ(a.distance, c.t);
        ASSERT_EQ(state.pendingAvoids.size(), 1u);
        EXPECT_EQ(state.pendingAvoids[0].kind, TrafficAiState::QueueAwareness);
        EXPECT_EQ(state.pendingAvoids[0].vehicleIndex, other.Index());
    }
}

TEST_F(RoundaboutTest, ACyclicLaneGraphEndsWithinTheVisitBudget) {
    Build(VehicleTriggerMap::RoundaboutQueue);
    // Three ring lanes, each entered from both others.
    const RoadLaneId a = ring;
    const RoadLaneId b = AddLane("ring-b", {12, 0, 12});
    const RoadLaneId c = AddLane("ring-c", {14, 0, 14});
    for (auto [from, to] : std::vector<std::pair<RoadLaneId, RoadLaneId>>{
             {b, a}, {c, a}, {a, b}, {c, b}, {a, c}, {b, c}})
        Link(from, to);
    const GameVehicleId third = AddVehicle();
    Touch(other, a);
    Touch(third, b);
    Place(other, {30, 0, 30}, {0, 0, 0});
    Place(third, {-30, 0, 30}, {0, 0, 0});
    LogCapture log;
    Ask(3.0f);
    // The ring lanes have at least two ways in, so the walk branches at every step and would go
    // round forever without the budget. Running out is logged once, and the records found so far
    // stay.
    EXPECT_EQ(log.Count("Traffic gather stopped after 4096 lane visits"), 1);
    EXPECT_EQ(state.roundaboutTraffic.size(), 2u);  // one record per vehicle
}

TEST_F(RoundaboutTest, LaneAnglesSearchTheListsInOrder) {
    Build(0);
    const RoadLaneId five(5), six(6), seven(7);
    std::vector<RoundaboutProp::Lane> l0 = {{five, 0.5f}}, l1 = {{six, 0.6f}, {seven, 0.7f}}, l2 = {{six, 2.6f}},
                                      l3 = {{seven, 3.7f}};
    // The lengths are written out by hand and have to match the vectors, which the prop points
    // into.
    Prop().m_lanes[0] = {l0.data(), 1};
    Prop().m_lanes[1] = {l1.data(), 2};
    Prop().m_lanes[2] = {l2.data(), 1};
    Prop().m_lanes[3] = {l3.data(), 1};
    EXPECT_EQ(Prop().GetLaneAngle(five), 0.5f);
    // Lane six stands at 0.6 in one list and at 2.6 in another, so the answer shows which of them
    // is searched first.
    EXPECT_EQ(Prop().GetLaneAngle(six), 2.6f);  // third list before the second
    EXPECT_EQ(Prop().GetLaneAngle(seven), 3.7f);  // fourth list before the second
    // A lane in no list gives NaN rather than 0, which is a valid angle: the entry lies there in
    // the conflict test.
    EXPECT_TRUE(std::isnan(Prop().GetLaneAngle(RoadLaneId(8))));
}

TEST_F(RoundaboutTest, MissingLanesOrPhysicsYieldWithoutReading) {
    Build(0);
    LogCapture log;
    float out[2] = {-1, -1};
    bool notQueueing = false;
    // Build adds four lanes, so id 42 has no record. The answer is speed 0, which holds the
    // vehicle at the entry, and a log line.
    Prop().GetSafeSpeed(out, state, 0.5f, own, entry, RoadLaneId(42), RoadLaneId(), notQueueing);
    EXPECT_EQ(out[0], 0.0f);
    ClearPhysics(own);
    // The lanes are valid this time, so the lack of physics is the cause. out[0] still holds 0
    // from the call before, so it is the log count of 2 below that shows this call yielded too.
    Prop().GetSafeSpeed(out, state, 0.5f, own, entry, next, RoadLaneId(), notQueueing);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(log.Count("No roundabout entry for vehicle"), 2);
}

}  // namespace
}  // namespace tavik
