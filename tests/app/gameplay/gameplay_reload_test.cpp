// The gameplay's script reload and precache over a bare gameplay with the
// systems each case needs: what each table's functions reach, the reset
// settings that a bad script must not spoil, the team colour swap, the
// physics vehicles left alone by an unchanged script, and the scene object
// the precache cannot do without.
#include "gameplay/gameplay_reload.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "app/vehicle/vd_vehicle_fixture.h"
#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "vehicle/vehicle_config_lua.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/reset_system.h"
#include "hud/ability_upgrade_menu.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

// Every function the reload calls without a vehicle table, giving plain
// values; a case replaces the ones it looks at.
constexpr const char* kReloadScript = R"(
    -- Entry i of a set holds base + 1 + i, the scale base + 10.
    local function colours(base)
        local c = {}
        for i = 1, 9 do c[i] = GcNew.Vec4(base + i, 0, 0, 1) end
        return GcNew.SectorBarrierColours(c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], base + 10)
    end
    sectorupgrades = {
        SectorBarrierColours = function() return colours(100) end,
        SectorHUDColours = function() return colours(200) end,
        NameHUDColours = function() return colours(300) end,
        SectorTrackColours = function() return colours(400) end,
        TeamColourNames = function() return {'white', 'red', 'blue', 'green'} end,
    }
    uidata = {
        GetUIInputDeadzone = function() return 0.25 end,
        CaptureEndsFlashTime = function() return 3 end,
        RestartLapHoldTime = function() return 1.5 end,
        AbilityUpgradeMenuTimeout = function() return 4 end,
    }
    vehicleupgrades = {
        ShowOnVehicleUpgrades = function() return true end,
        FusionColour = function() return {0.1, 0.2, 0.3, 1} end,
        TorqueMultipliers = function() return {level0Torque = 1, level1Torque = 2, level2Torque = 3, level3Torque = 4} end,
        BoostMultipliers = function() return {level0Boost = 1, level1Boost = 2, level2Boost = 3, level3Boost = 4} end,
        BurnMultipliers = function() return {level0Burn = 1, level1Burn = 2, level2Burn = 3, level3Burn = 4} end,
        KersConfig = function() return
            {level0SkidGenSpeed = 1, level1SkidGenSpeed = 2, level2SkidGenSpeed = 3, level3SkidGenSpeed = 4, minSkidApplied = 5,
             level0BrakingRate = 6, level1BrakingRate = 7, level2BrakingRate = 8, level3BrakingRate = 9} end,
        UpgradeCosts = function() return {level1UpgradeCost = 25, level2UpgradeCost = 50, level3UpgradeCost = 100} end,
    }
    vrHeightCalls = 0
    function GetVrMenuHeight() vrHeightCalls = vrHeightCalls + 1; return 2.5 end
    function GetVehicleInputSettings() return {steerSpeed = 5, steerAssist = 0.5} end
    Scene = {}
    function Scene.New(self, name) return {name = name, GetResetSpeeds = function(s) return resetSpeeds end} end
    resetSpeeds = {36, 72, 108, 144}
)";

class GameplayReload : public LuaFixture {
protected:
    GameplayReload() {
        RegisterGameLuaTypes(L);
        Run(kReloadScript);
        Ref(m_data.m_luaSectorUpgrades, "sectorupgrades");
        Ref(m_data.m_luaUiData, "uidata");
        Ref(m_data.m_luaVehicleUpgrades, "vehicleupgrades");
        Ref(m_data.m_luaSceneClass, "Scene");
        m_services.lua = state.get();
    }
    void TearDown() override {
        for (LuaTableReference* r : {&m_data.m_luaSectorUpgrades, &m_data.m_luaUiData, &m_data.m_luaVehicleUpgrades,
                                     &m_data.m_luaSceneClass, &m_data.m_luaScene})
            if (!r->Empty()) r->Release(L);
        if (m_vehicles)
            for (GameVehicle& v : *m_vehicles) v.ReleaseComponents(m_data, *state);
    }
    void Ref(LuaTableReference& r, const char* global) { TryGetGlobal(r, L, LuaGlobalKey(global, true)); }

    void Reload() { ReloadGameplayLua(m_data, m_services); }
    // The vehicle table's own reads find no vehicle scripts here: only those
    // failed calls are allowed.
    void ReloadWithVehicles() {
        ExpectAssertions asserts;
        Reload();
        for (const std::string& e : asserts.Expressions()) EXPECT_EQ(e, "false");
    }
    void Precache(const GameSceneConfig& config) {
        PrecacheGameplay(m_data, m_scope, m_services, config, nullptr);
    }

    // Two human drivers of one client on teams 0 and 1, and aiDrivers more.
    void AddPlayers(u32 aiDrivers = 0) {
        GameSceneConfig cfg;
        cfg.clients[0].clientId = 100;
        cfg.clients[0].numPlayers = 2;
        cfg.clients[0].players[1].localController = 1;
        cfg.raceRules.numRacers = 2 + aiDrivers;
        cfg.raceRules.winCondition = GameRules::TeamRace;
        m_vehicles = m_scope.New<GameVehicleSystem>(m_scope, 8, nullptr, nullptr, false);
        m_players = m_scope.New<PlayerSystem>(m_scope, m_data, cfg, m_client, *m_vehicles);
        m_data.m_vehicles = m_vehicles;
        m_data.m_playerSystem = m_players;
    }
    GameVehicle& VehicleOf(u32 player) { return *m_vehicles->Find(m_players->GetVehicle(int(player))); }

    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const rde::string& n : m_data.m_teamColourNames) out.emplace_back(n.c_str());
        return out;
    }
    // The first component of each table's entry i: which script colour it
    // holds (table base + 1 + the script's index).
    std::vector<float> Entry(u32 i) const {
        return {m_data.m_barrierColours[i].x, m_data.m_sectorHudColours[i].x, m_data.m_nameHudColours[i].x,
                m_data.m_trackColours[i].x};
    }

    std::vector<u8> m_block = std::vector<u8>(4u << 20);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "scene"};
    GameplayData m_data;
    GameplayScriptServices m_services;
    GameClient* m_client = nullptr;
    GameVehicleSystem* m_vehicles = nullptr;
    PlayerSystem* m_players = nullptr;
};

TEST_F(GameplayReload, EachValueComesFromItsTable) {
    ResetSystem resets(m_scope, 2);
    UpgradesSystem upgrades(m_scope, 2);
    RaceState race(nullptr, nullptr, nullptr, nullptr, nullptr);
    AbilityUpgradeMenu menu(m_scope, false, false, true, 1);
    m_data.m_resetSystem = &resets;
    m_data.m_upgradesSystem = &upgrades;
    m_data.m_gameplay = &race;
    m_data.m_abilityUpgradeMenu = &menu;
    Reload();

    EXPECT_EQ(Entry(0), (std::vector<float>{101, 201, 301, 401}));
    EXPECT_EQ(Entry(9), (std::vector<float>{110, 210, 310, 410}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"white", "red", "blue", "green"}));
    EXPECT_FLOAT_EQ(m_data.m_uiInputDeadzone, 0.25f);
    EXPECT_FLOAT_EQ(m_data.m_vehicleInputSettings.steerSpeed, 5.0f);
    EXPECT_FLOAT_EQ(m_data.m_vehicleInputSettings.steerAssist, 0.5f);
    EXPECT_FLOAT_EQ(race.m_captureEndsFlashTime, 3.0f);
    EXPECT_FLOAT_EQ(resets.m_restartLapHoldTime, 1.5f);
    EXPECT_FLOAT_EQ(menu.m_stateDuration, 4.0f);
    EXPECT_TRUE(upgrades.m_showOnVehicleUpgrades);
    EXPECT_FLOAT_EQ(upgrades.m_torqueMultipliers.level3Torque, 4.0f);
    EXPECT_EQ((std::vector<float>{upgrades.m_upgradeCost[0], upgrades.m_upgradeCost[1], upgrades.m_upgradeCost[2]}),
              (std::vector<float>{0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(errors.Calls(), 0);
}

// A colour set is copied whole, its scale into the last entry's first
// component; anything but a set, a missing function or a failed call leaves
// the table zero, not half of the last one.
TEST_F(GameplayReload, ColourTablesAreTheScriptsSetCopiedWhole) {
    struct Case {
        const char* name;
        const char* result;  // what NameHUDColours returns
        bool copied;
        const char* error;  // in the reported message; null: none reported
    };
    const Case cases[] = {
        {"a set", "local v = GcNew.Vec4 return GcNew.SectorBarrierColours(v(1, 2, 3, 4), v(5, 6, 7, 8), "
                  "v(9, 10, 11, 12), v(0, 0, 0, 1), v(0, 0, 0, 1), v(0, 0, 0, 1), v(0, 0, 0, 1), v(0, 0, 0, 1), "
                  "v(13, 14, 15, 16), 0.75)",
         true, nullptr},
        {"a list of colours", "return { {1, 0, 0, 1}, {0, 0, 1, 1} }", false, "struct tavik::SectorBarrierColours"},
        {"nothing", "return nil", false, "struct tavik::SectorBarrierColours"},
        {"an empty reference", "return emptyReference", false, "NULL reference!"},
        {"a failed call", "error('no colours')", false, "no colours"},
        {"no function", nullptr, false, nullptr},
    };
    lua_pushlightuserdata(L, nullptr);
    lua_setglobal(L, "emptyReference");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.result)
            Run((std::string("sectorupgrades.NameHUDColours = function() ") + c.result + " end").c_str());
        else
            Run("sectorupgrades.NameHUDColours = nil");
        for (TVec4<float>& e : m_data.m_nameHudColours) e = {9.0f, 9.0f, 9.0f, 9.0f};
        errors.messages.clear();
        {
            ExpectAssertions asserts;  // a missing function is reported
            Reload();
        }
        const std::vector<float> expected =
            c.copied ? std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1,
                                          0, 0, 0, 1, 0, 0, 0, 1, 13, 14, 15, 16, 0.75f, 0, 0, 0}
                     : std::vector<float>(40, 0.0f);
        std::vector<float> got;
        for (const TVec4<float>& e : m_data.m_nameHudColours) got.insert(got.end(), {e.x, e.y, e.z, e.w});
        EXPECT_EQ(got, expected);
        if (c.error) {
            ASSERT_EQ(errors.Calls(), 1);
            EXPECT_NE(errors.messages[0].find(c.error), std::string::npos) << errors.messages[0];
        } else {
            EXPECT_EQ(errors.Calls(), 0);
        }
        EXPECT_EQ(Entry(1)[0], 102.0f) << "the other tables keep theirs";
    }
}

// The sample script's sets: the neutral colour at entry 0, team t at 1 + t
// in every table, the scale 0.
TEST_F(GameplayReload, TheSampleColourSetsPutTeamsAfterTheNeutralColour) {
    Run(ReadFile(TAVIK_SAMPLE_SOURCE "/packs/game/gameplay.lua").c_str());
    errors.messages.clear();
    Reload();
    EXPECT_EQ(errors.Calls(), 0);
    for (const TVec4<float>* table :
         {m_data.m_barrierColours, m_data.m_sectorHudColours, m_data.m_nameHudColours, m_data.m_trackColours}) {
        EXPECT_EQ(table[0].x, 0.5f);
        EXPECT_EQ(table[1].y, 0.2f) << "red";
        EXPECT_EQ(table[2].z, 1.0f) << "blue";
        EXPECT_EQ(table[8].x, 1.0f) << "white";
        EXPECT_EQ(table[9].x, 0.0f);
    }
}

TEST_F(GameplayReload, TheMenuHeightIsAskedOnlyWithVr) {
    Reload();
    EXPECT_EQ(Eval("vrHeightCalls"), "0");
    EXPECT_FLOAT_EQ(m_data.m_vrMenuElevation, 1.0f);

    m_services.vr = true;
    Reload();
    EXPECT_EQ(Eval("vrHeightCalls"), "1");
    EXPECT_FLOAT_EQ(m_data.m_vrMenuElevation, 2.5f);
}

// Times the script gets wrong are reported and the last good ones kept: a
// zero hold would restart the lap on every press, a zero menu state would
// never time out.
TEST_F(GameplayReload, TimesNotAboveZeroKeepThePreviousOnes) {
    ResetSystem resets(m_scope, 2);
    AbilityUpgradeMenu menu(m_scope, false, false, true, 1);
    m_data.m_resetSystem = &resets;
    m_data.m_abilityUpgradeMenu = &menu;
    Reload();
    ASSERT_FLOAT_EQ(resets.m_restartLapHoldTime, 1.5f);
    ASSERT_FLOAT_EQ(menu.m_stateDuration, 4.0f);

    for (const char* bad : {"0", "-2", "'soon'"}) {
        SCOPED_TRACE(bad);
        Run((std::string("uidata.RestartLapHoldTime = function() return ") + bad + " end").c_str());
        Run((std::string("uidata.AbilityUpgradeMenuTimeout = function() return ") + bad + " end").c_str());
        ExpectAssertions asserts;
        Reload();
        EXPECT_FLOAT_EQ(resets.m_restartLapHoldTime, 1.5f);
        EXPECT_FLOAT_EQ(menu.m_stateDuration, 4.0f);
        EXPECT_TRUE(asserts.Saw("0.0f < m_restartLapHoldTime"));
        EXPECT_TRUE(asserts.Saw("0.0f < m_stateDuration"));
    }
}

// Each team colour found on another team's vehicle trades places with that
// team's colour, names and all four tables alike.
TEST_F(GameplayReload, VehicleColoursDecideWhichTeamColourIsWhose) {
    struct Case {
        const char* name;
        std::vector<const char*> carColours;  // of the players, in order
        bool match;
        std::vector<std::string> names;
        std::vector<float> entry1;  // barrier, sector HUD, name HUD, track colour of team 0
    };
    const std::vector<Case> cases = {
        {"each names the other's colour", {"red", "white"}, true, {"red", "white", "blue", "green"}, {103, 203, 303, 403}},
        {"own colours", {"white", "red"}, true, {"white", "red", "blue", "green"}, {102, 202, 302, 402}},
        {"matching off", {"red", "white"}, false, {"white", "red", "blue", "green"}, {102, 202, 302, 402}},
        {"unknown and differently cased colours", {"purple", "WHITE"}, true, {"white", "red", "blue", "green"},
         {102, 202, 302, 402}},
        // The last player goes first: team 1 takes green, then team 0 finds
        // green at index 1 and takes it in turn.
        {"last player first", {"green", "green"}, true, {"green", "white", "blue", "red"}, {105, 205, 305, 405}},
    };
    AddPlayers();
    ASSERT_EQ(m_players->GetPlayer(0)->teamId, 0);
    ASSERT_EQ(m_players->GetPlayer(1)->teamId, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (u32 p = 0; p < 2; ++p) VehicleOf(p).m_carConfig.teamColour = c.carColours[p];
        m_data.m_matchVehicleColours = c.match;
        ReloadWithVehicles();
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(Entry(1), c.entry1);
    }
}

// A spectator (team -1) or a team past the names or the tables has nothing
// to swap with.
TEST_F(GameplayReload, TeamsOutsideTheTablesAreSkipped) {
    AddPlayers();
    m_data.m_matchVehicleColours = true;
    for (s32 team : {-1, 4, 9, 200}) {
        SCOPED_TRACE(team);
        VehicleOf(0).m_carConfig.teamColour = "blue";
        VehicleOf(1).m_carConfig.teamColour = "red";
        m_players->GetPlayer(0)->teamId = team;
        ReloadWithVehicles();
        EXPECT_EQ(Names(), (std::vector<std::string>{"white", "red", "blue", "green"}));
    }
    Run("sectorupgrades.TeamColourNames = function() local t = {} for i = 1, 12 do t[i] = 'c' .. i end "
        "return t end");
    VehicleOf(0).m_carConfig.teamColour = "c12";
    m_players->GetPlayer(0)->teamId = 0;
    ReloadWithVehicles();
    EXPECT_EQ(Names().front(), "c1");
    EXPECT_EQ(Entry(1), (std::vector<float>{102, 202, 302, 402}));
}

TEST_F(GameplayReload, ResetSpeedsAreKeptInMetresPerSecond) {
    ResetSystem resets(m_scope, 2);
    m_data.m_resetSystem = &resets;
    EXPECT_FALSE(resets.HasResetSpeeds());
    EXPECT_EQ(resets.GetResetSpeed(0), 0.0f);

    Precache(GameSceneConfig());
    ASSERT_TRUE(resets.HasResetSpeeds());
    const float kmh[] = {36.0f, 72.0f, 108.0f, 144.0f};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(resets.GetResetSpeed(i), kmh[i] * 0.2777778f) << i;
    EXPECT_EQ(resets.GetResetSpeed(2), 30.0000019f);
    EXPECT_EQ(resets.GetResetSpeed(4), 0.0f);
}

// A list of another length is reported; the speeds read before stay, and
// with none read yet there are none.
TEST_F(GameplayReload, ResetSpeedListsOfAnotherLengthAreRefused) {
    struct Case {
        const char* speeds;
        bool readBefore;
    };
    for (const Case& c : {Case{"{10, 20, 30}", true}, Case{"{1, 2, 3, 4, 5}", true}, Case{"{}", false},
                          Case{"nil", false}, Case{"{1, 2}", false}}) {
        SCOPED_TRACE(c.speeds);
        ResetSystem resets(m_scope, 2);
        m_data.m_resetSystem = &resets;
        Run("resetSpeeds = {36, 72, 108, 144}");
        if (c.readBefore) Precache(GameSceneConfig());
        Run((std::string("resetSpeeds = ") + c.speeds).c_str());
        ExpectAssertions asserts;
        Precache(GameSceneConfig());
        EXPECT_TRUE(asserts.Saw("m_resetSpeeds.length == 4"));
        EXPECT_EQ(resets.HasResetSpeeds(), c.readBefore);
        EXPECT_EQ(resets.GetResetSpeed(3), c.readBefore ? 144.0f * 0.2777778f : 0.0f);
    }
}

TEST_F(GameplayReload, PrecacheNamesTheFirstPlayerAndTheAiDriversAsAsked) {
    AddPlayers(2);
    ASSERT_EQ(m_players->NumPlayers(), 4u);
    for (u32 p = 0; p < 4; ++p) VehicleOf(p).m_carConfig.name = ("car" + std::to_string(p)).c_str();
    const std::string aiNames[2] = {m_players->GetPlayer(2)->name.c_str(), m_players->GetPlayer(3)->name.c_str()};

    GameSceneConfig config;
    config.scene = "pits";
    {
        ExpectAssertions asserts;  // the scripts offer no car configurations
        Precache(config);
    }
    EXPECT_EQ(std::string(m_players->GetPlayer(2)->name.c_str()), aiNames[0]);

    config.playerName = "Ada";
    config.nameAiDriversByCar = true;
    {
        ExpectAssertions asserts;
        Precache(config);
    }
    EXPECT_EQ(std::string(m_players->GetPlayer(0)->name.c_str()), "Ada");
    EXPECT_EQ(std::string(m_players->GetPlayer(2)->name.c_str()), "car2");
    EXPECT_EQ(std::string(m_players->GetPlayer(3)->name.c_str()), "car3");
}

TEST_F(GameplayReload, PrecacheMakesTheSceneObjectFromTheSceneName) {
    GameSceneConfig config;
    config.scene = "pits";
    Precache(config);
    ASSERT_FALSE(m_data.m_luaScene.Empty());
    internal::PushValue(L, m_data.m_luaScene);
    lua_getfield(L, -1, "name");
    EXPECT_STREQ(lua_tostring(L, -1), "pits");
    lua_pop(L, 2);
}

// The optional hooks are found once, with the scene object; a script that
// adds one later is not searched for it again.
TEST_F(GameplayReload, PrecacheFindsTheOptionalHooksOfTheScene) {
    struct Case {
        const char* script;
        bool getAofx, developerDraw;
    };
    const Case cases[] = {
        {"GetAofx = nil; Scene.DeveloperDraw = nil", false, false},
        {"GetAofx = nil; Scene.DeveloperDraw = function() end", false, true},
        {"function GetAofx() end; Scene.DeveloperDraw = 5", true, false},
    };
    Run("local new = Scene.New; function Scene.New(self, name) return setmetatable(new(self, name), {__index = "
        "Scene}) end");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Run(c.script);
        Precache(GameSceneConfig());
        EXPECT_EQ(m_data.m_sceneHasGetAofx, c.getAofx);
        EXPECT_EQ(m_data.m_sceneHasDeveloperDraw, c.developerDraw);
        m_data.m_luaScene.Release(L);
    }
}

// Broken content the user can mend: exit 1, as every content fault.
TEST_F(GameplayReload, ASceneTheScriptCannotMakeIsFatal) {
    Run("function Scene.New() return nil end");
    EXPECT_EXIT(
        {
            internal::SetFatalErrorHook(+[](const char*, const char* text) { fprintf(stderr, "fatal: %s\n", text); });
            Precache(GameSceneConfig());
        },
        ::testing::ExitedWithCode(1), "fatal: We seem to have loaded a scene that doesn't exist :o");
}

// The reset control of the player driving a row's vehicle; the frame's
// reset and camera cut start cleared.
TEST_F(GameplayReload, ResetRowsFollowTheirDriversResetControl) {
    AddPlayers();
    ResetSystem resets(m_scope, 4, true, m_players);
    ResetComponentId rows[2];
    for (u32 p = 0; p < 2; ++p) {
        rows[p] = resets.Allocate();
        ResetComponent& c = *resets.Find(rows[p]);
        c.vehicle = m_players->GetVehicle(int(p));
        c.reset = c.cameraCut = true;
        c.rollbackRequested = p == 1;
    }
    UserInputs inputs(2);
    inputs.users[m_players->GetInputIndex(1)].vehicle.reset.presses = 1;
    resets.OnPreUpdate(inputs);
    for (u32 p = 0; p < 2; ++p) {
        const ResetComponent& c = *resets.Find(rows[p]);
        EXPECT_EQ(c.resetRequested, p == 1) << p;
        EXPECT_FALSE(c.reset);
        EXPECT_FALSE(c.cameraCut);
    }
    EXPECT_FALSE(resets.IsRollbackRequested(rows[0]));
    EXPECT_TRUE(resets.IsRollbackRequested(rows[1]));

    // Without a player system nobody holds the control.
    resets.m_players = nullptr;
    resets.OnPreUpdate(inputs);
    EXPECT_FALSE(resets.Find(rows[1])->resetRequested);
}

// A vehicle with a physics vehicle: the reload reapplies only a record whose
// bytes changed. A mass the physics vehicle refuses logs once per record
// applied, which counts the applications.
class GameplayReloadPhysics : public VdVehicleTest {
protected:
    void SetUp() override {
        VdVehicleTest::SetUp();
        RegisterPhysicsLuaTypes(m_lua.L);
        m_vehicles = m_scope.Get().New<GameVehicleSystem>(m_scope.Get(), 1, nullptr, nullptr, false);
        m_vehicles->CreateVehicle(m_scope.Get());
        m_data.m_vehicles = m_vehicles;
        m_services.lua = &m_lua;
    }
    void TearDown() override {
        for (GameVehicle& v : *m_vehicles) v.ReleaseComponents(m_data, m_lua);
        VdVehicleTest::TearDown();
    }

    ErrorAnswers m_errors;
    LuaErrorHandler m_handler{&m_errors, &ErrorAnswers::OnError};
    LuaState m_lua{nullptr, &m_handler};
    GameVehicleSystem* m_vehicles = nullptr;
    GameplayData m_data;
    GameplayScriptServices m_services;
};

TEST_F(GameplayReloadPhysics, ASecondReloadReconfiguresNoVehicle) {
    VehicleConfig preset = DefaultVehicleConfig();
    preset.bodyMass = -1.0f;
    LuaPushPointer(m_lua.L, &preset);
    lua_setglobal(m_lua.L, "preset");
    ASSERT_TRUE(LuaDoString(m_lua, "function GetVehiclePhysics(p, v) return 'refused', preset, false end", "test"));

    GameVehicle& v = *m_vehicles->Find(GameVehicleId::FromIndex(0));
    v.m_physicsVehicle = Vehicle();
    v.m_configLoaded = true;
    LogCapture log;
    ExpectAssertions asserts;  // the scripts give none of the other tables
    ReloadGameplayLua(m_data, m_services);
    EXPECT_EQ(log.Count("bodyMass refused"), 1);
    ReloadGameplayLua(m_data, m_services);
    EXPECT_EQ(log.Count("bodyMass refused"), 1);

    preset.bodyMass = -2.0f;
    ReloadGameplayLua(m_data, m_services);
    EXPECT_EQ(log.Count("bodyMass refused"), 2);

    // A vehicle not yet configured is left alone.
    v.m_configLoaded = false;
    preset.bodyMass = -3.0f;
    ReloadGameplayLua(m_data, m_services);
    EXPECT_EQ(log.Count("bodyMass refused"), 2);
}

}  // namespace
}  // namespace tavik::test
