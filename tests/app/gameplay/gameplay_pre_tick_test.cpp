// The gameplay's pre-tick on stand-in bodies of 1 kg, so an impulse shows as
// the velocity change it leaves pending: paid pushes, resets and respawns,
// the sounds of the checkpoint step, and what a re-predicted tick leaves out.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/vehicle/vehicle_configs_fixture.h"
#include "app/vehicle/vehicle_scene_fixture.h"
#include "audio/audio_system.h"
#include "camera/camera_system.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/race_state.h"
#include "lua/lua_support.h"
#include "online/expo_competition.h"
#include "support/harness.h"
#include "tavik/core/memory_tags.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik::test {
namespace {

// Settings written as x / kPreTickDt come out as x per tick, which keeps the expected numbers
// round.
constexpr float kPreTickDt = 1.0f / 60.0f;

// Runs the pre-tick on a reduced gameplay: energy, plasma, booster, fusion, checkpoint, death-zone
// and reset rows with a started two-lap race. A test adds racers first, then drivers if it needs
// them, sets the rows through the accessors, calls PreTick, and reads back either the rows or the
// impulse left on the body.
class PreTickHook : public VehicleSceneTest {
protected:
    void SetUp() override {
        VehicleSceneTest::SetUp();
        GameplayData& d = Data();
        // Only the systems these tests drive.
        d.m_windSystem = nullptr;
        // Systems without a row in AddRacer are set to null, so a test that needs one has to
        // supply both the system and the rows.
        d.m_kersSystem = nullptr;
        d.m_gliderSystem = nullptr;
        d.m_wrongWaySystem = nullptr;
        d.m_upgradesSystem = nullptr;
        d.m_sectorUpgradeSystem = nullptr;
        d.m_sectorCellsSystem = nullptr;
        d.m_sectorPadSystem = nullptr;
        d.m_trackAbilitySystem = nullptr;
        m_race = m_scope.Get().New<RaceState>(&d.m_raceRules, m_system, &m_tables->checkpoint, nullptr, nullptr);
        m_race->m_raceStarted = true;
        d.m_gameplay = m_race;
        d.m_state = GameSceneState::Gameplay;
        d.m_raceRules.numLaps = 2;
        m_services.lua = &m_lua;
        // One gate at the start, its respawn 50 m ahead.
        const CheckpointZone start = CheckpointZone::Create(
            "start", Mat4Translation(TVec3<float>{0.0f, 0.0f, 50.0f}), Mat4Identity(), 0, 0);
        m_tables->checkpoint.SetCheckpointZones(ArrayView<const CheckpointZone>(&start, 1), nullptr);
    }

    // A racer with the rows the set-up links, a body and a valid physics
    // result at rest at the origin, facing +z.
    GameVehicleId AddRacer() {
        const GameVehicleId id = AddVehicle();
        GameVehicle& v = Row(id);
        ComponentTables& t = *m_tables;
        t.AddRaceRows(v, id);
        // Fixed high enough that the energies the tests store, up to 1, lie below the maximum.
        t.energy.Find(v.m_energy.Get())->maxEnergy = 4.0f;
        v.m_deathzone = t.deathzone.Allocate();
        v.m_reset = t.reset.Allocate();
        t.deathzone.Find(v.m_deathzone.Get())->vehicle = id;
        t.reset.Find(v.m_reset.Get())->vehicle = id;
        StandInBody(id);
        VehiclePhysicsResult& r = v.m_physicsResult;
        // The result is marked valid with an identity pose, so a push along the car's forward axis
        // appears purely in z. Tests that set death-zone flags by hand turn this off again.
        r.valid = true;
        r.vehicle = id;
        r.transform = Mat4Identity();
        return id;
    }

    // Players 0..n-1 drive vehicles 1..n on this machine.
    void Drivers(u32 n) {
        PlayerSystem& players = MakeDrivers(n);
        // Vehicles are named by position, so the racers must have been added before: the first
        // racer goes to player 0, the second to player 1.
        for (u32 i = 0; i < n; ++i) players.GetPlayer(int(i))->vehicle = GameVehicleId::FromIndex(i);
    }

    // These accessors dereference what Find returns, so the id must come from AddRacer, which
    // links a row for each of them.
    EnergyComponent& Energy(GameVehicleId id) { return *m_tables->energy.Find(Row(id).m_energy.Get()); }
    PlasmaComponent& Plasma(GameVehicleId id) { return *m_tables->plasma.Find(Row(id).m_plasma.Get()); }
    BoosterComponent& Booster(GameVehicleId id) { return *m_tables->booster.Find(Row(id).m_booster.Get()); }
    FusionComponent& Fusion(GameVehicleId id) { return *m_tables->fusion.Find(Row(id).m_fusion.Get()); }
    CheckpointComponent& Checkpoint(GameVehicleId id) { return *m_tables->checkpoint.Find(Row(id).m_checkpoint.Get()); }
    DeathzoneComponent& Zone(GameVehicleId id) { return *m_tables->deathzone.Find(Row(id).m_deathzone.Get()); }
    ResetComponent& Reset(GameVehicleId id) { return *m_tables->reset.Find(Row(id).m_reset.Get()); }

    // The impulse the tick left pending on the vehicle's body.
    physx::PxVec3 Pending(GameVehicleId id) {
        return Row(id).m_body->KitActor()->isRigidDynamic()->m_pendingForce[physx::PxForceMode::eIMPULSE];
    }
    void ClearPending() {
        // Vehicles without a body are skipped. Clearing between the phases of a test keeps one
        // phase's push out of the next one's expected value.
        for (GameVehicle& v : *m_system)
            if (v.m_body) v.m_body->KitActor()->isRigidDynamic()->clearForce(physx::PxForceMode::eIMPULSE);
    }

    FrameTimeSample PreTick(bool reprediction = false) {
        const FrameTimeSample t = HookTime(kPreTickDt);
        Data().OnPreTick(m_frame.Get(), m_services, t, m_sceneView, reprediction);
        // Whatever the tick allocated in the frame scope ends here, so tests must not keep
        // pointers to it. The time sample is returned because a respawn is recognised by a spawn
        // time equal to it.
        m_frame.Get().Unwind();
        return t;
    }

    RaceState* m_race = nullptr;
    GameplayData::Services m_services;
    GameplayData::TickScene m_sceneView;
};

TEST_F(PreTickHook, PushesScaleWithTheSharePaid) {
    const GameVehicleId a = AddRacer();
    const GameVehicleId b = AddRacer();
    // Boost: one tick costs the penalty 1 and a burn of 1, with 1 stored:
    // half is paid, half the push (10 per tick) arrives.
    BoostParams boost;
    boost.ignitionPenalty = 1.0f;
    // One tick burns (1 / dt) * dt = 1, which with the ignition penalty makes a price of 2. The
    // store holds 1, so the share is 1 / 2 and the push 10 * 0.5 = 5.
    boost.maxBurnSpeed = 1.0f / kPreTickDt;
    boost.maxBoostStr = 10.0f / kPreTickDt;
    for (GameVehicleId id : {a, b}) {
        Booster(id).params = boost;
        Booster(id).hasParams = true;
    }
    // The second vehicle has the same parameters but no input, so its zero push shows that the
    // parameters alone do nothing.
    Booster(a).boostInput = true;
    Energy(a).energystore = 1.0f;
    PreTick();
    EXPECT_NEAR(Pending(a).z, 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(Energy(a).energystore, 0.0f);
    EXPECT_EQ(Pending(b).z, 0.0f);
    ClearPending();
    Booster(a).boostInput = false;

    // Fusion: two burning rows on one charge that pays only the first;
    // the unpaid one pushes not at all.
    FusionParams fusion;
    fusion.maxBurnSpeed = 0.5f / kPreTickDt;
    fusion.maxBoostStr = 8.0f / kPreTickDt;
    for (GameVehicleId id : {a, b}) {
        FusionComponent& f = Fusion(id);
        f.params = fusion;
        f.hasParams = true;
        f.isFusionOn = true;
        // Previous and current input are both set, so the tick sees a held button and not a fresh
        // press; ignition stays out of this case.
        f.fusionInput = f.prevFusionInput = true;
        // Both fusion rows point at the first vehicle's plasma. That charge of 0.5 covers one burn
        // of 0.5 per tick: the first row gets its full push of 8 and the second finds nothing
        // left.
        f.plasmaComponent = Row(a).m_plasma.Get();
    }
    Plasma(a).plasma = 0.5f;
    PreTick();
    EXPECT_NEAR(Pending(a).z, 8.0f, 1e-4f);
    EXPECT_EQ(Pending(b).z, 0.0f);
    EXPECT_FLOAT_EQ(Plasma(a).plasma, 0.0f);

    // Before the start neither pays nor pushes.
    ClearPending();
    m_race->m_raceStarted = false;
    // The booster would pay and push if the race were running, so the unchanged energy shows that
    // it is the start that gates it.
    Booster(a).boostInput = true;
    Energy(a).energystore = 1.0f;
    PreTick();
    EXPECT_EQ(Pending(a).z, 0.0f);
    EXPECT_FLOAT_EQ(Energy(a).energystore, 1.0f);
}

// Every vehicle with driver widgets has its tags faded once a real tick; a
// repredicted tick leaves them.
TEST_F(PreTickHook, DriverTagsFadeOnceARealTick) {
    const GameVehicleId a = AddRacer();
    AddRacer();  // no driver widgets
    VehicleDriverWidgets widgets;
    widgets.tags.list.push_back({1.0f, tag_rage});
    // Half a tick of life left, so one real tick removes this tag, while the other goes from 1 to
    // about 0.983.
    widgets.tags.list.push_back({kPreTickDt * 0.5f, Fnv32a("short")});
    Row(a).m_driverWidgets = &widgets;
    PreTick();
    ASSERT_EQ(widgets.tags.list.size(), 1u);
    EXPECT_FLOAT_EQ(widgets.tags.list[0].value, 1.0f - kPreTickDt);
    PreTick(true);
    EXPECT_FLOAT_EQ(widgets.tags.list[0].value, 1.0f - kPreTickDt);
    // The widgets are local to the test, so the row must not keep pointing at them.
    Row(a).m_driverWidgets = nullptr;
}

// Each case prepares both vehicles alike, applies its flags to one of them, runs a single tick and
// checks where that vehicle went. With the camera toggle on, the vehicle of slot 0 goes to the
// camera's position when it hits a death zone, and the out-of-bounds case no longer respawns it;
// slot 1 still goes to a checkpoint.
TEST_F(PreTickHook, RespawnsFollowTheZonesTheReleaseAndTheCameraToggle) {
    const GameVehicleId first = AddRacer();
    const GameVehicleId second = AddRacer();
    CameraSystem cameras(m_scope.Get(), 4, nullptr, m_system, nullptr, nullptr, nullptr);
    // A position no respawn point shares, so being at (3, 40, 5) can only mean the move to the
    // camera.
    cameras.m_cameraPosition = {3.0f, 40.0f, 5.0f};
    Data().m_cameraSystem = &cameras;
    ArrayData<Mat4>& spawns = m_tables->checkpoint.m_spawnPoints;
    spawns.Allocate(1, memory_tags::kGame);
    spawns[0] = Mat4Translation(TVec3<float>{0.0f, 0.0f, 100.0f});

    struct Case {
        const char* name;
        bool inZone, released, outOfBounds, toggle;
        bool first;  // the vehicle of slot 0, else of slot 1
        bool atCheckpoint, atCamera;
    };
    const Case cases[] = {
        {"death zone", true, false, false, false, false, true, false},
        {"reset released", false, true, false, false, true, true, false},
        {"out of bounds", false, false, true, false, false, true, false},
        {"out of bounds, toggle on", false, false, true, true, true, false, false},
        {"toggle on: slot 0 to the camera", true, false, false, true, true, false, true},
        {"toggle on: slot 1 to a checkpoint", true, false, false, true, false, true, false},
        {"nothing", false, false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        const GameVehicleId id = c.first ? first : second;
        for (GameVehicleId v : {first, second}) {
            // Without a physics result the death zones keep the flags set here.
            Row(v).m_physicsResult.valid = false;
            // Both vehicles are put back completely, since flags left from the case before would
            // trigger a respawn in this one.
            Zone(v) = DeathzoneComponent{v, false, false};
            Reset(v) = ResetComponent{};
            Reset(v).vehicle = v;
            // A spawn time of -1 can't equal the time of a tick, so any respawn at a checkpoint is
            // visible as a change.
            Checkpoint(v).spawnTime = -1.0;
            Row(v).m_body->SetTransform(Mat4Identity());
        }
        Zone(id).hitDeathzone = c.inZone;
        Zone(id).despawn = c.outOfBounds;
        // The request flag stays false while the timer shows 0.5 s of holding: that pair is how a
        // release looks to the tick.
        if (c.released) Reset(id).resetRequestedTimer = 0.5f;  // held, now let go
        cameras.m_cameraToggle = c.toggle;

        const FrameTimeSample t = PreTick();
        EXPECT_EQ(Checkpoint(id).spawnTime == t.time, c.atCheckpoint) << c.name;
        const TVec4<float> at = Row(id).m_body->GetTransform()[3];
        EXPECT_EQ(at.x == 3.0f && at.y == 40.0f && at.z == 5.0f, c.atCamera) << c.name;
        // The reset flag is raised for either kind of respawn and stays down when neither happens.
        EXPECT_EQ(Reset(id).reset, c.atCheckpoint || c.atCamera) << c.name;
        const GameVehicleId other = c.first ? second : first;
        // The vehicle the case doesn't name must be untouched, which catches a respawn applied to
        // the wrong row.
        EXPECT_EQ(Checkpoint(other).spawnTime, -1.0) << c.name;
    }
}

TEST_F(PreTickHook, AHeldResetRestartsTheLapOnce) {
    const GameVehicleId id = AddRacer();
    // Passed (not reached) in the second tick of the hold.
    m_tables->reset.m_restartLapHoldTime = 1.5f * kPreTickDt;
    checkpoint_result r;
    r.pos.lap = 1;
    Checkpoint(id).checkpoints_crossed.push_back(r);
    Row(id).m_physicsResult.valid = false;
    Reset(id).resetRequested = true;
    PreTick();
    // After one tick the hold has lasted 1 * dt, below the limit of 1.5 * dt; the next tick brings
    // it to 2 * dt and past it.
    EXPECT_FALSE(Reset(id).reset);
    PreTick();
    EXPECT_TRUE(Reset(id).reset);
    EXPECT_TRUE(Reset(id).rollbackRequested);
    // Still held, then released: no second reset.
    for (int i = 0; i < 3; ++i) {
        // The flag is lowered by hand before each tick, so a second restart would raise it again
        // and be seen.
        Reset(id).reset = false;
        PreTick();
        EXPECT_FALSE(Reset(id).reset) << i;
    }
    // Letting go normally respawns the car, as the "reset released" case shows. After a hold that
    // already restarted the lap it must not.
    Reset(id).resetRequested = false;
    PreTick();
    EXPECT_FALSE(Reset(id).reset);
}

// Keeps what the race's end hands it.
class PreTickCompetition : public ExpoCompetition {
public:
    void Update(float) override {}
    const ExpoCompetitionConfig& Config() const override { return m_config; }
    void SubmitRaceResult(u16 vehicle, s32, ArrayView<const ExpoWinnerData> entries) override {
        ++calls;
        winner = vehicle;
        // The entries come as a view, so they are copied for checks made after the call has
        // returned.
        winners.assign(entries.Data(), entries.Data() + entries.Size());
    }
    ExpoCompetitionConfig m_config;
    int calls = 0;
    u16 winner = 0;
    std::vector<ExpoWinnerData> winners;
};

TEST_F(PreTickHook, TheRaceEndsOnceWithAnEntryPerPlayerSlot) {
    const GameVehicleId human = AddRacer();
    const GameVehicleId ai = AddRacer();
    Drivers(2);
    // A viewport index of -1 turns the second player into one without a screen; its entry in the
    // results is expected to stay empty.
    m_players->GetPlayer(1)->viewportIndex = -1;
    PreTickCompetition competition;
    m_services.competition = &competition;
    Checkpoint(human).finishRacePos = 1;
    Checkpoint(human).raceTimeElapsed = 42.0;
    // A single tick's worth of finishing time, so the race ends within the three ticks below and
    // the remaining ones would expose a second submission.
    m_race->m_raceFinishingTime = kPreTickDt;
    for (int tick = 0; tick < 3; ++tick) PreTick();
    EXPECT_TRUE(Data().HasRaceEnded());
    ASSERT_EQ(competition.calls, 1);
    // One entry for each slot the player system can hold, not for each racer. Slots without a
    // human finisher carry vehicle 0.
    ASSERT_EQ(competition.winners.size(), m_players->Capacity());
    EXPECT_EQ(competition.winners[0].vehicle, human.Value());
    for (size_t i = 1; i < competition.winners.size(); ++i) EXPECT_EQ(competition.winners[i].vehicle, 0u) << i;
    // The end of the race stops both cars, including the one that has no finishing position.
    for (GameVehicleId id : {human, ai}) {
        EXPECT_TRUE(Energy(id).finished);
        EXPECT_TRUE(Plasma(id).finished);
    }
}

class PreTickSounds : public PreTickHook {
protected:
    void SetUp() override {
        PreTickHook::SetUp();
        ASSERT_TRUE(LuaDoString(m_lua,
                                "function TryGetGlobal(name) return _G[name] end; "
                                "events = {}; GameAudio = { New = function(self) return { OnEvent = function(a, n) "
                                "events[#events + 1] = n end, OnVehicleEvent = function(a, v, n) "
                                "events[#events + 1] = 'vehicle ' .. n end } end }",
                                "test"));
        m_audio.emplace(m_lua, UnusedLoader(), nullptr, nullptr, 60.0f);
        ASSERT_TRUE(m_audio->LoadScript());
        m_services.audio = &*m_audio;
    }
    void TearDown() override {
        // The audio system uses the Lua state, so it goes before the base teardown.
        m_audio.reset();
        PreTickHook::TearDown();
    }
    std::string Events() {
        lua_State* L = m_lua.L;
        // Joins the names and empties the list in one step, so every call reports just what
        // sounded since the call before.
        LuaDoString(m_lua, "joined = table.concat(events, ' '); events = {}", "test");
        lua_getglobal(L, "joined");
        // The text is copied before the value is popped; Lua may free the string once it is off
        // the stack.
        std::string s = lua_tostring(L, -1);
        lua_pop(L, 1);
        return s;
    }
    SectorTimeOutput Entry(GameVehicleId id, s32 lap, s32 sector) {
        SectorTimeOutput e;
        e.vehicle = id;
        e.lap = lap;
        e.sector = sector;
        e.time = 10.0;
        return e;
    }
    void Times(std::initializer_list<SectorTimeOutput> entries, bool reprediction = false) {
        const std::vector<SectorTimeOutput> kept(entries);
        // Calls the sector-time step directly, so the entries are exactly those given and no other
        // part of the tick can add a sound. The view refers to the vector above, which lives until
        // the call returns.
        Data().PreTickSectorTimes(m_services, HookTime(kPreTickDt),
                                  ArrayView<const SectorTimeOutput>(kept.data(), u32(kept.size())), reprediction);
    }
    std::optional<AudioSystem> m_audio;
};

TEST_F(PreTickSounds, OneFinishLineAndAtMostOneCheckpointPerTick) {
    const GameVehicleId a = AddRacer();
    const GameVehicleId b = AddRacer();
    const GameVehicleId c = AddRacer();
    Drivers(3);
    // Two checkpoints in one tick play one sound.
    Times({Entry(a, 1, 1), Entry(b, 1, 2)});
    EXPECT_EQ(Events(), "checkpoint");
    // The first finisher plays the finish line, and no checkpoint follows it.
    Times({Entry(a, 2, 3), Entry(b, 2, 1)});
    // Lap 2 equals the race's lap count and sector 3 completes it for the first vehicle. The
    // second vehicle's entry, lap 2 in sector 1, is an ordinary checkpoint and is swallowed by the
    // finish sound.
    EXPECT_EQ(Events(), "finishline");
    EXPECT_EQ(m_race->m_firstFinisher, a);
    EXPECT_TRUE(Energy(a).finished);
    EXPECT_TRUE(Plasma(a).finished);
    // A later finisher plays nothing of its own.
    Times({Entry(b, 2, 3), Entry(c, 1, 0)});
    // The one sound belongs to the third vehicle's checkpoint. The second vehicle finishes in the
    // same call, silently, but its energy is still marked as finished.
    EXPECT_EQ(Events(), "checkpoint");
    EXPECT_TRUE(Energy(b).finished);
    // While re-predicting nothing sounds.
    Times({Entry(c, 1, 1)}, true);
    EXPECT_EQ(Events(), "");
}

TEST_F(PreTickSounds, ARepredictedTickLeavesHistorySoundsAndReplaysAlone) {
    const GameVehicleId id = AddRacer();
    Drivers(1);
    CameraSystem cameras(m_scope.Get(), 4, nullptr, m_system, nullptr, nullptr, nullptr);
    Data().m_cameraSystem = &cameras;
    // A user folder without "replays/": saving writes nothing.
    bool err = false;
    VehicleReplay replay(m_scope.Get(), "test_", {}, err, "/nonexistent-replay-folder/");
    replay.Begin();
    VehicleReplay* slots[4] = {&replay};
    Data().m_replayRecorders = ArrayPtr<VehicleReplay*>(slots, 4);
    Checkpoint(id).finishRacePos = 1;
    Fusion(id).fusionInput = true;  // fails to ignite: a vehicle sound
    Fusion(id).hasParams = true;
    // The threshold is set above the plasma the car has, so pressing the button fails to ignite.
    Fusion(id).params.boostThreshold = 2.0f;
    Row(id).m_scriptFlag = false;
    LuaDoString(m_lua, "vehicleTable = {}", "test");
    // Gives the vehicle a script table, held through a reference that has to be released by hand
    // at the end.
    TryGetGlobal(Row(id).m_script, m_lua.L, LuaGlobalKey("vehicleTable"));

    // Marked dirty by hand: a real tick clears the mark, so its survival shows that the camera
    // history was not advanced.
    cameras.m_transforms.m_dirty[0] = 1;
    const s32 current = cameras.m_transforms.m_current;
    PreTick(true);
    EXPECT_EQ(cameras.m_transforms.m_dirty[0], 1u);
    EXPECT_EQ(cameras.m_transforms.m_current, current);
    EXPECT_FALSE(replay.state->saved);
    EXPECT_EQ(Events(), "");

    // The re-predicted tick may have recorded the button as already held. Clearing this makes the
    // real tick see a fresh press, which is what the failed ignition sound depends on.
    Fusion(id).prevFusionInput = false;
    PreTick();
    EXPECT_EQ(cameras.m_transforms.m_dirty[0], 0u);
    // The flag is set although the folder doesn't exist, so it stands for the attempt to save and
    // not for a file on disk.
    EXPECT_TRUE(replay.state->saved);
    EXPECT_EQ(Events(), "vehicle fusionIgnitionFail");
    // Released while the Lua state is still alive; the recorder slots below are cleared because
    // they point at locals of this test.
    Row(id).m_script.Release(m_lua.L);
    Data().m_replayRecorders = ArrayPtr<VehicleReplay*>();
}

}  // namespace
}  // namespace tavik::test
