// Team matches: AI drivers move from a team larger by more than one to the
// other, each getting a car of its new team from "GetTeamCarConfigs".
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/vehicle/vehicle_configs_fixture.h"
#include "config/game_scene_config.h"
#include "gameplay/player_system.h"
#include "gameplay/race_state.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// One row of the player table: 'H' a human, 'A' an AI driver, 'S' a
// spectator (no vehicle), then its team digit, e.g. "H0", "A1", "S-".
using Roster = std::vector<std::string>;

class TeamBalance : public VehicleConfigsFixture {
protected:
    TeamBalance() {
        Run("teamAsked = {}; teamCars = { red = { 'red1', 'red2' }, blue = { 'blue1', 'blue2', 'blue3' } }\n"
            "function GetTeamCarConfigs(team) teamAsked[#teamAsked + 1] = team; return teamCars[team] end");
        m_rules.winCondition = GameRules::TeamRace;
    }

    void Build(const Roster& roster) {
        GameSceneConfig cfg;
        cfg.raceRules.numRacers = u32(roster.size());
        MakeSystem(0, u32(roster.size()));
        m_players = m_scope.Get().New<PlayerSystem>(m_scope.Get(), m_data, cfg, m_noClient, *m_system);
        ASSERT_EQ(m_players->NumPlayers(), roster.size());
        for (u32 i = 0; i < roster.size(); ++i) {
            Player& p = *m_players->GetPlayer(int(i));
            const char kind = roster[i][0];
            p.viewportIndex = kind == 'A' ? -1 : 0;
            if (kind == 'S') p.vehicle = GameVehicleId();
            p.teamId = roster[i][1] == '-' ? -1 : roster[i][1] - '0';
            if (p.vehicle.IsValid()) m_system->Find(p.vehicle)->m_teamId = p.teamId;
        }
        m_data.m_playerSystem = m_players;
        m_race = m_scope.Get().New<RaceState>(&m_rules, m_system, nullptr, nullptr, m_players);
        m_data.m_gameplay = m_race;
    }
    std::vector<s32> Teams() const {
        std::vector<s32> out;
        for (u32 i = 0; i < m_players->NumPlayers(); ++i) out.push_back(m_players->GetPlayer(int(i))->teamId);
        return out;
    }
    void Balance() { m_data.BalanceTeamMatch(*state, nullptr, nullptr); }

    RaceRules m_rules;
    PlayerSystem* m_players = nullptr;
    RaceState* m_race = nullptr;
    GameClient* m_noClient = nullptr;
};

TEST_F(TeamBalance, MovesHalfTheDifferenceOfAiDriversOnly) {
    struct Case {
        const char* name;
        Roster roster;
        std::vector<s32> teams;  // afterwards
    };
    const Case cases[] = {
        {"3 and 2 stay", {"H0", "A0", "A0", "A1", "A1"}, {0, 0, 0, 1, 1}},
        {"4 and 2 move one", {"H0", "A0", "A0", "A0", "A1", "A1"}, {0, 1, 0, 0, 1, 1}},
        {"5 and 1 move two", {"H0", "A0", "A0", "A0", "A0", "A1"}, {0, 1, 1, 0, 0, 1}},
        {"1 and 5 move two back", {"A0", "A1", "H1", "A1", "A1", "A1"}, {0, 0, 1, 0, 1, 1}},
        {"a team of humans only", {"H0", "H0", "H0", "A1"}, {0, 0, 0, 1}},
        {"a larger human team 1", {"A0", "H1", "H1", "H1"}, {0, 1, 1, 1}},
        // Two are asked for, one AI qualifies: it moves, the rest is dropped.
        {"too few AI", {"H0", "H0", "H0", "H0", "A0", "A1"}, {0, 0, 0, 0, 1, 1}},
        // Spectators and team-less drivers are not counted: 2 and 1 stay.
        {"uncounted rows", {"S-", "A-", "S0", "A0", "A0", "A1"}, {-1, -1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Build(c.roster);
        Balance();
        EXPECT_EQ(Teams(), c.teams) << c.name;
        for (u32 i = 0; i < c.teams.size(); ++i) {
            const GameVehicleId v = m_players->GetPlayer(int(i))->vehicle;
            if (!v.IsValid()) continue;
            EXPECT_EQ(m_system->GetTeamId(v), c.teams[i]) << c.name << " row " << i;
        }
    }
}

TEST_F(TeamBalance, AMovedDriverGetsARandomCarOfItsNewTeam) {
    Build({"H0", "A0", "A0", "A0", "A0", "A1"});
    GetThreadRandom().seed(77);
    std::mt19937 expected = GetThreadRandom();
    std::vector<std::string> cars;
    for (int i = 0; i < 2; ++i) {
        const double u = double(expected()) / 4294967296.0;
        cars.push_back("blue" + std::to_string(1 + int(std::round(u * 2.0))));
    }
    Balance();
    EXPECT_EQ(List("teamAsked"), (std::vector<std::string>{"blue", "blue"}));
    EXPECT_EQ(Row(1).m_configName.c_str(), cars[0]);
    EXPECT_EQ(Row(2).m_configName.c_str(), cars[1]);
    EXPECT_EQ(List("asked"), cars);

    // Towards team 0 the script is asked for "red".
    Build({"A0", "A1", "A1", "H1"});
    Run("teamAsked = {}");
    Balance();
    EXPECT_EQ(List("teamAsked"), (std::vector<std::string>{"red"}));
    EXPECT_EQ(Teams(), (std::vector<s32>{0, 0, 1, 1}));
}

TEST_F(TeamBalance, AnEmptyCarListKeepsTheCarAndATeamBeyondTwoIsSkipped) {
    Build({"H0", "A0", "A0", "A0", "A1"});
    Row(1).m_configName = "kept";
    Run("teamCars.blue = {}");
    {
        LogCapture log;
        Balance();
        EXPECT_EQ(log.Count("GetTeamCarConfigs gave no car"), 1);
    }
    EXPECT_EQ(Teams(), (std::vector<s32>{0, 1, 0, 0, 1}));
    EXPECT_STREQ(Row(1).m_configName.c_str(), "kept");

    // Team 5 is reported and left out of the tallies: 2 and 1 stay.
    Build({"A5", "A5", "A5", "A0", "A0", "A1"});
    ExpectAssertions expect;
    Balance();
    EXPECT_TRUE(expect.Saw("NumTeams > teamIdx"));
    EXPECT_EQ(Teams(), (std::vector<s32>{5, 5, 5, 0, 0, 1}));
}

}  // namespace
}  // namespace tavik::test
