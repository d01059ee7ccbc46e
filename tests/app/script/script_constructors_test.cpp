// The boxing constructors of the game's script types ("GcNew", "GcClone"):
// the block and header of every type's box, the argument lists, and calls
// that fail before anything is built.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/script/script_catalogue.h"
#include "gameplay/boost_params.h"
#include "gameplay/glider_system.h"
#include "menu/hub_config.h"
#include "tavik/core/heap.h"
#include "tavik/core/math/vec2.h"
#include "track/starting_line_reflect.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Builds boxes of the script types through GcNew and GcClone in a Lua state and checks the raw
// userdata from C++. A call that succeeds leaves its box on the Lua stack, where the tests read
// the header or the object behind it before popping it or storing it in a global. The fixture puts
// a native scope under the global "scope", which the tracker expressions name. Leak checks compare
// two separate figures with an earlier reading: what Lua itself holds, and what the native heap
// counts.
u32 Fnv1aOf(const char* text) {
    u32 hash = 0x811C9DC5u;
    // Bytes are read unsigned, so one above 127 is not sign-extended into the upper bits before
    // the xor. The product wraps modulo 2^32. An empty text leaves the start value, and "a" gives
    // 0xE40C292C.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        hash = (hash ^ *p) * 0x01000193u;
    return hash;
}

class ScriptBoxes : public GameScriptFixture {
protected:
    // The base has registered the types and m_scope is already constructed when this body runs, so
    // the pushed pointer is valid from the first test line.
    ScriptBoxes() {
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
    }
    template <class T>
    T& Object(int index) {
        return BoxObject<T>(index);
    }
    // The bytes Lua holds once everything unreachable is collected.
    size_t LuaBytes() {
        // Two full collections are needed: the first runs the finalisers of unreachable userdata,
        // and their blocks can be freed only in a later cycle.
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        // Lua reports its size in two parts, whole kilobytes and the remaining bytes: 3 and 100
        // make 3172.
        return size_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024 + size_t(lua_gc(L, LUA_GCCOUNTB, 0));
    }

    HeapScope m_scope;
};

TEST_F(ScriptBoxes, EveryTypesBoxHoldsItsAlignedObjectBehindTheHeader) {
    u32 checked = 0;
    for (const bind::TypeBinding* t : ScriptCatalogueRecords()) {
        // Names the type in a failure message, since the same checks run for the whole catalogue.
        SCOPED_TRACE(t->name);
        // The "[default]" entry's own box, whichever entry GcNew publishes.
        if (!PushUserdataResult(ValueExpression(*t, "scope"))) continue;
        ++checked;
        auto* block = static_cast<u8*>(lua_touserdata(L, -1));
        const auto* header = reinterpret_cast<const LuaBoxHeader*>(block);
        // The block has room for 32 header bytes, the object and one alignment of slack. A 16-byte
        // type aligned to 16 takes 64 bytes; its object starts at offset 32 to 47 and so ends at
        // 63 at the latest.
        EXPECT_EQ(lua_objlen(L, -1), 32u + t->size + t->alignment);
        const auto* object = static_cast<const u8*>(header->object);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(object) % t->alignment, 0u);
        EXPECT_GE(object, block + 32);
        EXPECT_LT(object, block + 32 + t->alignment);
        EXPECT_EQ(header->typeHash, Fnv1aOf(header->typeName));
        EXPECT_EQ(header->compatible, nullptr);

        // Its copy: a block of its own under the same metatable and header
        // (a script's scope is never copied).
        lua_setglobal(L, "source");
        // The type has been counted already, and storing the box in the global has popped it, so
        // skipping here leaves the stack level.
        if (strcmp(t->name, "LuaScope") == 0) continue;
        ASSERT_TRUE(PushUserdataResult(std::string("GcClone.") + t->name + "(source)"));
        lua_getglobal(L, "source");
        // The source now lies on top with its copy below, hence index -2. The global keeps the
        // source alive, so header still points into a live block.
        const auto* copy = static_cast<const LuaBoxHeader*>(lua_touserdata(L, -2));
        EXPECT_NE(copy, header);
        EXPECT_EQ(copy->typeHash, header->typeHash);
        EXPECT_EQ(copy->typeName, header->typeName);
        EXPECT_EQ(copy->compatible, nullptr);
        lua_getmetatable(L, -1);
        // The first metatable pushed has moved the copy from -2 to -3. The final pop removes both
        // metatables, the source and the copy.
        lua_getmetatable(L, -3);
        EXPECT_TRUE(lua_rawequal(L, -1, -2));
        lua_pop(L, 4);
    }
    // All but the vehicle, which scripts only ever get from the game.
    EXPECT_EQ(checked, kScriptCatalogueSize - 1);
}

TEST_F(ScriptBoxes, FailedCallsLeaveNoBoxAndFreeTheArraysAlreadyRead) {
    Run("v = GcNew.Vec4(1, 2, 3, 4)");
    // Some sources appear twice because each row looks for one continuous piece of the message,
    // here the argument number and then the reason. The StartingLine row fails at its third
    // argument, after two arrays have been read, so it shows whether those are released.
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"GcNew.BoostParams(1)", "Expected 0 args, received 1"},
        {"GcClone.BoostParams()", "Expected 1 args, received 0"},
        {"GcNew.WingEffect(1, 2, 3, v, 5, 6, v, v, 9)", "Expected 10 args, received 9"},
        {"GcClone.BoostParams(nil)", "Argument 1 is a NULL reference (struct tavik::BoostParams const &)"},
        {"GcNew.DragEffect(v, nil, v)", "Argument 2 is a NULL reference (struct tavik::TVec4<float> const &)"},
        {"GcNew.WingEffect(1, 2, 3, v, 5, 6, v, v, 9, '10')", "bad argument #10"},
        {"GcNew.WingEffect(1, 2, 3, v, 5, 6, v, v, 9, '10')", "Expected float, received string"},
        {"GcNew.ControlIconTracker(scope, 5, {})", "bad argument #2"},
        {"GcNew.ControlIconTracker(scope, 5, {})", "Expected string"},
        {"GcNew.StartingLine({1, 2, 3}, {4, 5}, 'x')", "bad argument #3"},
        // A box is taken only by its own type's readers.
        {"GcClone.Vec4(GcNew.Vec2(1, 2))",
         "Expected struct tavik::TVec4<float> , received struct tavik::TVec2<float> "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        ExpectAssertions expect;  // the count checks report
        Error(c.source);          // once first: Lua's own tables may grow on a first call
        // Taken after the first failing call, so that the second one is measured against tables
        // that have already grown.
        const size_t lua = LuaBytes();
        // Arrays read from Lua are counted under its tag; the log's lines are not.
        const s64 arrays = GetMemoryUsage(LuaMemoryTag().id);
        const std::string error = Error(c.source);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(LuaBytes(), lua);
        EXPECT_EQ(GetMemoryUsage(LuaMemoryTag().id), arrays);
    }
}

TEST_F(ScriptBoxes, ArgumentListsFillTheMembersInOrder) {
    ASSERT_TRUE(
        PushUserdataResult("GcNew.WingEffect(1, 2, 3, {4, 5, 6, 7}, 8, 9, {10}, GcNew.Vec4(11, 12, 13, 14), 15, 16)"));
    const WingEffect& wing = Object<WingEffect>(-1);
    // The inputs are distinct numbers, so a swapped member shows up. Tables and a Vec4 box are
    // mixed as vector arguments, and the short table {10} gives normal.x 10 while normal.y stays
    // 0.
    EXPECT_EQ((std::vector<float>{wing.Cl, wing.Cd, wing.input, wing.pos.x, wing.pos.w, wing.width, wing.height,
                                  wing.normal.x, wing.normal.y, wing.forward.x, wing.forward.w, wing.reverseEfficiency,
                                  wing.maxSpeedCutoff}),
              (std::vector<float>{1, 2, 3, 4, 7, 8, 9, 10, 0, 11, 14, 15, 16}));
    lua_pop(L, 1);

    ASSERT_TRUE(PushUserdataResult("GcNew.DragEffect({1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3})"));
    const DragEffect& drag = Object<DragEffect>(-1);
    EXPECT_EQ((std::vector<float>{drag.Cd.w, drag.pos.x, drag.size.z}), (std::vector<float>{1, 2, 3}));
    lua_pop(L, 1);

    ASSERT_TRUE(PushUserdataResult("GcNew.StartingLine({1, 2, 3, 4}, {}, {5, 6, 7, 8, 9, 10})"));
    const StartingLine& line = Object<StartingLine>(-1);
    std::vector<s32> values(std::begin(line.m_first), std::end(line.m_first));
    values.insert(values.end(), std::begin(line.m_second), std::end(line.m_second));
    values.insert(values.end(), std::begin(line.m_lights), std::end(line.m_lights));
    // Tables of other lengths than the arrays are accepted: the surplus 4 and 10 are dropped, and
    // the empty table leaves its five elements at zero.
    EXPECT_EQ(values, (std::vector<s32>{1, 2, 3, 0, 0, 0, 0, 0, 5, 6, 7, 8, 9}));
    lua_pop(L, 1);
}

TEST_F(ScriptBoxes, ClonesAreIndependentAndTableTemporariesEndWithTheCall) {
    // Must be read before the script runs, as it is the level the heap has to return to at the
    // end.
    const s64 heap = GetTotalMemoryUsage();
    // b is cloned after a is set to 3 and then changed to 4, so a shared object would show 4 in
    // both. c and home are cloned from plain tables, which name every member because a conversion
    // from a table reports those left out.
    Run("a = GcNew.BoostParams() SetMembers.BoostParams(a, {maxBurnSpeed = 3})"
        "b = GcClone.BoostParams(a) SetMembers.BoostParams(b, {maxBurnSpeed = 4})"
        "c = GcClone.BoostParams({ignitionPenalty = 0, maxBurnSpeed = 0, minBurnSpeed = 0, maxBoostStr = 5,"
        "                         minBoostStr = 0, boostThreshold = 0, boostMaxSpeed = 0})"
        "home = GcClone.HubHomeConfig({name = string.rep('n', 64), rml = '', linkURL = '',"
        "                              childRMLs = {string.rep('c', 64)}})");
    lua_getglobal(L, "a");
    lua_getglobal(L, "b");
    lua_getglobal(L, "c");
    EXPECT_EQ(Object<BoostParams>(-3).maxBurnSpeed, 3.0f);
    EXPECT_EQ(Object<BoostParams>(-2).maxBurnSpeed, 4.0f);
    EXPECT_EQ(Object<BoostParams>(-1).maxBoostStr, 5.0f);
    lua_pop(L, 3);
    lua_getglobal(L, "home");
    EXPECT_EQ(Object<HubHomeConfig>(-1).name.size(), 64u);
    lua_pop(L, 1);
    // The table's temporary is gone already: only the box owns texts.
    Run("a, b, c, home = nil, nil, nil, nil");
    // Called for its two collections; the returned size is not used.
    LuaBytes();
    EXPECT_EQ(GetTotalMemoryUsage(), heap);
}

TEST_F(ScriptBoxes, UnavailableConstructionsGiveNilAndNoBox) {
    ExpectAssertions expect;
    // Made before the baseline, so that its own box counts on both sides of the comparison and
    // only the two refused calls are measured.
    Run("scriptScope = GcNew.LuaScope()");
    const size_t lua = LuaBytes();
    EXPECT_EQ(Eval("GcNew.LuaVehicle()"), "nil");
    EXPECT_EQ(Eval("GcClone.LuaScope(scriptScope)"), "nil");
    EXPECT_EQ(LuaBytes(), lua);
    // Each refused call reports one assertion, and its expression is the literal false.
    EXPECT_EQ(expect.Expressions(), (std::vector<std::string>{"false", "false"}));
}

TEST_F(ScriptBoxes, TrackerWithoutANameTracksTheEmptyName) {
    // nil is accepted as the name, whereas the number 5 in the same place is a bad argument.
    ASSERT_TRUE(PushUserdataResult("GcNew.ControlIconTracker(scope, nil, {'a', 'b'})"));
    lua_setglobal(L, "tracker");
    EXPECT_EQ(Eval("#tracker:GetIcons()"), "2");
}

}  // namespace
}  // namespace tavik::test
