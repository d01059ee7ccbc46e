// The flight, controls, sector-box and leaderboard widgets against a spy
// script that keeps each "Draw"'s arguments: what each widget works out of a
// frame, and the frames it skips.
#include "hud/race_hud_widgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/race_rules.h"
#include "gameplay/controller_task.h"
#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/plasma_system.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/vehicle_data.h"
#include "app/hud/lua_widget_frame.h"
#include "online/expo_competition.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/lua/bindlua.h"
#include "vehicle/copter.h"
#include "vehicle/vehicle_export.h"

namespace tavik::test {
namespace {

// Each widget table's objects keep their last "Draw" as a line of described
// arguments (tables as their entries 1..the largest key) and the call count;
// the sector objects keep what their inputs answered in Inputs[name], and
// the inputs themselves under box.
constexpr const char* kRaceWidgetSpy = R"(
Draws, Last, Inputs, Loadout = {}, {}, {}, {}
TheLayout = { isLayout = true }
local function scalar(v)
  if type(v) == 'number' then return string.format('%.4g', v) end
  return type(v) == 'userdata' and 'ud' or tostring(v)
end
local function describe(v)
  if type(v) == 'table' then
    if v.isLayout then return 'layout' end
    local n = 0
    for k in pairs(v) do if type(k) == 'number' and k > n then n = k end end
    local parts = {}
    for i = 1, n do parts[i] = scalar(v[i]) end
    return '{' .. table.concat(parts, ',') .. '}'
  end
  return scalar(v)
end
local function spy(name)
  local class = {}
  function class:New() return setmetatable({ name = name }, { __index = class }) end
  function class:Draw(...)
    local parts = {}
    for i = 1, select('#', ...) do parts[i] = describe((select(i, ...))) end
    Draws[name] = (Draws[name] or 0) + 1
    Last[name] = table.concat(parts, ' ')
    if name == 'SectorBoxesHud' or name == 'TeamStatsHud' then
      local inputs = select(5, ...)
      Inputs[name] = { box = inputs, NumTeams = inputs:NumTeams(), PlayersPerTeam = inputs:PlayersPerTeam(),
                       BestTimesText = inputs:BestTimesText(), Owners = inputs:Owners(),
                       VehicleTeams = inputs:VehicleTeams(), VehicleName = inputs:VehicleName(),
                       ShowFinish = inputs:ShowFinish() }
    end
  end
  return class
end
for _, name in ipairs({ 'FlightHud', 'ControlsHud', 'SectorBoxesHud', 'TeamStatsHud', 'LeaderboardHud' }) do
  _G[name] = spy(name)
end
function ControlsHud:GetIconTracker() return nil end
function ControlsHud:SetLoadout(texts, icons)
  Loadout = { texts = describe(texts), icons = describe(icons) }
  return {}
end
)";

// Joins the spy script to a frame of three vehicles. The visual data are views into the fixture's
// own arrays, so a test changes an array element and the next widget update sees it, without
// setting the views again.
class RaceHudWidgetsTest : public LuaWidgetFrame {
public:
    RaceHudWidgetsTest() : LuaWidgetFrame(kRaceWidgetSpy) {
        RegisterGameLuaTypes(L);
        m_visual.energies = ArrayView<EnergyData>(m_energies, 3);
        m_visual.plasmas = ArrayView<PlasmaData>(m_plasmas, 3);
        m_players.viewports = ArrayView<PlayerVisual::Viewport>(m_viewports, 1);
        m_players.inputIndices = ArrayView<s32>(m_inputIndices, 2);
        m_players.inputWords = ArrayView<u32>(m_inputWords, 2);
        // The id of a vehicle equals its index in the array, which lookups by vehicle rely on.
        for (u32 i = 0; i < 3; ++i) m_vehicleData[i].id = GameVehicleId::FromIndex(i);
    }
    // The widget consists of two Lua objects, the boxes and the team statistics, created from
    // separate script tables and handed over together.
    SectorBoxesHud2 MakeBoxes() {
        LuaTableReference boxes, stats;
        NewLuaHudWidget(boxes, *state, "SectorBoxesHud", nullptr, nullptr);
        NewLuaHudWidget(stats, *state, "TeamStatsHud", nullptr, nullptr);
        return SectorBoxesHud2(*state, boxes, stats);
    }

    EnergyData m_energies[3];
    PlasmaData m_plasmas[3];
    s32 m_inputIndices[2] = {0, -1};
    u32 m_inputWords[2] = {};
};

// ---- Flight ------------------------------------------------------------------

Mat4 HeadingTransform(TVec4<float> right, TVec4<float> up, TVec4<float> forward, TVec4<float> at) {
    return Mat4(right, up, forward, at);
}

// Pitch, roll and upY are the y parts of the forward, right and up axes, so they are sines and not
// angles: a nose 45 degrees up gives 0.707. The heading is the angle of the forward axis in the
// ground plane, 0 along +x and pi / 2 along +z.
TEST(FlightAttitude, LevelHeadingsAndATiltedNose) {
    const float s = std::sqrt(0.5f);
    const struct {
        const char* what;
        Mat4 m;
        FlightAttitude expected;
    } cases[] = {
        {"level along +x", HeadingTransform({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}), {0, 0, 1, 0}},
        {"level along +z", HeadingTransform({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}),
         {0, 0, 1, float(M_PI / 2)}},
        {"nose up 45 degrees along +z", HeadingTransform({1, 0, 0, 0}, {0, s, -s, 0}, {0, s, s, 0}, {0, 0, 0, 1}),
         {s, 0, s, float(M_PI / 2)}},
        {"rolled 90 degrees: right points down", HeadingTransform({0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {}),
         {0, -1, 0, float(M_PI / 2)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FlightAttitude a = FlightAttitudeOf(c.m);
        EXPECT_NEAR(a.pitch, c.expected.pitch, 1e-5f);
        EXPECT_NEAR(a.roll, c.expected.roll, 1e-5f);
        EXPECT_NEAR(a.upY, c.expected.upY, 1e-5f);
        EXPECT_NEAR(a.heading, c.expected.heading, 1e-5f);
    }
    EXPECT_STREQ(CopterModeName(0), "None");
    EXPECT_STREQ(CopterModeName(4), "Position");
    // Numbers on either side of the known modes must give a text and not read past the table of
    // names.
    EXPECT_STREQ(CopterModeName(7), "?");
    EXPECT_STREQ(CopterModeName(-1), "?");
}

TEST_F(RaceHudWidgetsTest, FlightReadOutOfACopterInFlight) {
    VehicleData& d = m_vehicleData[1];
    // Heading +z, 120 m up, flying forward and to the right.
    d.bodyTransform = HeadingTransform({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 120, 7, 1});
    d.linearVelocity = {3, 0, 4, 0};
    // The component id merely says that the vehicle has an energy store. The row is found by the
    // vehicle's index, which is why the value goes into row 1 although the id is built from 0. The
    // held 0.25 is shown as 25.
    d.energy = EnergyComponentId::FromIndex(0);
    m_energies[1].held = 0.25f;
    CopterState& copter = *FindCopterState(d.id);
    // The copter records do not belong to the fixture, so the old values are put back at the end
    // to keep this test from affecting others.
    const CopterState saved = copter;
    // Distinct values for motors and sticks make a swapped order visible in the recorded text.
    for (u32 i = 0; i < 4; ++i) copter.motorOutputs[i] = 0.5f * float(i);
    copter.inputY = 0.1f, copter.inputT = 0.2f, copter.inputR = 0.3f, copter.inputP = 0.4f;
    copter.mode = kCopterAngle;

    FlightHud hud = Make<FlightHud>("FlightHud");
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 1);
    EXPECT_EQ(Draws("FlightHud"), 0) << "not in flight mode";
    d.isAirmode = true;
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 1);
    // altitude, pitch, roll, upY, heading, speed, motors, sticks, local y, local x, mode, energy, plasma
    EXPECT_EQ(Last("FlightHud"), "ud 0.25 120 0 0 1 1.571 5 {0,0.5,1,1.5} {0.1,0.2,0.3,0.4} 0 3 Angle 25 0");

    // Heading +x (right is -z): the velocity in the vehicle's axes.
    d.bodyTransform = HeadingTransform({0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {5, 120, 7, 1});
    // The sideways speed is the velocity along the right axis, (0, 0, -1), so -4 in z becomes 4.
    // The vertical part stays 2, and the speed is the square root of 4 + 16, or 4.472.
    d.linearVelocity = {0, 2, -4, 0};
    copter.mode = 7;
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 1);
    EXPECT_EQ(Last("FlightHud"), "ud 0.25 120 0 0 1 0 4.472 {0,0.5,1,1.5} {0.1,0.2,0.3,0.4} 2 4 ? 25 0");
    copter = saved;
}

TEST_F(RaceHudWidgetsTest, FlightReadOutPastTheCopterRecordsHasNoMotorsOrMode) {
    // A view long enough for a vehicle index past the controller's records.
    std::vector<VehicleData> many(CopterStates::kCount + 2);
    std::vector<CheckpointData> checkpoints(many.size());
    m_vehicles.vehicles = ArrayView<VehicleData>(many.data(), u32(many.size()));
    // The checkpoint rows grow along with the vehicles, so that the copter records are the one
    // list too short for the chosen index.
    m_visual.checkpoints = ArrayView<CheckpointData>(checkpoints.data(), u32(checkpoints.size()));
    const u32 k = CopterStates::kCount + 1;
    many[k].isAirmode = true;
    many[k].bodyTransform = HeadingTransform({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 3, 0, 1});
    FlightHud hud = Make<FlightHud>("FlightHud");
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, s32(k));
    // The position and attitude are still drawn; the motors and sticks read as zeros and the mode
    // as an empty text, which shows as two spaces in a row.
    EXPECT_EQ(Last("FlightHud"), "ud 0.25 3 0 0 1 1.571 0 {0,0,0,0} {0,0,0,0} 0 0  0 0");
    // Outside the views: nothing.
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, s32(many.size()));
    EXPECT_EQ(Draws("FlightHud"), 1);
}

// ---- Controls ----------------------------------------------------------------

TEST(ControlsSlots, LevelsAndFillsByAbilityType) {
    // A slot whose type is among the upgrades takes its level and progress from the first matching
    // row, and a level of 3 shows no progress. For a track ability the fill is min(1, energy * 100
    // / cost) * readiness: 0.3 energy at a cost of 50 gives 0.6. The limit applies before the
    // readiness, so 0.6 energy at half readiness gives 0.5 and not 0.6.
    UpgradesComponentVisual upgrades;
    upgrades.types[0] = 5, upgrades.levels[0] = 3, upgrades.progress[0] = 0.7f;  // engine, maxed
    upgrades.types[1] = 6, upgrades.levels[1] = 1, upgrades.progress[1] = 0.4f;  // tyres
    upgrades.types[2] = 6, upgrades.levels[2] = 2, upgrades.progress[2] = 0.9f;  // a later tyres slot
    const struct {
        const char* what;
        s32 type;
        float cost, readiness, energy;
        bool hasUpgrades;
        s32 level;
        float fill;
    } cases[] = {
        {"engine at level 3: no fill", 5, 0, 0, 0, true, 3, 0.0f},
        {"tyres at level 1: the first tyres slot's fill", 6, 0, 0, 0, true, 1, 0.4f},
        {"capacitor not among the upgrades", 7, 0, 0, 0, true, 0, 0.0f},
        {"track ability, 0.3 energy of 50", 9, 50, 1, 0.3f, true, 0, 0.6f},
        {"track ability, 0.6 energy of 50", 9, 50, 1, 0.6f, true, 0, 1.0f},
        {"track ability, half ready", 9, 50, 0.5f, 0.6f, true, 0, 0.5f},
        {"track ability, no cost, no energy", 9, 0, 1, 0, true, 0, 0.0f},
        {"sector ability", 2, 50, 1, 1, true, 0, 0.0f},
        {"no upgrades row", 5, 0, 0, 0, false, 0, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VehicleData d;
        // Slot 1 is filled and asked for, while the upgrades sit in rows of their own order; the
        // match goes by type and not by position.
        d.abilityType[1] = AbilityConfig::AbilityType(c.type);
        d.abilityEnergyCost[1] = c.cost;
        d.abilityReadiness[1] = c.readiness;
        // Null stands for a vehicle without an upgrades row and has to give level 0 without a
        // fill.
        const ControlsHud::Slot slot = ControlsHud::SlotOf(d, c.hasUpgrades ? &upgrades : nullptr, 1, c.energy);
        EXPECT_EQ(slot.level, c.level);
        EXPECT_NEAR(slot.fill, c.fill, 1e-5f);
    }
}

TEST_F(RaceHudWidgetsTest, ControlsPanelGetsFlagsStoresAndSlots) {
    VehicleData& d = m_vehicleData[1];
    d.isBoosting = true;
    d.energy = EnergyComponentId::FromIndex(0);
    d.plasma = PlasmaComponentId::FromIndex(0);
    d.upgrades = UpgradesComponentId::FromIndex(0);
    m_energies[1].held = 0.3f;
    m_plasmas[1].held = 0.75f;
    d.abilityType[0] = AbilityConfig::AbilityType(5);
    d.abilityType[3] = AbilityConfig::AbilityType(9);
    d.abilityEnergyCost[3] = 50.0f;
    d.abilityReadiness[3] = 1.0f;
    UpgradesComponentVisual rows[2];
    // The right row is found by the vehicle stored in it. Taking the first row would show level 2
    // here instead of 1.
    rows[0].vehicle = GameVehicleId::FromIndex(0);  // another vehicle's
    rows[0].types[0] = 5, rows[0].levels[0] = 2;
    rows[1].vehicle = GameVehicleId::FromIndex(1);
    rows[1].types[0] = 5, rows[1].levels[0] = 1, rows[1].progress[0] = 0.5f;
    UpgradesVisual upgrades;
    upgrades.components = ArrayView<UpgradesComponentVisual>(rows, 2);
    m_visual.upgrades = &upgrades;

    ControlsHud hud = Make<ControlsHud>("ControlsHud");
    // The spy's GetIconTracker returns nil, so the widget has to work without a tracker.
    EXPECT_EQ(hud.m_iconTracker, nullptr);
    // The start flag is handed to one drawn frame and then cleared: the first flag of the recorded
    // arguments is true in the first update and false in the second.
    hud.m_raceStarted = true;
    UserInputs inputs;
    // No joystick database: no icon refresh, and no report for the missing tracker.
    hud.Update(*state, Gui(), m_layout, m_time, m_visual, 1, 0, inputs, nullptr);
    EXPECT_EQ(Last("ControlsHud"), "ud layout 0.25 true false true false 0.3 0.75 {1,0,0,0} {0.5,0,0,0.6}");
    EXPECT_FALSE(hud.m_raceStarted);
    // The DRS flag is the record's own, after the boost flag.
    d.isDrsActive = true;
    hud.Update(*state, Gui(), m_layout, m_time, m_visual, 1, 0, inputs, nullptr);
    EXPECT_EQ(Last("ControlsHud"), "ud layout 0.25 false false true true 0.3 0.75 {1,0,0,0} {0.5,0,0,0.6}");

    // Skipped: disabled, no vehicle, no players.
    const int before = Draws("ControlsHud");
    // Vehicle -1 and vehicle 3 lie just outside the three rows. The players are restored before
    // the widget is disabled, so each call is skipped for a single reason.
    hud.Update(*state, Gui(), m_layout, m_time, m_visual, -1, 0, inputs, nullptr);
    hud.Update(*state, Gui(), m_layout, m_time, m_visual, 3, 0, inputs, nullptr);
    m_visual.players = nullptr;
    hud.Update(*state, Gui(), m_layout, m_time, m_visual, 1, 0, inputs, nullptr);
    m_visual.players = &m_players;
    hud.m_enabled = false;
    hud.Update(*state, Gui(), m_layout, m_time, m_visual, 1, 0, inputs, nullptr);
    EXPECT_EQ(Draws("ControlsHud"), before);
}

TEST_F(RaceHudWidgetsTest, ControlsLoadoutArrivesAsTwoArrays) {
    ControlsHud hud = Make<ControlsHud>("ControlsHud");
    const char* const texts[] = {"Boost", "", "Tyres", "Steal", ""};
    const char* const icons[] = {"boost.png", "", "tyres.png", "steal.png", "none.png"};
    // Empty texts stay in the arrays as entries. Dropping them would shift the later names and
    // icons to the wrong slots.
    hud.SetLoadout(*state, ArrayView<const char* const>(texts, 5), ArrayView<const char* const>(icons, 5));
    EXPECT_EQ(Eval("Loadout.texts"), "{Boost,,Tyres,Steal,}");
    EXPECT_EQ(Eval("Loadout.icons"), "{boost.png,,tyres.png,steal.png,none.png}");
    // Without the method: reported, nothing left on the stack.
    Run("ControlsHud.SetLoadout = nil");
    // The failed call must leave the Lua stack at this height, or repeated failures would fill it
    // up.
    const int top = lua_gettop(L);
    ExpectAssertions failed;
    hud.SetLoadout(*state, ArrayView<const char* const>(texts, 5), ArrayView<const char* const>(icons, 5));
    EXPECT_EQ(failed.Count(), 1);
    EXPECT_EQ(lua_gettop(L), top);
}

// ---- Sector boxes --------------------------------------------------------------

TEST_F(RaceHudWidgetsTest, SectorBoxesSumTeamsOverEveryVehicle) {
    // Four vehicles, three checkpoint rows: teams 0, 3, 0 and 8.
    VehicleData vehicles[4];
    // Teams have the slots 0 to 7. Two vehicles share team 0, and team 8 lies just past the last
    // slot, so it must be left out of the sums and of the team count.
    const s32 teams[4] = {0, 3, 0, 8};
    for (u32 i = 0; i < 4; ++i) {
        vehicles[i].id = GameVehicleId::FromIndex(i);
        vehicles[i].team = teams[i];
        vehicles[i].energy = EnergyComponentId::FromIndex(i);
        vehicles[i].checkpoint = CheckpointComponentId::FromIndex(i);
        vehicles[i].raceNumber = 10 + i;
    }
    // Powers of two make a sum tell which vehicles went into it: team 0 gets 1 + 4 = 5, and the 8
    // of the vehicle without a team slot would be noticed at once.
    EnergyData energies[4] = {{1.0f}, {2.0f}, {4.0f}, {8.0f}};
    energies[0].spent = 0.5f;
    energies[2].wasted = 0.25f;
    m_vehicles.vehicles = ArrayView<VehicleData>(vehicles, 4);
    m_visual.energies = ArrayView<EnergyData>(energies, 4);
    vehicles[1].plasma = PlasmaComponentId::FromIndex(0);
    // The order is held, wasted, spent, as the checks below show. The row is again that of vehicle
    // 1, although its plasma id is built from 0.
    m_plasmas[1] = {0.5f, 0.125f, 0.25f};
    // A vehicle with a viewport counts as a local player; the others keep the default and do not.
    vehicles[0].viewport = 0;
    vehicles[2].isFusionOn = true;
    vehicles[2].fusionTime = 3.5f;
    vehicles[1].fusionTime = 9.0f;  // fusion off: -1
    m_checkpoints[0].racePosition = 2;
    m_checkpoints[1].racePosition = 1;
    m_checkpoints[1].lap = 2;
    // The distance shown is laps times track length plus the distance in the lap: 2 * 1000 + 250 =
    // 2250.
    m_checkpoints[1].trackLength = 1000.0f;
    m_checkpoints[1].trackDistance = 250.0f;
    m_checkpoints[1].sector = 3;
    m_checkpoints[1].lastKnownSectorPos = 0.5f;
    // 83.5 seconds are shown as 1'23:50. Sector 0 has no time and gets the placeholder text.
    m_sectors.sectorTime[1] = 83.5f;
    m_sectors.ownerTeam[1] = 3;
    m_sectors.ownerTeam[2] = 3;
    m_sectors.ownerTeam[3] = 9;  // no team slot

    SectorBoxesHudInputs in;
    // The 3 is the number of laps, against which the leader's lap is compared for the finish.
    ASSERT_TRUE(SectorBoxesHud2::BuildInputs(m_scope, m_visual, 3, in));
    EXPECT_EQ(std::vector<u32>(in.PlayersPerTeam, in.PlayersPerTeam + 8), (std::vector<u32>{2, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(in.NumTeams, 2u);
    EXPECT_FLOAT_EQ(in.EnergyHeld[0], 5.0f);
    EXPECT_FLOAT_EQ(in.EnergyHeld[3], 2.0f);
    EXPECT_FLOAT_EQ(in.EnergySpent[0], 0.5f);
    EXPECT_FLOAT_EQ(in.EnergyWasted[0], 0.25f);
    EXPECT_FLOAT_EQ(in.PlasmaHeld[3], 0.5f);
    EXPECT_FLOAT_EQ(in.PlasmaWasted[3], 0.125f);
    EXPECT_FLOAT_EQ(in.PlasmaSpent[3], 0.25f);
    // Team 3 owns two sectors. The sector owned by 9 adds to no count, yet the owner list passes
    // the 9 on unchanged.
    EXPECT_EQ(std::vector<s32>(in.SectorCount, in.SectorCount + 8), (std::vector<s32>{0, 0, 0, 2, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<s32>(in.Owners, in.Owners + 4), (std::vector<s32>{-1, 3, 3, 9}));
    EXPECT_STREQ(in.BestTimesText[0], "-'--:--");
    EXPECT_STREQ(in.BestTimesText[1], "1'23:50");
    EXPECT_STREQ(in.DiffTimesText[2], "--:--");
    EXPECT_FALSE(in.ShowFinish) << "the leader is on lap 2 of 3";

    // The views stop at the checkpoint rows; team 8 is still listed.
    ASSERT_EQ(in.NumVehicles, 3u);
    ASSERT_EQ(in.VehicleTeams.Size(), 3u);
    EXPECT_EQ(in.VehicleTeams[1], 3);
    EXPECT_TRUE(in.VehicleLocalPlayer[0]);
    EXPECT_FALSE(in.VehicleLocalPlayer[1]);
    EXPECT_FLOAT_EQ(in.VehicleFusionTime[1], -1.0f);
    EXPECT_FLOAT_EQ(in.VehicleFusionTime[2], 3.5f);
    EXPECT_EQ(in.VehicleRaceNumber[2], 12);
    EXPECT_EQ(in.VehicleName[0], nullptr);
    EXPECT_STREQ(in.VehicleName[1], "Ada");
    EXPECT_EQ(in.VehiclePosition[1], 1);
    EXPECT_EQ(in.VehicleSector[1], 3);
    EXPECT_FLOAT_EQ(in.VehicleLocation[1], 0.5f);
    EXPECT_FLOAT_EQ(in.VehicleDistance[1], 2250.0f);

    // The leader reaching the last lap shows the finish; a team of -1 is out of the sums.
    m_checkpoints[1].lap = 3;
    // The vehicle leaves the sums of team 0, which drops from two players to one, but stays in the
    // vehicle list with its -1.
    vehicles[2].team = -1;
    ASSERT_TRUE(SectorBoxesHud2::BuildInputs(m_scope, m_visual, 3, in));
    EXPECT_TRUE(in.ShowFinish);
    EXPECT_EQ(in.PlayersPerTeam[0], 1u);
    EXPECT_EQ(in.VehicleTeams[2], -1);

    // A vehicle without a checkpoint row gets zeros, with a warning.
    vehicles[1].checkpoint = CheckpointComponentId();
    {
        LogCapture log;
        ASSERT_TRUE(SectorBoxesHud2::BuildInputs(m_scope, m_visual, 3, in));
        EXPECT_TRUE(log.Has("vehicle 1 has no checkpoint row"));
    }
    EXPECT_EQ(in.VehiclePosition[1], 0);
    EXPECT_FLOAT_EQ(in.VehicleDistance[1], 0.0f);
    // Vehicle 1 was the leader. Its old row still says lap 3, but without a link to that row there
    // is no leader on the last lap, so the finish is not shown.
    EXPECT_FALSE(in.ShowFinish);
}

TEST_F(RaceHudWidgetsTest, SectorBoxesDrawBothObjectsWithTheRecordByName) {
    SectorBoxesHud2 hud = MakeBoxes();
    RaceRules rules;
    rules.winCondition = GameRules::TeamSectorsCaptured;
    m_visual.raceRules = &rules;
    m_sectors.sectorTime[0] = 61.0f;
    m_sectors.ownerTeam[0] = 1;
    m_vehicleData[1].team = 1;
    // The widget warns about vehicles without a checkpoint row; sharing row 0 is enough here,
    // since this test does not look at positions or distances.
    for (VehicleData& d : m_vehicleData) d.checkpoint = CheckpointComponentId::FromIndex(0);
    hud.m_raceStarted = true;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 3);
    EXPECT_EQ(Last("SectorBoxesHud"), "ud layout 0.25 true ud 1 true");
    EXPECT_EQ(Last("TeamStatsHud"), "ud layout 0.25 true ud 1 true") << "both see the start";
    // The flag is cleared after both objects are drawn. Clearing it between them would hide the
    // start from the statistics.
    EXPECT_FALSE(hud.m_raceStarted);
    EXPECT_EQ(Eval("Inputs.SectorBoxesHud.NumTeams"), "2");
    // Lua lists count from 1, so entry 1 belongs to team 0 with two vehicles and entry 2 to team 1
    // with one.
    EXPECT_EQ(Eval("Inputs.TeamStatsHud.PlayersPerTeam[1] .. ',' .. Inputs.TeamStatsHud.PlayersPerTeam[2]"), "2,1");
    EXPECT_EQ(Eval("Inputs.SectorBoxesHud.BestTimesText[1] .. Inputs.SectorBoxesHud.BestTimesText[2]"),
              "1'01:00-'--:--");
    EXPECT_EQ(Eval("Inputs.SectorBoxesHud.Owners[1] .. ',' .. Inputs.SectorBoxesHud.Owners[2]"), "1,-1");
    EXPECT_EQ(Eval("#Inputs.SectorBoxesHud.VehicleTeams .. ',' .. Inputs.SectorBoxesHud.VehicleName[2]"), "3,Ada");
    EXPECT_EQ(Eval("Inputs.SectorBoxesHud.ShowFinish"), "false");
    // Kept past its frame, the box reads its counts but none of the frame's
    // texts and lists (ASan: nothing freed is read).
    EXPECT_EQ(Eval("Inputs.SectorBoxesHud.box:NumVehicles()"), "3");
    EXPECT_EQ(Eval("#Inputs.SectorBoxesHud.box:VehicleName() .. ',' .. #Inputs.SectorBoxesHud.box:BestTimesText()"),
              "0,0");

    // A race of another kind is no sector game; no rules count as none.
    rules.winCondition = GameRules::FreeForAll;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 3);
    EXPECT_EQ(Last("SectorBoxesHud"), "ud layout 0.25 false ud 1 false");
    m_visual.raceRules = nullptr;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 3);
    EXPECT_EQ(Draws("TeamStatsHud"), 3);

    // A failing first object leaves the second drawn.
    Run("SectorBoxesHud.Draw = function() error('boxes broke') end");
    {
        LogCapture log;
        hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 3);
        EXPECT_TRUE(log.Has("boxes broke"));
    }
    EXPECT_EQ(Draws("TeamStatsHud"), 4);

    // Skipped without players, vehicles or sectors, or disabled.
    hud.m_raceStarted = true;
    m_visual.sectorData = nullptr;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 3);
    m_visual.sectorData = &m_sectors;
    m_visual.vehicleVisual = nullptr;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 3);
    m_visual.vehicleVisual = &m_vehicles;
    hud.m_enabled = false;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 3);
    EXPECT_EQ(Draws("TeamStatsHud"), 4);
    EXPECT_TRUE(hud.m_raceStarted);
}

// ---- Leaderboard ---------------------------------------------------------------

std::string BoardText(const rde::vector<LeaderboardHud2::Entry>& board) {
    std::string out;
    for (const LeaderboardHud2::Entry& e : board) {
        char time[32];
        snprintf(time, sizeof(time), "%.1f", e.time);
        out += std::string(out.empty() ? "" : " ") + e.name.c_str() + "=" + time;
    }
    return out;
}

// The player's time is put before the first slower row. A player already listed has one row before
// and after: a better time moves it, as from third at 70 to first at 59, and a worse time leaves
// the stored one. A time of 0 means no lap and changes nothing, and an empty board gets its first
// row.
TEST(LeaderboardMerge, ThePlayersBestLapFindsItsPlace) {
    using Row = std::pair<const char*, float>;
    const struct {
        const char* what;
        std::vector<Row> board;
        const char* name;
        float best;
        const char* expected;
    } cases[] = {
        {"new, between", {{"A", 60}, {"B", 62.5f}, {"C", 70}}, "P", 61, "A=60.0 P=61.0 B=62.5 C=70.0"},
        {"listed, improved in place", {{"A", 60}, {"B", 62.5f}}, "B", 61, "A=60.0 B=61.0"},
        {"listed third, now first", {{"A", 60}, {"B", 62}, {"P", 70}}, "P", 59, "P=59.0 A=60.0 B=62.0"},
        {"listed, stored time better", {{"A", 60}, {"P", 61}}, "P", 65, "A=60.0 P=61.0"},
        {"no lap yet", {{"A", 60}}, "P", 0, "A=60.0"},
        {"new, slowest", {{"A", 60}}, "P", 80, "A=60.0 P=80.0"},
        {"an empty board", {}, "P", 80, "P=80.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rde::vector<LeaderboardHud2::Entry> board;
        for (const Row& r : c.board) board.push_back({rde::string(r.first), r.second});
        LeaderboardHud2::MergeBest(board, c.name, c.best);
        EXPECT_EQ(BoardText(board), c.expected);
    }
}

// A competition whose board arrives when told to; calls are counted.
class BoardCompetition final : public ExpoCompetition {
public:
    void Update(float) override {}
    const ExpoCompetitionConfig& Config() const override { return m_config; }
    // The HUD's board: the entry scene's (no scene given), the lock held.
    bool _GetLeaderboard(rde::vector<ExpoLeaderboardEntry>& out, const char* scene, s32 maxRows) override {
        ++calls;
        lastMaxRows = maxRows;
        // Once false it stays false, so one call without the lock or with a scene name is enough
        // to fail the test, however many correct calls follow.
        lockedWithoutScene = lockedWithoutScene && m_lock.dbg_IsLocked() && !scene;
        // Stands for a request still on its way; the caller's list is left as it was.
        if (!ready) return false;
        // Hands out the whole board whatever the row limit, so the widget has to keep to its five
        // rows by itself.
        out = board;
        return true;
    }
    ExpoCompetitionConfig m_config;
    rde::vector<ExpoLeaderboardEntry> board;
    bool ready = false;
    int calls = 0;
    s32 lastMaxRows = 0;
    bool lockedWithoutScene = true;
};

TEST_F(RaceHudWidgetsTest, LeaderboardShowsTheLiveOrderUntilABoardArrives) {
    LeaderboardHud2 hud = Make<LeaderboardHud2>("LeaderboardHud");
    m_vehicleData[1].team = 1;
    // The team colour wraps around: 9 & 7 = 1, the same as for vehicle 1.
    m_vehicleData[2].team = 9;  // shown & 7
    m_checkpoints[1].racePosition = 1;
    // The first row shows its full time, 1'01:00, and later rows their gap to it: 62.5 - 61 gives
    // +'01:50.
    m_checkpoints[1].bestLapTime = 61.0f;
    m_checkpoints[2].racePosition = 2;
    m_checkpoints[2].bestLapTime = 62.5f;
    hud.m_raceStarted = true;
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 1, nullptr, {});
    // Position 3 is nobody's: no name, no time, team 0.
    EXPECT_EQ(Last("LeaderboardHud"), "ud layout 0.25 true 3 {1,1,0} {Ada,Bo} {1'01:00,+'01:50,-'--:--}");
    EXPECT_FALSE(hud.m_raceStarted);

    // The competition's request still pending: the live order again.
    BoardCompetition competition;
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 1, &competition, {});
    EXPECT_EQ(competition.calls, 1);
    EXPECT_EQ(competition.lastMaxRows, 5);
    EXPECT_TRUE(competition.lockedWithoutScene);
    // The flag stays false while the request is pending and is true after the update that takes a
    // board.
    EXPECT_FALSE(hud.m_dirty);

    // A board of seven: five rows, Ada's best merged in.
    const char* names[] = {"A", "B", "C", "D", "E", "F", "G"};
    for (u32 i = 0; i < 7; ++i) competition.board.push_back({rde::string(names[i]), 60.0f + float(i)});
    // Changing these two rows leaves C at 70 ahead of D at 63. The widget keeps the board's own
    // order and inserts just the player: 61 goes before B at 62.5, and E falls off the five rows.
    competition.board[1].time = 62.5f;
    competition.board[2].time = 70.0f;
    competition.ready = true;
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 1, &competition, {});
    EXPECT_TRUE(hud.m_dirty);
    EXPECT_EQ(Last("LeaderboardHud"),
              "ud layout 0.25 false 5 {0,0,0,0,0} {A,Ada,B,C,D} {1'00:00,+'01:00,+'02:50,+'10:00,+'03:00}");

    // Pending again: the merged board stays.
    competition.ready = false;
    // The better lap is merged into the board kept from the last frame. Ada moves from second to
    // first, and the gaps are counted anew from 59, so A shows +'01:00.
    m_checkpoints[1].bestLapTime = 59.0f;
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 1, &competition, {});
    EXPECT_EQ(Last("LeaderboardHud"),
              "ud layout 0.25 false 5 {0,0,0,0,0} {Ada,A,B,C,D} {0'59:00,+'01:00,+'03:50,+'11:00,+'04:00}");
}

TEST_F(RaceHudWidgetsTest, LeaderboardTakesTheFramesEntriesWithoutACompetition) {
    LeaderboardHud2 hud = Make<LeaderboardHud2>("LeaderboardHud");
    // The last entry has no name and a huge time. It still takes up a row, with an empty name and
    // the placeholder instead of a number.
    LeaderboardScore scores[] = {{"A", 60.0f}, {"Ada", 62.5f}, {nullptr, 1e30f}};
    m_checkpoints[1].bestLapTime = 0.0f;  // no lap yet: the stored row stays
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 1, nullptr, ArrayView<LeaderboardScore>(scores, 3));
    EXPECT_TRUE(hud.m_dirty);
    EXPECT_EQ(Last("LeaderboardHud"), "ud layout 0.25 false 3 {0,0,0} {A,Ada,} {1'00:00,+'02:50,-'--:--}");

    // Skipped: no checkpoints, vehicle out of range, before the start, finished, disabled.
    const struct {
        const char* what;
        // Spoils one condition per case. The vehicle index comes by reference, so a case can
        // change it as well as the fixture or the widget.
        void (*spoil)(RaceHudWidgetsTest&, LeaderboardHud2&, s32&);
    } cases[] = {
        {"no checkpoints", [](RaceHudWidgetsTest& f, LeaderboardHud2&, s32&) { f.m_visual.checkpoints = {}; }},
        {"no sectors", [](RaceHudWidgetsTest& f, LeaderboardHud2&, s32&) { f.m_visual.sectorData = nullptr; }},
        {"negative vehicle", [](RaceHudWidgetsTest&, LeaderboardHud2&, s32& v) { v = -1; }},
        {"beyond the vehicles", [](RaceHudWidgetsTest&, LeaderboardHud2&, s32& v) { v = 3; }},
        {"before the start", [](RaceHudWidgetsTest& f, LeaderboardHud2&, s32&) { f.m_visual.raceStarted = false; }},
        {"finished", [](RaceHudWidgetsTest& f, LeaderboardHud2&, s32&) { f.m_checkpoints[1].finished = true; }},
        {"disabled", [](RaceHudWidgetsTest&, LeaderboardHud2& h, s32&) { h.m_enabled = false; }},
    };
    const int before = Draws("LeaderboardHud");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Whatever a case may have spoiled is put back first, so that the next one is skipped for
        // its own reason and not for a leftover.
        m_visual.checkpoints = ArrayView<CheckpointData>(m_checkpoints, 3);
        m_visual.sectorData = &m_sectors;
        m_visual.raceStarted = true;
        m_checkpoints[1].finished = false;
        hud.m_enabled = true;
        hud.m_raceStarted = true;
        s32 vehicle = 1;
        c.spoil(*this, hud, vehicle);
        hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, vehicle, nullptr, {});
        // A skipped frame keeps the start flag for the next frame that is drawn; the script would
        // otherwise miss the start.
        EXPECT_TRUE(hud.m_raceStarted);
    }
    EXPECT_EQ(Draws("LeaderboardHud"), before);
}

}  // namespace
}  // namespace tavik::test
