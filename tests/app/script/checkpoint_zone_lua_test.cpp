// Track scripts build their gates with GcNew.CheckpointZone and hand them
// back as objects or tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/checkpoint_zone_reflect.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log_switch.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {
// Declared in tavik itself, because the same line inside tavik::test would name a different
// variable.
extern LogSwitch g_checkpointZoneLog;
}

namespace tavik::test {
namespace {

// Gives scripts the globals scope, gate and origin, which point at the fixture's own members, and
// reads zones back out of Lua globals. The members are built before the constructor body runs, so
// their addresses are ready to push.
class CheckpointZoneScript : public LuaFixture {
protected:
    CheckpointZoneScript() {
        RegisterGxLuaTypes(L);
        RegisterGameLuaTypes(L);
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
        LuaPushPointer(L, &m_gate);
        lua_setglobal(L, "gate");
        LuaPushPointer(L, &m_origin);
        lua_setglobal(L, "origin");
    }
    // The zone in a global, or null.
    const CheckpointZone* Zone(const char* name) {
        lua_getglobal(L, name);
        const auto* zone = lua_type(L, -1) == LUA_TUSERDATA
                               ? static_cast<const CheckpointZone*>(internal::LuaUserdataObject(
                                     L, -1, TypeName<CheckpointZone>::Hash(), TypeName<CheckpointZone>::Get(), nullptr))
                               : nullptr;
        // The pointer outlives the pop because the global still refers to the zone; it holds good
        // until that global is reassigned and the object collected.
        lua_pop(L, 1);
        return zone;
    }
    LocalScope<4096> m_scope;
    // A gate at (100, 5, 50) facing +z, and one at the origin.
    Mat4 m_gate{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {100, 5, 50, 1}};
    Mat4 m_origin{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// The comparison is exact, with no tolerance, which suits matrices that are copied and not
// computed.
bool SameMatrix(const Mat4& a, const Mat4& b) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 i = 0; i < 4; ++i)
            if (a[r][i] != b[r][i]) return false;
    return true;
}

TEST_F(CheckpointZoneScript, CreateTakesExactlyFiveArgumentsAndDerivesTheGate) {
    // After the name come the spawn matrix, the gate matrix, the sector and the subsector. The lap
    // is not an argument and starts at -1, hence the place {-1, 2, 1}.
    Run("z = GcNew.CheckpointZone('gate', gate, gate, 2, 1)");
    const CheckpointZone* z = Zone("z");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->t_pos, (trackposition{-1, 2, 1}));
    EXPECT_TRUE(z->initialized);
    EXPECT_FALSE(z->circle);
    // With the same matrix given twice there is no separate spawn point, but spawn is still filled
    // in and equals the gate.
    EXPECT_FALSE(z->hasSpawn);
    EXPECT_TRUE(SameMatrix(z->spawn, z->checkpoint));
    EXPECT_EQ(z->checkpoint[3].x, 100.0f);
    const float plane[] = {z->plane.x, z->plane.y, z->plane.z, z->plane.w};
    const float rect[] = {z->uv_width_height.x, z->uv_width_height.y, z->uv_width_height.z, z->uv_width_height.w};
    // The plane's normal is the gate's +z axis, and w is minus the normal's dot product with the
    // position: -(0*100 + 0*5 + 1*50) = -50. A point at z = 50 therefore gives 0.
    EXPECT_EQ(std::vector<float>(plane, plane + 4), (std::vector<float>{0, 0, 1, -50}));
    // The first two numbers are the gate's position along its own x and y axes, 100 and 5. The 30
    // by 30 size comes from none of the five arguments.
    EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{100, 5, 30, 30}));

    // A gate at the origin, its spawn point apart.
    Run("s = GcNew.CheckpointZone('o', gate, origin, 0, 0)");
    const CheckpointZone* s = Zone("s");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->hasSpawn);
    // Spawn comes from the first matrix, at x = 100, while the rectangle below is centred on the
    // second, at 0.
    EXPECT_EQ(s->spawn[3].x, 100.0f);
    EXPECT_EQ(s->uv_width_height.x, 0.0f);
    EXPECT_EQ(s->uv_width_height.y, 0.0f);
    EXPECT_EQ(s->uv_width_height.z, 30.0f);

    ExpectAssertions counted;  // the count check reports before it raises
    EXPECT_NE(Error("GcNew.CheckpointZone()").find("Expected 5 args, received 0"), std::string::npos);
    EXPECT_NE(Error("GcNew.CheckpointZone('g', gate, gate, 1)").find("Expected 5 args, received 4"), std::string::npos);
    EXPECT_NE(Error("GcNew.CheckpointZone('gate', 1, gate, 2, 1)").find("Mat4"), std::string::npos);
}

TEST_F(CheckpointZoneScript, ANilNameLogsAnEmptyOne) {
    // The switch is global, so it is turned off again right after the script, before the checks,
    // to keep later tests quiet.
    g_checkpointZoneLog.Set(true);
    LogCapture log;
    Run("z = GcNew.CheckpointZone(nil, gate, gate, 3, 0)");
    g_checkpointZoneLog.Set(false);
    EXPECT_TRUE(log.Has("CheckpointZone::Create(,3,0)"));
    ASSERT_NE(Zone("z"), nullptr);
}

TEST_F(CheckpointZoneScript, TheDefaultZoneIsBeforeTheFirstLapAndOtherwiseZero) {
    // With only the scope given, this builds a default zone, whereas GcNew.CheckpointZone() with
    // no arguments is an error.
    Run("d = Scope.CheckpointZone(scope)");
    lua_getglobal(L, "d");
    const CheckpointZone* d = FetchLuaPointer<CheckpointZone>(L, -1, lua_type(L, -1));
    lua_pop(L, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->t_pos, (trackposition{-1, 0, 0}));
    EXPECT_FALSE(d->hasSpawn || d->initialized || d->circle);
    EXPECT_TRUE(SameMatrix(d->checkpoint, Mat4()));
    EXPECT_EQ(d->trackLocation, 0.0f);
}

// A zone's place in the race order comes from a place object the game
// hands over; a table does not stand for one.
TEST_F(CheckpointZoneScript, ThePlaceComesFromAPlaceObject) {
    // Lua gets the address of this local, so it has to stay alive for both scripts below.
    trackposition place{2, 3, 1};
    LuaPushPointer(L, &place);
    lua_setglobal(L, "place");
    Run("z = GcNew.CheckpointZone('gate', gate, gate, 0, 0)"
        " SetMembers.CheckpointZone(z, {t_pos = place, circle = true})");
    const CheckpointZone* z = Zone("z");
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->t_pos, (trackposition{2, 3, 1}));
    EXPECT_TRUE(z->circle);
    // SetMembers writes the fields the table names and leaves the others alone, so initialized
    // keeps the value the constructor gave it.
    EXPECT_TRUE(z->initialized);
    EXPECT_NE(Error("SetMembers.CheckpointZone(z, {t_pos = {lap = 1, sector = 0, subsector = 0}})")
                  .find("Expected struct tavik::trackposition, received table"),
              std::string::npos);
    // The refused table changes nothing: the place is still the one set from the object.
    EXPECT_EQ(z->t_pos, (trackposition{2, 3, 1}));
}

}  // namespace
}  // namespace tavik::test
