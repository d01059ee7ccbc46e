// The upgrade menu's state duration from the script's "uidata": a bad value
// is reported and the last good one kept.
#include "hud/ability_upgrade_menu.h"

#include <gtest/gtest.h>

#include "lua/lua_support.h"
#include "tavik/core/alloc/scope.h"

namespace tavik::test {
namespace {

class AbilityUpgradeMenuTest : public LuaFixture {
protected:
    void TearDown() override {
        if (!m_uiData.Empty()) m_uiData.Release(L);
    }
    LocalScope<1024> m_scope;
    LuaTableReference m_uiData;
};

TEST_F(AbilityUpgradeMenuTest, ABadTimeoutKeepsTheLastGoodOne) {
    AbilityUpgradeMenu menu(m_scope, true, false, true, 2);
    EXPECT_EQ(menu.m_entries.Size(), 2u);
    struct Case {
        const char* table;
        bool taken;
        float duration;
    };
    const Case cases[] = {
        {"uidata = { AbilityUpgradeMenuTimeout = function() return 2.5 end }", true, 2.5f},
        {"uidata = { AbilityUpgradeMenuTimeout = function() return 0 end }", false, 2.5f},
        {"uidata = { AbilityUpgradeMenuTimeout = function() return -1 end }", false, 2.5f},
        {"uidata = {}", false, 2.5f},
        {"uidata = { AbilityUpgradeMenuTimeout = function() return 'soon' end }", false, 2.5f},
        {"uidata = { AbilityUpgradeMenuTimeout = function() return 4 end }", true, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Run(c.table);
        TryGetGlobal(m_uiData, L, LuaGlobalKey("uidata", true));
        const int top = lua_gettop(L);
        ExpectAssertions expect;
        EXPECT_EQ(menu.ReloadLuaData(*state, m_uiData), c.taken);
        EXPECT_EQ(expect.Saw("0.0f < m_stateDuration"), !c.taken);
        EXPECT_EQ(menu.m_stateDuration, c.duration);
        EXPECT_EQ(lua_gettop(L), top);
    }
}

}  // namespace
}  // namespace tavik::test
