// The simulation override on stand-in bodies of 1 kg (so the pending
// impulse J is the velocity change J/m): vehicles held by a lesson, and AI
// drivers pulled towards their ghost's sample by impulses and torques.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/vehicle/vehicle_scene_fixture.h"
#include "gameplay/player_system.h"
#include "gameplay/race_state.h"
#include "support/harness.h"
#include "tutorial/tutorial_module.h"
#include "vehicle/lua_vehicle.h"

namespace tavik::test {
namespace {

// A follower whose sample the test sets; it keeps what it was asked, by
// its search and by the rest of its step.
class FakeFollower : public AiController2 {
public:
    FakeFollower() : AiController2(nullptr, {}, 0, m_err) {}
    // Answers with has alone and leaves the other fields of out unwritten, so found is the one
    // result ApplySearch may rely on.
    void Search(const VehiclePhysicsResult&, float dt, bool ahead, GhostSearch& out) override {
        asked.dt = dt;
        asked.ahead = ahead;
        out.found = has;
    }
    bool ApplySearch(const GhostSearch& search, VehiclePhysicsResult& result, VehicleSampleGameplay&, s32 checkpoints,
                     float dt, bool fullPlasma) override {
        ++calls;
        // Ties the two calls of a step together: asked.dt starts at 0 and is written by Search
        // alone, so this fails if the override applies a search it did not run first, or runs it
        // with another step.
        EXPECT_EQ(dt, asked.dt) << "the search's step";
        asked.lap = checkpoints;
        asked.fullPlasma = fullPlasma;
        // Without a hit, result keeps what the caller passed in. With one, the sample becomes the
        // state that the ghost is pulled towards.
        if (search.found) result = this->sample;
        return search.found;
    }
    struct Asked {
        s32 lap;
        float dt;
        bool ahead, fullPlasma;
    };
    bool has = true;
    VehiclePhysicsResult sample;
    Asked asked{};
    int calls = 0;

private:
    bool m_err = false;
};

// Rounds each axis to thousandths so that the tests can compare with EXPECT_EQ: 699.9998 becomes
// 700, and a value near -2.8 becomes the same float as the literal -2.8f. Adding 0.0f turns a
// negative zero into plain 0, which keeps failure messages readable.
std::vector<float> GhostRounded(const physx::PxVec3& v) {
    auto r = [](float f) { return std::round(f * 1000.0f) / 1000.0f + 0.0f; };
    return {r(v.x), r(v.y), r(v.z)};
}

class GhostOverride : public VehicleSceneTest {
protected:
    void SetUp() override {
        VehicleSceneTest::SetUp();
        m_ghost = AddVehicle();
        m_human = AddVehicle();
        // Row and component have to name each other: the row holds the component's id, and the
        // component holds the vehicle's.
        for (GameVehicleId id : {m_ghost, m_human}) {
            GameVehicle& v = Row(id);
            v.m_checkpoint = m_tables->checkpoint.Allocate();
            Checkpoint(id).vehicle = id;
            v.m_plasma = m_tables->plasma.Allocate();
            m_tables->plasma.Find(v.m_plasma.Get())->vehicle = id;
        }
        PlayerSystem& players = MakeDrivers(2);
        // The vehicles were added ghost first but the players are numbered human first. The
        // ghost's vehicle thus belongs to player 1, while its follower sits in slot 0 of the
        // replay array.
        players.GetPlayer(0)->vehicle = m_human;
        players.GetPlayer(1)->vehicle = m_ghost;
        players.GetPlayer(1)->viewportIndex = -1;  // the AI driver
        m_body = StandInBody(m_ghost);

        m_race = m_scope.Get().New<RaceState>(&Data().m_raceRules, m_system, &m_tables->checkpoint, nullptr,
                                              m_players);
        m_race->m_raceStarted = true;
        // A start other than 0 shows that race time is measured from it: Override(20.0) hands in a
        // simTime of 120.
        m_race->m_raceStartTime = 100.0;
        Data().m_gameplay = m_race;
        Data().m_state = GameSceneState::Gameplay;
        Data().m_raceRules.numLaps = 3;
        m_slots[0] = &m_follower;
        // The view spans m_capacity entries, so m_slots must hold at least that many. The slots
        // after the first stay null and stand for vehicles without a follower.
        Data().m_ghostReplay = ArrayView<AiController2*>(m_slots, m_capacity);

        SetPlace(m_human, 1, 1);
        SetPlace(m_ghost, 2, 1);
        m_follower.sample.transform = Mat4Identity();
    }

    CheckpointComponent& Checkpoint(GameVehicleId id) { return *m_tables->checkpoint.Find(Row(id).m_checkpoint.Get()); }
    // Laps are given counting from 1 and stored counting from 0, so lap 3 is kept as pos.lap 2 of
    // a single crossed checkpoint. The list is cleared first, so a second call replaces the place
    // instead of adding a crossing.
    void SetPlace(GameVehicleId id, u32 position, s32 lap) {
        CheckpointComponent& c = Checkpoint(id);
        c.currentRacePos = position;
        c.checkpoints_crossed.clear();
        checkpoint_result r;
        r.pos.lap = lap - 1;
        c.checkpoints_crossed.push_back(r);
    }
    void SetBodyMotion(const physx::PxVec3& linear, const physx::PxVec3& angular = physx::PxVec3(0)) {
        physx::PxRigidDynamic* d = m_body->KitActor()->isRigidDynamic();
        d->setLinearVelocity(linear);
        d->setAngularVelocity(angular);
    }
    // Runs the override at race time t; the impulse and torque it left pending.
    void Override(double t) {
        physx::PxRigidDynamic* d = m_body->KitActor()->isRigidDynamic();
        // No simulation step runs between calls to use up what is pending, so without clearing,
        // each case would read its own impulse plus those of the cases before it.
        d->clearForce(physx::PxForceMode::eIMPULSE);
        d->clearTorque(physx::PxForceMode::eIMPULSE);
        SimTickRecord tick;
        tick.simTime = m_race->m_raceStartTime + t;
        tick.tick = 42;
        tick.dt = float(kTick);
        Data().OnSimOverride(m_frame.Get(), tick, m_track);
        // Unwound after every run, so that a loop over many cases does not pile up frame memory.
        m_frame.Get().Unwind();
        impulse = GhostRounded(d->m_pendingForce[physx::PxForceMode::eIMPULSE]);
        torque = GhostRounded(d->m_pendingTorque[physx::PxForceMode::eIMPULSE]);
    }

    GameVehicleId m_ghost, m_human;
    PhysXDynamicActor* m_body = nullptr;
    RaceState* m_race = nullptr;
    FakeFollower m_follower;
    AiController2* m_slots[4] = {};
    Track m_track;
    std::vector<float> impulse, torque;
};

using GhostVec = std::vector<float>;

// The rows by hand: at 1 m the pull is 200 * 0.98 = 196, at 5 m it is 5 * 200 * 0.9 = 900. The 2
// m/s missing along z add 2, but not in the first 10 s. Spin adds 100 per rad/s at 1 m and nothing
// at 4 m or 5 m. Catching up takes impulses times 10 and torque times 3. At 50 m, and at about 54
// m in the last row, the velocity part is gone as well.
TEST_F(GhostOverride, ImpulsesFollowDistanceRaceTimeAndCatchUp) {
    struct Case {
        const char* name;
        TVec3<float> samplePosition;
        double raceTime;
        s32 humanLap;  // above the ghost's lap 1 with the ghost behind: catch-up
        GhostVec impulse;
        GhostVec torque;
    };
    // The ghost moves at 10 m/s along +z, its sample 1 m aside at 12 m/s and
    // turning at 1 rad/s. Position part 200 * (1 - 0.02 L) per metre across
    // the track; velocity part min(0.1 |v|^2, 1) = 1 per m/s of difference.
    const Case cases[] = {
        {"first 10 s: position only", {1, 0, 0}, 5.0, 1, {196, 0, 0}, {0, 100, 0}},
        {"after 10 s", {1, 0, 0}, 20.0, 1, {196, 0, 2}, {0, 100, 0}},
        {"catching up", {1, 0, 0}, 20.0, 2, {1960, 0, 20}, {0, 300, 0}},
        {"along the track only", {0, 0, 4}, 20.0, 1, {0, 0, 2}, {0, 0, 0}},
        {"5 m aside: no torque", {5, 0, 0}, 20.0, 1, {900, 0, 2}, {0, 0, 0}},
        {"50 m away: nothing", {50, 0, 0}, 20.0, 2, {0, 0, 0}, {0, 0, 0}},
        {"beyond 50 m", {30, 0, 45}, 20.0, 1, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The ghost keeps place 2 on lap 1 from SetUp, so humanLap alone decides whether a row is
        // a catch-up.
        SetPlace(m_human, 1, c.humanLap);
        m_body->SetTransform(Mat4Identity());
        SetBodyMotion({0, 0, 10});
        m_follower.sample.transform = Mat4Translation(c.samplePosition);
        m_follower.sample.velocity = {0, 0, 12};
        m_follower.sample.avelocity = {0, 1, 0};
        Override(c.raceTime);
        EXPECT_EQ(impulse, c.impulse) << c.name;
        EXPECT_EQ(torque, c.torque) << c.name;
    }
}

// A yaw rate of -0.1 gives |0.5 / -0.1| = 5, above 0.5, so that row still steers with the full
// 700. The spin part of 100 per rad/s does not show in these torques, although body and sample
// turn at different rates in two of the rows.
TEST_F(GhostOverride, HeadingErrorsTurnTheGhostBelow15Radians) {
    struct Case {
        const char* name;
        float heading;  // sample turned about +y, rad
        float yawRate;  // the body's, rad/s
        GhostVec torque;
        bool linear;
    };
    // Turned by 0.5 rad the axis is +y: (0.5 - 0.15) * 1000 from each check.
    // Turning towards it fast (|0.5 / 2| <= 0.5) brakes: 0.35 * -2 * 2 each.
    const Case cases[] = {
        {"turning", 0.5f, 0.0f, {0, 700, 0}, true},
        {"turning away", 0.5f, -0.1f, {0, 700, 0}, true},
        {"already turning fast", 0.5f, 2.0f, {0, -2.8f, 0}, true},
        {"past 1.5 rad: nothing steers", 1.51f, 0.0f, {0, 0, 0}, false},
        {"2 rad", 2.0f, 0.0f, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        m_body->SetTransform(Mat4Identity());
        SetBodyMotion({0, 0, 10}, {0, c.yawRate, 0});
        m_follower.sample.transform = Mat4RotationY(c.heading);
        // Half a metre aside at the body's own velocity, the sample can cause a sideways impulse
        // by its position alone. A zero there shows that a large heading error stops the push as
        // well as the steering.
        m_follower.sample.transform[3] = {0.5f, 0.0f, 0.0f, 1.0f};
        m_follower.sample.velocity = {0, 0, 10};
        m_follower.sample.avelocity = {};
        Override(20.0);
        EXPECT_EQ(torque, c.torque) << c.name;
        EXPECT_EQ(impulse[0] != 0.0f, c.linear) << c.name;
    }
}

TEST_F(GhostOverride, AForwardDotJustAboveOneStillCorrects) {
    SetBodyMotion({0, 0, 10});
    m_follower.sample.transform = Mat4Translation(TVec3<float>{1, 0, 0});
    // Two float steps above 1, as rounding can leave a unit axis. The dot product with the body's
    // forward axis then exceeds 1, where an arc cosine has no value; the usual push of 196 must
    // still come out, with no assertion.
    m_follower.sample.transform[2] = {0.0f, 0.0f, 1.0000002f, 0.0f};
    m_follower.sample.velocity = {0, 0, 10};
    ExpectAssertions expect;
    Override(20.0);
    EXPECT_EQ(expect.Count(), 0);
    EXPECT_EQ(impulse, (GhostVec{196, 0, 0}));
}

TEST_F(GhostOverride, TheFollowerLearnsItsPlaceAndTheAheadFlagIsKept) {
    PlasmaComponent& plasma = *m_tables->plasma.Find(Row(m_ghost).m_plasma.Get());
    // Slightly below 1 on purpose: 0.995 must already count as full.
    plasma.plasma = 0.995f;
    SetPlace(m_human, 2, 2);
    SetPlace(m_ghost, 1, 3);
    Override(20.0);
    ASSERT_EQ(m_follower.calls, 1);
    EXPECT_EQ(m_follower.asked.lap, 3);
    EXPECT_EQ(m_follower.asked.dt, float(kTick));
    EXPECT_TRUE(m_follower.asked.ahead);
    EXPECT_TRUE(m_follower.asked.fullPlasma);
    EXPECT_EQ(Data().m_aiAheadFlags[1], 1);

    // Behind the best human: not ahead, and no full plasma without it.
    SetPlace(m_ghost, 2, 2);
    // Both vehicles now hold place 2, so a tie counts as not ahead. The plasma is still 0.995,
    // which shows that fullPlasma needs the lead too.
    Override(20.0);
    EXPECT_FALSE(m_follower.asked.ahead);
    EXPECT_FALSE(m_follower.asked.fullPlasma);
    EXPECT_EQ(Data().m_aiAheadFlags[1], 0);
}

TEST_F(GhostOverride, NothingRunsOutsideARunningRaceOrWithMoreSlotsThanVehicles) {
    m_follower.sample.transform = Mat4Translation(TVec3<float>{1, 0, 0});
    struct Case {
        const char* name;
        bool started;
        GameSceneState state;
        double raceTime;
    };
    const Case cases[] = {
        {"not started", false, GameSceneState::Gameplay, 20.0},
        {"outro", true, GameSceneState::Outro, 20.0},
        {"before the start", true, GameSceneState::Gameplay, -1.0},
    };
    for (const Case& c : cases) {
        m_race->m_raceStarted = c.started;
        Data().m_state = c.state;
        Override(c.raceTime);
        // The count is never reset, so it has to stay 0 across all the cases.
        EXPECT_EQ(m_follower.calls, 0) << c.name;
        EXPECT_EQ(impulse, (GhostVec{0, 0, 0})) << c.name;
    }
    m_race->m_raceStarted = true;
    Data().m_state = GameSceneState::Gameplay;

    // The first entry is a working follower, and the race runs again by now. The slot count is
    // therefore the one thing left that can keep calls at 0.
    AiController2* tooMany[5] = {&m_follower};
    Data().m_ghostReplay = ArrayView<AiController2*>(tooMany, 5);
    ExpectAssertions expect;
    Override(20.0);
    EXPECT_TRUE(expect.Saw("m_ghostReplay.Size() <= m_vehicles->Capacity()"));
    EXPECT_EQ(m_follower.calls, 0);
}

TEST_F(GhostOverride, ALessonHoldsItsVehicleInTheAir) {
    // With the race not started no follower runs, so a body that moves was moved by the lesson.
    m_race->m_raceStarted = false;
    HeldInAir held;
    held.m_active = true;
    held.m_heldPose = Mat4Translation(TVec3<float>{3, 7, -2});
    LocalScope<4096> lesson;
    TutorialModule module(lesson.Get(), ArrayView<TutorialActivity* const>(), "Lesson", nullptr, &held);
    // Entry 1 of both arrays belongs to player 1, whose vehicle is the ghost's. The null entries
    // at 0 must be passed over.
    Ptr<LessonModuleHooks> modules[2] = {nullptr, &module};
    LuaVehicle handle(*m_system, m_ghost);
    Ptr<LuaVehicle> handles[2] = {nullptr, &handle};
    Data().m_tutorialModules = ArrayView<Ptr<LessonModuleHooks>>(modules, 2);
    Data().m_luaVehicles = ArrayView<Ptr<LuaVehicle>>(handles, 2);

    struct Case {
        const char* name;
        bool active;
        bool playerActive;
        GhostVec position;
    };
    const Case cases[] = {
        {"inactive player", true, false, {0, 0, 0}},
        {"released", false, true, {0, 0, 0}},
        {"held", true, true, {3, 7, -2}},
    };
    for (const Case& c : cases) {
        // Back to the origin each time, so that {0, 0, 0} means the body was left alone and the
        // row order does not matter.
        m_body->SetTransform(Mat4Identity());
        // The module was given a pointer to held, so switching it here takes effect without
        // building a new module.
        held.m_active = c.active;
        m_players->GetPlayer(1)->active = c.playerActive;
        Override(0.0);
        const TVec4<float> at = m_body->GetTransform()[3];
        EXPECT_EQ((GhostVec{at.x, at.y, at.z}), c.position) << c.name;
    }
}

}  // namespace
}  // namespace tavik::test
