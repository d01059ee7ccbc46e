// The Lua-drawn HUD widgets against a spy script that records what "New" and
// "Draw" receive: the objects' making, the arguments of each widget's
// panel, the one-shot start flag, and frames skipped for missing data.
#include "hud/lua_hud_widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "app/hud/lua_widget_frame.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/alloc/stack.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/lua/bindlua.h"
#include "tavik/ui/gui_lua_types.h"
#include "vehicle/vehicle_export.h"

namespace tavik::test {
namespace {

// Every widget table makes objects that log their "New" arguments and give
// each "Draw" as one line of described arguments (layout for the layout
// object, arrays as their four entries).
constexpr const char* kSpyScript = R"(
Made, Draws, Last = {}, {}, {}
TheLayout = { isLayout = true }
local function describe(v)
  if type(v) == 'table' then
    if v.isLayout then return 'layout' end
    local parts = {}
    for i = 1, 4 do parts[i] = tostring(v[i]) end
    return '{' .. table.concat(parts, ',') .. '}' .. (v[0] ~= nil and '!' or '') .. (#v > 4 and '+' or '')
  end
  return type(v) == 'userdata' and 'gui' or tostring(v)
end
local function spy(name)
  local class = {}
  function class:New(...)
    Made[name] = { isClass = self == class, n = select('#', ...), ... }
    return setmetatable({ name = name }, { __index = class })
  end
  function class:Draw(...)
    assert(self.name == name)
    local parts = {}
    for i = 1, select('#', ...) do parts[i] = describe((select(i, ...))) end
    Draws[name] = (Draws[name] or 0) + 1
    Last[name] = table.concat(parts, ' ')
    Gui = (...)
  end
  return class
end
for _, name in ipairs({ 'SectorHud', 'LapTimeHud', 'RaceTimeHud', 'PlayerNameHud', 'SectorBoxesHud' }) do
  _G[name] = spy(name)
end
)";

// Fixture for the tests below: the base is given the spy script, a test changes the frame data,
// calls UpdateGui and compares the text the spy left in Last or the count in Draws. Arguments are
// matched by position as one line, so adding or reordering a Draw argument changes the expected
// strings here. Vehicle 1 gets team 1 so that it differs from vehicle 2, whose team prints as 0 in
// the name panel.
class LuaHudWidgets : public LuaWidgetFrame {
public:
    LuaHudWidgets() : LuaWidgetFrame(kSpyScript) { m_vehicleData[1].team = 1; }
};

TEST_F(LuaHudWidgets, NewGetsTheTableAsSelfAndTheObjectsAsPointersOrNil) {
    // The addresses of these two ints serve as distinct non-null pointers. The test compares them
    // for identity and does not use them as a device or asset scope.
    int deviceStandIn = 0, assetsStandIn = 0;
    auto* device = reinterpret_cast<gx::GpuDevice*>(&deviceStandIn);
    auto* assets = reinterpret_cast<GuiAssetScope*>(&assetsStandIn);
    LuaTableReference object;
    NewLuaHudWidget(object, *state, "SectorHud", &m_scope, device, assets);
    ASSERT_FALSE(object.Empty());
    EXPECT_EQ(Eval("Made.SectorHud.isClass"), "true");
    // The count comes from select('#', ...), which includes nil arguments; the length of the
    // stored table would not be reliable for the nil case further down.
    EXPECT_EQ(Eval("Made.SectorHud.n"), "3");
    const struct {
        int index;
        void* object;
        const char* typeName;
    } expected[] = {{1, &m_scope, "class tavik::Scope"},
                    {2, device, "class tavik::GpuDevice"},
                    {3, assets, "class GuiAssetScope"}};
    lua_getglobal(L, "Made");
    lua_getfield(L, -1, "SectorHud");
    // At the top of a round the SectorHud table is at -1. The round pushes the userdata, its
    // metatable and the value found there, and the pop of 3 restores that state; the pop of 2
    // after the loop then drops SectorHud and Made.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.typeName);
        lua_rawgeti(L, -1, e.index);
        ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
        const auto* header = static_cast<const LuaPointerHeader*>(lua_touserdata(L, -1));
        EXPECT_EQ(header->object, e.object);
        EXPECT_STREQ(header->typeName, e.typeName);
        ASSERT_TRUE(lua_getmetatable(L, -1));
        // The address of g_luaPtrKind is the key, not its text, so the lookup needs a light
        // userdata and a raw get. A string key with the same characters would not find the entry.
        lua_pushlightuserdata(L, const_cast<char*>(g_luaPtrKind));
        lua_rawget(L, -2);
        EXPECT_FALSE(lua_isnil(L, -1)) << "a tavik.ptr userdata";
        lua_pop(L, 3);
    }
    lua_pop(L, 2);
    // The reference is reused for the next widget, so the first object is given back before
    // NewLuaHudWidget fills it again.
    object.Release(L);

    // The two-argument form, nulls as nil.
    NewLuaHudWidget(object, *state, "SectorBoxesHud", nullptr, assets);
    ASSERT_FALSE(object.Empty());
    EXPECT_EQ(Eval("Made.SectorBoxesHud.n .. ' ' .. tostring(Made.SectorBoxesHud[1]) .. ' ' .. "
                   "type(Made.SectorBoxesHud[2])"),
              "2 nil userdata");
    object.Release(L);

    // The three names fail at different points: a global that is nil, one that is a number, and a
    // table without New. Each must assert once, leave the reference empty and put the Lua stack
    // back at this height.
    const int top = lua_gettop(L);
    Run("NotATable = 1; NoNew = {}");
    for (const char* name : {"Missing", "NotATable", "NoNew"}) {
        SCOPED_TRACE(name);
        ExpectAssertions failed;
        NewLuaHudWidget(object, *state, name, &m_scope, device, assets);
        EXPECT_TRUE(object.Empty());
        EXPECT_EQ(failed.Count(), 1);
        EXPECT_EQ(lua_gettop(L), top);
    }
}

TEST_F(LuaHudWidgets, TheGuiContextArrivesAsItsOwnPointerType) {
    RaceTimeHud2 hud = Make<RaceTimeHud2>("RaceTimeHud", 0.0f);
    // A RaceTimeHud2 starts disabled, and a disabled widget does not draw, so without this line
    // the spy's Gui global would stay nil.
    hud.m_enabled = true;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual);
    lua_getglobal(L, "Gui");
    ASSERT_EQ(lua_type(L, -1), LUA_TUSERDATA);
    const auto* header = static_cast<const LuaPointerHeader*>(lua_touserdata(L, -1));
    EXPECT_EQ(header->object, Gui());
    EXPECT_STREQ(header->typeName, "class GuiContext");
    // The hash is checked besides the name because the header carries both, and the two must
    // describe the same type.
    EXPECT_EQ(header->typeHash, TypeName<GuiContext>::Hash());
    lua_pop(L, 1);
    // No context: nil.
    hud.UpdateGui(m_scope, *state, nullptr, m_layout, m_time, m_visual);
    // rfind with position 0 can match only at the start of the string, so this is a prefix test:
    // nil for the context, followed by the layout in its usual place.
    EXPECT_EQ(Last("RaceTimeHud").rfind("nil layout", 0), 0u) << Last("RaceTimeHud");
}

TEST_F(LuaHudWidgets, SectorPanelGivesTimesDifferencesAndOwnersPerSector) {
    // Three ways to stand against a sector's best, for vehicle 1. Sector 1: 84.75 - 83.5 = +1.25,
    // sign 1. Sector 2: its time equals the best, so it is measured against lastSectorTime, 70 -
    // 70.5 = -0.5, sign -1. Sector 3: it equals the best and no runner-up is set, so the
    // difference is zero, still with sign -1.
    m_sectors.sectorTime[0] = 83.5f;  // behind by 1.25
    m_checkpoints[1].latestSectorTimes[0] = 84.75f;
    m_sectors.sectorTime[1] = 70.0f;  // held, 0.5 ahead of the runner-up
    m_sectors.lastSectorTime[1] = 70.5f;
    m_checkpoints[1].latestSectorTimes[1] = 70.0f;
    m_sectors.sectorTime[2] = 60.0f;  // held alone
    m_checkpoints[1].latestSectorTimes[2] = 60.0f;
    m_sectors.ownerTeam[0] = 1;  // sector 4: no best, no owner
    m_sectors.ownerTeam[2] = 0;
    m_sectors.ownerName[0] = "Ada";

    SectorHud2 hud = Make<SectorHud2>("SectorHud", false);
    hud.m_raceStarted = true;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 1);
    // The four arrays are names, best times, differences and signs, then come the owners, with 2
    // for team 1, 1 for team 0 and 0 for no owner. The spy adds '!' for an entry at index 0 and
    // '+' for a length above 4, so the exact match also holds the arrays to Lua's indices 1 to 4.
    // Names stay nil while sector capture is off.
    EXPECT_EQ(Last("SectorHud"),
              "gui layout 0.25 true {nil,nil,nil,nil} {1'23:50,1'10:00,1'00:00,-'--:--} "
              "{+'01:25,-'00:50,'00:00,--:--} {1,-1,-1,0} {2,0,1,0} false");
    EXPECT_FALSE(hud.m_raceStarted);

    // With sector capture the owners' names come along ("" for none).
    hud.m_sectorCapture = true;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 1);
    const std::string line = Last("SectorHud");
    // The earlier draw used up the start flag, so its false sits directly before the names. The
    // last four characters are the final argument, which has turned from false to true with
    // m_sectorCapture.
    EXPECT_NE(line.find(" false {Ada,,,} "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 4), "true");
}

// The start flag is a one-shot signal to the script. A frame that returns before Draw must leave
// it set, or the script would miss the start once data arrives.
TEST_F(LuaHudWidgets, SectorPanelSkipsFramesWithoutDataAndKeepsTheStartFlag) {
    SectorHud2 hud = Make<SectorHud2>("SectorHud", false);
    const struct {
        const char* what;
        // Takes one thing away from an otherwise drawable frame. The lambdas capture nothing, so
        // they convert to plain function pointers and get the fixture, the widget and the vehicle
        // index as parameters.
        void (*spoil)(LuaHudWidgets&, SectorHud2&, s32&);
    } cases[] = {
        {"disabled", [](LuaHudWidgets&, SectorHud2& h, s32&) { h.m_enabled = false; }},
        {"no sectors", [](LuaHudWidgets& f, SectorHud2&, s32&) { f.m_visual.sectorData = nullptr; }},
        {"no players", [](LuaHudWidgets& f, SectorHud2&, s32&) { f.m_visual.players = nullptr; }},
        {"no vehicles", [](LuaHudWidgets& f, SectorHud2&, s32&) { f.m_visual.vehicleVisual = nullptr; }},
        {"no checkpoints", [](LuaHudWidgets& f, SectorHud2&, s32&) { f.m_visual.checkpoints = {}; }},
        {"negative vehicle", [](LuaHudWidgets&, SectorHud2&, s32& k) { k = -1; }},
        {"beyond the checkpoints", [](LuaHudWidgets& f, SectorHud2&, s32& k) {
             // Only the checkpoint view shrinks to entries 0 and 1; the vehicle view keeps three.
             // Index 2 therefore fails the checkpoint bound alone, and the next case does the
             // reverse, so neither bound can stand in for the other.
             f.m_visual.checkpoints = ArrayView<CheckpointData>(f.m_checkpoints, 2);
             k = 2;
         }},
        {"beyond the vehicles", [](LuaHudWidgets& f, SectorHud2&, s32& k) {
             f.m_vehicles.vehicles = ArrayView<VehicleData>(f.m_vehicleData, 2);
             k = 2;
         }},
        {"before the start", [](LuaHudWidgets& f, SectorHud2&, s32&) { f.m_visual.raceStarted = false; }},
        {"after the finish", [](LuaHudWidgets& f, SectorHud2&, s32&) { f.m_visual.raceFinishTime = 200.0; }},
        {"finished", [](LuaHudWidgets& f, SectorHud2&, s32&) { f.m_checkpoints[1].finished = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything a case may have spoiled is put back first. Otherwise an earlier case, such as
        // the null sector data, would go on blocking the draw and the later ones would pass
        // without testing their own condition.
        m_visual.raceStarted = true;
        m_visual.raceFinishTime = 0.0;
        m_visual.sectorData = &m_sectors;
        m_visual.players = &m_players;
        m_visual.vehicleVisual = &m_vehicles;
        m_visual.checkpoints = ArrayView<CheckpointData>(m_checkpoints, 3);
        m_vehicles.vehicles = ArrayView<VehicleData>(m_vehicleData, 3);
        m_checkpoints[1].finished = false;
        hud.m_enabled = true;
        hud.m_raceStarted = true;
        s32 vehicle = 1;
        c.spoil(*this, hud, vehicle);
        const int before = Draws("SectorHud");
        hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, vehicle);
        EXPECT_EQ(Draws("SectorHud"), before);
        EXPECT_TRUE(hud.m_raceStarted);
    }
}

// The reference is the fastest best lap if there is one: a vehicle at sector 1 of a later lap
// compares its previous lap, 61.25 - 60 = +1.25, and one further on compares sums of finished
// sectors, (19 + 20.5) - (20 + 20) = -0.5. Without a best lap, the quickest sum at the same sector
// serves, 21 - 20 = +1. A zero difference counts as ahead, sign -1; with no usable difference the
// text is dashes and the sign 0.
TEST_F(LuaHudWidgets, LapPanelDifferences) {
    const struct {
        const char* what;
        s32 lap, sector;
        float previousLap;
        float own[4];
        float otherBest;  // the other vehicle's best lap, 0: none
        float otherBestSectors[4];
        s32 otherSector;
        float otherLatest[4];
        const char* diff;
        s32 sign;
    } cases[] = {
        {"the first sector of the first lap", 1, 1, 0, {}, 60, {20, 20, 20, 0}, 1, {}, "-'--:--", 0},
        {"a new lap against the fastest", 2, 1, 61.25f, {}, 60, {20, 20, 20, 0}, 1, {}, "+'01:25", 1},
        {"two sectors against the fastest lap's", 1, 3, 0, {19, 20.5f, 0, 0}, 60, {20, 20, 20, 0}, 1, {}, "-'00:50", -1},
        {"level with the fastest", 1, 2, 0, {20, 0, 0, 0}, 60, {20, 20, 20, 0}, 1, {}, "-'00:00", -1},
        {"nobody's lap yet: the quickest at this sector", 1, 2, 0, {21, 0, 0, 0}, 0, {}, 3, {20, 25, 0, 0}, "+'01:00", 1},
        {"nobody's lap, nobody ahead: own sum only", 1, 2, 0, {21, 0, 0, 0}, 0, {}, 1, {20, 0, 0, 0}, "-'00:00", -1},
        {"no reference at all", 2, 1, 61, {}, 0, {}, 1, {}, "-'--:--", 0},
        {"a difference that cannot be split", 2, 1, 1e30f, {}, 1e-30f, {}, 1, {}, "-'--:--", 0},
    };
    LapTimeHud2 hud = Make<LapTimeHud2>("LapTimeHud");
    hud.m_enabled = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A full reset keeps times of the previous case out of this one. Vehicle 0 stays at its
        // defaults, so vehicle 2 is the one rival that supplies reference times.
        m_checkpoints[0] = CheckpointData();
        m_checkpoints[1] = CheckpointData();
        m_checkpoints[2] = CheckpointData();
        CheckpointData& own = m_checkpoints[1];
        own.lap = c.lap;
        own.sector = c.sector;
        own.previousLapTime = c.previousLap;
        // Hundredths are cut off, not rounded: 83.456 is expected as 1'23:45.
        own.lapElapsed = 83.456f;
        // A negative best lap prints as dashes, which gives the fixed -'--:-- in the expected
        // line.
        own.bestLapTime = -1.0f;
        for (u32 i = 0; i < 4; ++i) own.latestSectorTimes[i] = c.own[i];
        CheckpointData& other = m_checkpoints[2];
        other.bestLapTime = c.otherBest;
        other.sector = c.otherSector;
        for (u32 i = 0; i < 4; ++i) {
            other.bestLapSectorTimes[i] = c.otherBestSectors[i];
            other.latestSectorTimes[i] = c.otherLatest[i];
        }
        hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 1);
        EXPECT_EQ(Last("LapTimeHud"),
                  std::string("gui layout 0.25 false 1'23:45 -'--:-- ") + c.diff + " " + std::to_string(c.sign));
    }
}

TEST_F(LuaHudWidgets, LapPanelTakesTheFastestLapInIndexOrderAndShowsItsOwnBest) {
    LapTimeHud2 hud = Make<LapTimeHud2>("LapTimeHud");
    hud.m_enabled = true;
    for (CheckpointData& c : m_checkpoints) {
        c.lap = 2;
        c.sector = 1;
        c.bestLapTime = 50.0f;
    }
    // Vehicles 0 and 2 share the best of 50, so the previous lap gives 55 - 50 = +5. The zero set
    // on the next line must not win as the smallest, which would give +55; as the vehicle's own
    // best it still prints as 0'00:00, while a negative one prints dashes.
    m_checkpoints[1].previousLapTime = 55.0f;
    m_checkpoints[1].bestLapTime = 0.0f;  // none: no best of its own
    hud.m_raceStarted = true;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 1);
    EXPECT_EQ(Last("LapTimeHud"), "gui layout 0.25 true 0'00:00 0'00:00 +'05:00 1");
    EXPECT_FALSE(hud.m_raceStarted);

    // The fastest is the smallest positive best.
    m_checkpoints[2].bestLapTime = 49.5f;
    m_checkpoints[1].bestLapTime = -1.0f;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 1);
    EXPECT_EQ(Last("LapTimeHud"), "gui layout 0.25 false 0'00:00 -'--:-- +'05:50 1");

    // Skipped: disabled, or a vehicle outside the checkpoints; the flag stays.
    hud.m_raceStarted = true;
    const int before = Draws("LapTimeHud");
    // The checkpoints are numbered 0 to 2, so 3 is the first index past the end.
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 3);
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, -1);
    hud.m_enabled = false;
    hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual, 1);
    EXPECT_EQ(Draws("LapTimeHud"), before);
    EXPECT_TRUE(hud.m_raceStarted);
}

// The clock's origin in this frame is 100. With a positive limit it shows what is left, 90 -
// (105.5 - 100) = 84.5 or 1'24:50, and the last argument is true. A limit of zero or less counts
// up from the origin. Both directions stop at zero.
TEST_F(LuaHudWidgets, RaceClockCountsUpOrDownTheLimit) {
    const struct {
        float limit;
        double now;
        const char* expected;
    } cases[] = {
        {90.0f, 200.0, "0'00:00 true"},   // 100 s into a 90 s limit
        {90.0f, 105.5, "1'24:50 true"},
        {0.0f, 183.456, "1'23:45 false"},
        {-5.0f, 105.5, "0'05:50 false"},
        {0.0f, 97.0, "0'00:00 false"},  // before the clock's origin
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The limit goes in at construction, so each case makes its own widget.
        RaceTimeHud2 hud = Make<RaceTimeHud2>("RaceTimeHud", c.limit);
        EXPECT_FALSE(hud.m_enabled);
        hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual);
        EXPECT_EQ(Draws("RaceTimeHud"), 0) << "disabled at first";
        hud.m_enabled = true;
        hud.m_raceStarted = true;
        m_time.time = c.now;
        hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual);
        EXPECT_EQ(Last("RaceTimeHud"), std::string("gui layout 0.25 true ") + c.expected);
        // Nothing but the start flag may differ between two draws of the same frame: the first
        // passes true and clears it, the second passes false.
        hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual);
        EXPECT_EQ(Last("RaceTimeHud"), std::string("gui layout 0.25 false ") + c.expected);
        // Forgets this case's two draws, so that the check for 0 draws holds at the start of the
        // next case.
        Run("Draws.RaceTimeHud = nil");
    }
}

// Unlike the clock and lap tests, nothing enables the widget here: it draws straight after
// construction. The arguments after the flag are the time since the origin, the name, the team and
// the viewport. The time is not held at zero, so 97 against an origin of 100 gives -3.
TEST_F(LuaHudWidgets, NamePanelFindsItsViewportByVehicle) {
    PlayerNameHud hud = Make<PlayerNameHud>("PlayerNameHud");
    // The first Draw after construction sees the start flag.
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 1);
    EXPECT_EQ(Last("PlayerNameHud"), "gui layout 0.25 true 12.5 Ada 1 0");
    // Vehicle 2 is player slot 3's, on viewport 1.
    m_time.time = 97.0;
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 2);
    EXPECT_EQ(Last("PlayerNameHud"), "gui layout 0.25 false -3 Bo 0 1");

    // No viewport shows the vehicle, no name for it, no vehicle record, or
    // disabled: nothing.
    m_names[1].vehicleIndex = 5;
    m_vehicles.vehicles = ArrayView<VehicleData>(m_vehicleData, 2);
    hud.m_raceStarted = true;
    const int before = Draws("PlayerNameHud");
    for (s32 vehicle : {0, 2, -1}) hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, vehicle);
    hud.m_enabled = false;
    hud.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 1);
    EXPECT_EQ(Draws("PlayerNameHud"), before);
    EXPECT_TRUE(hud.m_raceStarted);
}

TEST_F(LuaHudWidgets, AMissingDrawOrAFailingOneStillClearsTheFlag) {
    RaceTimeHud2 hud = Make<RaceTimeHud2>("RaceTimeHud", 0.0f);
    hud.m_enabled = true;
    const int top = lua_gettop(L);
    {
        // The object finds Draw through its metatable's __index at the time of the call, so
        // replacing the function on the class also affects the widget already made.
        Run("RaceTimeHud.Draw = function() error('draw broke') end");
        LogCapture log;
        hud.m_raceStarted = true;
        hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual);
        // The script error is caught, logged and counted once, and control comes back to the
        // caller. The flag is cleared all the same, so a broken Draw does not see the start signal
        // again on the next frame.
        EXPECT_TRUE(log.Has("draw broke"));
        EXPECT_EQ(errors.Calls(), 1);
        EXPECT_FALSE(hud.m_raceStarted);
    }
    {
        Run("RaceTimeHud.Draw = nil");
        // A Draw that is not there is reported by an assertion rather than as a script error. The
        // enclosing block limits the counter's life, so the next block counts from zero.
        ExpectAssertions failed;
        hud.m_raceStarted = true;
        hud.UpdateGui(m_scope, *state, Gui(), m_layout, m_time, m_visual);
        EXPECT_EQ(failed.Count(), 1);
        EXPECT_FALSE(hud.m_raceStarted);
    }
    {
        // A widget whose object was never made reports the same way.
        LuaTableReference none;
        PlayerNameHud empty(*state, none);
        ExpectAssertions failed;
        empty.UpdateGui(*state, Gui(), m_layout, m_time, m_visual, 1);
        EXPECT_EQ(failed.Count(), 1);
    }
    // Covers the three failing paths together. These calls run per frame, so a single value left
    // behind by one of them would pile up on the Lua stack.
    EXPECT_EQ(lua_gettop(L), top);
}

}  // namespace
}  // namespace tavik::test
