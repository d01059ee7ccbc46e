// Methods, static functions and argument constructors of the game's script
// types as scripts call them: what each pushes, the bytes of the "Create"
// boxes, and the deferred forms of the functions on packed blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/script/script_catalogue.h"
#include "script/host_objects.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/message.h"
#include "vehicle/lua_vehicle.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Cases are Lua source: ExpectValues judges the text an expression gives, ObjectOf hands back the
// raw bytes behind a userdata for checks of layout and exact values.
class ScriptCalls : public GameScriptFixture {
protected:
    ScriptCalls() {
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
        // Refused by the count check before it is read.
        LuaPushPointer(L, reinterpret_cast<LuaVehicle*>(m_unread));
        lua_setglobal(L, "vehicle");
    }
    // The object bytes of the box or handle a Lua expression gives.
    const u8* ObjectOf(const std::string& expression, size_t* length = nullptr) {
        // PushUserdataResult must leave the value on the stack when it succeeds; on failure the
        // caller gets nullptr, which the tests assert against before they read most results.
        if (!PushUserdataResult(expression)) return nullptr;
        const void* block = lua_touserdata(L, -1);
        // This is the size of the whole userdata block, header included, so it is larger than the
        // object: 44 bytes for a Vec2 of two floats.
        if (length) *length = lua_objlen(L, -1);
        // The value needs a metatable: without one Lua pushes nothing here, and the index and the
        // pop below would be one slot off.
        lua_getmetatable(L, -1);
        // The address of g_luaBoxKind is the key that marks a box's metatable. The raw lookup runs
        // no metamethod, and nil means a handle, whose header has a different type.
        lua_pushlightuserdata(L, const_cast<char*>(g_luaBoxKind));
        lua_rawget(L, -2);
        const bool box = !lua_isnil(L, -1);
        // Drops the lookup's result, the metatable and the userdata, so the stack is as it was
        // before the call. From here the block lives only as long as something in Lua holds it, or
        // until the next collection.
        lua_pop(L, 3);
        return static_cast<const u8*>(box ? static_cast<const LuaBoxHeader*>(block)->object
                                          : static_cast<const LuaPointerHeader*>(block)->object);
    }
    // Copying the bytes lets a field be read at any offset without regard to alignment or to the
    // object's real type.
    template <class T>
    static T At(const u8* bytes, u32 offset) {
        T value;
        memcpy(&value, bytes + offset, sizeof(T));
        return value;
    }
    static std::vector<float> FloatsAt(const u8* bytes, u32 count) {
        std::vector<float> values(count);
        memcpy(values.data(), bytes, count * sizeof(float));
        return values;
    }

    struct ValueCase {
        const char* source;
        const char* result;  // in tostring(source), or in the error it raises
    };
    // An error's text is matched like a value's, and a match on part of it is enough, so a case
    // names just the telling words of a long message.
    template <size_t N>
    void ExpectValues(const ValueCase (&cases)[N]) {
        for (const ValueCase& c : cases) {
            SCOPED_TRACE(c.source);
            ExpectAssertions expect;  // the count checks report
            const std::string value = Eval(c.source);
            EXPECT_NE(value.find(c.result), std::string::npos) << value;
        }
    }

    HeapScope m_scope;
    // No LuaVehicle is ever constructed here. A call on the handle may use no more than these zero
    // bytes can bear, so add only methods that are refused early or read very little.
    alignas(16) u8 m_unread[64] = {};
};

TEST_F(ScriptCalls, MethodCases) {
    Run("inputs = GcNew.SectorBoxesHudInputs() icon = GcNew.ControlIcon() triggers = GcNew.TriggerCollection()"
        "tracker = GcNew.ControlIconTracker(scope, 'menu', {'a', 'b'}) own = GcNew.LuaScope()");
    // A null light userdata is not nil: it gets past the type check that answers "received nil"
    // and reaches the separate "NULL reference!" error.
    lua_pushlightuserdata(L, nullptr);
    lua_setglobal(L, "null");
    // Self counts as an argument: vehicle:Reset(1) passes two where one is expected, and the nil
    // in triggers:TouchingActor(nil) is argument 2.
    const ValueCase cases[] = {
        {"vehicle:Reset(1)", "Expected 1 args, received 2"},
        {"SectorBoxesHudInputs.NumTeams(nil)", "Expected struct tavik::SectorBoxesHudInputs, received nil"},
        {"SectorBoxesHudInputs.NumTeams(null)", "NULL reference!"},
        {"#inputs:BestTimes()", "4"},
        {"inputs.BestTimes(GcNew.Vec4(1, 2, 3, 4))", "Expected struct tavik::SectorBoxesHudInputs, received struct"},
        {"own.GetScope(5)", "Expected struct tavik::LuaScope, received number"},
        {"icon.GetParams(nil)", "Expected struct tavik::ControlIcon, received nil"},
        {"#inputs:PlayersPerTeam()", "8"},
        {"#inputs:EnergyHeld()", "8"},
        {"#inputs:VehiclePosition()", "0"},
        {"#inputs:VehicleName()", "0"},
        {"select('#', icon:GetParams())", "6"},
        {"icon:GetParams()", "0"},
        {"#tracker:GetIcons()", "2"},
        // Handles into the tracker's own array: the same icon twice.
        {"tracker:GetIcons()[2] == tracker:GetIcons()[2]", "true"},
        {"tracker:GetIcons()[1] == tracker:GetIcons()[2]", "false"},
        {"triggers:TouchingActor(nil)", "Argument 2 is a NULL reference (class tavik::PhysicsDynamicActor const &)"},
        {"triggers:TouchingTrigger(nil)", "Argument 2 is a NULL reference (class tavik::PhysicsStaticTrigger const &)"},
        {"own:GetScope() == own:GetScope()", "true"},
        {"Vec4.Lerp(GcNew.Vec4(1, 2, 3, 4))", "Expected 3 args, received 1"},
    };
    ExpectValues(cases);
    size_t length = 0;
    ASSERT_NE(ObjectOf("own:GetScope()"), nullptr);
    // The box stays on top of the stack for BoxObject to read at -1. ObjectOf leaves the stack as
    // it found it, so the order in which the two operands are evaluated does not matter.
    lua_getglobal(L, "own");
    EXPECT_EQ(ObjectOf("own:GetScope()"), reinterpret_cast<const u8*>(BoxObject<LuaScope>(-1).GetScope()));
    lua_pop(L, 1);
    // Each call a new box of the 16-bit id.
    LuaVehicle* zero = reinterpret_cast<LuaVehicle*>(m_unread);
    LuaPushPointer(L, zero);
    lua_setglobal(L, "vehicle");
    const u8* first = ObjectOf("vehicle:Id()", &length);
    EXPECT_EQ(length, 36u);
    EXPECT_NE(ObjectOf("vehicle:Id()"), first);
    // Opened after the calls above so that it collects this call's report alone. The 1 is no Vec4
    // either, but the count check comes first and is the single entry.
    ExpectAssertions expect;
    Eval("Vec4.Lerp(1)");
    EXPECT_EQ(expect.Functions(), std::vector<std::string>{"tavik::LuaFnCallWrapper"});
}

TEST_F(ScriptCalls, LerpIsSinglePrecisionAndExactAtItsEnds) {
    const u8* half = ObjectOf("Vec4.Lerp({1, 2, 3, 4}, {5, 6, 7, 8}, 0.5)");
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(FloatsAt(half, 4), (std::vector<float>{3, 4, 5, 6}));
    // The magnitudes are chosen to expose a + t * (b - a): at t = 1 the first component would be
    // 0.1 + (1e-20 - 0.1), which is 0 in floats and not 1e-20. Weighting both ends gives each of
    // them back bit for bit.
    Run("a = GcNew.Vec4(0.1, 1e30, -3.7, 7) b = GcNew.Vec4(1e-20, -1e30, 5.3, 0.3)");
    const u8* a = ObjectOf("a");
    const u8* b = ObjectOf("b");
    EXPECT_EQ(memcmp(ObjectOf("a:Lerp(b, 0)"), a, 16), 0);
    EXPECT_EQ(memcmp(ObjectOf("Vec4.Lerp(a, b, 1)"), b, 16), 0);
    // (1 - t) in floats, once: 0.3 as a float times a, plus t times b.
    const float t = 0.7f, s = 1.0f - t;
    // Offset 8 is the third component, -3.7 and 5.3, giving about 2.6 at 0.7. The comparison is
    // exact, so a sum done in double precision or in another form may differ in the last bit.
    const float az = At<float>(a, 8), bz = At<float>(b, 8);
    EXPECT_EQ(At<float>(ObjectOf("a:Lerp(b, 0.7)"), 8), t * bz + s * az);
}

// A method's handle into its box: the box nothing else holds stays while the
// handle does, and goes with it.
TEST_F(ScriptCalls, AHandleIntoABoxKeepsTheBoxAsLongAsItLives) {
    // Two full collections are needed because Lua runs a userdata's finalizer in one cycle and
    // frees its memory in a later one. The count comes as whole kilobytes plus the remaining
    // bytes.
    const auto luaBytes = [&] {
        lua_gc(L, LUA_GCCOLLECT, 0);
        lua_gc(L, LUA_GCCOLLECT, 0);
        return lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
    };
    const int before = luaBytes();
    Run("inner = GcNew.LuaScope():GetScope()");
    // A handle alone would not account for this growth; the box with the LuaScope inside it must
    // still be there.
    EXPECT_GT(luaBytes() - before, int(sizeof(LuaScope)));
    // Still the box's own scope: a value builds into it without a report.
    Run("v = Scope.Vec4(inner) SetMembers.Vec4(v, {1, 2, 3, 4})");
    EXPECT_EQ(FloatsAt(ObjectOf("v"), 4), (std::vector<float>{1, 2, 3, 4}));
    // Both globals go, so that nothing made from the box can hold it. The bound below allows for
    // small growth elsewhere in Lua's tables, hence no test for equality.
    Run("inner = nil v = nil");
    EXPECT_LT(luaBytes() - before, int(sizeof(LuaScope)));
}

TEST_F(ScriptCalls, CreateBoxesHoldTheirArgumentsInPlace) {
    size_t length = 0;
    // The first table lands at 16, not at 8 right after the two floats, as its four floats are
    // aligned to 16. The second fills 32 to 47, the integer 11 sits at 48, and eight floats follow
    // from 52.
    const u8* hub =
        ObjectOf("GcNew.HubMenuSetup(1, 2, {3, 4, 5, 6}, {7, 8, 9, 10}, 11, 12, 13, 14, 15, 16, 17, 18, 19)", &length);
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(length, 144u);
    EXPECT_EQ(At<float>(hub, 0), 1.0f);
    EXPECT_EQ(At<float>(hub, 4), 2.0f);
    EXPECT_EQ(At<float>(hub, 16), 3.0f);
    EXPECT_EQ(At<float>(hub, 44), 10.0f);
    EXPECT_EQ(At<u32>(hub, 48), 11u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(At<float>(hub, 52 + 4 * i), 12.0f + float(i)) << i;

    // Each colour's first component is its index, so a swapped or shifted colour shows. Nine
    // colours of 16 bytes put the closing 2.5 at 144.
    std::string colours = "GcNew.SectorBarrierColours(";
    for (int i = 0; i < 9; ++i) colours += "{" + std::to_string(i) + ", 0, 0, 1}, ";
    const u8* barrier = ObjectOf(colours + "2.5)", &length);
    ASSERT_NE(barrier, nullptr);
    EXPECT_EQ(length, 208u);
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(At<float>(barrier, 16 * i), float(i)) << i;
    EXPECT_EQ(At<float>(barrier, 144), 2.5f);

    // Arguments count up from 1, so float i must hold i + 1. The lengths are 36 bytes more than
    // the floats, except for Vec4 with 48 more.
    const struct {
        const char* call;
        size_t length;
        u32 count;
    } plain[] = {
        {"GcNew.UpgradeCosts(1, 2, 3)", 48, 3},
        {"GcNew.TorqueMultipliers(1, 2, 3, 4)", 52, 4},
        {"GcNew.BurnMultipliers(1, 2, 3, 4)", 52, 4},
        {"GcNew.BoostMultipliers(1, 2, 3, 4)", 52, 4},
        {"GcNew.Vec2(1, 2)", 44, 2},
        {"GcNew.Vec4(1, 2, 3, 4)", 64, 4},
        {"GcNew.SectorUpgradeCosts(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)", 84, 12},
    };
    for (const auto& c : plain) {
        SCOPED_TRACE(c.call);
        const u8* bytes = ObjectOf(c.call, &length);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(length, c.length);
        for (u32 i = 0; i < c.count; ++i) EXPECT_EQ(At<float>(bytes, 4 * i), float(i + 1)) << i;
    }
    // A nil name is accepted and still gives a box, while a number is refused with "Expected
    // string".
    const u8* name = ObjectOf("GcNew.AssetName(nil)", &length);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(length, 56u);
    EXPECT_EQ(At<u32>(name, 0), 0x811C9DC5u);
}

TEST_F(ScriptCalls, FunctionAndConstructorCases) {
    // AssertionFailure returns one explicit nil, which select tells apart from no result. The text
    // '1' is refused although Lua itself would convert it, and the scope counts as argument 1, so
    // DragEffect's nil is argument 3.
    const ValueCase cases[] = {
        {"Tavik.IsRetailBuild()", "true"},
        {"Tavik.AssertionFailure('x', 1)", "nil"},
        {"select('#', Tavik.AssertionFailure('x', 1))", "1"},
        {"GcNew.Vec4(1, 2, 3)", "Expected 4 args, received 3"},
        {"GcNew.UpgradeCosts('1', 2, 3)", "Expected float, received string"},
        {"GcNew.AssetName(5)", "Expected string"},
        {"type(Scope.DragEffect(scope, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}))", "userdata"},
        {"type(Scope.WingEffect(scope, 1, 2, 3, {4}, 5, 6, {7}, {8}, 9, 10))", "userdata"},
        {"type(Scope.StartingLine(scope, {1}, {2}, {3}))", "userdata"},
        {"type(Scope.ControlIconTracker(scope, scope, nil, {'a'}))", "userdata"},
        {"type(Scope.AssetName(scope, 'name'))", "userdata"},
        {"Scope.StartingLine(nil, {}, {}, {})", "Argument 1 is a NULL reference (class tavik::Scope &)"},
        {"Scope.DragEffect(scope, {}, nil, {})", "Argument 3 is a NULL reference (struct tavik::TVec4<float> const &)"},
    };
    ExpectValues(cases);
    const u8* drag = ObjectOf("Scope.DragEffect(scope, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3})");
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(At<float>(drag, 16), 2.0f);
    LogCapture log;
    // The percent signs must come out unchanged: text from a script is data, and used as a format
    // it would read arguments nobody passed.
    Run("Tavik.DebugOutput(1, 'game.lua', 'INFO', 'Script', '100% %s %d')");
    EXPECT_TRUE(log.Has("100% %s %d"));
}

// The deferred forms of the functions, over blocks packed as the message
// layer packs them: a 16-byte header, then one 8-byte slot per argument.
TEST(ScriptFunctionBlocks, IsRetailBuildAndDebugOutputReadTheirSlots) {
    const bind::TypeBinding& tavik = LuaRecord<Tavik>::Get();
    const bind::FunctionBinding* retail = nullptr;
    const bind::FunctionBinding* output = nullptr;
    // Records are found by name, so their order in the table is free; a name that is gone leaves a
    // null pointer for the assertion below.
    for (const bind::FunctionBinding& f : tavik.functions) {
        if (strcmp(f.name, "IsRetailBuild") == 0) retail = &f;
        if (strcmp(f.name, "DebugOutput") == 0) output = &f;
    }
    ASSERT_TRUE(retail && output);
    alignas(16) u8 header[16] = {};
    bool result = false;
    retail->callWrapper(nullptr, header, &result);
    EXPECT_TRUE(result);
    retail->callWrapper(nullptr, header, nullptr);  // its own byte takes the result

    // Slot 0 holds the line number and slots 1 to 4 the texts, so the last text's pointer is at
    // byte 16 + 8 * 4 = 48.
    struct alignas(16) Block {
        u8 header[16];
        u64 slots[5];
    } block{};
    const s32 line = 7;
    const char* texts[] = {"dir/game.lua", "INFO", "Script", "packed 50% text"};
    memcpy(&block.slots[0], &line, sizeof(line));
    // The slot takes the pointer, not the characters, so the strings must outlive the call.
    for (u32 i = 0; i < 4; ++i) memcpy(&block.slots[i + 1], &texts[i], sizeof(const char*));
    LogCapture log;
    output->callWrapper(nullptr, &block, nullptr);
    EXPECT_TRUE(log.Has("packed 50% text"));
}

}  // namespace
}  // namespace tavik::test
