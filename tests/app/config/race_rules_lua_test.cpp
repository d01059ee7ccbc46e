// What scripts may put into the race rules: each kind of member takes only its
// own kind of value, and an enumeration takes any 32-bit number unchecked.
#include <gtest/gtest.h>

#include <string>

#include "config/race_rules.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/lua/lua_call.h"

namespace tavik::test {
namespace {

class RaceRulesLua : public LuaFixture {
public:
    RaceRulesLua() { RegisterGameLuaTypes(L); }

    // The rules after SetMembers with the given table.
    RaceRules Set(const std::string& table) {
        Run(("r = GcNew.RaceRules() SetMembers.RaceRules(r, " + table + ") function Get() return r end").c_str());
        return LuaCallForRecord(*state, "Get", RaceRules());
    }
};

TEST_F(RaceRulesLua, WrongKindsOfValueAreTypeErrors) {
    const struct {
        const char* table;
        const char* message;
    } cases[] = {
        {"{ winCondition = 'TimeTrial' }", "Expected enum tavik::GameRules::Type, received string"},
        // No 32-bit value holds these: the conversion would be undefined.
        {"{ winCondition = math.huge }", "Expected enum tavik::GameRules::Type, received number"},
        {"{ winCondition = 0/0 }", "Expected enum tavik::GameRules::Type, received number"},
        {"{ trackType = 2^40 }", "Expected enum tavik::TrackType::Type, received number"},
        {"{ sectorUpgradeType = true }", "Expected enum tavik::SectorUpgradeType::Type, received boolean"},
        {"{ forcedVehicle = 5 }", "Expected string"},
        {"{ sectorStage0 = { top = 'x', bottom = 0, barrier = 0 } }",
         "Expected enum tavik::RRCellCollection::CellCollection, received string"},
        {"{ energyBonus = 5 }", "Expected struct tavik::RREnergyBonus, received number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string message =
            Error(("SetMembers.RaceRules(GcNew.RaceRules(), " + std::string(c.table) + ")").c_str());
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST_F(RaceRulesLua, NumbersInThirtyTwoBitsAreStoredUnchecked) {
    const RaceRules r = Set("{ winCondition = 1, trackType = 9, sectorStage2 = { top = 5, bottom = 0, barrier = 2 },"
                            " sectorUpgradeType = -1 }");
    EXPECT_EQ(u32(r.winCondition), 1u);
    EXPECT_EQ(u32(r.trackType), 9u);
    EXPECT_EQ(u32(r.sectorStage2.top), 5u);
    EXPECT_EQ(r.sectorStage2.barrier, RRCellAccess::AnyOne);
    EXPECT_EQ(u32(r.sectorUpgradeType), 0xFFFFFFFFu);
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(RaceRulesLua, SetMembersChangesOnlyWhatTheTableNames) {
    ExpectAssertions expect;
    const RaceRules r = Set("{ numLaps = 5, forcedLoadout = 'upgrades' }");
    EXPECT_EQ(expect.Count(), 0);
    EXPECT_EQ(r.numLaps, 5u);
    EXPECT_STREQ(r.forcedLoadout.c_str(), "upgrades");
    EXPECT_EQ(r.difficulty, 1u);
    EXPECT_EQ(r.energyBonus.lap, 75u);
}

// A nested record given as a table names all of its members: each one left
// out is reported and keeps its value.
TEST_F(RaceRulesLua, ANestedTableReportsEachMissingMember) {
    ExpectAssertions expect;
    LogCapture log;
    const RaceRules r = Set("{ energyBonus = { raceStart = 40 } }");
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_TRUE(log.Has("RREnergyBonus::checkpoint was missing from the table"));
    EXPECT_EQ(r.energyBonus.raceStart, 40u);
    EXPECT_EQ(r.energyBonus.checkpoint, 25u);
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(RaceRulesLua, TheCellCollectionsNamesAreNotAType) {
    EXPECT_EQ(Eval("RRCellCollection.Owner"), "1");
    EXPECT_EQ(Eval("RRCellAccess"), "nil");
    EXPECT_EQ(Eval("GameRules.Tutorial"), "nil");
}

}  // namespace
}  // namespace tavik::test
