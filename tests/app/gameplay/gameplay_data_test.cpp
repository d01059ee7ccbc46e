// Building a scene's gameplay from its configuration: the vehicle capacity,
// which systems exist, the AI drivers' replay groups and skills, the
// collision groups of the physics stage and the scene stage's script reads,
// over the test game script (tests/app/script/gameplay.lua).
#include "gameplay/gameplay_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ai/replay_groups.h"
#include "app/tutorial/lesson_fixture.h"
#include "camera/camera_system.h"
#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "gameplay/billboard_quads.h"
#include "gameplay/area_of_effect_system.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/gameplay_backup.h"
#include "gameplay/player_system.h"
#include "scene/gameframedata.h"
#include "scene/upgrade_views.h"
#include "gameplay/track_effect_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/wrong_way_system.h"
#include "lua/lua_support.h"
#include "gameplay/gameplay_hooks.h"
#include "support/harness.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/core/math/random.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/phys/physx_api.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

// Each test gets its own Lua state, storage block and user folder. Gameplay is set up in stages
// that a test runs as far as it needs: Build constructs the data, MakeSceneObject creates the
// script's scene object, then InitializeScene or InitializePhysics is called on the result.
// TearDown takes all of it down again and can also be called in the middle of a test to start
// over.
class GameplayDataTest : public LuaFixture {
protected:
    // The set-up sits in the constructor and not in SetUp, because the physics fixture below
    // overrides SetUp without calling a base version. The script has to run before any Build, as
    // the gameplay constructor already takes its game rules and scene class from it.
    GameplayDataTest() {
        Run(ReadFile(TAVIK_GAMEPLAY_SCRIPT).c_str());
        m_services.lua = state.get();
        m_services.cameras = &m_cameras;
        // The scene's own: the upgrade menus and effect materials are made.
        m_services.upgradeViews = &SceneUpgradeViews();
        SeedRand(12345);  // a fixed sequence, so a failing draw can be replayed
        // The folder carries the running test's name, so tests do not see each other's replays. It
        // is emptied first because files left by an aborted run would change which replays the AI
        // drivers get.
        m_folder =
            UserFolder() + "gameplay_data_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder + "replays");
        m_services.userFolder = m_folder.c_str();
    }
    // The order matters: the vehicles give back their components while the gameplay data and the
    // Lua state still exist, the scene is disposed next, and Unwind then ends the storage both
    // live in. A test that calls this itself sets m_data to null or builds again afterwards, since
    // the pointer would otherwise lead the next call into unwound memory. The user folder goes
    // too, so a test that needs replays again has to recreate it.
    void TearDown() override {
        if (m_data) {
            // The scene's shutdown releases what the physics stage gave the vehicles.
            for (GameVehicle& v : *m_data->m_vehicles) v.ReleaseComponents(*m_data, *state);
            m_data->DisposeScene(state.get(), nullptr);
        }
        m_scope.Unwind();
        std::filesystem::remove_all(m_folder);
    }

    // One local human and racers - 1 AI drivers.
    static GameSceneConfig Race(GameRules rules, u32 racers) {
        GameSceneConfig config;
        config.scene = "testtrack";
        config.raceRules.winCondition = rules;
        config.raceRules.numRacers = racers;
        return config;
    }
    // The object is made in m_scope, so it lives until TearDown unwinds that scope, and m_data is
    // how TearDown finds it. The services are passed as they are at this moment: changes to
    // m_services, the script's answers or the replay folder that the constructor should notice
    // have to be made before this call.
    GameplayData& Build(const GameSceneConfig& config) {
        m_data = m_scope.New<GameplayData>(m_scope, m_services, 0, config, nullptr);
        return *m_data;
    }
    // The scene object the scene stage hands to the rules.
    void MakeSceneObject() {
        // It needs the scene class that the constructor read from the script, so it comes after
        // Build. The tests call it before InitializeScene and InitializePhysics, which work with
        // the scene object.
        ScriptNewScene(m_data->m_luaScene, *state, m_data->m_luaSceneClass, "testtrack", nullptr, nullptr);
    }
    void AddReplay(const std::string& name) { ASSERT_TRUE(WriteFile((m_folder + "replays/" + name).c_str(), "r")); }

    // The next three members depend on their order: the allocator hands out memory from the block
    // and the scope allocates from the allocator. Members are destroyed in reverse, so the scope
    // goes first and the block last.
    std::vector<u8> m_block = std::vector<u8>(96u << 20);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "scene"};
    std::string m_folder;
    CameraSystemFactory m_cameras;
    GameplayData::Services m_services;
    GameplayData* m_data = nullptr;
};

TEST_F(GameplayDataTest, VehicleCapacityFollowsTheRulesAndTheMainMenuBuildsNoSystems) {
    // The capacity is the size of the vehicle table, and created is how many vehicles stand in it
    // once the constructor returns. They differ in the second case, where nobody drives: the table
    // keeps one row but holds no vehicle.
    struct Case {
        const char* name;
        GameRules rules;
        u32 racers;
        u32 humans;
        u32 capacity;
        u32 created;
    };
    // The expected size is the larger of racers and humans, held between 1 and 320. With 400
    // racers it is cut to 320, with 1 racer and 3 humans it rises to 3, and with nobody at all it
    // stays at 1. The main menu ignores both numbers and takes the full 320.
    const Case cases[] = {
        {"main menu: every vehicle, made now", GameRules::MainMenu, 0, 1, 320, 320},
        {"no racers and no player: one", GameRules::FreeForAll, 0, 0, 1, 0},
        {"more racers than the table holds", GameRules::FreeForAll, 400, 1, 320, 320},
        {"drivers outnumber the racers", GameRules::TeamRace, 1, 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameSceneConfig config = Race(c.rules, c.racers);
        config.clients[0].numPlayers = c.humans;
        // Racers past the vehicle table are left out of the player table.
        GameplayData& data = Build(config);
        if (data.m_playerSystem) {
            EXPECT_LE(data.m_playerSystem->NumPlayers(), c.capacity);
        }
        EXPECT_EQ(data.m_vehicles->Capacity(), c.capacity);
        EXPECT_EQ(data.m_vehicles->Count(), c.created);
        // Comparing "is null" with this flag checks both directions in one line: the system has to
        // be missing in the main menu and has to exist under the other rules.
        const bool menu = c.rules == GameRules::MainMenu;
        EXPECT_EQ(data.m_checkpointSystem == nullptr, menu);
        if (!menu) {
            // The wrong-way check reads the cars and their laps every frame.
            ASSERT_NE(data.m_wrongWaySystem, nullptr);
            EXPECT_EQ(data.m_wrongWaySystem->m_vehicleSystem, data.m_vehicles);
            EXPECT_EQ(data.m_wrongWaySystem->m_checkpoints, data.m_checkpointSystem);
        }
        EXPECT_EQ(data.m_energySystem == nullptr, menu);
        EXPECT_EQ(data.m_resetSystem == nullptr, menu);
        EXPECT_EQ(data.m_abilityUpgradeMenu == nullptr, menu);
        EXPECT_EQ(data.m_trackIconBillboards == nullptr, menu);
        EXPECT_EQ(data.m_gameplay.Get() == nullptr, menu);
        EXPECT_EQ(data.m_replayRecorders.Data() == nullptr, menu);
        // Always: players, cameras, the road follower, the track, the script tables.
        EXPECT_NE(data.m_playerSystem, nullptr);
        ASSERT_NE(data.m_cameraSystem, nullptr);
        // The gameplay uses the very object the factory made, not a second one of its own.
        EXPECT_EQ(data.m_cameraSystem, m_cameras.m_made);
        EXPECT_NE(data.m_aiController, nullptr);
        EXPECT_NE(data.m_track, nullptr);
        EXPECT_FALSE(data.m_luaGameRules.Empty());
        EXPECT_FALSE(data.m_luaSceneClass.Empty());
        EXPECT_EQ(data.GetNumLocalPlayers(), c.humans);
        EXPECT_EQ(data.m_state, GameSceneState::Intro);
        // Each case ends its own race so that the next one starts from an empty scope. Clearing
        // m_data then keeps the fixture's own TearDown from disposing the last race a second time.
        TearDown();
        m_data = nullptr;
    }
}

TEST_F(GameplayDataTest, OptionalSystemsFollowTheRules) {
    GameSceneConfig config = Race(GameRules::TeamSectorsCaptured, 2);
    config.raceRules.sectorCaptureAllowed = true;
    config.raceRules.sectorUpgradeType = SectorUpgradeType::Pads;
    config.raceRules.plasma = true;
    config.raceRules.numLaps = 0;
    GameplayData& data = Build(config);
    // With the upgrade type set to Pads, the pad system and the upgrade menu exist, while the
    // cells system further down stays null.
    EXPECT_NE(data.m_sectorPadSystem, nullptr);
    EXPECT_NE(data.m_sectorUpgradeMenu, nullptr);
    EXPECT_NE(data.m_plasmaSystem, nullptr);
    EXPECT_NE(data.m_fusionSystem, nullptr);
    EXPECT_EQ(data.m_sectorCellsSystem, nullptr);
    // No lap count means laps without end.
    EXPECT_EQ(data.m_raceRules.numLaps, 999u);
    // The lap count is kept in two places, the race rules and the checkpoint system, and both have
    // to show the replaced value: 0 in the configuration becomes 999 in each.
    EXPECT_EQ(data.m_checkpointSystem->m_numLaps, 999);
    // Row counts per vehicle, capped at the 16-bit ids.
    EXPECT_EQ(data.m_trackAbilitySystem->Capacity(), 8u);
    EXPECT_EQ(data.m_trackEffectSystem->Capacity(), 256u);
    EXPECT_EQ(data.m_areaOfEffectSystem->Capacity(), 4096u);
}

TEST_F(GameplayDataTest, UpgradeViewsAreMadeOnlyWhenTheServicesHaveThem) {
    GameSceneConfig config = Race(GameRules::TeamSectorsCaptured, 2);
    config.raceRules.sectorCaptureAllowed = true;
    config.raceRules.sectorUpgradeType = SectorUpgradeType::Pads;
    // Both runs use the same configuration, so whatever differs between them comes from the
    // upgradeViews pointer alone.
    for (const bool views : {true, false}) {
        SCOPED_TRACE(views ? "with views" : "without views");
        m_services.upgradeViews = views ? &SceneUpgradeViews() : nullptr;
        GameplayData& data = Build(config);
        // The systems are there either way; only what shows them follows the views.
        ASSERT_NE(data.m_upgradesSystem, nullptr);
        EXPECT_NE(data.m_sectorPadSystem, nullptr);
        // Here the expected value is the flag itself, so the run without views also proves that
        // the materials and both menus are left null instead of half made.
        EXPECT_EQ(data.m_upgradesSystem->m_materials != nullptr, views);
        EXPECT_EQ(data.m_sectorUpgradeMenu != nullptr, views);
        EXPECT_EQ(data.m_abilityUpgradeMenu != nullptr, views);
        TearDown();
        m_data = nullptr;
    }
}

TEST_F(GameplayDataTest, SectorRulesWithoutCaptureAreReported) {
    // The collector has to exist before Build, because the report is raised inside the gameplay
    // constructor. Race leaves sectorCaptureAllowed at its default, and that is what conflicts
    // with the sector rules.
    ExpectAssertions expect;
    Build(Race(GameRules::AllSectorsCaptured, 2));
    EXPECT_TRUE(expect.Saw("m_raceRules.sectorCaptureAllowed"));
}

// The file names test the matching as much as the drivers do. TESTTRACK_g.rpl belongs to the scene
// despite its capitals, while testtrackx.rpl starts with the scene's name but has no underscore
// after it and must not be taken.
TEST_F(GameplayDataTest, AiDriversFollowReplayGroupsWithTheirSkillSplit) {
    // Seven replays of the scene (one in other case), two of other scenes.
    for (const char* name : {"testtrack_a.rpl", "testtrack_b.rpl", "testtrack_c.rpl", "testtrack_d.rpl",
                             "testtrack_e.rpl", "testtrack_f.rpl", "TESTTRACK_g.rpl", "other_a.rpl", "testtrackx.rpl"})
        AddReplay(name);
    struct Case {
        u32 ai;
        int plus, minus, zero;
    };
    // The three mode counts of a case add up to its number of AI drivers, for example 2 + 2 + 6 =
    // 10 and 2 + 0 + 1 = 3. The split is not proportional: a single driver gets mode 1, and so do
    // all 21 drivers of the largest field.
    const Case cases[] = {{21, 21, 0, 0}, {10, 2, 2, 6}, {3, 2, 0, 1}, {1, 1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ai);
        // One racer is the local human, so a field with c.ai AI drivers needs one racer more.
        GameplayData& data = Build(Race(GameRules::FreeForAll, c.ai + 1));
        ASSERT_EQ(data.m_playerSystem->m_numAiPlayers, c.ai);
        int plus = 0, minus = 0, zero = 0;
        // The names are no replay files: the pack loads none of them.
        ASSERT_NE(data.m_replayPack, nullptr);
        EXPECT_EQ(data.m_replayPack->m_replay->loadedCount, 0);
        for (u32 slot = 0; slot < data.m_vehicles->Capacity(); ++slot) {
            int player = -1;
            // The ghosts and recorders are indexed by vehicle slot, but whether a driver is remote
            // is known per player. The slot is therefore turned into a vehicle id and that into a
            // player index, which also proves that each slot of the table has a driver.
            ASSERT_TRUE(data.m_playerSystem->FindPlayerByVehicle(data.m_vehicles->GetVehicleId(slot), player));
            AiController2* ghost = data.m_ghostReplay[slot];
            // A slot has either a ghost or a recorder, not both and not neither. The two branches
            // check this from both sides.
            if (!data.m_playerSystem->IsRemoteDriver(player)) {
                // The local driver records instead.
                EXPECT_EQ(ghost, nullptr);
                EXPECT_NE(data.m_replayRecorders[slot], nullptr);
                continue;
            }
            EXPECT_EQ(data.m_replayRecorders[slot], nullptr);
            ASSERT_NE(ghost, nullptr);
            EXPECT_EQ(ghost->m_replay, data.m_replayPack->m_replay);
            // A comparison adds 1 when it holds and 0 when it does not. A ghost in a mode other
            // than 1, -1 or 0 would be counted nowhere, and the totals below would come out too
            // small.
            plus += ghost->m_mode == 1;
            minus += ghost->m_mode == -1;
            zero += ghost->m_mode == 0;
        }
        EXPECT_EQ(plus, c.plus);
        EXPECT_EQ(minus, c.minus);
        EXPECT_EQ(zero, c.zero);
        TearDown();
        m_data = nullptr;
        // TearDown removed the whole user folder, so the replays are written again for the next
        // case. The two files of other scenes are not, which means the first case is the one that
        // checks they are left out.
        std::filesystem::create_directories(m_folder + "replays");
        for (const char* name : {"testtrack_a.rpl", "testtrack_b.rpl", "testtrack_c.rpl", "testtrack_d.rpl",
                                 "testtrack_e.rpl", "testtrack_f.rpl", "TESTTRACK_g.rpl"})
            AddReplay(name);
    }
}

TEST_F(GameplayDataTest, WithoutReplaysTheAiDriversHaveNoGhostAndNoPack) {
    GameplayData& data = Build(Race(GameRules::FreeForAll, 4));
    EXPECT_EQ(data.m_replayPack, nullptr);
    // The ghost table is still sized by the vehicles, 1 human and 3 AI drivers, and its entries
    // are null. Code that walks it therefore has to check each entry before using it.
    ASSERT_EQ(data.m_ghostReplay.Size(), 4u);
    for (u32 slot = 0; slot < 4; ++slot) EXPECT_EQ(data.m_ghostReplay[slot], nullptr);
}

TEST_F(GameplayDataTest, AbilitiesWithoutIconsAreSkippedAfterTheirReport) {
    // This replaces the script's answer before Build, since the constructor is what reads the
    // ability list. Of the three abilities the second has an empty texture name, so two icons are
    // expected to remain.
    Run("Answers.GetAllAbilities = function() return {"
        " { hudIconTexture = 'boost.png', abilityType = 8 },"
        " { hudIconTexture = '', abilityType = 5 },"
        " { hudIconTexture = 'pad.png', abilityType = 9 } } end");
    GameSceneConfig config = Race(GameRules::FreeForAll, 2);
    config.raceRules.isTutorial = true;  // a lesson
    ExpectAssertions expect;
    GameplayData& data = Build(config);
    // Together with the two checks below, the count shows that each fault is reported once and
    // that nothing else is. The constructor carries on after both reports.
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_TRUE(expect.Saw("abilities[i].hudIconTexture && *abilities[i].hudIconTexture"));
    EXPECT_TRUE(expect.Saw("effect && effect->iconTexture.length()"));
    EXPECT_EQ(data.m_abilityIcons.size(), 2u);
    EXPECT_NE(data.m_abilityIcons.find(rde::string("boost.png")), data.m_abilityIcons.end());
    EXPECT_NE(data.m_abilityIcons.find(rde::string("pad.png")), data.m_abilityIcons.end());
    // The track ability without effect registers no icon type; the lesson's does.
    ASSERT_EQ(data.m_trackIconBillboards->IconTypes().Size(), 1u);
    EXPECT_STREQ(data.m_trackIconBillboards->IconTypes()[0].name.c_str(), "hud_tutorial_lesson.png");
    EXPECT_EQ(data.m_trackIconBillboards->IconTypes()[0].billboards->Capacity(), 16u);
    // Lesson players after the first wait to join.
    EXPECT_TRUE(data.m_playerSystem->IsActive(0));
    EXPECT_FALSE(data.m_playerSystem->IsActive(1));
}

TEST_F(GameplayDataTest, ADownwardStartCameraIsRefused) {
    GameSceneConfig config = Race(GameRules::FreeForAll, 1);
    config.raceRules.fixedThirdPersonCamera = true;
    // The first build is the control: with the rules' default positions the fixed camera is
    // accepted. That way the refusal below can be put down to the new positions and not to the
    // fixed camera setting.
    Build(config);
    ASSERT_NE(m_cameras.m_made, nullptr);
    EXPECT_TRUE(m_cameras.m_made->HasStartCamera());
    TearDown();
    // From (0, 60, 0) to (0, 0, 0) the view direction is (0, -60, 0), with no horizontal part at
    // all. The camera system is still made; it merely gets no start camera, and one report is
    // raised.
    config.raceRules.fixedThirdPersonFrom = {0.0f, 60.0f, 0.0f, 0.0f};
    config.raceRules.fixedThirdPersonTo = {0.0f, 0.0f, 0.0f, 0.0f};
    ExpectAssertions expect;
    Build(config);
    ASSERT_NE(m_cameras.m_made, nullptr);
    EXPECT_FALSE(m_cameras.m_made->HasStartCamera());
    EXPECT_EQ(expect.Count(), 1);
}

// The cameras are the factory's, made from the race's own tables; without a
// factory the race has none and its set-up runs on without them.
TEST_F(GameplayDataTest, TheCamerasAreTheFactorysElseThereAreNone) {
    // This factory notes what it was asked for and passes the request on to a real one. The start
    // camera is copied by value because the set-up holds just a pointer to it, which need not stay
    // valid after the call returns.
    struct Recording final : RaceCameraFactory {
        RaceCameraHooks* MakeRaceCameras(Scope& scope, const RaceCameraSetup& s) override {
            ++calls;
            setup = s;
            hasStart = s.startCamera != nullptr;
            if (hasStart) start = *s.startCamera;
            return cameras.MakeRaceCameras(scope, s);
        }
        CameraSystemFactory cameras;
        RaceCameraSetup setup;
        StartCamera start;
        bool hasStart = false;
        int calls = 0;
    } recording;
    m_services.cameras = &recording;
    GameSceneConfig config = Race(GameRules::FreeForAll, 2);
    config.raceRules.fixedThirdPersonCamera = true;
    config.raceRules.fixedThirdPersonFrom = {1.0f, 20.0f, 3.0f, 0.0f};
    config.raceRules.fixedThirdPersonTo = {4.0f, 5.0f, 6.0f, 0.0f};
    config.raceRules.fixedThirdPersonFov = 50.0f;
    GameplayData& data = Build(config);
    EXPECT_EQ(recording.calls, 1);
    ASSERT_NE(recording.cameras.m_made, nullptr);
    EXPECT_EQ(data.m_cameraSystem, recording.cameras.m_made);
    EXPECT_EQ(recording.setup.capacity, CameraSystem::kMaxCameras);
    // The set-up already carried the race's own tables when the factory was called, so the
    // vehicles and players have to be created before the cameras. Moving the camera step earlier
    // in the constructor would fail here.
    EXPECT_EQ(recording.setup.vehicles, data.m_vehicles);
    EXPECT_EQ(recording.setup.players, data.m_playerSystem);
    ASSERT_TRUE(recording.hasStart);
    // One component each of the from and to positions, and the field of view, are enough to show
    // that the three settings arrive and are not swapped.
    EXPECT_EQ(recording.start.from.y, 20.0f);
    EXPECT_EQ(recording.start.to.z, 6.0f);
    EXPECT_EQ(recording.start.fov, 50.0f);
    EXPECT_TRUE(recording.cameras.m_made->HasStartCamera());
    TearDown();
    m_data = nullptr;

    m_services.cameras = nullptr;
    // The sea level is a value that normally ends up in the cameras. Giving the script an answer
    // while there are no cameras makes InitializeScene pass the very step where a missing camera
    // system would matter.
    Run("Answers.GetSeaLevel = 12");
    GameplayData& bare = Build(Race(GameRules::FreeForAll, 2));
    EXPECT_EQ(bare.m_cameraSystem, nullptr);
    MakeSceneObject();
    bare.InitializeScene(m_scope, m_services, nullptr, nullptr);
    EXPECT_FALSE(bare.m_luaRules.Empty());
}

TEST_F(GameplayDataTest, ThePointToPointRaceIsOneLap) {
    struct Case {
        const char* answer;
        bool pointToPoint;
        u32 laps;
    };
    // A point-to-point track forces the count to 1, while the other case keeps the 3 laps that the
    // rules start with. Both cases share one Lua state, so the second has to set its answer to
    // false explicitly.
    const Case cases[] = {{"Answers.IsPointToPoint = true", true, 1}, {"Answers.IsPointToPoint = false", false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Run(c.answer);
        // These answers have to be in place before InitializeScene, which hands the two death
        // heights to the deathzone system and the sea level to the cameras.
        Run("Answers.GetDeathTooHigh = 500; Answers.GetDeathTooLow = -50; Answers.GetSeaLevel = 12");
        GameplayData& data = Build(Race(GameRules::FreeForAll, 2));
        MakeSceneObject();
        data.InitializeScene(m_scope, m_services, nullptr, nullptr);
        EXPECT_FALSE(data.m_luaRules.Empty());
        EXPECT_EQ(data.m_checkpointSystem->m_pointToPoint, c.pointToPoint);
        EXPECT_EQ(data.m_raceRules.numLaps, c.laps);
        EXPECT_EQ(data.m_checkpointSystem->m_numLaps, s32(c.laps));
        EXPECT_EQ(data.m_deathzoneSystem->m_tooHigh, 500.0f);
        EXPECT_EQ(data.m_deathzoneSystem->m_tooLow, -50.0f);
        ASSERT_NE(m_cameras.m_made, nullptr);
        EXPECT_EQ(m_cameras.m_made->GetSeaLevel(), 12.0f);
        // No GUI device: no contexts.
        EXPECT_EQ(data.m_guiContexts.Size(), 0u);
        TearDown();
        m_data = nullptr;
    }
}

TEST_F(GameplayDataTest, TheTrackBoundsBecomeTheVehiclePackingVolume) {
    GameplayData& data = Build(Race(GameRules::FreeForAll, 2));
    ASSERT_NE(data.m_track, nullptr);
    // All six numbers are different, so a swapped axis or an exchange of minimum and maximum
    // cannot go unnoticed. They are written into the track between Build and InitializeScene,
    // because the latter copies them to the vehicles.
    const float lo[3] = {-310.0f, -12.5f, -95.0f}, hi[3] = {420.0f, 60.0f, 275.0f};
    std::copy(lo, lo + 3, data.m_track->m_boundsMin);
    std::copy(hi, hi + 3, data.m_track->m_boundsMax);
    MakeSceneObject();
    data.InitializeScene(m_scope, m_services, nullptr, nullptr);
    for (u32 a = 0; a < 3; ++a) {
        EXPECT_EQ(data.m_vehicles->m_minPosition[a], lo[a]) << a;
        EXPECT_EQ(data.m_vehicles->m_maxPosition[a], hi[a]) << a;
    }
}

// A lesson begins at the activity its scene configuration names, once; an
// id no activity has, or none, leaves the module to start at its first.
TEST_F(GameplayDataTest, ALessonStartsAtTheActivityItsConfigurationNames) {
    struct Case {
        u32 startActivity;
        s32 current;  // after the first frame
    };
    // The two activities made below have the ids 7 and 9 at the indices 0 and 1. Start id 9
    // therefore gives index 1, while 0 and 42 match neither and leave the module at index 0.
    const Case cases[] = {{9, 1}, {0, 0}, {42, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startActivity);
        // Each case has a nested scope and does not go through Build, so m_data stays null and the
        // fixture's TearDown skips it. The case has to release the vehicles and dispose the scene
        // itself at its end.
        Scope scene(m_scope, "scene");
        GameSceneConfig config = Race(GameRules::TimeTrial, 1);
        config.startActivity = c.startActivity;
        GameplayData& data = *scene.New<GameplayData>(scene, m_services, 0, config, nullptr);
        // The constructor leaves the scene in its intro. The test moves it straight into play and
        // activates the player by hand, so that the first pre-update already runs the lesson.
        data.m_state = GameSceneState::Gameplay;
        ASSERT_GT(data.m_playerSystem->NumPlayers(), 0u);
        data.m_playerSystem->GetPlayer(0)->active = true;
        ScriptedActivity first(7), second(9);
        TutorialActivity* activities[] = {&first, &second};
        TutorialModule module(scene, ArrayView<TutorialActivity* const>(activities, 2), "Lesson", nullptr, nullptr);
        Ptr<LessonModuleHooks> modules[1] = {&module};
        data.m_tutorialModules = ArrayView<Ptr<LessonModuleHooks>>(modules, 1);
        UserInputs& inputs = *scene.New<UserInputs>(1u);
        inputs.numUsers = 1;

        for (u32 frameIndex = 0; frameIndex < 2; ++frameIndex) {
            Scope frame(scene, "frame");
            GameVisual visual;
            const FrameTimeSample t = LessonTime(1.0 + frameIndex);
            data.OnPreUpdate(frame, m_services, t, t, 0, inputs, visual, nullptr, false);
            data.m_moduleLock.Unlock();  // no post-update hands it to a frame record here
            // A later frame does not jump again: the module stays where it was put.
            EXPECT_EQ(module.m_current, frameIndex == 0 ? c.current : 0) << "frame " << frameIndex;
            // For start id 9 this takes the module off index 1 after the first frame, and the
            // second frame has to find it at index 0. If the jump were repeated there, the index
            // would be 1 again.
            if (module.m_current != 0) module.Advance(t, data, nullptr, 0);
        }
        // The modules and the array that lists them are locals of this loop and not the scene's
        // own. The view is emptied before disposal so that the scene does not reach for them while
        // shutting down.
        data.m_tutorialModules = ArrayView<Ptr<LessonModuleHooks>>();
        for (GameVehicle& v : *data.m_vehicles) v.ReleaseComponents(data, *state);
        data.DisposeScene(state.get(), nullptr);
    }
}

TEST(GameplayGuiContexts, ASplitScreenAddsOneOverTheWholeScreen) {
    // Each pair is the number of local players and the contexts expected for it. One player needs
    // a single context; from two on there is one per player plus the shared one, so 2 gives 3 and
    // 4 gives 5.
    const u32 expected[][2] = {{0, 0}, {1, 1}, {2, 3}, {4, 5}};
    for (const auto& e : expected) EXPECT_EQ(GameplayData::GuiContextCount(e[0]), e[1]) << e[0];
}

TEST_F(GameplayDataTest, DisposeReleasesEveryScriptReference) {
    GameplayData& data = Build(Race(GameRules::FreeForAll, 2));
    MakeSceneObject();
    data.InitializeScene(m_scope, m_services, nullptr, nullptr);
    // The test disposes the scene itself and TearDown does so once more afterwards, so a second
    // call has to cope with references that are already empty. The script's count is read in
    // between and therefore covers the first call alone.
    data.DisposeScene(state.get(), nullptr);
    for (LuaTableReference* r :
         {&data.m_luaScene, &data.m_luaRules, &data.m_luaGameRules, &data.m_luaSceneClass, &data.m_luaPhysics,
          &data.m_luaUiData, &data.m_luaVehicleUpgrades, &data.m_luaSectorUpgrades})
        EXPECT_TRUE(r->Empty());
    EXPECT_EQ(Eval("CallsOf('Dispose')"), "1");
}

// ---- Collision groups --------------------------------------------------------

class GameplayPhysicsTest : public GameplayDataTest {
protected:
    // The physics scene has to exist before Build, since tests take collision bits from it first.
    // It is not connected to the gameplay here: a test sets m_physicsScene itself before it calls
    // InitializePhysics.
    void SetUp() override {
        m_api = m_scope.New<PhysXApi>(nullptr, false);
        m_scene = m_scope.New<PhysXScene>(m_scope, *m_api, nullptr, 1.0 / 60, 0, 0.0, 1);
    }
    // A group holding the lowest free bit of the scene.
    void TakeBit() { m_scope.New<PhysXCollisionGroup>(*m_scene, CollisionGroupType::OwnGroup); }

    PhysXApi* m_api = nullptr;
    PhysXScene* m_scene = nullptr;
};

TEST_F(GameplayPhysicsTest, TheGroupsTakeTheLowestFreeBits) {
    // A scene without groups already answers 3, so the bits 0 to 2 are not handed out.
    EXPECT_EQ(GameplayData::FindFreeCollisionBit(m_scene->m_collisionGroups), 3);
    TakeBit();  // bit 3
    GameplayData& data = Build(Race(GameRules::FreeForAll, 2));
    MakeSceneObject();
    data.m_physicsScene = m_scene;
    m_services.physics = m_api;
    data.InitializePhysics(m_scope, m_services, m_scene->m_collisionGroups);
    // The vehicles are in the scene, if without a body (no configuration here).
    ASSERT_NE(data.m_vehicleBodyMaterial, nullptr);
    EXPECT_EQ(data.m_vehicles->m_physicsScene, m_scene);
    ASSERT_NE(data.m_trackCollisionGroup, nullptr);
    ASSERT_NE(data.m_vehicleCollisionGroup, nullptr);
    EXPECT_EQ(data.m_trackCollisionGroup->Bits(), 1u << 4);
    // The mask 0xFFFFFFFC has all bits set but 0 and 1, so the track collides with any group that
    // is given a bit later, whatever its number.
    EXPECT_EQ(data.m_trackCollisionGroup->CollidesWith(), 0xFFFFFFFCu);
    // Bits 3 and 4 taken: the vehicles' own bit is 5, with the dynamic bit.
    EXPECT_EQ(data.m_vehicleCollisionGroup->Bits(), (1u << 5) | kDynamicGroupBit);
    // The vehicles collide with the track's bit 4 and the bits 0 and 1, which makes 0x13. Their
    // own bit 5 is not in the mask. The track group has to be made before this one, because its
    // bit is needed here.
    EXPECT_EQ(data.m_vehicleCollisionGroup->CollidesWith(), (1u << 4) | 3u);
    EXPECT_EQ(m_scene->m_collisionGroups.size(), 3u);
    EXPECT_EQ(GameplayData::FindFreeCollisionBit(m_scene->m_collisionGroups), 6);
}

TEST_F(GameplayPhysicsTest, EveryPlayerGetsALessonModuleWhenTheSceneHasActivities) {
    Run("Answers.HasActivities = true");
    GameSceneConfig config = Race(GameRules::FreeForAll, 3);
    GameplayData& data = Build(config);
    MakeSceneObject();
    data.m_physicsScene = m_scene;
    data.InitializePhysics(m_scope, m_services, m_scene->m_collisionGroups);
    ASSERT_EQ(data.m_tutorialModules.Size(), 3u);
    ASSERT_EQ(data.m_luaVehicles.Size(), 3u);
    ASSERT_EQ(data.m_moduleScopes.Size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        // The script's vehicle objects are listed in player order, not in the order of the vehicle
        // table, so index i means player i.
        EXPECT_EQ(data.m_luaVehicles[i]->Id(), data.m_playerSystem->GetVehicle(int(i)));
        EXPECT_EQ(data.m_tutorialModules[i].Get(), nullptr);  // the script returned nil
    }
    // The script is asked once per player, AI drivers included, and a nil answer leaves that
    // player's entry empty without stopping the others.
    EXPECT_EQ(Eval("CallsOf('InitModule')"), "3");
}

// Backups and records restore the rows through the vehicle table, whose
// check of the rows' component handles needs the tables of this gameplay.
TEST_F(GameplayPhysicsTest, ABackupOfTheBuiltRaceRestores) {
    GameplayData& data = Build(Race(GameRules::FreeForAll, 2));
    MakeSceneObject();
    data.m_physicsScene = m_scene;
    m_services.physics = m_api;
    data.InitializePhysics(m_scope, m_services, m_scene->m_collisionGroups);
    ASSERT_GT(data.m_vehicles->Count(), 0u);
    // This makes sure the backup really contains a component handle. With invalid handles the
    // check during the restore would have nothing to look up and the test would prove little.
    ASSERT_TRUE(data.m_vehicles->begin()->m_energy.Get().IsValid());

    std::vector<u64> words(GameplayBackup::kWords);
    // The backup does not own its storage: it points into the vector above, which has to stay
    // alive and keep its size until the read is done.
    GameplayBackup backup{words.data(), 0, 0.0};
    UserInputs inputs;
    inputs.numUsers = 1;
    ASSERT_TRUE(WriteGameplayBackup(backup, m_scope, inputs, data, 0.5));
    EXPECT_TRUE(ReadGameplayBackup(backup, m_scope, inputs, data, nullptr));
}

TEST_F(GameplayPhysicsTest, NoFreeBitIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process. It takes the bits 3 to 30, which leaves bit 31 for the
    // track and nothing for the vehicles, so the second group is the one that fails. The hook
    // prints the message because the pattern is matched against the child's error output.
    EXPECT_EXIT(
        {
            internal::SetFatalErrorHook(+[](const char*, const char* text) { fprintf(stderr, "fatal: %s\n", text); });
            ExpectAssertions expect;
            // Every bit but the track's.
            for (int bit = 3; bit < 31; ++bit) TakeBit();
            GameplayData& data = Build(Race(GameRules::FreeForAll, 2));
            MakeSceneObject();
            data.m_physicsScene = m_scene;
            data.InitializePhysics(m_scope, m_services, m_scene->m_collisionGroups);
        },
        ::testing::ExitedWithCode(255), "fatal: You created thirty collision groups\\?");
    // The groups made in the child process do not exist here, so this loop starts from an empty
    // scene. It takes 29 bits, 3 to 31, and the search then answers -1 instead of a bit number.
    for (int bit = 3; bit < 32; ++bit) TakeBit();
    EXPECT_EQ(GameplayData::FindFreeCollisionBit(m_scene->m_collisionGroups), -1);
}

}  // namespace
}  // namespace tavik::test
