// Track scripts build their gates through CheckpointZone.Create.
#include <gtest/gtest.h>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "gameplay/checkpoint_zone_reflect.h"
#include "tavik/lua/lua_glue.h"

namespace tavik::test {
namespace {

class CheckpointZoneScript : public LuaFixture {
protected:
    CheckpointZoneScript() {
        RegisterGxLuaTypes(L);
        RegisterGameLuaTypes(L);
    }
    // The zone in a global, or null.
    const CheckpointZone* Zone(const char* name) {
        lua_getglobal(L, name);
        const auto* zone = lua_type(L, -1) == LUA_TUSERDATA
                               ? static_cast<const CheckpointZone*>(internal::LuaUserdataObject(
                                     L, -1, TypeName<CheckpointZone>::Hash(), TypeName<CheckpointZone>::Get(), nullptr))
                               : nullptr;
        lua_pop(L, 1);
        return zone;
    }
};

TEST_F(CheckpointZoneScript, CreateTakesTheFiveArgumentsAndDerivesTheGate) {
    Run("m = GcNew.Mat4(); z = CheckpointZone.Create('gate', m, m, 2, 1); d = GcNew.CheckpointZone()");
    const CheckpointZone* z = Zone("z");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->sector, 2);
    EXPECT_EQ(z->subsector, 1);
    EXPECT_TRUE(z->created);
    EXPECT_FALSE(z->hasRespawn);
    EXPECT_EQ(z->gateHalfExtents[0], CheckpointZone::kHalfExtent);
    const CheckpointZone* d = Zone("d");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->created);
    EXPECT_EQ(d->unused, -1);
    EXPECT_NE(Error("CheckpointZone.Create('gate', 1, m, 2, 1)").find("Mat4"), std::string::npos);
}

}  // namespace
}  // namespace tavik::test
