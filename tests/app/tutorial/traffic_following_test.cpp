// Following the vehicles ahead: the follow speed and gap, the avoidance
// list by side, ahead and behind, road rage with its pulses and tag, queues
// joined and moved up, and the damped start of a new vehicle.
#include <cmath>

#include "app/tutorial/traffic_fixture.h"
#include "support/harness.h"
#include "tutorial/trafficbraking.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik {
namespace {

// First row: two seconds at 20 km/h are 11.111 m, and the 10 m less the 4.5 m gap fill 0.495 of
// them. The speed runs from 95 % less 5 km/h, here 14, up to the other car's 20, so 14 + 0.495 x 6
// = 16.97. The slowing distance is what remains after the gap and 2 m more: 10 - 4.5 - 2 = 3.5.
// Behind a standing car the two seconds are 0 m long, and the share must come out as 0 rather than
// as a division by zero.
TEST(TrafficFollowingPlan, FollowSpeedAndSlowingDistanceFromTheGapLeft) {
    struct Case {
        const char* name;
        float v, f, otherSpeed, d, gap;
        // Expected results: the length of two seconds in metres, the share of it that is free (0
        // to 1), the follow speed in km/h and the distance left for slowing, never below 0.
        float w, k, u, d2;
    };
    const Case cases[] = {
        {"10 m behind a car at 20 km/h", 50, 20, 20, 10, 4.5f, 11.111f, 0.495f, 16.97f, 3.5f},
        {"a standing car 30 m ahead", 50, 0, 0, 30, 4.5f, 0.0f, 0.0f, 0.0f, 23.5f},
        {"two seconds or more left: its speed", 50, 20, 20, 40, 4.5f, 11.111f, 1.0f, 20.0f, 33.5f},
        {"gap used up: 95 % less 5 km/h", 50, 40, 40, 4.0f, 4.5f, 22.222f, 0.0f, 33.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrafficFollowing r = PlanFollowing(c.v, c.f, c.otherSpeed, c.d, c.gap);
        EXPECT_NEAR(r.twoSeconds, c.w, 1e-3f);
        EXPECT_NEAR(r.k, c.k, 1e-3f);
        EXPECT_NEAR(r.speed, c.u, 1e-2f);
        EXPECT_NEAR(r.slowDistance, c.d2, 1e-4f);
    }
}

TEST(TrafficFollowingPlan, PersonalGapIsSpreadAndStable) {
    // Both start outside the allowed range on the far side, so the first gap replaces them.
    float lo = 10.0f, hi = 0.0f;
    for (u32 i = 0; i < 64; ++i) {
        const float g = TrafficAiState::PersonalGap(GameVehicleId::FromIndex(i));
        // The gap depends on the id alone; one that changed from call to call would make a driver
        // surge and brake behind a steady car.
        EXPECT_EQ(g, TrafficAiState::PersonalGap(GameVehicleId::FromIndex(i)));
        lo = std::min(lo, g);
        hi = std::max(hi, g);
    }
    EXPECT_GE(lo, 4.5f);
    EXPECT_LE(hi, 7.0f);
    EXPECT_GT(hi - lo, 1.5f);  // not one value for everybody
}

// The own car at the origin facing +z; others placed around it.
class FollowingTest : public test::TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        lane = AddLane("road", {0, 0, 20});
        car = AddCar({0, 0, 0}, 50.0f);
        state = &ai().AddDriver(car, 60.0f);
        Reset(50.0f);
    }
    TrafficAi& ai() {
        // Built at the first call, which SetUp makes after adding the car.
        if (!m_ai) m_ai = std::make_unique<TrafficAi>(*m_vehicles, m_triggers);
        return *m_ai;
    }
    // A fresh plan at the limit, own speed v.
    void Reset(float v) {
        // Age, signalling time and queue fields are left alone, so a test can carry them over many
        // frames while the plan starts afresh in each.
        state->currentSpeed = v;
        state->waypointSpeed = 60.0f;
        state->planDistance = 80.0f;
        state->suggestedBrake = 0.0f;
        state->thought = Driving;
        state->watches.clear();
        state->pendingAvoids.clear();
    }
    // The 10 m noted here is not what the avoidances report: the car behind is watched with it too
    // and comes out at -8.
    void Watch(GameVehicleId id, bool strict = false) { state->watches.push_back({id, u8(strict ? 1 : 0), 10.0f}); }
    void Adjust(TrafficAiState& s, float dt = 0.1f) {
        TrafficAiState::AdjustForOtherVehicles(s, dt, *m_vehicles, ai().m_vehicleState, m_events);
    }
    void Adjust() { Adjust(*state); }

    RoadLaneId lane;
    GameVehicleId car;
    TrafficAiState* state = nullptr;
    std::unique_ptr<TrafficAi> m_ai;
};

// For a car in front, the distance is the straight line plus whatever the sideways offset has
// above 1 m: 3 m aside and 10 m ahead give sqrt(109) + 2 = 12.44. A car in a nearby lane reports
// its sideways offset, and one behind a negative distance along the lane. Strict watching narrows
// what counts as in front, so the same car 3 m aside moves to NearbyLane and no longer slows the
// driver.
TEST_F(FollowingTest, VehiclesAroundAreSortedIntoAvoidancesAndSlowTheDriverOnlyWhenAhead) {
    struct Case {
        const char* name;
        TVec3<float> at;
        float otherKmh, ownKmh;
        bool strict;
        u32 kind;
        float distance;
        bool slows;
    };
    const Case cases[] = {
        {"10 m ahead at 20 km/h", {0, 0, 10}, 20, 50, false, TrafficAiState::InFront, 10.0f, true},
        {"standing 1.6 m aside, own 5 km/h", {1.6f, 0, 5}, 0, 5, false, TrafficAiState::InFront,
         std::sqrt(1.6f * 1.6f + 25.0f) + 0.6f, false},
        {"3 m aside, not strict", {3, 0, 10}, 20, 50, false, TrafficAiState::InFront, std::sqrt(109.0f) + 2.0f, true},
        {"3 m aside, strict", {3, 0, 10}, 20, 50, true, TrafficAiState::NearbyLane, 3.0f, false},
        {"6 m aside", {-6, 0, 10}, 20, 50, false, TrafficAiState::NearbyLane, 6.0f, false},
        {"behind", {0, 0, -8}, 20, 50, false, TrafficAiState::Behind, -8.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameVehicleId other = AddOther(c.at, c.otherKmh);
        Reset(c.ownKmh);
        Watch(other, c.strict);
        Watch(other, c.strict);  // a second entry for the same vehicle counts once
        Adjust();
        // The list is built anew by each Adjust; otherwise the earlier cases' entries would still
        // be in it.
        ASSERT_EQ(state->avoids.size(), 1u);
        const TrafficAiState::Avoid& a = state->avoids[0];
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.vehicleIndex, other.Index());
        EXPECT_NEAR(a.distance, c.distance, 1e-4f);
        EXPECT_EQ(a.position.y, c.at.y + 0.5f);
        if (c.slows) {
            const TrafficFollowing f =
                PlanFollowing(c.ownKmh, c.otherKmh, c.otherKmh, a.distance, TrafficAiState::PersonalGap(car));
            // Compared exactly, since the driver must reach this speed through the same two
            // functions with the same inputs.
            EXPECT_EQ(state->adjustedSpeed, ApproachSpeed(c.ownKmh, 60.0f, f.speed, f.slowDistance));
            EXPECT_EQ(state->thought, SlowingForTraffic);
        } else {
            EXPECT_EQ(state->adjustedSpeed, 60.0f);
            EXPECT_EQ(state->thought, Driving);
        }
        Vehicle(other).SetActive(false, false);  // out of the next case
    }
}

TEST_F(FollowingTest, PlannedAvoidancesKeepTheHighestKindPerVehicle) {
    using A = TrafficAiState::Avoid;
    // The first number is the vehicle's index and the last the kind. Vehicle 1 comes with 4 and
    // then 3 and keeps 4; vehicle 2 comes with 3 and then 5 and ends with 5, so the order of
    // arrival does not matter. The result is sorted by vehicle.
    for (const A& a : {A{2, {}, 1, 3}, A{1, {}, 2, 4}, A{2, {}, 3, 5}, A{1, {}, 4, 3}, A{0, {}, 5, 4}})
        state->pendingAvoids.push_back(a);
    Adjust();
    ASSERT_EQ(state->avoids.size(), 3u);
    const u32 want[3][2] = {{0, 4}, {1, 4}, {2, 5}};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(state->avoids[i].vehicleIndex, want[i][0]);
        EXPECT_EQ(state->avoids[i].kind, want[i][1]);
    }
    // The pending list itself is merged from five entries to three.
    EXPECT_EQ(state->pendingAvoids.size(), 3u);
}

TEST_F(FollowingTest, RoadRagePulsesAtASlowerCarAndTagsIt) {
    Drive(car, {0, 0, 0}, 50.0f);
    const GameVehicleId slow = AddOther({0, 0, 6}, 20.0f);
    VehicleDriverWidgets widgets;
    Vehicle(slow).m_driverWidgets = &widgets;

    // Young drivers and drivers behind a standing car do not rage.
    Reset(50.0f);
    // Exactly 5 s is still too young: the driver slows as usual and leaves no tag.
    state->age = 5.0f;
    Watch(slow);
    Adjust();
    EXPECT_EQ(state->thought, SlowingForTraffic);
    EXPECT_TRUE(widgets.tags.list.empty());

    state->age = 6.0f;
    const float dt = 0.05f;
    int on = 0, switches = 0;
    float previous = 0.0f;
    // 60 frames of 0.05 s make 3 s, long enough for the second of signalling to end and for a
    // restart to show up.
    for (int frame = 0; frame < 60; ++frame) {
        // Clears the thought and the watch list, so each frame has to decide on rage again. Only
        // the signalling time runs on, which is why braking lasts through all 60 frames while the
        // signal stops.
        Reset(50.0f);
        Watch(slow);
        Adjust(*state, dt);
        EXPECT_EQ(state->thought, RoadRage);
        EXPECT_EQ(state->adjustedSpeed, 0.0f);
        EXPECT_EQ(state->adjustedBrake, 1.0f);
        EXPECT_EQ(state->waypointDistance, 0.0f);
        on += state->rageSignal > 0.5f;
        switches += state->rageSignal != previous;
        previous = state->rageSignal;
    }
    // About a second of signalling in pulses, then never again.
    EXPECT_NEAR(state->rageSignalTime, 1.0f, dt + 1e-4f);
    // The signalling time counts only frames with the signal on, not the pauses: 1 s at 0.05 s is
    // 20 frames. The small subtraction keeps a rounding error such as 20.00001 from being taken up
    // to 21.
    EXPECT_EQ(on, int(std::ceil(state->rageSignalTime / dt - 1e-3f)));
    // Four changes are two full pulses; one long signal would have only two.
    EXPECT_GE(switches, 4);
    EXPECT_EQ(previous, 0.0f);
    // Sixty raging frames leave one tag, not one for each frame.
    ASSERT_EQ(widgets.tags.list.size(), 1u);
    EXPECT_EQ(widgets.tags.list[0].name, Fnv32a("rage"));
    EXPECT_EQ(widgets.tags.list[0].value, 1.0f);

    // Without driver widgets the driver still brakes hard.
    Vehicle(slow).m_driverWidgets = nullptr;
    Reset(50.0f);
    Watch(slow);
    Adjust();
    EXPECT_EQ(state->thought, RoadRage);
    EXPECT_EQ(state->adjustedBrake, 1.0f);
    EXPECT_EQ(state->rageSignal, 0.0f);
}

TEST_F(FollowingTest, AStandingCarAheadCausesNoRage) {
    const GameVehicleId standing = AddOther({0, 0, 30}, 0.0f);
    // Old enough to rage, so only the other car's standing still holds it back.
    state->age = 10.0f;
    Watch(standing);
    Adjust();
    EXPECT_NE(state->thought, RoadRage);
    EXPECT_EQ(state->rageSignal, 0.0f);
    // It slows all the same, since the follow speed behind a standing car is 0.
    EXPECT_LT(state->adjustedSpeed, 60.0f);
}

// Three cars stopped in a line before a stop line, the first numbered 1 by
// its speed plan.
TEST_F(FollowingTest, AStopLineQueueIsNumberedAndMovesUp) {
    const RoadLaneId crossing = AddLane("crossing", {0, 0, 40}, 0.0f, VehicleTriggerMap::Intersection);
    Drive(car, {0, 0, 30}, 0.0f);
    TrafficAiState* drivers[3] = {state, nullptr, nullptr};
    GameVehicleId ids[3] = {car};
    for (u32 i = 1; i < 3; ++i) {
        // At z = 22 and 14, behind the first car at 30.
        ids[i] = AddCar({0, 0, 30.0f - 8.0f * float(i)});
        ai().AddDriver(ids[i], 60.0f);
    }
    for (u32 i = 0; i < 3; ++i) {
        // Taken once all three drivers are in the list, so the pointers are right wherever the
        // growing list has put its records.
        drivers[i] = &ai().m_vehicleState[i];
        drivers[i]->numLookAhead = 1;
        drivers[i]->lookAhead[0].lane = lane;
        drivers[i]->lookAhead[0].distance = 0.0f;
        drivers[i]->currentSpeed = 0.0f;
    }
    // Stands in for the speed plan, which is not run here. The cars behind can only take a number
    // from one that has its own.
    drivers[0]->queuePosition = 1;
    drivers[0]->queueingForLane = crossing;
    drivers[0]->queueEntryLane = drivers[0]->queueLane = lane;

    // Front to back, because each driver takes the number of the car ahead plus one: 1 gives 2,
    // and 2 gives 3. The lane being queued for is handed back the same way.
    for (u32 i = 1; i < 3; ++i) {
        drivers[i]->watches.push_back({ids[i - 1], 0, 8.0f});
        Adjust(*drivers[i]);
        EXPECT_EQ(drivers[i]->queuePosition, i + 1);
        EXPECT_EQ(drivers[i]->queueingForLane, crossing);
        EXPECT_EQ(drivers[i]->queueLane, lane);
    }
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[1].type, QueueEvent::Joined);
    // Position 0 means in no queue.
    EXPECT_EQ(m_events[1].fromPosition, 0u);
    EXPECT_EQ(m_events[1].toPosition, 3u);
    EXPECT_EQ(m_events[1].vehicleId, ids[2]);

    // The first leaves: the others keep their numbers until the car ahead
    // of them changes its own.
    m_events.clear();
    // A car ahead without a number gives nothing to count from, so the second driver stays at 2
    // instead of becoming 1.
    drivers[0]->queuePosition = 0;
    Adjust(*drivers[1]);
    EXPECT_EQ(drivers[1]->queuePosition, 2u);
    drivers[1]->queuePosition = 1;  // reached the line itself
    Adjust(*drivers[2]);
    EXPECT_EQ(drivers[2]->queuePosition, 2u);
    // One event for the two calls: a driver whose number does not change reports nothing.
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].type, QueueEvent::MovedUp);
    EXPECT_EQ(m_events[0].fromPosition, 3u);
    EXPECT_EQ(m_events[0].toPosition, 2u);

    // Too far behind or too fast to join.
    TrafficAiState& late = ai().AddDriver(AddCar({0, 0, -20}), 60.0f);
    late.numLookAhead = 1;
    late.lookAhead[0].lane = lane;
    // Meets both reasons at once: 34 m behind the last car, which stands at z = 14, and still
    // rolling at 20 km/h.
    late.currentSpeed = 20.0f;
    late.watches.push_back({ids[2], 0, 8.0f});
    Adjust(late);
    EXPECT_EQ(late.queuePosition, 0u);
}

// In the first second of its age a car is held to the planned speed by setting the body's velocity
// directly. At exactly 1.0 s this has ended, and the body keeps its 50 km/h (13.89 m/s) although
// the plan is slower.
TEST_F(FollowingTest, ANewVehicleStartsNoFasterThanPlanned) {
    const GameVehicleId ahead = AddOther({0, 0, 12}, 10.0f);
    auto velocity = [&] {
        return Vehicle(car).m_body->KitActor()->isRigidDynamic()->getLinearVelocity();
    };
    struct Case {
        float age;
        bool damped;
    };
    for (const Case c : {Case{0.0f, true}, Case{0.9f, true}, Case{1.0f, false}}) {
        SCOPED_TRACE(c.age);
        // Set again for each case, because a damped one leaves the body slower. Reset gives only
        // the driver's own idea of its speed and does not touch the body.
        Vehicle(car).m_body->KitActor()->isRigidDynamic()->setLinearVelocity(physx::PxVec3(0, 0, 50 / 3.6f), true);
        Reset(50.0f);
        state->age = c.age;
        Watch(ahead);
        Adjust();
        // Unless the plan is below the car's 50 km/h there is nothing to hold back, and the check
        // below would not tell the cases apart.
        ASSERT_LT(state->adjustedSpeed, 50.0f);
        EXPECT_NEAR(velocity().z, c.damped ? state->adjustedSpeed * 0.2777778f : 50 / 3.6f, 1e-3f);
        EXPECT_EQ(velocity().x, 0.0f);
    }
}

}  // namespace
}  // namespace tavik
