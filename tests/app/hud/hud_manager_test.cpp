// The HUD manager against a spy script: which script widgets a race's rules
// give each HUD and the whole screen, and what their objects are made with.
#include "hud/hud_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "config/race_rules.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"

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
                        'ControlsHud', 'SectorBoxesHud', 'TeamStatsHud', 'LeaderboardHud' }) do
  _G[name] = spy(name)
end
)";

class HudManagerTest : public LuaFixture {
protected:
    HudManagerTest() { Run(kHudSpyScript); }

    HudManager& Make(const RaceRules& rules, u32 players) {
        return *m_scope->New<HudManager>(m_scope, TaskSection(), TaskSection(), TaskSection(), state.get(), nullptr,
                                        players, rules, nullptr, nullptr, nullptr);
    }
    int Made(const char* table) {
        const std::string n = Eval((std::string("Made.") + table + " or 0").c_str());
        return std::stoi(n);
    }

    LocalScope<1 << 18> m_scope;
};

// Per race type: which of the per-HUD and shared widgets it has.
struct ElementRow {
    u32 winCondition;
    bool sectorHud, lapTimeHud, controlsHud;
    bool leaderboard, sectorBoxes, raceTimeWithoutLimit, raceTimeWithLimit;
};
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
                Scope scope(m_scope.Get(), "race");
                HudManager& hud = *scope.New<HudManager>(scope, TaskSection(), TaskSection(), TaskSection(),
                                                         state.get(), nullptr, 2, rules, nullptr, nullptr, nullptr);
                for (u32 h = 0; h < HudManager::kMaxLocalControllers; ++h) {
                    const bool has = h < 2;
                    EXPECT_EQ(bool(hud.m_popups[h]), has) << h;
                    EXPECT_EQ(bool(hud.m_notifications[h]), has) << h;
                    EXPECT_EQ(bool(hud.m_flightHud[h]), has) << h;
                    EXPECT_EQ(bool(hud.m_playerNameHud[h]), has) << h;
                    EXPECT_EQ(bool(hud.m_sectorHud[h]), has && row.sectorHud) << h;
                    EXPECT_EQ(bool(hud.m_lapTimeHud[h]), has && row.lapTimeHud) << h;
                    EXPECT_EQ(bool(hud.m_controlsHud[h]), has && row.controlsHud) << h;
                    EXPECT_EQ(hud.HasResetHud(h), has && !capture) << h;
                    if (SectorHud2* s = hud.m_sectorHud[h].Get()) {
                        EXPECT_EQ(s->m_sectorCapture, capture);
                        EXPECT_TRUE(s->m_enabled);
                        EXPECT_FALSE(s->m_table.Empty());
                    }
                    if (LapTimeHud2* l = hud.m_lapTimeHud[h].Get()) EXPECT_FALSE(l->m_enabled);
                    if (PlayerNameHud* p = hud.m_playerNameHud[h].Get()) {
                        EXPECT_TRUE(p->m_enabled);
                        EXPECT_TRUE(p->m_raceStarted);
                    }
                }
                EXPECT_EQ(bool(hud.m_leaderboardHud), row.leaderboard);
                EXPECT_EQ(bool(hud.m_sectorBoxesHud), row.sectorBoxes);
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

TEST_F(HudManagerTest, ObjectsAreMadeWithTheSceneScopeExceptTheSectorBoxesTwo) {
    RaceRules rules;
    rules.winCondition = GameRules::FreeDrive;
    Make(rules, 1);
    EXPECT_EQ(Eval("Args.Layout"), "1");
    EXPECT_EQ(Eval("Args.SectorHud"), "3");
    EXPECT_EQ(Eval("Args.RaceTimeHud"), "3");
    EXPECT_EQ(Eval("Args.SectorBoxesHud"), "2");
    EXPECT_EQ(Eval("Args.TeamStatsHud"), "2");
    EXPECT_EQ(Made("Layout"), 1);
    EXPECT_EQ(Made("PlayerNameHud"), 1);
}

TEST_F(HudManagerTest, MissingTablesLeaveTheWidgetsWithoutObjects) {
    Run("Layout, FlightHud = nil, 42");
    RaceRules rules;
    rules.winCondition = GameRules::FreeForAll;
    ExpectAssertions expect;  // the failed lookups are reported
    HudManager& hud = Make(rules, 1);
    EXPECT_TRUE(hud.m_layout.Empty());
    ASSERT_TRUE(hud.m_flightHud[0]);
    EXPECT_TRUE(hud.m_flightHud[0]->m_table.Empty());
    EXPECT_FALSE(hud.m_sectorHud[0]->m_table.Empty());
}

TEST_F(HudManagerTest, ZeroOrTooManyPlayersAreReported) {
    RaceRules rules;
    {
        ExpectAssertions expect;
        HudManager& hud = Make(rules, 0);
        EXPECT_TRUE(expect.Saw("0 < numLocalPlayers"));
        EXPECT_FALSE(hud.HasHud(0));
        EXPECT_FALSE(hud.m_flightHud[0]);
    }
    ExpectAssertions expect;
    HudManager& hud = Make(rules, 5);
    EXPECT_TRUE(expect.Saw("sizeof( ArraySize_( m_popups ).elems ) >= numLocalPlayers"));
    EXPECT_TRUE(expect.Saw("sizeof( ArraySize_( m_vehicleSelects ).elems ) >= numLocalPlayers"));
    EXPECT_EQ(Made("FlightHud"), 4);  // the four HUDs there is room for
    EXPECT_TRUE(hud.m_flightHud[3]);
}

}  // namespace
}  // namespace tavik::test
