// The HUD manager against a spy script: which script widgets a race's rules
// give each HUD and the whole screen, and what their objects are made with.
#include "hud/hud_manager.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/race_rules.h"
#include "gameplay/controller_task.h"
#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "hud/lua_hud_widgets.h"
#include "hud/pause_menu.h"
#include "lua/lua_support.h"
#include "online/expo_competition.h"
#include "script/game_lua_types.h"
#include "tavik/ui/gui_context.h"
#include "vehicle/vehicle_export.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "gameplay/reset_system.h"
#include "tavik/core/alloc/stack.h"
#include "support/heap_block_count.h"
#include "tavik/core/heap.h"

namespace tavik::test {
namespace {

// Every table's New counts its objects and keeps the number of arguments it
// was given after self.
constexpr const char* kHudSpyScript = R"(
Made, Args = {}, {}
local function spy(name)
  local class = {}
  function class:New(...)
    assert(self == class)
    Made[name] = (Made[name] or 0) + 1
    Args[name] = select('#', ...)
    return setmetatable({ name = name }, { __index = class })
  end
  return class
end
for _, name in ipairs({ 'Layout', 'SectorHud', 'LapTimeHud', 'RaceTimeHud', 'PlayerNameHud', 'FlightHud',
                        'ControlsHud', 'SectorBoxesHud', 'TeamStatsHud', 'LeaderboardHud', 'PinEntry' }) do
  _G[name] = spy(name)
end
function ControlsHud:GetIconTracker() return nil end
function PinEntry:IsFinished() return false end
-- The layout pass's calls in order, as "table.method".
Calls = {}
local function note(name, method)
  return function() Calls[#Calls + 1] = name .. '.' .. method end
end
Layout.BeginLayout, Layout.EndLayout = note('Layout', 'BeginLayout'), note('Layout', 'EndLayout')
for _, name in ipairs({ 'SectorHud', 'LapTimeHud', 'RaceTimeHud', 'PlayerNameHud', 'PinEntry' }) do
  _G[name].Draw = note(name, 'Draw')
end
-- The instruments' panels draw unnoted.
for _, name in ipairs({ 'FlightHud', 'ControlsHud', 'SectorBoxesHud', 'TeamStatsHud', 'LeaderboardHud' }) do
  _G[name].Draw = function() end
end
function TakeCalls()
  local text = table.concat(Calls, ' ')
  Calls = {}
  return text
end
)";

// Gives the tests a Lua state whose widget tables are spies, so a manager can be built from race
// rules and judged by which objects it asked the scripts for. Widgets are checked twice: on the
// C++ side through the manager's members, and on the script side through the Made and Args tables.
class HudManagerTest : public LuaFixture {
protected:
    HudManagerTest() {
        // The functions defined below build their colours through GcNew, so the types have to be
        // registered before one of them is called.
        RegisterGameLuaTypes(L);
        Run(kHudSpyScript);
        Run("sectorupgrades = { TeamColourNames = function() return { 'Red', 'Blue' } end, "
            "NameHUDColours = function() local z = GcNew.Vec4(0, 0, 0, 0) "
            "return GcNew.SectorBarrierColours(z, z, z, z, z, z, z, z, z, 0) end }");
        TryGetGlobal(m_sectorUpgrades, L, LuaGlobalKey("sectorupgrades", true));
    }
    // Release needs the Lua state. It belongs to the base class, which is destroyed after this
    // body has run.
    ~HudManagerTest() override { m_sectorUpgrades.Release(L); }

    HudManager& Make(const RaceRules& rules, u32 players) { return MakeIn(m_scope.Get(), rules, players); }
    // The scope owns the manager, and the reference is good until that scope ends. Tests that
    // build one manager per case pass a shorter scope, so the managers do not pile up in m_scope.
    HudManager& MakeIn(Scope& scope, const RaceRules& rules, u32 players) {
        return *scope.New<HudManager>(scope, TaskSection(), TaskSection(), TaskSection(), state.get(), nullptr,
                                      players, rules, nullptr, nullptr, nullptr, nullptr, &m_sectorUpgrades);
    }
    // Counts add up over the managers built in a test. A table whose New has not run has no entry,
    // and "or 0" keeps nil from reaching stoi.
    int Made(const char* table) {
        const std::string n = Eval((std::string("Made.") + table + " or 0").c_str());
        return std::stoi(n);
    }

    LocalScope<1 << 18> m_scope;
    // Managers receive the address of this reference, so it has to stay filled while they are in
    // use.
    LuaTableReference m_sectorUpgrades;
};

// Per race type: which of the per-HUD and shared widgets it has.
struct ElementRow {
    u32 winCondition;
    bool sectorHud, lapTimeHud, controlsHud;
    bool leaderboard, sectorBoxes, raceTimeWithoutLimit, raceTimeWithLimit;
};
// The first column is the number that the test casts to GameRules. Free drive is the one row with
// a race clock when no limit is set; row 1 has no clock even with one.
constexpr ElementRow kElementRows[] = {
    {0, true, false, true, false, true, false, true},    // main menu
    {1, false, false, false, false, false, false, false},
    {2, true, false, true, false, true, false, true},    // team race
    {3, true, true, true, false, true, false, true},     // free for all
    {4, true, true, true, true, false, false, true},     // time trial
    {5, true, false, true, false, true, true, true},     // free drive: its clock always
    {6, true, false, true, false, true, false, true},    // all sectors captured
    {7, true, false, true, false, true, false, true},    // team sectors captured
};

// Runs 32 combinations: eight race types, with capture on and off, with and without a time limit.
TEST_F(HudManagerTest, TheRaceRulesDecideWhichWidgetsEachHudAndTheScreenHave) {
    for (const ElementRow& row : kElementRows)
        for (bool capture : {false, true})
            for (u32 limit : {0u, 90u}) {
                SCOPED_TRACE(testing::Message() << "w " << row.winCondition << " capture " << capture << " limit "
                                                << limit);
                RaceRules rules;
                rules.winCondition = GameRules(row.winCondition);
                rules.sectorCaptureAllowed = capture;
                rules.timeLimit = limit;
                // Ends with the round and takes the manager with it; otherwise 32 managers would
                // have to fit into m_scope's 256 KiB.
                Scope scope(m_scope.Get(), "race");
                HudManager& hud = *scope.New<HudManager>(scope, TaskSection(), TaskSection(), TaskSection(),
                                                         state.get(), nullptr, 2, rules, nullptr, nullptr, nullptr,
                                                         nullptr, &m_sectorUpgrades);
                // Goes over the four slots for two players, so it also shows that slots 2 and 3
                // stay empty.
                for (u32 h = 0; h < HudManager::kMaxLocalControllers; ++h) {
                    const bool has = h < 2;
                    EXPECT_EQ(bool(hud.m_popups[h]), has) << h;
                    EXPECT_EQ(bool(hud.m_notifications[h]), has) << h;
                    EXPECT_EQ(bool(hud.m_flightHud[h]), has) << h;
                    EXPECT_EQ(bool(hud.m_playerNameHud[h]), has) << h;
                    EXPECT_EQ(bool(hud.m_sectorHud[h]), has && row.sectorHud) << h;
                    EXPECT_EQ(bool(hud.m_lapTimeHud[h]), has && row.lapTimeHud) << h;
                    EXPECT_EQ(bool(hud.m_controlsHud[h]), has && row.controlsHud) << h;
                    // The reset prompt follows the capture rule alone, whatever the race type: it
                    // is there when sectors cannot be captured.
                    EXPECT_EQ(hud.HasResetHud(h), has && !capture) << h;
                    if (SectorHud2* s = hud.m_sectorHud[h].Get()) {
                        EXPECT_EQ(s->m_sectorCapture, capture);
                        EXPECT_TRUE(s->m_enabled);
                        EXPECT_FALSE(s->m_table.Empty());
                    }
                    if (LapTimeHud2* l = hud.m_lapTimeHud[h].Get()) {
                        // Lap time and race time start switched off and are turned on by
                        // ShowRaceHuds, while the sector and name widgets are on from the start.
                        EXPECT_FALSE(l->m_enabled);
                    }
                    if (PlayerNameHud* p = hud.m_playerNameHud[h].Get()) {
                        EXPECT_TRUE(p->m_enabled);
                        EXPECT_TRUE(p->m_raceStarted);
                    }
                }
                EXPECT_EQ(bool(hud.m_leaderboardHud), row.leaderboard);
                EXPECT_EQ(bool(hud.m_sectorBoxesHud), row.sectorBoxes);
                // A limit of 0 means none, which selects the other column of the row.
                EXPECT_EQ(bool(hud.m_raceTimeHud), limit ? row.raceTimeWithLimit : row.raceTimeWithoutLimit);
                if (RaceTimeHud2* r = hud.m_raceTimeHud.Get()) {
                    EXPECT_EQ(r->m_timeLimit, float(limit));
                    EXPECT_FALSE(r->m_enabled);
                }
                if (SectorBoxesHud2* b = hud.m_sectorBoxesHud.Get()) {
                    EXPECT_TRUE(b->m_enabled);
                    EXPECT_FALSE(b->m_boxesTable.Empty());
                    EXPECT_FALSE(b->m_teamStatsTable.Empty());
                }
                EXPECT_FALSE(hud.m_layout.Empty());
            }
}

// The competition service in one of its set-ups.
class CompetitionStandIn final : public ExpoCompetition {
public:
    explicit CompetitionStandIn(const char* mode) : m_config(ExpoCompetitionConfig::FromMode(mode)) {}
    void Update(float) override {}
    const ExpoCompetitionConfig& Config() const override { return m_config; }

private:
    // A member and not a temporary, because Config hands out a reference to it.
    ExpoCompetitionConfig m_config;
};

TEST_F(HudManagerTest, TheRulesAndTheCompetitionDecideTheSelectsAndThePinEntry) {
    struct Case {
        const char* name;
        u32 winCondition;
        bool teamSelect, vehicleSelect, competitionRace;
        const char* forcedVehicle;
        const char* service;  // the competition's mode; null: no service
        // What each HUD has and which select starts open; the vehicle
        // select's team once it was opened, -1 before.
        bool hasTeam, hasVehicle, hasPin;
        bool teamOpen, vehicleOpen;
        s32 vehicleTeam;
    };
    // Used as the competition's mode: in a competition race this one brings the PIN entry, while
    // the mode "local" does not.
    const char* const server = "comp.example";
    // In a free for all the vehicle select already has team 0, even where a competition race with
    // a service holds it closed. In a team race it stays at -1, since the team select comes first.
    // A service changes nothing outside a competition race, and a competition race without a
    // service opens its select as usual.
    const Case cases[] = {
        // name                             w  team   vehicle competition forced  service
        //                                     has team, has vehicle, PIN; team open, vehicle open, its team
        {"free for all", 3, true, true, false, "", nullptr, false, true, false, false, true, 0},
        {"team race", 2, true, true, false, "", nullptr, true, true, false, true, false, -1},
        {"team sectors", 7, true, true, false, "", nullptr, true, true, false, true, false, -1},
        {"team race without its select", 2, false, true, false, "", nullptr, false, true, false, false, false, -1},
        {"no vehicle select", 3, true, false, false, "", nullptr, false, false, false, false, false, -1},
        {"forced vehicle", 3, true, true, false, "korvo_gt", nullptr, false, false, false, false, false, -1},
        {"competition without the service", 3, true, true, true, "", nullptr, false, true, false, false, true, 0},
        {"competition, server set-up", 3, true, true, true, "", server, false, true, true, false, false, 0},
        {"team competition, server set-up", 2, true, true, true, "", server, true, true, true, false, false, -1},
        {"competition, local set-up", 3, true, true, true, "", "local", false, true, false, false, false, 0},
        {"service outside a competition race", 3, true, true, false, "", server, false, true, false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaceRules rules;
        rules.winCondition = GameRules(c.winCondition);
        rules.inGameTeamSelect = c.teamSelect;
        rules.inGameVehicleSelect = c.vehicleSelect;
        rules.isCompetition = c.competitionRace;
        rules.forcedVehicle = c.forcedVehicle;
        // Declared before the scope, so it is destroyed after the manager that was given its
        // address.
        std::optional<CompetitionStandIn> service;
        if (c.service) service.emplace(c.service);
        Scope scope(m_scope.Get(), "race");
        HudManager& hud = *scope.New<HudManager>(scope, TaskSection(), TaskSection(), TaskSection(), state.get(),
                                                 nullptr, 2, rules, nullptr, nullptr, nullptr,
                                                 service ? &*service : nullptr, &m_sectorUpgrades);
        for (u32 h = 0; h < 2; ++h) {
            EXPECT_EQ(hud.HasTeamSelect(h), c.hasTeam);
            EXPECT_EQ(hud.m_teamSelect[h].visible, c.teamOpen);
            EXPECT_EQ(hud.m_teamSelect[h].chosenTeam, 0) << "the player's team";
            EXPECT_EQ(hud.HasVehicleSelect(h), c.hasVehicle);
            EXPECT_EQ(hud.m_vehicleSelect[h].visible, c.vehicleOpen);
            EXPECT_EQ(hud.m_vehicleSelect[h].team, c.vehicleTeam);
            // Follows the win condition alone, so it is set even for a HUD whose vehicle select
            // does not exist.
            EXPECT_EQ(hud.m_vehicleSelect[h].m_teamGame, c.winCondition == 2 || c.winCondition == 7);
            EXPECT_EQ(hud.m_pinEntry[h].exists, c.hasPin);
            EXPECT_EQ(hud.m_pinEntry[h].visible, c.hasPin);
            EXPECT_EQ(hud.m_pinEntry[h].m_table.Empty(), !c.hasPin);
        }
        // One object for each of the two HUDs.
        EXPECT_EQ(Made("PinEntry"), c.hasPin ? 2 : 0);
        // The count would otherwise carry over into the next case, where a race without a PIN
        // entry expects 0.
        Run("Made.PinEntry = nil");
    }
}

TEST_F(HudManagerTest, ObjectsAreMadeWithTheSceneScopeExceptTheSectorBoxesTwo) {
    RaceRules rules;
    // Free drive has both the race clock without a time limit and the sector boxes, so the tables
    // asked about below are really instantiated.
    rules.winCondition = GameRules::FreeDrive;
    Make(rules, 1);
    // The spy counts with select('#'), which includes nil arguments, so these numbers hold even
    // where a null pointer is passed as nil.
    EXPECT_EQ(Eval("Args.Layout"), "1");
    EXPECT_EQ(Eval("Args.SectorHud"), "3");
    EXPECT_EQ(Eval("Args.RaceTimeHud"), "3");
    EXPECT_EQ(Eval("Args.SectorBoxesHud"), "2");
    EXPECT_EQ(Eval("Args.TeamStatsHud"), "2");
    EXPECT_EQ(Made("Layout"), 1);
    EXPECT_EQ(Made("PlayerNameHud"), 1);
}

TEST_F(HudManagerTest, MissingTablesLeaveTheWidgetsWithoutObjects) {
    // Two ways to fail: a global that is not there, and one that is a number and not a table.
    Run("Layout, FlightHud = nil, 42");
    RaceRules rules;
    rules.winCondition = GameRules::FreeForAll;
    ExpectAssertions expect;  // the failed lookups are reported
    HudManager& hud = Make(rules, 1);
    EXPECT_TRUE(hud.m_layout.Empty());
    // The widget itself is still built, with an empty table reference; only its script object is
    // missing, and its neighbours get theirs.
    ASSERT_TRUE(hud.m_flightHud[0]);
    EXPECT_TRUE(hud.m_flightHud[0]->m_table.Empty());
    EXPECT_FALSE(hud.m_sectorHud[0]->m_table.Empty());
}

TEST_F(HudManagerTest, ZeroOrTooManyPlayersAreReported) {
    RaceRules rules;
    {
        // The braces end this collector before the second one starts, so the two managers' reports
        // stay apart.
        ExpectAssertions expect;
        HudManager& hud = Make(rules, 0);
        EXPECT_TRUE(expect.Saw("0 < numLocalPlayers"));
        EXPECT_FALSE(hud.HasHud(0));
        EXPECT_FALSE(hud.m_flightHud[0]);
    }
    ExpectAssertions expect;
    // One more than the four slots. Each array's size check reports it, and the construction goes
    // on with four HUDs.
    HudManager& hud = Make(rules, 5);
    EXPECT_TRUE(expect.Saw("sizeof( ArraySize_( m_popups ).elems ) >= numLocalPlayers"));
    EXPECT_TRUE(expect.Saw("sizeof( ArraySize_( m_vehicleSelects ).elems ) >= numLocalPlayers"));
    // The manager for zero players made no object, so the four counted here come from this one.
    EXPECT_EQ(Made("FlightHud"), 4);  // the four HUDs there is room for
    EXPECT_TRUE(hud.m_flightHud[3]);
}

// A race frame of two local drivers (vehicles 0 and 1 in viewports 0 and 1)
// over two viewport contexts and the full screen's.
class HudLayoutPass : public HudManagerTest {
protected:
    // Sets up a race that is 10 seconds old, started at 100 and now at 110, with a limit of 90, so
    // it counts as running until a test changes that. The views point into this fixture's own
    // arrays, which lets a test change a checkpoint or an input index and see it in the next pass.
    HudLayoutPass() {
        m_rules.winCondition = GameRules::FreeForAll;
        m_rules.timeLimit = 90;
        m_time.time = 110.0;
        m_time.dt = 1.0f / 60.0f;
        m_visual.raceStarted = true;
        m_visual.raceStartTime = 100.0;
        m_visual.checkpoints = ArrayView<CheckpointData>(m_checkpoints, 2);
        m_visual.sectorData = &m_sectors;
        m_visual.players = &m_players;
        m_visual.vehicleVisual = &m_vehicles;
        m_vehicles.vehicles = ArrayView<VehicleData>(m_vehicleData, 2);
        m_players.viewports = ArrayView<PlayerVisual::Viewport>(m_viewports, 2);
        m_players.names = ArrayView<PlayerVisual::Name>(m_names, 2);
        m_players.inputIndices = ArrayView<s32>(m_inputIndices, 2);
        m_names[0].name = "Ada";
        m_names[0].vehicleIndex = 0;
        m_names[1].name = "Bo";
        m_names[1].vehicleIndex = 1;
        for (u32 i = 0; i < 3; ++i) m_contexts[i] = &m_gui[i];
    }
    HudManager& Race(u32 players = 2) { return Race(m_scope.Get(), players); }
    HudManager& Race(Scope& scope, u32 players) {
        HudManager& hud = MakeIn(scope, m_rules, players);
        // Without this the lap time and race time widgets would stay switched off and be missing
        // from the recorded calls.
        hud.ShowRaceHuds();
        return hud;
    }
    // One pass over the first n contexts; the calls it made.
    std::string Pass(HudManager& hud, u32 n = 3) {
        hud.UpdateGui(m_frame.Get(), *state, ArrayView<Ptr<GuiContext>>(m_contexts, n), m_time, m_visual, 3, m_inputs,
                      nullptr, nullptr, nullptr, ArrayView<LeaderboardScore>());
        // Frame memory is given back after each pass, so a test can run as many passes as it likes
        // in one small scope.
        m_frame.Get().Unwind();
        // TakeCalls also empties the list, so each pass is compared with its own calls alone.
        return Eval("TakeCalls()");
    }

    RaceRules m_rules;
    LocalScope<1 << 16> m_frame;
    FrameTimeSample m_time;
    GameVisual m_visual;
    CheckpointData m_checkpoints[2];
    VehicleData m_vehicleData[2];
    VehicleVisuals m_vehicles;
    SectorData m_sectors;
    PlayerVisual m_players;
    // The numbers are the viewport, its camera and its vehicle, as in the fixture's description:
    // the two drivers have vehicles 0 and 1.
    PlayerVisual::Viewport m_viewports[2] = {{0, 0, 0}, {1, 1, 1}};
    PlayerVisual::Name m_names[2];
    s32 m_inputIndices[2] = {0, 1};
    UserInputs m_inputs{2};
    GuiContext m_gui[3] = {GuiContext(nullptr), GuiContext(nullptr), GuiContext(nullptr)};
    Ptr<GuiContext> m_contexts[3];
};

// One viewport's draws in order. The leading space lets the expected text be put together by
// simple joining. The flight and controls panels draw too, but their spies do not note it.
constexpr const char* kViewport = " PlayerNameHud.Draw LapTimeHud.Draw SectorHud.Draw";

TEST_F(HudLayoutPass, FramesTheSharedThenEachRacingViewportsWidgets) {
    HudManager& hud = Race();
    // The shared race clock comes first, then one group for each viewport, all between the two
    // layout calls.
    const std::string full = std::string("Layout.BeginLayout RaceTimeHud.Draw") + kViewport + kViewport +
                             " Layout.EndLayout";
    EXPECT_EQ(Pass(hud), full);

    PauseMenuVisual pause;
    m_visual.pauseMenu = &pause;
    EXPECT_EQ(Pass(hud), full) << "a closed pause menu hides nothing";
    pause.visible = true;
    EXPECT_EQ(Pass(hud), "") << "nothing at all under the pause menu, not even the layout";
    m_visual.pauseMenu = nullptr;

    // A finished vehicle loses its own viewport's widgets, while the shared clock and the other
    // viewport go on.
    m_checkpoints[1].finished = true;
    EXPECT_EQ(Pass(hud), std::string("Layout.BeginLayout RaceTimeHud.Draw") + kViewport + " Layout.EndLayout");
    m_checkpoints[1].finished = false;

    // A viewport without a context is skipped, and the one before it still draws.
    m_contexts[1] = nullptr;
    EXPECT_EQ(Pass(hud), std::string("Layout.BeginLayout RaceTimeHud.Draw") + kViewport + " Layout.EndLayout");
    m_contexts[1] = &m_gui[1];
    // One context: the full screen's is viewport 0's, and viewport 1 has none.
    EXPECT_EQ(Pass(hud, 1), std::string("Layout.BeginLayout RaceTimeHud.Draw") + kViewport + " Layout.EndLayout");

    // The two ways of not racing: not started yet with a finish time of 0, and started but already
    // finished at 30. The layout is still opened and closed around nothing.
    for (double finish : {0.0, 30.0}) {
        m_visual.raceStarted = finish > 0.0;
        m_visual.raceFinishTime = finish;
        EXPECT_EQ(Pass(hud), "Layout.BeginLayout Layout.EndLayout") << "no race running, finish " << finish;
    }
}

TEST_F(HudLayoutPass, WithoutALayoutObjectTheWidgetsStillDraw) {
    Run("Layout = nil");
    ExpectAssertions expect;  // the missing table is reported once, at construction
    HudManager& hud = Race(1);
    EXPECT_EQ(Pass(hud), std::string("RaceTimeHud.Draw") + kViewport);
    // Still one after the pass, so drawing without a layout does not report it again.
    EXPECT_EQ(expect.Count(), 1);
}

// A PIN entry with nothing left to enter opens the next select, and runs
// for a finished vehicle too, whose widgets are gone.
TEST_F(HudLayoutPass, ADonePinEntryOpensTheTeamSelectElseTheVehicleSelectOfTeamZero) {
    struct Case {
        const char* name;
        bool teamSelect, vehicleSelect;
        s32 controller;
        bool finished;
        bool teamOpen, vehicleOpen;
    };
    // The fourth value is the player's input index: -1 means no controller, which leaves nothing
    // to enter, and 0 means there is one that still has to.
    const Case cases[] = {
        {"team select", true, true, -1, false, true, false},
        {"vehicle select", false, true, -1, false, false, true},
        {"neither", false, false, -1, false, false, false},
        {"finished vehicle", true, true, -1, true, true, false},
        {"still entering", true, true, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scope race(m_scope.Get(), "race");
        HudManager& hud = Race(race, 1);
        // The race has one HUD here, so the fixture's second viewport is left out.
        m_players.viewports = ArrayView<PlayerVisual::Viewport>(m_viewports, 1);
        m_inputIndices[0] = c.controller;
        m_checkpoints[0].finished = c.finished;
        HudManager::PinEntry& pin = hud.m_pinEntry[0];
        // These rules are no competition, so the entry is switched on by hand.
        pin.exists = pin.visible = true;
        // The flags alone would leave the entry without a script object, and its Draw could not be
        // recorded.
        if (pin.m_table.Empty()) NewLuaHudWidget(pin.m_table, *state, "PinEntry", &race, nullptr, nullptr);
        hud.m_teamSelect[0].exists = c.teamSelect;
        hud.m_vehicleSelect[0].exists = c.vehicleSelect;
        // The competition's selects wait for the entry.
        hud.m_vehicleSelect[0].visible = false;
        // Set to a wrong team first, so the 0 expected below must come from the opening of the
        // select.
        hud.m_vehicleSelect[0].team = 1;
        const std::string calls = Pass(hud);
        EXPECT_EQ(hud.m_teamSelect[0].visible, c.teamOpen);
        EXPECT_EQ(hud.m_vehicleSelect[0].visible, c.vehicleOpen);
        if (c.vehicleOpen) {
            EXPECT_EQ(hud.m_vehicleSelect[0].team, 0);
        }
        EXPECT_TRUE(pin.visible) << "the entry stays active";
        // Finishing takes away the viewport's widgets but not the entry's work: the team select
        // still opens in that case.
        const std::string widgets = c.finished ? "" : std::string(kViewport);
        const std::string entry = c.controller >= 0 ? " PinEntry.Draw" : "";
        EXPECT_EQ(calls, "Layout.BeginLayout RaceTimeHud.Draw" + widgets + entry + " Layout.EndLayout");
    }
}

// The selects' records after the ticks: only for a select that exists and
// is open, none at all while they are hidden, which leaves them as they were.
TEST_F(HudLayoutPass, OpenSelectsGiveRecordsUnlessHidden) {
    // The hide flag and the select's own flags are separate: a record needs exists and open both
    // set and hide not set.
    struct Case {
        const char* name;
        bool hide;
        bool teamExists, teamOpen, vehicleExists, vehicleOpen;
        bool teamRecord, vehicleRecord;
    };
    const Case cases[] = {
        {"both open", false, true, true, true, true, true, true},
        {"both open, hidden", true, true, true, true, true, false, false},
        {"closed", false, true, false, true, false, false, false},
        {"open flags without selects", false, false, true, false, true, false, false},
        {"vehicle select only", false, false, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scope race(m_scope.Get(), "race");
        HudManager& hud = Race(race, 2);
        for (u32 h = 0; h < 2; ++h) {
            hud.m_teamSelect[h].exists = c.teamExists;
            hud.m_teamSelect[h].visible = c.teamOpen;
            hud.m_vehicleSelect[h].exists = c.vehicleExists;
            hud.m_vehicleSelect[h].visible = c.vehicleOpen;
        }
        // Pressed on controller 1 alone, so HUD 0 must keep its team.
        m_inputs.users[1].menu.right.presses = 1;
        const HudManagerVisual* out = hud.OnPostUpdate(m_frame.Get(), m_visual, &m_players, nullptr, c.hide, m_inputs);
        // The returned record is there even when the selects are hidden; just its select entries
        // are null.
        ASSERT_TRUE(out);
        for (u32 h = 0; h < 2; ++h) {
            EXPECT_EQ(out->teamSelect[h] != nullptr, c.teamRecord) << "HUD " << h;
            EXPECT_EQ(out->vehicleSelect[h] != nullptr, c.vehicleRecord) << "HUD " << h;
            EXPECT_EQ(hud.m_teamSelect[h].visible, c.teamOpen) << "HUD " << h;
            EXPECT_EQ(hud.m_vehicleSelect[h].visible, c.vehicleOpen) << "HUD " << h;
        }
        // HUD 1 reads controller 1, whose right button picks blue.
        EXPECT_EQ(hud.m_teamSelect[0].chosenTeam, 0);
        // The press counts only when the team select gave a record, so a hidden, closed or missing
        // one does not take it.
        EXPECT_EQ(hud.m_teamSelect[1].chosenTeam, c.teamRecord ? 1 : 0);
        m_inputs.users[1].menu.right.presses = 0;
        // Comes after the last check, because the records may lie in frame memory.
        m_frame.Get().Unwind();
    }
}

// Works on a select without a manager. Two opposite presses cancel out, so a held choice survives
// whichever side it was on.
TEST_F(HudLayoutPass, TheTeamButtonsPickATeamOnlyAlone) {
    struct Case {
        const char* name;
        u8 left, right;
        s32 before, after;
    };
    const Case cases[] = {
        {"left", 1, 0, 1, 0},           {"right", 0, 1, 0, 1},  {"both keep red", 1, 1, 0, 0},
        {"both keep blue", 1, 1, 1, 1}, {"neither", 0, 0, 1, 1},
    };
    HudManager::TeamSelect select;
    select.visible = true;
    select.m_data.width = 400;
    select.m_data.height = 200;
    select.quad.m_materialIndex = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select.chosenTeam = c.before;
        m_inputs.users[0].menu.left.presses = c.left;
        m_inputs.users[0].menu.right.presses = c.right;
        const TeamSelectVisual* out = select.Update(m_frame.Get(), "", m_inputs.users[0].menu);
        ASSERT_TRUE(out);
        EXPECT_EQ(select.chosenTeam, c.after);
        EXPECT_EQ(out->draw.material, 7);
        // The quad is centred on a 1920 by 1080 screen: (1920 - 400) / 2 = 760 and (1080 - 200) /
        // 2 = 440. Adding the size gives 1160 and 640.
        EXPECT_FLOAT_EQ(out->draw.quad.x0, 760.0f);
        EXPECT_FLOAT_EQ(out->draw.quad.y0, 440.0f);
        EXPECT_FLOAT_EQ(out->draw.quad.x1, 1160.0f);
        EXPECT_FLOAT_EQ(out->draw.quad.y1, 640.0f);
        EXPECT_EQ(m_inputs.users[0].menu.left.presses, c.left) << "the buttons are only read";
    }
    m_inputs.users[0].menu.left.presses = m_inputs.users[0].menu.right.presses = 0;
    select.visible = false;
    // The team starts at 0 with the right button down, so a closed select that still listened
    // would show up as 1.
    select.chosenTeam = 0;
    m_inputs.users[0].menu.right.presses = 1;
    EXPECT_EQ(select.Update(m_frame.Get(), "", m_inputs.users[0].menu), nullptr);
    EXPECT_EQ(select.chosenTeam, 0) << "a closed select takes no choice";
    m_inputs.users[0].menu.right.presses = 0;
    m_frame.Get().Unwind();
}

TEST_F(HudLayoutPass, TheRaceStartAndTheSwitchesSetTheWidgetsFlags) {
    // Uses Make and not Race, because the flags have to be looked at around a ShowRaceHuds call of
    // the test's own.
    HudManager& hud = Make(m_rules, 2);
    // Set beforehand to show that the race start leaves an open PIN entry alone.
    hud.m_pinEntry[1].visible = true;
    hud.ShowRaceHuds();
    for (u32 h = 0; h < 2; ++h) {
        EXPECT_TRUE(hud.m_sectorHud[h]->m_raceStarted);
        EXPECT_TRUE(hud.m_controlsHud[h]->m_raceStarted);
        EXPECT_TRUE(hud.m_lapTimeHud[h]->m_enabled && hud.m_lapTimeHud[h]->m_raceStarted);
    }
    EXPECT_TRUE(hud.m_sectorBoxesHud->m_enabled && hud.m_sectorBoxesHud->m_raceStarted);
    EXPECT_TRUE(hud.m_raceTimeHud->m_enabled && hud.m_raceTimeHud->m_raceStarted);
    EXPECT_TRUE(hud.m_pinEntry[1].visible);

    hud.SetSectorHUDEnabled(1, false);
    EXPECT_TRUE(hud.m_sectorHud[0]->m_enabled);
    EXPECT_FALSE(hud.m_sectorHud[1]->m_enabled);
    // The boxes are shared by the whole screen, and switching off a single HUD's sector widget
    // switches them off as well.
    EXPECT_FALSE(hud.m_sectorBoxesHud->m_enabled);
    hud.SetLapTimeHUDEnabled(0, false);
    EXPECT_FALSE(hud.m_lapTimeHud[0]->m_enabled);
    EXPECT_TRUE(hud.m_lapTimeHud[1]->m_enabled);
    // HUD 2 does not exist with two players. Each call reports it once and returns without effect:
    // even the shared boxes stay off, although the first call asked for true.
    ExpectAssertions expect;
    hud.SetSectorHUDEnabled(2, true);
    hud.SetLapTimeHUDEnabled(2, true);
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_FALSE(hud.m_sectorBoxesHud->m_enabled);
}

TEST_F(HudLayoutPass, FourPlayersThreeHundredFramesTakeNothingFromTheEngineHeap) {
    // Local arrays for four players replace the fixture's arrays of two in the views below.
    PlayerVisual::Viewport viewports[4] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    CheckpointData checkpoints[4];
    VehicleData vehicles[4];
    PlayerVisual::Name names[4];
    s32 inputs[4] = {0, 1, 2, 3};
    ResetData resets[4] = {};
    for (u32 i = 0; i < 4; ++i) {
        names[i].name = "Driver";
        names[i].vehicleIndex = s32(i);
    }
    m_players.viewports = ArrayView<PlayerVisual::Viewport>(viewports, 4);
    m_players.names = ArrayView<PlayerVisual::Name>(names, 4);
    m_players.inputIndices = ArrayView<s32>(inputs, 4);
    m_visual.checkpoints = ArrayView<CheckpointData>(checkpoints, 4);
    m_vehicles.vehicles = ArrayView<VehicleData>(vehicles, 4);
    m_visual.resets = ArrayView<ResetData>(resets, 4);
    // Four viewport contexts and one for the full screen.
    GuiContext gui[5] = {GuiContext(nullptr), GuiContext(nullptr), GuiContext(nullptr), GuiContext(nullptr),
                         GuiContext(nullptr)};
    Ptr<GuiContext> contexts[5] = {&gui[0], &gui[1], &gui[2], &gui[3], &gui[4]};
    UserInputs users(4);
    HudManager& hud = Race(4);
    // The noting spies would add a string to a table in each frame. Empty functions take their
    // place, so that the count below measures the HUD and not the recording.
    Run("Calls = nil; TakeCalls = nil; Layout.BeginLayout = function() end; Layout.EndLayout = Layout.BeginLayout");
    Run("for _, t in ipairs({ SectorHud, LapTimeHud, RaceTimeHud, PlayerNameHud }) do t.Draw = function() end end");
    // One frame's two halves, the drawing and the post-update, followed by the return of frame
    // memory. Pass is not used because it reads the calls back as text. The clock moves by 1/60 a
    // frame and reaches 115 after 300 frames, well inside the 90-second limit.
    const auto frame = [&](u32 i) {
        m_time.time = 110.0 + i / 60.0;
        m_visual.visualTime = m_time;
        hud.UpdateGui(m_frame.Get(), *state, ArrayView<Ptr<GuiContext>>(contexts, 5), m_time, m_visual, 3, users,
                      nullptr, nullptr, nullptr, ArrayView<LeaderboardScore>());
        m_visual.hudManager = hud.OnPostUpdate(m_frame.Get(), m_visual, &m_players, nullptr, false, users);
        m_frame.Get().Unwind();
    };
    frame(0);  // a first frame may set up what later ones reuse
    test::HeapBlockCount count;
    for (u32 i = 1; i <= 300; ++i) frame(i);
    EXPECT_EQ(count.Blocks(), 0);
    // A check on the counter itself: a deliberate allocation has to appear. The block is already
    // freed when it is read, so the counter adds up allocations and does not show live blocks.
    void* block = AlignedMalloc(16, 8, GlobalHeapTag());
    AlignedFree(block);
    EXPECT_EQ(count.Blocks(), 1) << "the count sees the engine heap";
}

TEST_F(HudManagerTest, TheControlsWidgetKeepsItsScriptsIconTracker) {
    RaceRules rules;
    HudManager& hud = Make(rules, 1);
    ASSERT_TRUE(hud.m_controlsHud[0]);
    // The spy returns nil, which is accepted as having no tracker.
    EXPECT_EQ(hud.m_controlsHud[0]->m_iconTracker, nullptr);
    // Replaces the method on the table that later objects look it up in, so the next manager gets
    // the wrong type.
    Run("function ControlsHud:GetIconTracker() return 'not a tracker' end");
    HudManager& wrong = Make(rules, 1);
    EXPECT_EQ(wrong.m_controlsHud[0]->m_iconTracker, nullptr);
    // Exactly one error in total, so the nil result of the first manager was not reported as one.
    ASSERT_EQ(errors.Calls(), 1) << "the script's wrong result is its error";
    EXPECT_NE(errors.messages[0].find("ControlIconTracker"), std::string::npos) << errors.messages[0];
}

}  // namespace
}  // namespace tavik::test
