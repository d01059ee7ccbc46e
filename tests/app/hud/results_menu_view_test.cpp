// The results view's three layouts from the race's rules table: a table by
// member name or a bound record, and what a missing function or a failing
// script leave.
#include <gtest/gtest.h>

#include "hud/results_menu.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/lua/lua.h"

namespace tavik::test {
namespace {

class ResultsMenuLayouts : public LuaFixture {
protected:
    ResultsMenuLayouts() { RegisterGameLuaTypes(L); }
    ~ResultsMenuLayouts() override {
        if (!m_rules.Empty()) m_rules.Release(L);
    }
    void Rules(const char* source) {
        Run(source);
        TryGetGlobal(m_rules, L, LuaGlobalKey("Rules", true));
        ASSERT_FALSE(m_rules.Empty());
    }
    LuaTableReference m_rules;
};

TEST_F(ResultsMenuLayouts, EachLayoutComesFromItsFunction) {
    // A table must name every line; a bound record may be filled in part.
    Rules(R"(
Rules = {}
local kRace = { 'resultsWinner', 'resultsVehicleIdx', 'resultsRacePosition', 'resultsBestLap', 'resultsRaceTime',
                'resultsTopSpeed', 'resultsAirTime', 'resultsTimeLead', 'resultsPress', 'resultsConfirmButton',
                'resultsContinue', 'resultsRematchPress', 'resultsRematchButton', 'resultsRematch' }
function Rules.ResultsData()
  local t = {}
  for i, name in ipairs(kRace) do t[name] = { i, 2 * i } end
  t.resultsRematch = { 3, 4, 5, 6 }
  return t
end
function Rules.ResultsDataTimeTrial()
  local d = GcNew.ResultsDataTimeTrial()
  SetMembers.ResultsDataTimeTrial(d, { resultsName = { 7, 8 } })
  return d
end
function Rules.ResultsDataCapture() return GcNew.ResultsDataCapture() end
)");
    ResultsMenuV view;
    view.m_capture.resultsSector4 = {9.0f, 9.0f, 9.0f, 9.0f};
    ExpectAssertions none;
    view.LoadLuaData(*state, m_rules);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(view.m_race.resultsWinner.x, 1.0f);
    EXPECT_EQ(view.m_race.resultsWinner.y, 2.0f);
    EXPECT_EQ(view.m_race.resultsPress.y, 18.0f);
    EXPECT_EQ(view.m_race.resultsRematch.w, 6.0f);
    EXPECT_EQ(view.m_timeTrial.resultsName.x, 7.0f);
    EXPECT_EQ(view.m_timeTrial.resultsName.y, 8.0f);
    EXPECT_EQ(view.m_timeTrial.resultsTime.x, 0.0f);
    EXPECT_EQ(view.m_capture.resultsSector4.y, 0.0f);
}

TEST_F(ResultsMenuLayouts, AMissingOrFailingFunctionGivesAZeroLayout) {
    Rules(R"(
Rules = {}
function Rules.ResultsData() error('broken layout') end
function Rules.ResultsDataTimeTrial()
  local d = GcNew.ResultsDataTimeTrial()
  SetMembers.ResultsDataTimeTrial(d, { resultsTime = { 1, 1 } })
  return d
end
)");
    ResultsMenuV view;
    view.m_race.resultsWinner = {5.0f, 5.0f, 0.0f, 0.0f};
    view.m_capture.resultsWinner = {5.0f, 5.0f, 0.0f, 0.0f};
    {
        ExpectAssertions missing;  // "ResultsDataCapture" is a failed call
        LogCapture log;
        view.LoadLuaData(*state, m_rules);
        EXPECT_GE(missing.Count(), 1);
        EXPECT_TRUE(log.Has("broken layout"));
    }
    EXPECT_EQ(view.m_race.resultsWinner.x, 0.0f);
    EXPECT_EQ(view.m_capture.resultsWinner.x, 0.0f);
    EXPECT_EQ(view.m_timeTrial.resultsTime.x, 1.0f);
}

TEST_F(ResultsMenuLayouts, TheMenuReadsAtConstructionAndOnRequest) {
    Rules(R"(
Rules = { x = 1 }
function Rules.ResultsData()
  local d = GcNew.ResultsData()
  SetMembers.ResultsData(d, { resultsWinner = { Rules.x, 0 } })
  return d
end
function Rules.ResultsDataTimeTrial() return GcNew.ResultsDataTimeTrial() end
function Rules.ResultsDataCapture() return GcNew.ResultsDataCapture() end
)");
    const TaskSection none;
    ResultsMenu menu(none, none, none, state.get(), nullptr, &m_rules, GameRules::TimeTrial);
    EXPECT_EQ(menu.m_view.m_race.resultsWinner.x, 1.0f);
    Run("Rules.x = 2");
    menu.LoadLuaData();
    EXPECT_EQ(menu.m_view.m_race.resultsWinner.x, 2.0f);
    // No rules table: nothing is read.
    ResultsMenu bare(none, none, none, state.get(), nullptr, nullptr, GameRules::TimeTrial);
    EXPECT_EQ(bare.m_view.m_race.resultsWinner.x, 0.0f);
}

}  // namespace
}  // namespace tavik::test
