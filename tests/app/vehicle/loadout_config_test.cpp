// The loadout's record as scripts build and fill it: seven texts, each an
// owned copy of the script's string.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "tavik/lua/lua_call.h"
#include "vehicle/loadout_config.h"

namespace tavik::test {
namespace {

class LoadoutConfigLua : public LuaFixture {
public:
    LoadoutConfigLua() { RegisterGameLuaTypes(L); }
};

TEST_F(LoadoutConfigLua, MembersInOrderFilledFromATableAndCopied) {
    const bind::TypeBinding& type = LuaRecord<LoadoutConfig>::Get();
    const char* const names[] = {"slot1", "slot2", "slot3", "slot4", "slotFusion", "infoRML", "slotsRML"};
    // Stops the test on a wrong member count, so the loop below never indexes past the end of
    // either list.
    ASSERT_EQ(type.members.Size(), std::size(names));
    for (u32 i = 0; i < std::size(names); ++i) EXPECT_STREQ(type.members[i].name, names[i]);
    EXPECT_EQ(type.luaFlags, 10u);

    // Only two of the seven texts are set. Get hands out a clone, so the values pass through both
    // the table fill and a record copy before C++ reads them.
    Run("l = GcNew.LoadoutConfig() SetMembers.LoadoutConfig(l, { slot1 = 'boost', slotsRML = 'slots.rml' })"
        " function Get() return GcClone.LoadoutConfig(l) end");
    const LoadoutConfig l = LuaCallForRecord(*state, "Get", LoadoutConfig());
    EXPECT_EQ(errors.Calls(), 0);
    EXPECT_STREQ(l.slot1.c_str(), "boost");
    EXPECT_STREQ(l.slotsRML.c_str(), "slots.rml");
    EXPECT_TRUE(l.slot2.empty() && l.slotFusion.empty() && l.infoRML.empty());

    // Lua itself would turn the number 4 into a string on request. The binding checks the type
    // first, so a number is refused with an error.
    const std::string message = Error("SetMembers.LoadoutConfig(GcNew.LoadoutConfig(), { slot3 = 4 })");
    EXPECT_NE(message.find("Expected string"), std::string::npos) << message;
}

}  // namespace
}  // namespace tavik::test
