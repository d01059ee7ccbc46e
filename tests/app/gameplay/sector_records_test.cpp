// The sector economy's script records: the three-level family, the costs
// record and its twelve-number constructor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/sector_upgrade_system.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/lua/lua_scope.h"

namespace tavik::test {
namespace {

// Collects the member names in declared order and also checks that none of them is marked for
// replication. A failed check does not stop the walk, so one run shows each offending member.
std::vector<std::string> Names(const bind::TypeBinding& type) {
    std::vector<std::string> names;
    for (const bind::DataBinding& m : type.members) {
        names.push_back(m.name);
        EXPECT_FALSE(m.format.Replicate()) << type.name << "::" << m.name;
    }
    return names;
}

// The comparison covers order as well as spelling. For the costs record this matters because its
// script constructor takes plain numbers by position: the pickup costs come before the to-owner
// costs, so swapping the groups would move arguments 7 to 12 to other members.
TEST(SectorRecords, MembersAndKindsInOrder) {
    using List = std::vector<std::string>;
    const struct {
        const bind::TypeBinding& type;
        List members;
    } cases[] = {
        {bind::TypeOf<OwnerBonuses>(), {"ownerBonus1", "ownerBonus2", "ownerBonus3"}},
        {bind::TypeOf<OppositionPenalties>(), {"oppositionPenalty1", "oppositionPenalty2", "oppositionPenalty3"}},
        {bind::TypeOf<OppositionPenaltyToOwners>(),
         {"oppositionPenaltyToOwner1", "oppositionPenaltyToOwner2", "oppositionPenaltyToOwner3"}},
        {bind::TypeOf<OppositionPenaltyOwnerPickups>(),
         {"oppositionPenaltyOwnerPickup1", "oppositionPenaltyOwnerPickup2", "oppositionPenaltyOwnerPickup3"}},
        {bind::TypeOf<SectorUpgradeCosts>(),
         {"ownerBonusCost1", "ownerBonusCost2", "ownerBonusCost3", "oppositionPenaltyCost1", "oppositionPenaltyCost2",
          "oppositionPenaltyCost3", "oppositionPenaltyOwnerPickupCost1", "oppositionPenaltyOwnerPickupCost2",
          "oppositionPenaltyOwnerPickupCost3", "oppositionPenaltyToOwnerCost1", "oppositionPenaltyToOwnerCost2",
          "oppositionPenaltyToOwnerCost3"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Names(c.type), c.members) << c.type.name;
        for (const bind::DataBinding& m : c.type.members) EXPECT_EQ(m.primitive, bind::DataBinding::Float) << m.name;
    }
    // This has to be an assert, since the next line reads the first member.
    ASSERT_EQ(bind::TypeOf<BuySectorOptions>().members.Size(), 1u);
    EXPECT_EQ(bind::TypeOf<BuySectorOptions>().members[0].primitive, bind::DataBinding::Bool);

    const bind::TypeBinding& costs = bind::TypeOf<SectorUpgradeCosts>();
    // The count is asserted before the list is indexed. Scripts reach these constructors by
    // binding, so an added or removed one shows up here.
    ASSERT_EQ(costs.constructors.Size(), 3u);
    EXPECT_STREQ(costs.constructors[0].name, "Create");
    EXPECT_STREQ(costs.constructors[1].name, "[default]");
}

class SectorRecordsScript : public LuaFixture {
protected:
    // The types are registered before any script runs. The C++ scope is then published as the
    // global "scope", which scripts pass to the Scope constructors.
    SectorRecordsScript() {
        RegisterGameLuaTypes(L);
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
    }
    // Returns a copy of the record a script left in a global. The stack slot is popped before the
    // pointer is read, which works because the global still refers to the object. A missing or
    // mistyped global fails the test and yields a default record instead of a null read.
    template <class T>
    T Global(const char* name) {
        lua_getglobal(L, name);
        const T* p = FetchLuaPointer<T>(L, -1, lua_type(L, -1));
        lua_pop(L, 1);
        EXPECT_NE(p, nullptr) << name;
        return p ? *p : T();
    }
    LocalScope<4096> m_scope;
};

TEST_F(SectorRecordsScript, CostsTakeExactlyTwelveNumbers) {
    Run("c = GcNew.SectorUpgradeCosts(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)");
    const SectorUpgradeCosts c = Global<SectorUpgradeCosts>("c");
    // Each argument equals its position, so the picked members show where every group of three
    // begins or ends: the pickup group closes with 9 and the to-owner group opens with 10.
    EXPECT_EQ((std::vector<float>{c.ownerBonusCost1, c.oppositionPenaltyCost1, c.oppositionPenaltyOwnerPickupCost3,
                                  c.oppositionPenaltyToOwnerCost1, c.oppositionPenaltyToOwnerCost3}),
              (std::vector<float>{1, 4, 9, 10, 12}));
    // The refused call below also raises an assertion, which this object absorbs while the message
    // is checked.
    ExpectAssertions expect;
    EXPECT_NE(Error("GcNew.SectorUpgradeCosts(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)").find("Expected 12 args, received 11"),
              std::string::npos);
}

// One record is made in the scope and left alone; the other is made on the script side and has one
// member set from a table. Members the table does not name keep their zero.
TEST_F(SectorRecordsScript, ScopeAndTablesStartFromZero) {
    Run("b = Scope.OwnerBonuses(scope) p = GcNew.OppositionPenaltyOwnerPickups() "
        "SetMembers.OppositionPenaltyOwnerPickups(p, {oppositionPenaltyOwnerPickup2 = 1.5})");
    const OwnerBonuses b = Global<OwnerBonuses>("b");
    EXPECT_EQ((std::vector<float>{b.ownerBonus1, b.ownerBonus2, b.ownerBonus3}), (std::vector<float>{0, 0, 0}));
    const OppositionPenaltyOwnerPickups p = Global<OppositionPenaltyOwnerPickups>("p");
    EXPECT_EQ((std::vector<float>{p.oppositionPenaltyOwnerPickup1, p.oppositionPenaltyOwnerPickup2,
                                  p.oppositionPenaltyOwnerPickup3}),
              (std::vector<float>{0, 1.5f, 0}));
}

}  // namespace
}  // namespace tavik::test
