// Objectives at named track points on a fixture track: a square driving
// path of 32 samples with eight gates, and a model of named points written
// by the content tool. Waiting past a point, teleports with checkpoint
// credit, held-in-air starts and ends, and billboard icons.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/gameplay/track_fixture.h"
#include "app/track/track_node_models.h"
#include "app/tutorial/objective_world.h"
#include "gameplay/billboard_quads.h"
#include "support/harness.h"
#include "track/track_spatial.h"
#include "tutorial/activity.h"
#include "tutorial/objectives_korvo/popup_objectives.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"
#include "tutorial/objectives_korvo/track_point_objectives.h"

namespace tavik::test {
namespace {

// Builds a lesson world around the fixture track and runs single objectives in it, then a whole
// lesson. A test typically adds a car, writes its track position and crossed checkpoints by hand,
// and calls Initialize so the objective can find its named point in the loaded model. Check then
// does one evaluation, and its effect is read back from the car's pose, velocity and reset record.
// Progress is a fraction of the lap and samples lie 50 m apart, so a point 300 m along the first
// side has progress 6/32 = 0.1875.
constexpr float kSamples = float(SquareTrack::kSamples);

class TrackPointTest : public TrackNodeModelsRig {
protected:
    // The rig comes up first because the model of named points is described and loaded through it.
    void SetUp() override {
        TrackNodeModelsRig::SetUp();
        // On the path's first side (x = distance), the teleport point on its second.
        Describe("points.mdl", {{"start_1", {100, 0, 0}},
                                {"start_2", {150, 0, 0}},
                                {"start_3", {200, 0, 0}},
                                {"target", {120, 5, 0}},
                                {"past", {300, 0, 0}},
                                {"teleport", {400, 0, 220}},
                                {"beside", {250, 0, 3}},
                                {"offtrack", {5000, 0, 5000}}});
        m_models = Load({"points.mdl"});
        Track& track = m_square.track;
        track.m_models.Allocate(u32(m_models.size()), MemoryTag());
        // The track gets the pointers that Load returned. Objectives reach the named points
        // through them once the world's data points at this track.
        for (u32 i = 0; i < m_models.size(); ++i) track.m_models[i] = m_models[i];
        m_world = std::make_unique<LessonWorld>();
        W().Data().m_track = &track;
    }
    void TearDown() override {
        // The world's data points at the track and, through it, at the loaded models, so the world
        // is dropped before the rig is torn down.
        m_world.reset();
        TrackNodeModelsRig::TearDown();
    }

    LessonWorld& W() { return *m_world; }
    // The square's eight gates, all usable as respawn points or none.
    void InstallZones(bool respawn) {
        // One flag per gate, all equal. With false, the teleport objective finds no zone it may
        // use and leaves the car where it stands.
        const std::vector<CheckpointZone> zones = SquareTrack::Zones(std::vector<bool>(SquareTrack::kZones, respawn));
        W().tables->checkpoint.SetCheckpointZones(ArrayView<const CheckpointZone>(zones.data(), u32(zones.size())),
                                                  &m_square.Spatial());
    }
    // Ids come out in the order the crossings were recorded, so comparing the vectors checks order
    // and duplicates as well as membership.
    std::vector<s32> Zones(GameVehicleId car) {
        std::vector<s32> out;
        for (const checkpoint_result& r : W().Checkpoint(car).checkpoints_crossed) out.push_back(r.zoneid);
        return out;
    }
    // Compares the translation column alone, to a thousandth of a unit; a wrong rotation would go
    // unnoticed here.
    static void ExpectAt(const Mat4& pose, TVec3<float> at) {
        EXPECT_NEAR(pose[3].x, at.x, 1e-3f);
        EXPECT_NEAR(pose[3].y, at.y, 1e-3f);
        EXPECT_NEAR(pose[3].z, at.z, 1e-3f);
    }

    // Declared ahead of m_world, so even without TearDown it would outlive the world that points
    // into it.
    SquareTrack m_square;
    std::vector<const gx::ModelAsset*> m_models;
    std::unique_ptr<LessonWorld> m_world;
};

// The names are settled in the constructor, so this needs neither a world nor a call to
// Initialize.
TEST(StartHeldInAirNames, EachVehicleTakesItsOwnStartNode) {
    const char* starts[] = {"a", "b", "c"};
    struct Case {
        u16 vehicle;
        const char* start;
    };
    // Vehicle ids count from 1 and wrap over the list: id 2 gives (2 - 1) % 3 = 1, "b"; id 4 gives
    // 3 % 3 = 0, "a" again; id 6 gives 5 % 3 = 2, "c". The reference node stays the first name
    // whatever the id, because the target's offset is measured from it.
    for (const Case k : {Case{1, "a"}, Case{2, "b"}, Case{3, "c"}, Case{4, "a"}, Case{6, "c"}}) {
        StartHeldInAirObjective o(GameVehicleId(k.vehicle), ArrayView<const char* const>(starts, 3), "t", {1, 2, 3});
        EXPECT_STREQ(o.m_startNodeName.c_str(), k.start) << k.vehicle;
        EXPECT_STREQ(o.m_referenceNodeName.c_str(), "a");
        EXPECT_STREQ(o.m_targetNodeName.c_str(), "t");
    }
}

// The objective passes when the car has exactly the asked number of crossings and its progress
// lies in a window that opens at the point.
TEST_F(TrackPointTest, PastTrackPointWaitsForItsResultCountAndWindow) {
    const GameVehicleId car = W().AddCar();
    CheckpointComponent& c = W().Checkpoint(car);
    PastTrackPointObjective o(car, 1, "past", false, 0.0f);
    o.Initialize(W().context, W().Data());
    EXPECT_NEAR(o.m_nodeProgress, 6.0f / kSamples, 1e-5f);

    struct Case {
        u32 results;
        float progress;
        bool passes;
    };
    // The point is at 0.1875 and the window is a fifth of a lap, so it closes near 0.3875: 0.38
    // passes and 0.40 does not. The last two rows lie inside the window but have one crossing too
    // few and one too many, so the count is an equality and not a minimum.
    const Case cases[] = {{1, 0.18f, false}, {1, 0.19f, true}, {1, 0.38f, true}, {1, 0.40f, false},
                          {0, 0.25f, false}, {2, 0.25f, false}};
    for (const Case& k : cases) {
        // Default entries will do, since the number of crossings is compared and not their zones.
        // The same objective is checked for each row, so an earlier pass must not stick.
        c.checkpoints_crossed.resize(k.results);
        c.lastKnownTrackPos = k.progress;
        EXPECT_EQ(W().Check(o) == TutorialObjective::Pass, k.passes) << k.results << " " << k.progress;
    }

    // With teleport: back at the point, at speed along its forward axis.
    PastTrackPointObjective back(car, 1, "past", true, 36.0f);
    // The objective's speed is in km/h and the velocity in m/s: 36 / 3.6 = 10. Progress 0.25 lies
    // inside the window, so the first Check both passes and moves the car.
    back.Initialize(W().context, W().Data());
    c.checkpoints_crossed.resize(1);
    c.lastKnownTrackPos = 0.25f;
    EXPECT_EQ(W().Check(back), TutorialObjective::Pass);
    ExpectAt(W().Pose(car), {300, 0, 0});
    EXPECT_NEAR(W().Velocity(car).z, 10.0f, 1e-4f);
    // The jump has to be marked as a camera cut, and the spawn time has to restart at the world's
    // current time.
    EXPECT_TRUE(W().Reset(car).cameraCut);
    EXPECT_DOUBLE_EQ(c.spawnTime, W().m_time);
}

// InWindow is a static function of two lap fractions, so the wrap can be tested without a track.
TEST(PastTrackPointWindow, PastTheLapsEndItWrapsToTheStart) {
    struct Case {
        float node, progress;
        bool inside;
    };
    // From 0.9 the window runs over the lap's end to about 0.1. Progress 0.05 counts as 1.05,
    // which is 0.15 past the point and inside; 0.11 is 0.21 past and outside. Progress 0.89 is
    // just behind the point, which makes it almost a full lap past and so outside.
    const Case cases[] = {
        {0.5f, 0.5f, true},   {0.5f, 0.69f, true},  {0.5f, 0.71f, false}, {0.5f, 0.49f, false},
        {0.9f, 0.95f, true},  {0.9f, 1.0f, true},   {0.9f, 0.05f, true},  {0.9f, 0.11f, false},
        {0.9f, 0.5f, false},  {0.9f, 0.89f, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(PastTrackPointObjective::InWindow(k.node, k.progress), k.inside) << k.node << " " << k.progress;
}

// Moving the car forward must leave its crossing list as if it had driven there, or the gates it
// jumped over would be missing.
TEST_F(TrackPointTest, TeleportCreditsTheZonesItSkips) {
    InstallZones(true);
    struct Case {
        const char* what;
        std::vector<s32> before;
        std::vector<s32> after;
    };
    // The point lies between zones 2 and 3 (locations 10 and 14).
    const Case cases[] = {
        {"from zone 0: zones 1 and 2 are credited", {0}, {0, 1, 2}},
        {"inside the segment after the last zone: none", {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new car for each case, so crossings credited in the first do not carry over into the
        // second.
        const GameVehicleId car = W().AddCar(-1);
        CheckpointComponent& c = W().Checkpoint(car);
        for (s32 z : k.before) W().tables->checkpoint.AddCheckpointResult(c.checkpoints_crossed, z, 1.0);
        TeleportToTrackPointObjective o(car, "teleport", 18.0f);
        o.Initialize(W().context, W().Data());
        // Location is counted in samples. The first side is 400 m, or 8 samples, and the point
        // lies 220 m up the second, 4.4 more, which gives 12.4.
        EXPECT_NEAR(o.m_nodeLocation, 12.4f, 1e-4f);
        EXPECT_EQ(W().Check(o), TutorialObjective::Pass);
        // In the first case zones 1 and 2 are added behind the existing 0. In the second the car's
        // last zone is already the one before the point, so nothing is added and zone 2 is not
        // entered twice.
        EXPECT_EQ(Zones(car), k.after);
        ExpectAt(W().Pose(car), {400, 0, 220});
        // 18 km/h is 5 m/s.
        EXPECT_NEAR(W().Velocity(car).z, 5.0f, 1e-4f);
    }
}

// With no gate usable for respawn the objective still passes, but it neither moves the car nor
// credits a zone. This differs from a point that cannot be located, which blocks the pass.
TEST_F(TrackPointTest, TeleportWithoutAUsableZonePassesInPlace) {
    InstallZones(false);
    const GameVehicleId car = W().AddCar();
    W().tables->checkpoint.AddCheckpointResult(W().Checkpoint(car).checkpoints_crossed, 0, 1.0);
    TeleportToTrackPointObjective o(car, "teleport", 18.0f);
    o.Initialize(W().context, W().Data());
    EXPECT_EQ(W().Check(o), TutorialObjective::Pass);
    ExpectAt(W().Pose(car), {0, 0, 0});
    EXPECT_EQ(Zones(car), std::vector<s32>{0});
}

// Two ways to lose a point: a name that is in no loaded model, and a node that exists but lies too
// far out to have a track location.
TEST_F(TrackPointTest, PlacingObjectivesWithoutTheirPointNeverPass) {
    InstallZones(true);
    const GameVehicleId car = W().AddCar();
    CheckpointComponent& c = W().Checkpoint(car);
    // One crossing matches the count the past objective asks for, and the zones are usable for the
    // teleport, so the missing point is what holds these two back.
    W().tables->checkpoint.AddCheckpointResult(c.checkpoints_crossed, 0, 1.0);
    c.lastKnownTrackPos = 0.5f;
    const char* starts[] = {"nosuch"};
    const char* offtrack[] = {"offtrack"};
    PastTrackPointObjective past(car, 1, "nosuch", true, 10.0f);
    TeleportToTrackPointObjective teleport(car, "offtrack", 10.0f);
    StartHeldInAirObjective missing(car, ArrayView<const char* const>(starts, 1), "target", {1, 1, 1});
    StartHeldInAirObjective away(car, ArrayView<const char* const>(offtrack, 1), "target", {1, 1, 1});
    struct Case {
        TutorialObjective* objective;
        const char* report;
    };
    for (const Case& k : {Case{&past, "0"}, Case{&teleport, "0"}, Case{&missing, "0"}, Case{&away, "0"}}) {
        SCOPED_TRACE(k.objective->GetTypeName());
        // Created anew in each round and before Initialize, so an assertion raised by one
        // objective cannot satisfy the check for the next.
        ExpectAssertions expect;
        k.objective->Initialize(W().context, W().Data());
        EXPECT_TRUE(expect.Saw(k.report));
        // -1 means no pass within the five ticks. The pose check after it shows that the car was
        // not moved to some default place either.
        EXPECT_EQ(W().TicksToPass(*k.objective, 5), -1);
        ExpectAt(W().Pose(car), {0, 0, 0});
    }
}

TEST_F(TrackPointTest, HeldInAirStartsPastItsPointAndEndsAtSpeed) {
    // Vehicle 2 starts at the second point; its target keeps the named
    // target's offset from the first.
    W().AddCar(-1);
    const GameVehicleId car = W().AddCar();
    // The expected numbers below hold for vehicle 2 alone, so the test stops here if the ids come
    // out differently.
    ASSERT_EQ(car.Value(), 2);
    const char* starts[] = {"start_1", "start_2", "start_3"};
    StartHeldInAirObjective start(car, ArrayView<const char* const>(starts, 3), "target", {1, 2, 3});
    start.Initialize(W().context, W().Data());
    // start_2 lies at 150 m, three samples of 50 m.
    EXPECT_NEAR(start.m_startProgress, 3.0f / kSamples, 1e-5f);
    // The target is 20 along and 5 up from start_1: (120, 5, 0) - (100, 0, 0) = (20, 5, 0). Added
    // to start_2 at (150, 0, 0), that gives (170, 5, 0).
    ExpectAt(start.m_targetTransform, {170, 5, 0});

    CheckpointComponent& c = W().Checkpoint(car);
    c.lastKnownTrackPos = 2.9f / kSamples;  // not yet past
    EXPECT_EQ(W().Check(start), TutorialObjective::None);
    c.lastKnownTrackPos = 3.5f / kSamples;
    EXPECT_EQ(W().Check(start), TutorialObjective::Pass);
    // The car is put back on the point itself, not left at the 3.5 samples (175 m) it had reached,
    // and its speed is taken away.
    ExpectAt(W().Pose(car), {150, 0, 0});
    EXPECT_NEAR(W().Velocity(car).z, 0.0f, 1e-6f);
    physx::PxRigidActor* actor = W().Row(car).m_body->KitActor();
    // Without gravity off, the body would sink away from the pose it is held at.
    EXPECT_TRUE(actor->getActorFlags().isSet(physx::PxActorFlag::eDISABLE_GRAVITY));
    ExpectAt(W().module->m_heldTransform, {150, 0, 0});
    EXPECT_TRUE(W().held.IsActive());
    ExpectAt(W().held.m_targetPose, {170, 5, 0});
    EXPECT_FLOAT_EQ(W().held.m_rates.z, 3.0f);

    // This objective takes no point names. It releases whatever hold the start objective left
    // active in the world, so it has to run after that one has passed.
    EndHeldInAirObjective end(car, 36.0f);
    EXPECT_EQ(W().Check(end), TutorialObjective::Pass);
    EXPECT_FALSE(W().held.IsActive());
    EXPECT_NEAR(W().Velocity(car).z, 10.0f, 1e-4f);
    // The same actor as before, now falling normally again; a flag left set would let the car
    // float for the rest of the lesson.
    EXPECT_FALSE(actor->getActorFlags().isSet(physx::PxActorFlag::eDISABLE_GRAVITY));
    EXPECT_TRUE(W().Reset(car).cameraCut);
}

TEST_F(TrackPointTest, BillboardIconsSitOnThePathBesideTheirPoint) {
    BillboardQuads quads(W().GetScope());
    quads.RegisterIconType("arrow", 2);
    // The module holds a plain pointer to this local, so it is cleared at the end of the test,
    // before quads goes out of scope and before TearDown drops the world.
    W().module->m_billboardQuads = &quads;
    SpawnBillboardIconObjective spawn("here", "arrow", {1, 0, 0, 1}, "beside", 2.0f);
    spawn.Initialize(W().context, W().Data());
    ASSERT_TRUE(spawn.m_placed);
    // The point is at (250, 0, 3) and the path runs along z = 0, so the icon's place is the
    // nearest path position, (250, 0, 0), and not the point itself.
    EXPECT_NEAR(spawn.m_position.x, 250.0f, 1e-3f);
    EXPECT_NEAR(spawn.m_position.z, 0.0f, 1e-3f);
    EXPECT_NEAR(spawn.m_direction.x, -1.0f, 1e-5f);  // facing back along the path
    EXPECT_NEAR(spawn.m_offsetDirection.z, -1.0f, 1e-5f);  // from the point to the path
    EXPECT_EQ(W().Check(spawn), TutorialObjective::Pass);
    const BillboardInstanceId id = W().module->m_icons->find(rde::string("here"))->second;
    ASSERT_NE(quads.Get(id), nullptr);
    EXPECT_NEAR(quads.Get(id)->pos.x, 250.0f, 1e-3f);

    // Started again: the same place, and the module warns the icon is there.
    LogCapture log;
    // Placement is worked out afresh from the point, so a second Initialize must not push the
    // position further by the offset.
    spawn.Initialize(W().context, W().Data());
    EXPECT_NEAR(spawn.m_position.x, 250.0f, 1e-3f);
    W().Check(spawn);
    EXPECT_TRUE(log.Has("SpawnBillboardIcon called when the icon is already spawned: here"));

    RemoveBillboardIconObjective remove("here");
    // Removal goes by the name given at the spawn, and the id noted earlier must stop resolving in
    // the quads.
    EXPECT_EQ(W().Check(remove), TutorialObjective::Pass);
    EXPECT_EQ(quads.Get(id), nullptr);

    // A point with no track location spawns nothing.
    ExpectAssertions expect;
    SpawnBillboardIconObjective away("far", "arrow", {1, 1, 1, 1}, "offtrack", 1.0f);
    away.Initialize(W().context, W().Data());
    EXPECT_TRUE(expect.Saw("0"));
    EXPECT_FALSE(away.m_placed);
    // Unlike the objectives that place a car, an icon that has no place still passes, so a missing
    // decoration does not block the lesson.
    EXPECT_EQ(W().Check(away), TutorialObjective::Pass);
    EXPECT_TRUE(W().module->m_icons->find(rde::string("far")) == W().module->m_icons->end());
    W().module->m_billboardQuads = nullptr;
}

// A lesson built natively: instructions, a drive that sets the speed, waits
// past a point and shows a popup dismissed by the accelerator, then a
// held-in-air exercise; run through the module's frame and tick hooks.
TEST_F(TrackPointTest, ANativeLessonRunsToItsEnd) {
    LessonWorld& w = W();
    const GameVehicleId car = w.AddCar();
    Scope& scope = w.GetScope();
    const PopupLine lines[] = {{"press the accelerator", 0, 0, 0}};
    const DismissButton accel[] = {{"accel", 0}};
    SetSpeedObjective speed(car, 36.0f);
    // Asks for zero crossings, since this car passes no gate during the lesson.
    PastTrackPointObjective past(car, 0, "past", false, 0.0f);
    PopupObjective popup(car, false, false, false, 0.2f, ArrayView<const PopupLine>(lines, 1), {},
                         ArrayView<const DismissButton>(accel, 1), {}, 0.2f);
    const char* starts[] = {"start_1"};
    StartHeldInAirObjective hold(car, ArrayView<const char* const>(starts, 1), "target", {1, 1, 1});
    TimeoutObjective turn(0.5f);
    EndHeldInAirObjective release(car, 18.0f);

    TutorialObjective* driveList[] = {&speed, &past, &popup};
    TutorialObjective* holdList[] = {&hold, &turn, &release};
    // Wraps one list of objectives as the single track of an activity. The list order is the order
    // they run in, so the speed is set before the wait and the hold starts before its release.
    auto exercise = [&](u32 id, TutorialObjective** list, u32 count) {
        const ObjectiveTrack track(ArrayView<TutorialObjective* const>(list, count));
        SimulationActivity* a = scope.New<SimulationActivity>();
        a->Init(scope, id, "exercise", nullptr, {}, {}, {}, 1, 1, ArrayView<const ObjectiveTrack>(&track, 1), {},
                nullptr, false);
        return a;
    };
    InstructionalActivity intro(scope, 1, reinterpret_cast<ObjectiveUiOverlay*>(this), 0, 0, false);
    SimulationActivity* drive = exercise(2, driveList, 3);
    SimulationActivity* air = exercise(3, holdList, 3);
    TutorialActivity* activities[] = {&intro, drive, air};
    // The module gets the world's own held object, which lets the test watch the hold through
    // w.held.
    TutorialModule& m = *scope.New<TutorialModule>(scope, ArrayView<TutorialActivity* const>(activities, 3),
                                                    "lesson", nullptr, &w.held);

    CountingHooks hooks;
    UserInputRecord record{};
    double t = 10.0;
    // One frame of 0.1 s: the time moves first, then Update, then the two fixed tick hooks in
    // order. Once Update has finished the lesson, the tick hooks are skipped.
    auto frame = [&](float brake, float throttle) {
        record.vehicle.brake.value = brake;
        record.vehicle.accel.value = throttle;
        t += 0.1;
        const FrameTimeSample time = LessonTime(t, 0.1f);
        Scope s(scope, "frame");
        m.Update(record, s, w.Data(), nullptr, time, hooks.hooks);
        if (m.IsFinished()) return;
        m.FixedUpdatePre(s, w.Data(), nullptr, time, nullptr, hooks.hooks);
        m.FixedUpdatePost(s, w.Data(), nullptr, time, hooks.hooks);
    };
    CheckpointComponent& c = w.Checkpoint(car);
    frame(0, 0);
    // With the step inside frame, the instructions have been up for 1.6 s when the brake is
    // pressed.
    t += 1.5;
    frame(1, 0);  // confirms the instructions
    ASSERT_EQ(m.m_current, 1);

    bool popupSeen = false;
    // At most 50 frames, about 5 s, so a stuck objective ends in a failed check and not in an
    // endless loop.
    for (int i = 0; i < 50 && drive->IsRunning(); ++i) {
        c.lastKnownTrackPos = 0.25f;  // driven past the point
        popupSeen = popupSeen || !w.PopupModel().m_popups.empty();
        // The accelerator goes down only while the popup is in state 2, so a throttle held from
        // the start cannot be what dismisses it.
        frame(0, popup.m_popup.state == 2 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(drive->m_state, SimulationActivity::Passed);
    EXPECT_TRUE(w.Reset(car).cameraCut);
    EXPECT_TRUE(popupSeen);
    ASSERT_EQ(w.PopupModel().m_popups.size(), 1u);
    // The activity passes while its popup is still fading, so the entry is still in the model at
    // this point.
    EXPECT_EQ(w.PopupModel().m_popups[0].state, PopupsModel::kFadingOut);
    frame(1, 0);  // on to the held-in-air exercise
    ASSERT_EQ(m.m_current, 2);

    bool held = false;
    for (int i = 0; i < 50 && air->IsRunning(); ++i) {
        // start_1 is at 100 m, progress 2/32 = 0.0625, so 0.1 is past it and inside the fifth of a
        // lap that follows.
        c.lastKnownTrackPos = 0.1f;  // past the start point
        frame(0, 0);
        // Remembered across frames, because the release objective ends the hold before the loop
        // does.
        held = held || w.held.IsActive();
    }
    EXPECT_EQ(air->m_state, SimulationActivity::Passed);
    EXPECT_TRUE(held);
    EXPECT_FALSE(w.held.IsActive());
    EXPECT_NEAR(W().Velocity(car).z, 5.0f, 1e-4f);
    // A passed exercise waits for the brake before the module moves on; after the last one, that
    // press finishes the lesson.
    frame(1, 0);
    EXPECT_TRUE(m.IsFinished());
}

}  // namespace
}  // namespace tavik::test
