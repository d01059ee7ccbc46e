// The small value types scripts build: the vectors' constructors, table
// copies and Lerp, and the stubs of types scripts may not build.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "tavik/core/math/vec2.h"
#include "tavik/lua/lua_glue.h"
#include "thread/support.h"
#include "vehicle/cos_gradient.h"

namespace tavik::test {
namespace {

// Publishes a heap scope to the scripts as "scope", which the Scope and ScopeClone expressions
// take as their first argument.
class ValueTypeScripts : public LuaFixture {
protected:
    ValueTypeScripts() {
        RegisterGameLuaTypes(L);
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
    }
    // The components of the vector an expression gives, as "x y ...".
    template <class V>
    std::string Components(const char* expression) {
        // The value is stored in keep as well as in p, so it stays referenced after a later
        // expression overwrites p. It also keeps the object alive below, where v is read after its
        // stack slot has been popped.
        const std::string source = std::string("keep = keep or {}; p = ") + expression + "; keep[#keep + 1] = p";
        // On failure the source is run a second time to fetch the message, so a failing expression
        // with side effects applies them twice.
        if (!Error(source.c_str()).empty()) return "error: " + Error(source.c_str());
        lua_getglobal(L, "p");
        const V* v = lua_isuserdata(L, -1) ? FetchLuaPointer<V>(L, -1, lua_type(L, -1)) : nullptr;
        lua_pop(L, 1);
        if (!v) return "not a vector";
        std::string out;
        for (u32 i = 0; i < bind::internal::kFloatVectorSize<V>; ++i) {
            char text[32];
            // %g drops trailing zeros, so 1 prints as "1" and 1.5 as "1.5". The space goes before
            // each component but the first, leaving none at the end.
            snprintf(text, sizeof text, "%s%g", i ? " " : "", double((*v)[i]));
            out += text;
        }
        return out;
    }

    HeapScope m_scope;
};

TEST_F(ValueTypeScripts, VectorsFromConstructorsTablesAndLerp) {
    // A short table sets only the components it has. ScopeClone starts from zeros, so {5, 6} gives
    // "5 6 0 0", while SetMembers on an existing 9 9 9 9 gives "1 2 9 9". In the last Lerp each
    // component goes halfway to zero: 1 becomes 0.5 and 4 becomes 2.
    const struct {
        const char* expression;
        const char* components;
    } vec4[] = {
        {"GcNew.Vec4(1, 2, 3, 4)", "1 2 3 4"},
        {"Scope.Vec4(scope)", "0 0 0 0"},
        {"scope:Vec4()", "0 0 0 0"},
        {"GcClone.Vec4(GcNew.Vec4(1, 2, 3, 4))", "1 2 3 4"},
        {"ScopeClone.Vec4(scope, {5, 6})", "5 6 0 0"},
        {"(function() local v = GcNew.Vec4(9, 9, 9, 9) SetMembers.Vec4(v, {1, 2}) return v end)()", "1 2 9 9"},
        {"Vec4.Lerp(GcNew.Vec4(1, 2, 3, 4), GcNew.Vec4(5, 6, 7, 8), 0)", "1 2 3 4"},
        {"Vec4.Lerp(GcNew.Vec4(1, 2, 3, 4), GcNew.Vec4(5, 6, 7, 8), 1)", "5 6 7 8"},
        {"Vec4.Lerp({0, 0, 0, 0}, {2, 2, 2, 2}, 0.5)", "1 1 1 1"},
        {"GcNew.Vec4(1, 2, 3, 4):Lerp(Scope.Vec4(scope), 0.5)", "0.5 1 1.5 2"},
    };
    for (const auto& c : vec4) EXPECT_EQ(Components<TVec4<float>>(c.expression), c.components) << c.expression;
    const struct {
        const char* expression;
        const char* components;
    } vec2[] = {
        {"GcNew.Vec2(1, 2)", "1 2"},
        {"Scope.Vec2(scope)", "0 0"},
        {"GcClone.Vec2(GcNew.Vec2(3, 4))", "3 4"},
        {"ScopeClone.Vec2(scope, GcNew.Vec2(3, 4))", "3 4"},
        {"(function() local v = GcNew.Vec2(9, 9) SetMembers.Vec2(v, {7}) return v end)()", "7 9"},
    };
    for (const auto& c : vec2) EXPECT_EQ(Components<TVec2<float>>(c.expression), c.components) << c.expression;
    EXPECT_EQ(Components<TVec3<float>>("GcNew.Vec3(1, 2, 3)"), "1 2 3");
}

TEST_F(ValueTypeScripts, WrongArgumentsAndRefusedConstructions) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"GcNew.Vec4()", "Expected 4 args, received 0"},
        {"GcNew.Vec2(1)", "Expected 2 args, received 1"},
        {"GcNew.Vec3(1, 2)", "Expected 3 args, received 2"},
        {"GcNew.Vec2(1, 'y')", "received string"},
        {"Vec4.Lerp({}, {})", "Expected 3 args, received 2"},
        {"Vec4.Lerp({}, {}, 'half')", "received string"},
        {"GcClone.Vec4(nil)", "Argument 1 is a NULL reference"},
        {"SetMembers.AssetName(GcNew.AssetName('a'), {})", "This type does not support conversion from a table"},
        {"SetMembers.Vec2(nil, {1})", "NULL reference"},
    };
    {
        // The block ends this capture before the loop over the stubs sets up its own.
        ExpectAssertions expect;  // a wrong count is also reported
        for (const auto& c : cases) EXPECT_NE(Error(c.source).find(c.error), std::string::npos) << c.source;
    }

    const struct {
        const char* expression;
        const char* function;
    } stubs[] = {
        {"Scope.LuaVehicle(scope)", "tavik::bind::DefaultConstructorWrapper<class tavik::LuaVehicle,0>::Alloc"},
        {"GcNew.LuaVehicle()", "tavik::bind::DefaultConstructorWrapper<class tavik::LuaVehicle,0>::Placement"},
    };
    // A refused construction is not a Lua error: the call gives nil and logs the stub's name once.
    // The captures are created anew for each expression, so the count of 1 belongs to that
    // expression alone.
    for (const auto& s : stubs) {
        LogCapture log;
        ExpectAssertions expect;
        EXPECT_EQ(Eval(s.expression), "nil") << s.expression;
        EXPECT_EQ(log.Count(s.function), 1) << s.expression;
    }
}

// The vector members of a record take a table from key 1 or a vector
// object; a vector's own components also take a table from key 0.
TEST_F(ValueTypeScripts, VectorMembersFromTablesAndObjects) {
    // offset gets two of its three components and z stays 0, as does phase, which the table does
    // not name. amp takes its value from a Vec3 object instead of a table.
    Run("g = GcNew.CosGradient() SetMembers.CosGradient(g, {offset = {6, 7}, amp = GcNew.Vec3(1, 2, 3)})");
    lua_getglobal(L, "g");
    const CosGradient* g = FetchLuaPointer<CosGradient>(L, -1, lua_type(L, -1));
    lua_pop(L, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->offset.x, 6.0f);
    EXPECT_EQ(g->offset.y, 7.0f);
    EXPECT_EQ(g->offset.z, 0.0f);
    EXPECT_EQ(g->amp.z, 3.0f);
    EXPECT_EQ(g->phase.x, 0.0f);
    EXPECT_NE(Error("SetMembers.CosGradient(g, {freq = 5})").find("received number"), std::string::npos);

    // Each vector starts as 9 9 9 9, so a 9 in the expected values marks a component left alone.
    // With key 0 present the four values fill all components. Without it key 1 goes to component
    // 0, so {6, 7, 8} leaves the last at 9.
    const struct {
        const char* table;
        TVec4<float> expected;
    } elements[] = {
        {"{elements = {[0] = 5, 6, 7, 8}}", {5, 6, 7, 8}},
        {"{elements = {6, 7, 8}}", {6, 7, 8, 9}},
        {"{}", {9, 9, 9, 9}},
    };
    const bind::TypeBinding& record = LuaRecord<TVec4<float>>::Get();
    for (const auto& e : elements) {
        const std::string source = std::string("return ") + e.table;
        ASSERT_EQ(luaL_loadstring(L, source.c_str()), 0);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
        TVec4<float> v{9, 9, 9, 9};
        // Calls the reflection reader directly with the vector's own record, because the elements
        // member is the case under test. The table is on top of the stack at -1 and is popped
        // afterwards.
        FetchLuaTableToValueViaReflection(L, -1, record, &v, nullptr, true, nullptr);
        lua_pop(L, 1);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(v[i], e.expected[i]) << e.table << " " << i;
    }
    EXPECT_NE(Error("SetMembers.Vec4(GcNew.Vec4(1, 2, 3, 4), {'x'})").find("received string"), std::string::npos);
}

}  // namespace
}  // namespace tavik::test
