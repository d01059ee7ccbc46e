// The traffic spawner: matching names to triggers, the start and the timed
// bursts with their delays, the spawn-area check, the initial fill with and
// without a lane graph, paths through the graph and abandoned spawns.
#include <cmath>
#include <vector>

#include "app/tutorial/traffic_fixture.h"
#include "support/harness.h"
#include "tutorial/trafficspawner.h"

namespace tavik {
namespace {

// Lanes a -> b -> c along +z from the origin, the spawn trigger on lane a;
// the player far off and four pooled cars switched off.
class SpawnerTest : public test::TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        player = AddCar({0, 0, -900});
        a = AddLane("a", {0, 0, 0});
        b = AddLane("b", {0, 0, 10});
        c = AddLane("c", {0, 0, 20});
        spawn = AddTrigger("spawn", {0, 0, 0}, {2, 1, 5});
        Link(a, b);
        Link(b, c);
        for (int i = 0; i < 4; ++i) {
            const GameVehicleId id = AddCar({100.0f + 50.0f * float(i), 0, -500});
            Vehicle(id).SetActive(false, false);
            pool.push_back(id);
        }
        Inputs(4);
        traffic = std::make_unique<TrafficAi>(*m_vehicles, m_triggers);
    }
    void TearDown() override {
        spawner.reset();
        TrafficTest::TearDown();
    }
    void Make(std::vector<const char*> lanes, s32 minBurst = 1, s32 maxBurst = 1, float minPause = 0.5f,
              float maxPause = 0.5f, bool whole = false, s32 initial = 0, const char* at = "spawn") {
        const TrafficSpawnerConfig config(at, minBurst, maxBurst, minPause, maxPause, 36.0f,
                                          ArrayView<const char* const>(lanes.data(), u32(lanes.size())), whole,
                                          initial);
        spawner = std::make_unique<TrafficSpawner>(*m_vehicles, *traffic, m_triggers, config);
    }
    // One frame; spawned cars then drive off out of the way.
    void Step(float dt, VehicleTriggerMap* map = nullptr) {
        spawner->Update(dt, *m_inputs, nullptr, map, nullptr);
        for (const TrafficAiState& s : traffic->m_vehicleState) {
            if (moved.size() <= s.vehicleId.Index()) moved.resize(s.vehicleId.Index() + 1);
            if (moved[s.vehicleId.Index()]) continue;
            moved[s.vehicleId.Index()] = true;
            spawnTimes.push_back(time + dt);
            Drive(s.vehicleId, {-300.0f - 40.0f * float(spawnTimes.size()), 0, 0}, 0.0f);
        }
        time += dt;
    }
    // A long lane whose name only its own trigger carries.
    RoadLaneId OneTriggerLane(const char* name, TVec3<float> centre, float halfLength) {
        VehicleTriggerMap::Lane lane;
        lane.name = name;
        lane.triggerIndex = AddTrigger(name, centre, {2.0f, 1.0f, halfLength});
        m_lanes.push_back(std::move(lane));
        m_next.emplace_back();
        m_previous.emplace_back();
        return RoadLaneId(u32(m_lanes.size()));
    }
    void Run(float seconds, float dt = 0.05f) {
        const int frames = int(std::lround(seconds / dt));
        for (int i = 0; i < frames; ++i) Step(dt);
    }

    GameVehicleId player;
    RoadLaneId a, b, c;
    u32 spawn = 0;
    std::vector<GameVehicleId> pool;
    std::unique_ptr<TrafficAi> traffic;
    std::unique_ptr<TrafficSpawner> spawner;
    std::vector<bool> moved;
    std::vector<float> spawnTimes;
    float time = 0.0f;
};

TEST_F(SpawnerTest, NamesAreMatchedToTriggers) {
    Make({"b", "c"});
    EXPECT_EQ(spawner->m_spawnTrigger, &m_triggers.Triggers()[spawn]);
    ASSERT_EQ(spawner->m_course.Length(), 2u);
    EXPECT_EQ(spawner->m_course[0], Trigger(b));
    EXPECT_EQ(spawner->m_course[1], Trigger(c));

    // A name two triggers carry: reported, the later one kept.
    const u32 twin = AddTrigger("b", {50, 0, 0}, {2, 1, 5});
    {
        test::ExpectAssertions expect;
        Make({"b"});
        EXPECT_TRUE(expect.Saw("m_course[i] == 0"));
    }
    EXPECT_EQ(spawner->m_course[0], &m_triggers.Triggers()[twin]);
    EXPECT_NE(spawner->m_spawnTrigger, nullptr);

    // An unknown name leaves the spawner inert; it says so every frame.
    {
        test::ExpectAssertions expect;
        test::LogCapture named;
        Make({"b", "nowhere"});
        EXPECT_TRUE(expect.Saw("false"));
        EXPECT_EQ(named.Count("Invalid TrafficSpawner lane name nowhere"), 1);
    }
    EXPECT_EQ(spawner->m_spawnTrigger, nullptr);
    spawner->Start();
    test::LogCapture log;
    Run(2.0f);
    EXPECT_EQ(log.Count("Invalid TrafficSpawner config"), 40);
    EXPECT_TRUE(traffic->m_vehicleState.empty());
}

TEST_F(SpawnerTest, BurstsOfOneComeAPauseAndASecondApart) {
    Make({"b", "c"});
    spawner->Start();
    EXPECT_FALSE(spawner->m_initialFillPending);
    Run(6.0f);
    ASSERT_GE(spawnTimes.size(), 4u);
    EXPECT_NEAR(spawnTimes[0], 0.5f, 0.06f);
    for (size_t i = 1; i < spawnTimes.size(); ++i) EXPECT_NEAR(spawnTimes[i] - spawnTimes[i - 1], 1.5f, 0.11f);
    const TrafficAiState& first = traffic->m_vehicleState[0];
    EXPECT_EQ(first.vehicleId, pool[0]);
    EXPECT_EQ(first.speedLimit, 36.0f);
    ASSERT_EQ(first.course.Length(), 2u);  // no lane graph: the configured lanes
    EXPECT_TRUE(Vehicle(pool[0]).m_activeVisual);
    EXPECT_TRUE(Vehicle(pool[0]).m_activePhysics);
}

TEST_F(SpawnerTest, BurstVehiclesWaitLongerEachAndThePauseFollows) {
    Make({"b"}, 2, 2, 3.0f, 3.0f);
    spawner->Start();
    Run(7.0f);
    ASSERT_EQ(spawnTimes.size(), 3u);
    EXPECT_NEAR(spawnTimes[0], 0.5f, 0.06f);
    EXPECT_NEAR(spawnTimes[1], 1.6f, 0.11f);  // 0.1 s, then 1 s of burst delay
    EXPECT_NEAR(spawnTimes[2], 6.6f, 0.16f);  // the pause, then 2 s
}

TEST_F(SpawnerTest, TheSpawnAreaMustBeClearInTheGroundPlane) {
    struct Case {
        TVec3<float> at;
        bool blocks;
    };
    // The check point lies 0.25 m above the spawn box's floor at its centre.
    const GameVehicleId other = AddOther({0, 0, 0});
    for (const Case& k : {Case{{15.9f, 0, 0}, true}, Case{{16.1f, 0, 0}, false}, Case{{0, 80, 15.9f}, true},
                          Case{{11.4f, -40, 11.4f}, false}}) {
        SCOPED_TRACE(testing::Message() << k.at.x << ", " << k.at.y << ", " << k.at.z);
        Vehicle(other).SetActive(true, true);
        Drive(other, k.at, 0.0f);
        Make({"b"});
        spawner->Start();
        spawner->Update(0.6f, *m_inputs, nullptr, nullptr, nullptr);
        EXPECT_EQ(traffic->m_vehicleState.size(), k.blocks ? 0u : 1u);
        EXPECT_EQ(spawner->m_spawnTimer <= 0.0f, k.blocks);  // a blocked spawn waits with the timer run out
        traffic->Clear();
        Vehicle(other).SetActive(false, false);
    }

    // A chassis inside the spawn trigger blocks wherever its result says it is.
    const GameVehicleId inside = AddCar({500, 0, 500});
    static_cast<PhysXTrigger*>(m_triggers.Triggers()[spawn].trigger)->OnTouchBegin(Vehicle(inside).m_body.Get());
    Make({"b"});
    spawner->Start();
    spawner->Update(0.6f, *m_inputs, nullptr, nullptr, nullptr);
    EXPECT_TRUE(traffic->m_vehicleState.empty());
}

TEST_F(SpawnerTest, NothingWhileThePlayerIsOffTheRoadOrThePoolIsEmpty) {
    Make({"b"});
    spawner->Start();
    Vehicle(player).SetActive(false, false);
    Run(3.0f);
    EXPECT_TRUE(traffic->m_vehicleState.empty());

    Vehicle(player).SetActive(true, true);
    for (GameVehicleId id : pool) Vehicle(id).SetActive(true, true);
    Run(3.0f);
    EXPECT_TRUE(traffic->m_vehicleState.empty());
    EXPECT_EQ(spawner->m_burstCount, 0);
    EXPECT_LE(spawner->m_spawnTimer, 0.0f);

    spawner->Stop();
    Vehicle(pool[0]).SetActive(false, false);
    Run(3.0f);
    EXPECT_TRUE(traffic->m_vehicleState.empty());
}

TEST_F(SpawnerTest, AnAbandonedSpawnCountsInItsBurst) {
    // A car parked on the spawn floor, its physics result elsewhere: the area
    // check passes, the placement does not.
    const GameVehicleId parked = AddCar({3, 0, 0});
    Physics(parked).transform.rows[3] = {300, 0, 0, 1};
    Make({"b"}, 2, 2, 3.0f, 3.0f);
    spawner->Start();
    Step(0.6f);
    EXPECT_TRUE(traffic->m_vehicleState.empty());
    EXPECT_EQ(spawner->m_burstCount, 1);
    EXPECT_EQ(spawner->m_burstTarget, 2);
    EXPECT_FALSE(Vehicle(pool[0]).m_activeVisual);
}

TEST_F(SpawnerTest, AnInitialFillWithoutLaneGraphUsesTheSpawnTrigger) {
    Make({"b", "c"}, 1, 1, 0.5f, 0.5f, false, 3);
    spawner->Start();
    EXPECT_TRUE(spawner->m_initialFillPending);
    {
        test::ExpectAssertions expect;
        spawner->Update(0.0f, *m_inputs, nullptr, nullptr, nullptr);
        EXPECT_TRUE(expect.Saw("!alongPathRandomly"));
    }
    // The first lands on the spawn floor facing the trigger's way at its
    // speed; the others find it there and are abandoned, each counted.
    ASSERT_EQ(traffic->m_vehicleState.size(), 1u);
    const Mat4 pose = Vehicle(pool[0]).m_body->GetTransform();
    EXPECT_NEAR(pose.rows[3].y, -1.0f, 1e-4f);
    EXPECT_NEAR(pose.rows[3].z, 0.0f, 1e-4f);
    const physx::PxVec3 v = Vehicle(pool[0]).m_body->KitActor()->isRigidDynamic()->getLinearVelocity();
    EXPECT_NEAR(v.z, 10.0f, 1e-4f);
    EXPECT_FALSE(spawner->m_initialFillPending);
}

TEST_F(SpawnerTest, PathsThroughTheLaneGraph) {
    // The spawn trigger is lane a itself here.
    const RoadLaneId d = AddLane("d", {40, 0, 0});  // reached from nowhere
    VehicleTriggerMap& map = Map();
    Make({"b", "c"}, 1, 1, 0.5f, 0.5f, true, 0, "a");
    spawner->Start();
    spawner->Update(0.6f, *m_inputs, nullptr, &map, nullptr);
    ASSERT_EQ(traffic->m_vehicleState.size(), 1u);
    const TrafficAiState& whole = traffic->m_vehicleState[0];
    ASSERT_EQ(whole.course.Length(), 3u);
    EXPECT_EQ(whole.course[0], Trigger(a));
    EXPECT_EQ(whole.course[1], Trigger(b));
    EXPECT_EQ(whole.course[2], Trigger(c));

    // No path: logged, abandoned, and the burst goes on.
    traffic->Clear();
    Make({"d"}, 1, 1, 0.5f, 0.5f, false, 0, "a");
    spawner->Start();
    test::LogCapture log;
    spawner->Update(0.6f, *m_inputs, nullptr, &map, nullptr);
    EXPECT_TRUE(log.Has("Failed to find a path from a to d"));
    EXPECT_TRUE(traffic->m_vehicleState.empty());
    (void)d;

    // A spawn trigger that is no lane: reported, and the configured lanes used.
    Make({"c"}, 1, 1, 0.5f, 0.5f, false, 0, "spawn");
    spawner->Start();
    spawner->Update(0.6f, *m_inputs, nullptr, &map, nullptr);
    EXPECT_TRUE(log.Has("Lane spawn not found"));
    ASSERT_EQ(traffic->m_vehicleState.size(), 1u);
    ASSERT_EQ(traffic->m_vehicleState[0].course.Length(), 1u);
    EXPECT_EQ(traffic->m_vehicleState[0].course[0], Trigger(c));
}

TEST_F(SpawnerTest, TheInitialFillPlacesCarsAlongTheCourseAwayFromJunctions) {
    // A long road with a crossing in the middle.
    const RoadLaneId start = OneTriggerLane("start", {0, 0, 100}, 50.0f);
    const RoadLaneId cross = AddLane("cross", {0, 0, 155}, 0.0f, VehicleTriggerMap::Intersection);
    const RoadLaneId end = OneTriggerLane("end", {0, 0, 210}, 50.0f);
    Link(start, cross);
    Link(cross, end);
    VehicleTriggerMap& map = Map();
    GetThreadRandom().seed(5);
    Make({"end"}, 1, 1, 0.5f, 0.5f, true, 4, "start");
    spawner->Start();
    spawner->Update(0.0f, *m_inputs, nullptr, &map, nullptr);
    ASSERT_GE(traffic->m_vehicleState.size(), 2u);
    std::vector<TVec4<float>> placed;
    for (const TrafficAiState& s : traffic->m_vehicleState) {
        EXPECT_EQ(s.course.Length(), 3u);
        const TVec4<float> p = Vehicle(s.vehicleId).m_body->GetTransform().rows[3];
        const bool onStart = Trigger(start)->ContainsPoint(p, 0.01f);
        const bool onEnd = Trigger(end)->ContainsPoint(p, 0.01f);
        EXPECT_TRUE(onStart || onEnd) << p.z;
        EXPECT_FALSE(Trigger(cross)->ContainsPoint(p, 0.0f));
        EXPECT_NEAR(p.y, -1.0f, 1e-4f);  // dropped to the floor without a scene
        for (const TVec4<float>& q : placed) EXPECT_GE(std::hypot(p.x - q.x, p.z - q.z), 16.0f);
        placed.push_back(p);
    }
}

}  // namespace
}  // namespace tavik
