// The traffic AI's frame: the think budget, round-robin order with the
// first think's start, ages, releasing drivers whose vehicles have gone,
// erasing around the next driver to think, and Clear.
#include <cmath>
#include <limits>

#include "app/tutorial/traffic_fixture.h"
#include "support/harness.h"
#include "tutorial/traffic_vehicle_read.h"

namespace tavik {
namespace {

// One think per driver every tenth of a second: 20 drivers over 1/30 s come to 6.67 and get 7,
// while 5 drivers over 0.5 s get exactly 25. One driver at 60 fps earns only 0.17 and is raised to
// 1. Zero, negative, NaN and infinite frame times must also give 1, so a broken clock neither
// stops the thinking nor asks for an endless number of thinks.
TEST(TrafficCycleBudget, TenThinksPerDriverPerSecondAndAtLeastOne) {
    struct Case {
        u32 drivers;
        float dt;
        u32 thinks;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const Case& c : {Case{1, 1.0f / 60, 1}, Case{20, 1.0f / 30, 7}, Case{100, 1.0f / 60, 17}, Case{5, 0.0f, 1},
                          Case{5, -0.1f, 1}, Case{5, nan, 1}, Case{5, inf, 1}, Case{5, 0.5f, 25}}) {
        SCOPED_TRACE(testing::Message() << c.drivers << " drivers, dt " << c.dt);
        EXPECT_EQ(TrafficAi::ThinksPerFrame(c.drivers, c.dt), c.thinks);
    }
}

// Traffic cars on one long lane, standing, facing +z.
class CycleTest : public test::TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        // Added first and 400 m beyond the lane's end at z = -500, so the player is in none of the
        // traffic's way.
        AddCar({0, 0, -900});  // the player
        road = AddLongLane("road", {0, 0, 0}, 500.0f);
        Map();
        Inputs(4);
        ai = std::make_unique<TrafficAi>(*m_vehicles, m_triggers);
    }
    // The course belongs to the driver's record, so it can only be set once AddDriver has made
    // that record. Its one lane is 1000 m long, and no driver reaches the end of it within these
    // tests.
    TrafficAiState& Driver(float z) {
        const GameVehicleId id = AddCar({0, 0, z});
        Inside(id, road);
        TrafficAiState& s = ai->AddDriver(id, 50.0f);
        SetCourse(s, {road});
        return s;
    }
    void Update(float dt) { ai->Update(dt, *m_inputs, &Map(), m_lua, nullptr, nullptr); }
    s32 TotalThinks() const {
        s32 n = 0;
        for (const TrafficAiState& s : ai->m_vehicleState) n += s.thinkCount;
        return n;
    }
    // Equals the number of drivers when the pointer stands at the end of the list.
    u32 NextIndex() const { return u32(ai->m_nextToThink - ai->m_vehicleState.begin()); }

    RoadLaneId road;
    std::unique_ptr<TrafficAi> ai;
};

TEST_F(CycleTest, DriversThinkInTurnAndStartAtTheirPlannedSpeed) {
    TrafficAiState& first = Driver(0.0f);
    Update(1.0f / 60);
    EXPECT_TRUE(first.initialised);
    EXPECT_EQ(first.thinkCount, 1);
    // Age counts from the first think, so the frame of that think adds nothing: after ten frames
    // it is 9/60 s, not 10/60.
    EXPECT_EQ(first.age, 0.0f);
    const physx::PxVec3 v = Vehicle(first.vehicleId).m_body->KitActor()->isRigidDynamic()->getLinearVelocity();
    // 0.2777778 is 1/3.6, km/h to m/s. The body gets the planned speed at once instead of
    // accelerating from rest.
    EXPECT_NEAR(v.z, first.adjustedSpeed * 0.2777778f, 1e-4f);
    EXPECT_GT(v.z, 0.0f);
    for (int frame = 0; frame < 9; ++frame) Update(1.0f / 60);
    EXPECT_EQ(first.thinkCount, 10);  // one driver at 60 fps thinks every frame
    EXPECT_NEAR(first.age, 9.0f / 60, 1e-5f);

    // A frame whose time is not a number: one think, no age.
    Update(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(first.thinkCount, 11);
    EXPECT_NEAR(first.age, 9.0f / 60, 1e-5f);
    // A NaN that got into these values would stay there, since each frame works on from the one
    // before.
    for (float f : {first.accelDelay, first.brakeDelay, first.accelState, first.brakeState}) EXPECT_TRUE(std::isfinite(f));
    Update(0.0f);
    EXPECT_EQ(first.thinkCount, 12);

    for (int i = 1; i < 6; ++i) Driver(20.0f * float(i));
    test::ExpectAssertions beyondInputs;  // cars past the fourth have no input entry
    const s32 before = TotalThinks();
    Update(0.025f);  // 10 x 6 x 0.025 = 1.5: 2 thinks, taken in turn
    EXPECT_EQ(TotalThinks() - before, 2);
    // The total alone would also be right if the same two drivers thought every time; the moved
    // position shows that the turn passes on, wrapping after the sixth.
    const u32 next = NextIndex();
    Update(0.025f);
    EXPECT_EQ(NextIndex(), (next + 2) % 6);
}

TEST_F(CycleTest, TwentyDriversAtThirtyFramesThinkSevenTimesAFrame) {
    // The table holds 8 vehicles: 20 records over 7 cars still count as 20.
    for (int i = 0; i < 7; ++i) Driver(10.0f * float(i));
    while (ai->m_vehicleState.size() < 20) {
        // Further records for the first car. The budget goes by records: 20 x 10 / 30 is 6.67, so
        // 7, where the seven cars alone would come to 2.33.
        TrafficAiState& s = ai->AddDriver(ai->m_vehicleState[0].vehicleId, 50.0f);
        SetCourse(s, {road});
    }
    test::ExpectAssertions beyondInputs;
    const s32 before = TotalThinks();
    Update(1.0f / 30);
    EXPECT_EQ(TotalThinks() - before, 7);
}

// Erasing before the next thinker moves it down one place (4 becomes 3), and erasing behind it
// changes nothing. Erasing the thinker itself leaves the index at 4, where the driver after it has
// moved in. If it was the last one, index 5 is now the end of the five that are left.
TEST_F(CycleTest, ReleasingKeepsTheNextThinkerOnItsDriver) {
    struct Case {
        u32 next, erased;
        u32 nextAfter;  // 5 after the erase: the end
    };
    std::vector<GameVehicleId> cars;
    for (int i = 0; i < 6; ++i) cars.push_back(Driver(10.0f * float(i)).vehicleId);
    for (const Case& c : {Case{4, 1, 3}, Case{4, 4, 4}, Case{4, 5, 4}, Case{5, 5, 5}}) {
        SCOPED_TRACE(testing::Message() << "next " << c.next << ", erased " << c.erased);
        // Clear drops the drivers and switches their cars off, but the cars stay in the table.
        // Each case therefore switches them on again and gives them new records.
        ai->Clear();
        for (GameVehicleId id : cars) {
            Vehicle(id).SetActive(true, true);
            SetCourse(ai->AddDriver(id, 50.0f), {road});
        }
        ai->m_nextToThink = &ai->m_vehicleState[c.next];
        // Noted by vehicle before the release, because indices shift with the erase. It stays
        // invalid when no driver follows.
        const GameVehicleId follower =
            c.nextAfter < 5 ? ai->m_vehicleState[c.next == c.erased ? c.next + 1 : c.next].vehicleId : GameVehicleId();
        const GameVehicleId gone = ai->m_vehicleState[c.erased].vehicleId;
        ai->ReleaseDriver(c.erased);
        EXPECT_FALSE(Vehicle(gone).m_activeVisual);
        EXPECT_FALSE(Vehicle(gone).m_activePhysics);
        EXPECT_EQ(NextIndex(), c.nextAfter);
        if (follower.IsValid()) {
            EXPECT_EQ(ai->m_nextToThink->vehicleId, follower);
        }
    }
}

TEST_F(CycleTest, VanishedAndFinishedDriversAreReleased) {
    TrafficAiState& a = Driver(0.0f);
    Driver(20.0f);
    Driver(40.0f);
    const GameVehicleId gone = a.vehicleId, kept = ai->m_vehicleState[1].vehicleId;
    Vehicle(ai->m_vehicleState[2].vehicleId).SetActive(false, false);  // switched off elsewhere
    // A driver whose course is empty counts as finished.
    ai->m_vehicleState[0].course.Free();
    // Forgets the changes made while setting up, so that the count below holds only what the
    // update did for its two releases.
    m_vehicles->m_activityChanged.clear();
    Update(1.0f / 60);
    ASSERT_EQ(ai->m_vehicleState.size(), 1u);
    EXPECT_EQ(ai->m_vehicleState[0].vehicleId, kept);
    EXPECT_FALSE(Vehicle(gone).m_activeVisual);
    EXPECT_EQ(m_vehicles->m_activityChanged.size(), 2u);

    // Nothing happens without a lane graph or drivers.
    const s32 thinks = ai->m_vehicleState[0].thinkCount;
    const float brake = ai->m_vehicleState[0].brakeState;
    // A marker value: an update that got as far as the pedals would move it away from 0.5.
    ai->m_vehicleState[0].brakeState = 0.5f;
    ai->Update(1.0f / 60, *m_inputs, nullptr, m_lua, nullptr, nullptr);
    EXPECT_EQ(ai->m_vehicleState[0].thinkCount, thinks);
    EXPECT_EQ(ai->m_vehicleState[0].brakeState, 0.5f);
    (void)brake;

    ai->Clear();
    EXPECT_TRUE(ai->m_vehicleState.empty());
    EXPECT_EQ(ai->m_nextToThink, nullptr);
    EXPECT_FALSE(Vehicle(kept).m_activeVisual);
    // With no drivers and a null next thinker the update must return before it follows the
    // pointer.
    Update(1.0f / 60);
}

}  // namespace
}  // namespace tavik
