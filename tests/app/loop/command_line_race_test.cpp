// A race named on the command line takes its rules and its scene from the
// script table its scene names, as a race the hub starts does.
#include <gtest/gtest.h>

#include <string>

#include "loop/command_line_race.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

const char kRaceTablesScript[] = R"(
watched = {}
function watched.Scene() return 'ring' end
function watched.ModifyRaceRules(rules)
  SetMembers.RaceRules(rules, { numRacers = 9, numLaps = 2, inGameVehicleSelect = false })
  return rules, 0
end
ring = {}
function ring.Scene() return 'ring' end
function ring.ModifyRaceRules(rules) return rules end
driven = {}
function driven.Scene() return '' end
function driven.ModifyRaceRules(rules) SetMembers.RaceRules(rules, { numLaps = 5 }) return rules, 2 end
named = 'ring'
half = { ModifyRaceRules = function(rules) SetMembers.RaceRules(rules, { numLaps = 7 }) return rules, 0 end }
)";

struct TableCase {
    const char* scene;
    const char* loaded;  // the scene made
    u32 racers;
    u32 laps;
    bool carChoice;  // inGameVehicleSelect
    bool watching;   // the local client's one player is a spectator
};

class CommandLineRace : public LuaFixture, public ::testing::WithParamInterface<TableCase> {
protected:
    CommandLineRace() {
        RegisterGameLuaTypes(L);
        Run(kRaceTablesScript);
    }
};

TEST_P(CommandLineRace, TheSceneTableSetsTheRace) {
    const TableCase& c = GetParam();
    GameSceneConfig config;
    config.scene = c.scene;
    const int top = lua_gettop(L);
    ApplyCommandLineRaceTable(state.get(), config);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_STREQ(config.scene.c_str(), c.loaded);
    EXPECT_EQ(config.raceRules.numRacers, c.racers);
    EXPECT_EQ(config.raceRules.numLaps, c.laps);
    EXPECT_EQ(config.raceRules.inGameVehicleSelect, c.carChoice);
    ASSERT_EQ(config.numClients, 1u);
    EXPECT_EQ(config.clients[0].numPlayers, 1u);
    EXPECT_EQ(config.clients[0].players[0].spectator, c.watching);
    EXPECT_EQ(config.CountActivePlayers(), c.watching ? 0u : 1u);
}

const RaceRules kDefaults;
INSTANTIATE_TEST_SUITE_P(
    Tables, CommandLineRace,
    ::testing::Values(TableCase{"watched", "ring", 9, 2, false, true},
                      TableCase{"ring", "ring", kDefaults.numRacers, kDefaults.numLaps, true, false},
                      // No scene named: the table's own name is loaded; 2 drivers keep the one.
                      TableCase{"driven", "driven", kDefaults.numRacers, 5, true, false},
                      // No table by that name: the scene as it is.
                      TableCase{"pits_garage_01", "pits_garage_01", kDefaults.numRacers, kDefaults.numLaps, true, false},
                      TableCase{"named", "named", kDefaults.numRacers, kDefaults.numLaps, true, false},
                      // Without a Scene function the table is no race table.
                      TableCase{"half", "half", kDefaults.numRacers, kDefaults.numLaps, true, false}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.scene); });

TEST(CommandLineRaceWithoutLua, LeavesTheSceneAsItIs) {
    GameSceneConfig config;
    config.scene = "watched";
    ApplyCommandLineRaceTable(nullptr, config);
    EXPECT_STREQ(config.scene.c_str(), "watched");
    EXPECT_FALSE(config.clients[0].players[0].spectator);
}

}  // namespace
}  // namespace tavik::test
