// The gameplay's post-tick: steals paid by what was really taken, bumps,
// replay samples, cameras and the motion outputs, and what a re-predicted
// tick leaves out.
#include <gtest/gtest.h>

#include "app/gameplay/frame_hook_fixture.h"
#include "app/gameplay/sector_fixture.h"
#include "camera/camera_system.h"
#include "vehicle/vd_vehicle.h"
#include "tavik/phys/physx_api.h"
#include "tavik/phys/physx_scene.h"
#include "thread/support.h"
#include "vehicle/model/vd_world.h"
#include "vehicle/vehicle_surface.h"
#include "gameplay/race_state.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/motion/motion_output.h"
#include "vjoy/vjoy_standin.h"

namespace tavik::test {
namespace {

// The motion output keeps its job pool and never reaches it here.
template <class T>
T& PostTickUnused() {
    // One static block per T, in which no T is constructed. The reference may be stored and passed
    // on, but using it as a T would read meaningless bytes.
    alignas(16) static unsigned char storage[64];
    return *reinterpret_cast<T*>(storage);
}

// A car of the game's vehicle model without a body, in a physics scene of
// its own: the motion outputs read its values. The model's axes are
// process-wide and restored afterwards.
class PostTickCar {
public:
    // m_savedWorld is initialised before the body runs, so it holds the axes as they were before
    // the physics API and the car are made.
    PostTickCar() : m_savedWorld(g_vdWorld) {
        m_api = m_scope.Get().New<PhysXApi>(nullptr, false);
        m_api->SetVehicleModel(&VehicleSurfaceHooks());
        m_scene = m_scope.Get().New<PhysXScene>(m_scope.Get(), *m_api, nullptr, 1.0 / 300.0, 0, 0.0, 10);
        vehicle = VdVehicle::Create(m_scope.Get(), *m_scene, nullptr);
    }
    ~PostTickCar() {
        // The scope is unwound before the axes are put back, so the car and its scene end under
        // the axes they were running with.
        m_scope.Get().Unwind();
        g_vdWorld = m_savedWorld;
    }

    VdVehicle* vehicle = nullptr;

private:
    VdWorldFrame m_savedWorld;
    HeapScope m_scope{8u << 20};
    PhysXApi* m_api = nullptr;
    PhysXScene* m_scene = nullptr;
};

// A platform output that counts what it is told.
class CountingMotionOutput : public IMotionOutput {
public:
    // The race and readout arrive as pointers that need not outlive the call, so their contents
    // are copied here. Tests may compare last.race and last.readout with null but should read
    // values from lastRace and lastRpm. With no readout lastRpm is -1, which can't be mistaken for
    // a real engine speed.
    void Push(const MotionOutputVehicleData& d, const TVec3<float>& c, double) override {
        ++pushes;
        last = d;
        camera = c;
        lastRace = d.race ? *d.race : MotionOutputRaceData();
        lastRpm = d.readout ? d.readout->rpm : -1.0f;
    }
    void Pause(double) override { ++pauses; }
    int pushes = 0;
    int pauses = 0;
    MotionOutputVehicleData last;
    MotionOutputRaceData lastRace;
    float lastRpm = -1.0f;
    TVec3<float> camera;
};

// A started free-for-all race with the sector-cell, pad and glider systems taken out, so the tests
// see just the parts of the post-tick they set up. One call of PostTick is one tick.
class PostTickHook : public SectorRaceTest {
protected:
    void SetUp() override {
        SectorRaceTest::SetUp();
        GameplayData& d = Data();
        d.m_sectorCellsSystem = nullptr;
        d.m_sectorPadSystem = nullptr;
        d.m_gliderSystem = nullptr;
        d.m_track = &track;
        d.m_raceRules.winCondition = GameRules::FreeForAll;
        m_race = m_scope.New<RaceState>(&d.m_raceRules, m_vehicles, &m_tables->checkpoint, nullptr, nullptr);
        m_race->m_raceStarted = true;
        m_race->m_raceStartTime = 0.5;
        d.m_gameplay = m_race;
        d.m_state = GameSceneState::Gameplay;
    }
    void TearDown() override {
        // The recorder slots and cars are locals of the test bodies and are gone by now. Both
        // kinds of pointer are cleared before the base teardown, also when an assertion ended the
        // test early.
        Data().m_replayRecorders = ArrayPtr<VehicleReplay*>();
        for (GameVehicle& v : *m_vehicles) v.m_physicsVehicle = nullptr;
        SectorRaceTest::TearDown();
    }
    // A default step of one second makes a rate per second equal to the amount applied in one
    // call.
    void PostTick(bool reprediction = false, float dt = 1.0f) {
        Data().OnPostTick(m_scope, m_services, NextTick(dt), m_sceneView, reprediction);
    }

    RaceState* m_race = nullptr;
    GameplayData::Services m_services;
    GameplayData::TickScene m_sceneView;
};

// The barrier asks for 0.5 * 1 s = 0.5, but the thief stores 0.2, so 0.2 is what it loses. At
// efficiency 0.75 the owner receives 0.2 * 0.75 = 0.15. Paying by the demanded amount would give
// 0.375 instead.
TEST_F(PostTickHook, AStealPaysTheReceiverWhatWasTakenTimesTheEfficiency) {
    m_rules.sectorCaptureAllowed = true;
    m_rules.sectorUpgradeType = SectorUpgradeType::Steal;
    const GameVehicleId owner = AddRacer(0);
    const GameVehicleId thief = AddRacer(1);
    // The owner holds sector 0 at level 2; its barrier takes 0.5 per second.
    const SectorTimeOutput first = Entry(owner, 1, 0, 20.0);
    // The owner's time has to be entered first, as this is what makes it the holder of sector 0;
    // the upgrade level is then set on that holder's record.
    Sectors().NewSectorTimes(m_scope, NextTick(), *m_vehicles, ArrayView<const SectorTimeOutput>(&first, 1));
    Best(0).stage[0] = 2;
    // The rate and the efficiency are both looked up by upgrade level, hence index 2 to match the
    // stage set above.
    Sectors().m_energySubtractionRate[2] = -0.5f;
    Sectors().m_transferEfficiency[2] = 0.75f;
    SetContacts(thief, {On(Surface(SectorMaterialKey::Barrier, 0))});
    SetForwardSpeed(thief, 50.0f);
    Energy(thief).energystore = 0.2f;
    Energy(owner).energystore = 0.0f;
    PostTick();
    EXPECT_FLOAT_EQ(Energy(thief).energystore, 0.0f);
    EXPECT_FLOAT_EQ(Energy(owner).energystore, 0.15f);

    // Without an energy system no sector pass runs at all.
    Energy(thief).energystore = 0.2f;
    // The contact, speed and rules are unchanged, so the absent energy system is the one thing
    // that can keep the thief's 0.2 from being taken.
    Data().m_energySystem = nullptr;
    PostTick();
    EXPECT_FLOAT_EQ(Energy(thief).energystore, 0.2f);
    // Put back so the teardown finds the gameplay wired as the set-up left it.
    Data().m_energySystem = &m_tables->energy;
}

TEST_F(PostTickHook, RampsHoldOnlyWhileTheirEnergyArrives) {
    const GameVehicleId id = AddVehicle();
    EnergyComponent& e = Energy(id);
    e.recentKersGain = e.recentSectorGain = 0.5f;
    e.kers = true;
    e.gain = 1;
    PostTick();
    EXPECT_EQ(e.recentKersGain, 0.5f);
    EXPECT_EQ(e.recentSectorGain, 0.5f);
    // With both sources off, one tick takes the ramps from 0.5 to exactly 0; they don't fade over
    // several ticks.
    e.kers = false;
    e.gain = 0;
    PostTick();
    EXPECT_EQ(e.recentKersGain, 0.0f);
    EXPECT_EQ(e.recentSectorGain, 0.0f);
}

// One gameplay is driven through five ticks in a fixed order: re-predicted, real, real with a lap,
// main menu, and without cameras. The counters are not reset in between, so each expected count
// includes the earlier ticks, and a tick inserted in the middle shifts the ones after it.
TEST_F(PostTickHook, SamplesCamerasAndMotionOnlyOnRealTicks) {
    const GameVehicleId id = AddVehicle();
    Energy(id).energystore = 0.75f;
    Booster(id).isBoosting = true;
    bool err = false;
    VehicleReplay replay(m_scope, "test_", {}, err, "/nonexistent-replay-folder/");
    replay.Begin();
    // One recorder for the first slot; the other three stay null, so the tick also has to cope
    // with empty slots.
    VehicleReplay* slots[4] = {&replay};
    Data().m_replayRecorders = ArrayPtr<VehicleReplay*>(slots, 4);
    CameraSystem cameras(m_scope, 4, nullptr, m_vehicles, nullptr, nullptr, nullptr);
    Data().m_cameraSystem = &cameras;
    CountingMotionOutput* platform = m_scope.New<CountingMotionOutput>();
    // An interface is made in a scope, which also destroys it.
    MotionOutputImpl& motion = *m_scope.New<MotionOutputImpl>(m_scope, MotionMode::None, PostTickUnused<JobPool>(), true);
    // The platform output is replaced by the counting one. The web output exists beside it because
    // the last constructor argument is true; the tests that pass false don't ask for it.
    motion.m_output = platform;
    m_services.motion = &motion;
    PostTickCar car;
    car.vehicle->rpm = 4000.0f;
    PhysicsVehicle* physics = car.vehicle;
    Vehicle(id).m_physicsVehicle = physics;

    // The re-predicted tick runs first, while every counter is still zero, so any side effect of
    // it is visible at once.
    PostTick(true);
    EXPECT_EQ(replay.state->m_samples.Count(), 0u);
    EXPECT_EQ(cameras.m_postTicks, 0u);
    EXPECT_EQ(platform->pushes + platform->pauses, 0);
    EXPECT_EQ(motion.GetWebOutput()->m_pushes, 0u);

    PostTick();
    // Fatal on purpose, as the next lines index the first sample.
    ASSERT_EQ(replay.state->m_samples.Count(), 1u);
    EXPECT_FLOAT_EQ(replay.state->m_samples[0].gameplay.energystore, 0.75f);
    EXPECT_TRUE(replay.state->m_samples[0].gameplay.isBoosting);
    EXPECT_EQ(cameras.m_postTicks, 1u);
    EXPECT_FALSE(cameras.m_menuMode);
    ASSERT_EQ(platform->pushes, 1);
    EXPECT_EQ(platform->last.vehicle, physics);
    // The output takes the boost as a number, so the booster's flag arrives as 1.0.
    EXPECT_EQ(platform->last.boost, 1.0f);
    EXPECT_EQ(platform->last.race, nullptr);  // no lap started
    EXPECT_EQ(motion.GetWebOutput()->m_pushes, 1u);

    // A started lap is described.
    checkpoint_result r;
    r.pos.lap = 1;
    r.time = 1.0;
    Checkpoint(id).checkpoints_crossed.push_back(r);
    Data().m_raceRules.numLaps = 3;
    PostTick();
    ASSERT_EQ(platform->pushes, 2);
    // A crossing stored with lap 1 is reported as lap 2, out of the 3 set in the rules.
    EXPECT_EQ(platform->lastRace.lap, 2);
    EXPECT_EQ(platform->lastRace.laps, 3);
    // The lap's time comes from spawnTime and not from the crossing, whose time was set to 1.0
    // above.
    EXPECT_EQ(platform->lastRace.time, Checkpoint(id).spawnTime);  // the run's last resume
    ASSERT_NE(platform->last.readout, nullptr);
    EXPECT_EQ(platform->lastRpm, 4000.0f);
    // The feedback is passed as the address inside the car's model and not as a copy, so the car
    // must still exist when an output writes to it.
    EXPECT_EQ(platform->last.feedback, &car.vehicle->feedback);

    // Before the start no samples; in the main menu the outputs pause and
    // the cameras run in menu mode.
    m_race->m_raceStarted = false;
    Data().m_raceRules.winCondition = GameRules::MainMenu;
    PostTick();
    // The two samples are those of the two real ticks before; this tick adds none, because the
    // race is no longer marked as started.
    EXPECT_EQ(replay.state->m_samples.Count(), 2u);
    EXPECT_EQ(platform->pushes, 2);
    EXPECT_EQ(platform->pauses, 1);
    EXPECT_TRUE(motion.GetWebOutput()->m_paused);
    EXPECT_TRUE(cameras.m_menuMode);

    // No camera system: paused as well.
    Data().m_raceRules.winCondition = GameRules::FreeForAll;
    // The win condition is put back to free-for-all first, so the main menu can't account for the
    // second pause.
    Data().m_cameraSystem = nullptr;
    PostTick();
    EXPECT_EQ(platform->pauses, 2);
    Vehicle(id).m_physicsVehicle = nullptr;
    // The platform output belongs to m_scope and not to the motion object, so it is detached
    // before either is destroyed.
    motion.m_output = nullptr;
}

// The answer is read from the web output's message queue. Two ticks follow the one request, so a
// text that was examined but left pending would produce a second message.
TEST_F(PostTickHook, AConfigurationTextIsAnsweredOnce) {
    const GameVehicleId id = AddVehicle();
    CameraSystem cameras(m_scope, 4, nullptr, m_vehicles, nullptr, nullptr, nullptr);
    Data().m_cameraSystem = &cameras;
    // An interface is made in a scope, which also destroys it.
    MotionOutputImpl& motion = *m_scope.New<MotionOutputImpl>(m_scope, MotionMode::None, PostTickUnused<JobPool>(), true);
    m_services.motion = &motion;
    PostTickCar car;
    Vehicle(id).m_physicsVehicle = car.vehicle;
    MotionOutputWeb& web = *motion.GetWebOutput();
    rde::vector<rde::string> sent;

    // The remote flag is clear: rejected, and taken only once.
    m_vehicles->m_customPhysicsEnabled = false;
    web.SetPendingConfig("{\"physics\":\"fast\"}");
    PostTick();
    PostTick();
    web.TakeMessages(sent);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_STREQ(sent[0].c_str(), "Config rejected");

    // Nothing pending: nothing answered; re-predicted: not even taken.
    web.SetPendingConfig("x");
    PostTick(true);
    // The vector still holds the earlier rejection here, so a size of 0 also shows that taking
    // messages replaces its contents.
    web.TakeMessages(sent);
    EXPECT_EQ(sent.size(), 0u);
    rde::string still;
    // Taking the text by hand succeeds, which proves the re-predicted tick left it for the next
    // real one.
    EXPECT_TRUE(web.TakePendingConfig(still));
    EXPECT_STREQ(still.c_str(), "x");
    Vehicle(id).m_physicsVehicle = nullptr;
}

TEST_F(PostTickHook, ABumpEndsTheFusion) {
    const GameVehicleId bumped = AddVehicle();
    const GameVehicleId other = AddVehicle();
    for (GameVehicleId id : {bumped, other}) Fusion(id).isFusionOn = true;
    // The reset flags are how the tick learns of a bump. Both vehicles start with fusion on and
    // differ only in these flags, so the second one is the control.
    Vehicle(bumped).m_resetFlags = GameVehicle::kResetAll;
    Vehicle(other).m_resetFlags = 0;
    m_services.lua = &m_lua;
    PostTick();
    EXPECT_FALSE(Fusion(bumped).isFusionOn);
    EXPECT_TRUE(Fusion(other).isFusionOn);
}

// The followed driver's car as the platform outputs see it: its physics
// result, its model's values and the driver's pedals.
class PostTickMotionFill : public FrameHookTest {
protected:
    void SetUp() override {
        FrameHookTest::SetUp();
        GameplayData& d = Data();
        d.m_sectorCellsSystem = nullptr;
        d.m_sectorPadSystem = nullptr;
        d.m_gliderSystem = nullptr;
        AddPlayers(0);
        StartedRace();
        // Valid only after the player has been added, since the car is looked up through that
        // player.
        m_car = VehicleOf(0);
        m_cameras = m_scope.New<CameraSystem>(m_scope, 4, nullptr, m_vehicles, nullptr, nullptr, nullptr);
        d.m_cameraSystem = m_cameras;
        m_sceneView.inputs = &Inputs(m_numUsers);
        Vehicle(m_car).m_physicsVehicle = m_model.vehicle;

        // Rolled 30 degrees about its forward axis, moving and turning.
        const float s = 0.5f, c = std::sqrt(0.75f);
        // The sine of 30 degrees is 0.5 and the cosine the root of 0.75. The first row is (0.866,
        // 0.5, 0, 0) and the last row is the position (4, 5, 6); the readout test picks its pose
        // checks from these rows.
        SetMotion(m_car, {3.0f, 0.0f, 20.0f}, Mat4({c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}));
        Physics(m_car).avelocity = {0.0f, 0.5f, 0.0f};
        VdVehicle& vd = *m_model.vehicle;
        // The values differ from one another, so a readout that swaps two fields can't pass by
        // accident.
        vd.speed = 130.0f;
        vd.rpm = 5200.0f;
        vd.revLimiterRPM = 7400.0f;
        vd.gear = 4;
        vd.clutch = 0.25f;
        vd.steerAngle = 0.2f;
        // A different surface under each wheel, so the order of the wheels is tested along with
        // the conversion.
        const PhysicsMaterialDesc::EffectType surfaces[4] = {PhysicsMaterialDesc::Road, PhysicsMaterialDesc::Grass,
                                                             PhysicsMaterialDesc::RumbleStrip, PhysicsMaterialDesc::Sand};
        for (u32 i = 0; i < 4; ++i) vd.wheelContacts[i].effect = surfaces[i];
        // The pedals are stored per input device, so the slot comes from the player's input index
        // and not from the player number.
        UserInputs::UserInput& user = Inputs(m_numUsers).users[m_players->GetInputIndex(0)];
        user.vehicle.accel.value = 0.75f;
        user.vehicle.brake.value = 0.125f;
    }
    void TearDown() override {
        // The car is taken off its row while the vehicle table still exists; the model itself is a
        // member and lives until the fixture is destroyed.
        Vehicle(m_car).m_physicsVehicle = nullptr;
        FrameHookTest::TearDown();
    }
    // Time is given by the caller, while the step stays 1/60 s and the tick number counts up.
    // Tests that tick twice must advance the time themselves.
    void PostTick(double time) {
        Data().OnPostTick(m_scope, m_services, At(time, 1.0f / 60.0f, ++m_ticks), m_sceneView, false);
    }

    PostTickCar m_model;
    GameVehicleId m_car;
    CameraSystem* m_cameras = nullptr;
    GameplayData::TickScene m_sceneView;
    u32 m_ticks = 0;
};

// Keeps a copy of the readout of the last push.
class ReadoutRecorder : public IMotionOutput {
public:
    void Push(const MotionOutputVehicleData& d, const TVec3<float>&, double) override {
        // The flag tells about the latest push and not about any earlier one. The readout is
        // copied because the pointer belongs to the caller.
        seen = d.readout != nullptr;
        if (seen) readout = *d.readout;
    }
    void Pause(double) override {}
    bool seen = false;
    MotionVehicleReadout readout;
};

TEST_F(PostTickMotionFill, TheReadoutCarriesTheCarsMotionModelValuesAndPedals) {
    ReadoutRecorder* platform = m_scope.New<ReadoutRecorder>();
    MotionOutputImpl& motion = *m_scope.New<MotionOutputImpl>(m_scope, MotionMode::None, PostTickUnused<JobPool>(), false);
    motion.m_output = platform;
    m_services.motion = &motion;
    PostTick(1.0);
    ASSERT_TRUE(platform->seen);
    const MotionVehicleReadout& r = platform->readout;
    // Element y of the first row is the sine of the roll, so a transposed pose would show -0.5
    // here.
    EXPECT_EQ(r.pose.rows[0].y, 0.5f);
    EXPECT_EQ(r.pose.rows[3].z, 6.0f);
    EXPECT_EQ(r.linearVelocity.x, 3.0f);
    EXPECT_EQ(r.linearVelocity.z, 20.0f);
    EXPECT_EQ(r.angularVelocity.y, 0.5f);
    EXPECT_EQ(r.speed, 130.0f);
    EXPECT_EQ(r.rpm, 5200.0f);
    EXPECT_EQ(r.maxRpm, 7400.0f);
    EXPECT_EQ(r.gear, 4);
    EXPECT_EQ(r.clutch, 0.25f);
    EXPECT_EQ(r.steerAngle, 0.2f);
    EXPECT_EQ(r.throttle, 0.75f);
    EXPECT_EQ(r.brake, 0.125f);
    // The surface numbers expected for road, grass, rumble strip and sand, in wheel order. They
    // are written out instead of taken from the enumeration, so a change to the conversion is
    // noticed.
    const s32 surfaces[4] = {1, 3, 10, 5};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(r.surface[i], surfaces[i]) << i;
    motion.m_output = nullptr;
}

TEST_F(PostTickMotionFill, Mode6TiltsTheJoystickWithTheCar) {
    VJoyStandinReset();
    VJoyStandin().enabled = true;
    VJoyStandinDevice& device = VJoyStandin().devices[0];
    device.status = VJD_STAT_FREE;
    {
        // A scope of its own ends the motion output at the closing brace, which is what gives the
        // device back and makes the relinquish count below checkable.
        HeapScope scope;
        ::testing::internal::CaptureStdout();
        MotionOutputImpl& motion =
            *scope.Get().New<MotionOutputImpl>(scope, MotionMode::vJoy_2DOF, PostTickUnused<JobPool>(), false);
        ::testing::internal::GetCapturedStdout();
        m_services.motion = &motion;
        PostTick(1.0);
        PostTick(1.0 + 1.0 / 60.0);
        // Two ticks, one sixtieth apart, give exactly two device updates.
        EXPECT_EQ(device.updates, 2);
        // The roll leans the platform well off its centre (16384).
        EXPECT_GT(device.last.wAxisX, 20000);
        // The service pointer is cleared before the scope destroys the object it refers to.
        m_services.motion = nullptr;
    }
    EXPECT_EQ(VJoyStandin().relinquishes, 1);
    VJoyStandinReset();
}

}  // namespace
}  // namespace tavik::test
