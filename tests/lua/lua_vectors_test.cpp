// The float vectors as scripts see them: the "elements" member, array tables,
// vector members of other records, and Lerp.
#include "tavik/lua/lua_vectors.h"

#include "lua/lua_support.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/lua/lua_glue.h"

namespace tavik::test {
// Checks how scripts read and write float vectors, from the reflection records down to the wording
// of the errors. The fixture publishes its own C++ objects to Lua as global handles, so a chunk
// that calls SetMembers changes fields the test can read directly, while vectors a chunk creates
// are fetched back through their global names. Both routes end in the same short text of the
// components, which is what the tests compare. Starting values such as 9 mark the components a
// partial write must leave alone.
struct VecHolder {
    TVec4<float> colour{0, 0, 0, 9};
    TVec3<float> pos{4, 5, 6};
};
}  // namespace tavik::test

// Field order matters here: the record test takes colour as members[0]. The type string is also
// what a script sees when a holder is passed where a vector is expected, so ErrorTexts depends on
// its spelling.
tqREFLECT(tavik::test::VecHolder, "struct tavik::test::VecHolder", tqFIELD(colour), tqFIELD(pos),
          bind::LuaExposedWithTable());

namespace tavik::test {
namespace {

class LuaVectors : public LuaFixture {
protected:
    LuaVectors() {
        RegisterLuaType<Scope>(L);
        RegisterLuaType<TVec4<float>>(L);
        RegisterLuaType<TVec3<float>>(L);
        RegisterLuaType<VecHolder>(L);
        // The members declared below are initialised before this body runs, so the handles point
        // at finished objects. They refer to the members themselves and not to copies, which is
        // why a test can look at v4 after a chunk has changed it.
        LuaPushPointer(L, &scope.Get());
        lua_setglobal(L, "scope");
        LuaPushPointer(L, &v3);
        lua_setglobal(L, "v3");
        LuaPushPointer(L, &v4);
        lua_setglobal(L, "v4");
        LuaPushPointer(L, &holder);
        lua_setglobal(L, "holder");
    }
    static std::string Text(const TVec3<float>& v) {
        char s[96];
        // %g drops trailing zeros, so 1.0f comes out as 1 and the expected texts can be plain
        // integers.
        snprintf(s, sizeof s, "%g %g %g", v.x, v.y, v.z);
        return s;
    }
    static std::string Text(const TVec4<float>& v) {
        char s[128];
        snprintf(s, sizeof s, "%g %g %g %g", v.x, v.y, v.z, v.w);
        return s;
    }
    template <class T>
    std::string Global(const char* name) {
        lua_getglobal(L, name);
        const T* object = FetchLuaPointer<T>(L, -1, lua_type(L, -1));
        // The object is read after the pop. The global still refers to it, so the collector cannot
        // free it in between.
        lua_pop(L, 1);
        return object ? Text(*object) : "nil";
    }

    LocalScope<512> scope{"script"};
    TVec3<float> v3{9, 9, 9};
    TVec4<float> v4{9, 9, 9, 9};
    VecHolder holder;
};

TEST_F(LuaVectors, RecordsHoldOneFloatArrayAndANamedConstructor) {
    for (const bind::TypeBinding* t : {&LuaTypeOf<TVec3<float>>(), &LuaTypeOf<TVec4<float>>()}) {
        // Twelve bytes are three 4-byte floats; the other record in the loop has four.
        const u32 n = t->size == 12 ? 3 : 4;
        ASSERT_EQ(t->members.Size(), 1u);
        const bind::DataBinding& e = t->members[0];
        EXPECT_STREQ(e.name, "elements");
        EXPECT_EQ(e.primitive, bind::DataBinding::Structure);
        EXPECT_EQ(e.elementSize, 4u);
        EXPECT_EQ(e.format.ArraySize(), n);
        // The entries have no record of their own: element size and array size describe them
        // fully.
        EXPECT_EQ(e.type, nullptr);
        EXPECT_EQ(t->luaFlags, 10u);
        ASSERT_EQ(t->constructors.Size(), 3u);
        EXPECT_STREQ(t->constructors[0].name, "Create");
        EXPECT_EQ(t->constructors[0].luaScopeNew, nullptr) << "Scope builds the zero vector";
    }
    EXPECT_STREQ(LuaTypeOf<TVec3<float>>().name, "Vec3");
    EXPECT_STREQ(LuaTypeOf<TVec4<float>>().name, "Vec4");
    // A vector member of another record is floats, not a nested record.
    EXPECT_EQ(LuaTypeOf<VecHolder>().members[0].type, nullptr);
}

TEST_F(LuaVectors, ElementsTablesAndTheirBase) {
    // A row gives a table and the text expected from vectors that start as all 9. In {[0] = 1, 2,
    // 3} the length is 2 and entry 0 makes it three values, so the Vec4 keeps its w of 9. Values
    // beyond the vector are dropped, as the fifth of {1, 2, 3, 4, 5} is.
    const struct {
        const char* table;
        const char* v3;
        const char* v4;
    } cases[] = {
        {"{[0] = 1, 2, 3}", "1 2 3", "1 2 3 9"},  // 0-based: #t + 1 entries
        {"{1, 2, 3}", "1 2 3", "1 2 3 9"},
        {"{7}", "7 9 9", "7 9 9 9"},
        {"{[0] = 5, 6, 7, 8}", "5 6 7", "5 6 7 8"},
        {"{1, 2, 3, 4, 5}", "1 2 3", "1 2 3 4"},
        {"{[0] = 5}", "5 9 9", "5 9 9 9"},
        {"{}", "9 9 9", "9 9 9 9"},
        {"nil", "9 9 9", "9 9 9 9"},
    };
    for (const auto& c : cases) {
        // Both are reset for every row, because a short table leaves components standing and they
        // would show the row before.
        v3 = {9, 9, 9};
        v4 = {9, 9, 9, 9};
        // In the nil row this yields a table without the member at all, since Lua stores no nil
        // fields.
        const std::string chunk = std::string("return {elements = ") + c.table + "}";
        ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << c.table;
        FetchLuaTableToValueViaReflection(L, -1, LuaTypeOf<TVec3<float>>(), &v3, nullptr, true, nullptr);
        FetchLuaTableToValueViaReflection(L, -1, LuaTypeOf<TVec4<float>>(), &v4, nullptr, true, nullptr);
        lua_pop(L, 1);
        EXPECT_EQ(Text(v3), c.v3) << c.table;
        EXPECT_EQ(Text(v4), c.v4) << c.table;
    }
}

TEST_F(LuaVectors, ScriptsBuildAndCopyVectors) {
    // The order within the chunk counts: c is cloned before SetMembers changes v4, so its 9 9 9 9
    // shows that a clone has storage of its own. e and v4 both take {1, 2}, but e starts as a new
    // zero vector and ends as 1 2 0 0, while v4 keeps its old tail and ends as 1 2 9 9.
    Run("a = GcNew.Vec3(1, 2, 3) b = Scope.Vec4(scope) c = GcClone.Vec4(v4) d = ScopeClone.Vec3(scope, a) "
        "e = GcClone.Vec4({1, 2}) SetMembers.Vec4(v4, {1, 2}) SetMembers.Vec3(v3, {})");
    EXPECT_EQ(Global<TVec3<float>>("a"), "1 2 3");
    EXPECT_EQ(Global<TVec4<float>>("b"), "0 0 0 0");
    EXPECT_EQ(Global<TVec4<float>>("c"), "9 9 9 9");
    EXPECT_EQ(Global<TVec3<float>>("d"), "1 2 3");
    EXPECT_EQ(Global<TVec4<float>>("e"), "1 2 0 0");
    EXPECT_EQ(Text(v4), "1 2 9 9");
    EXPECT_EQ(Text(v3), "9 9 9");
}

TEST_F(LuaVectors, MembersOfOtherRecordsTakeArraysOrVectors) {
    // Three values for four components: w keeps its 9, and pos, which the table does not name,
    // keeps everything.
    Run("SetMembers.VecHolder(holder, {colour = {6, 7, 8}})");
    EXPECT_EQ(Text(holder.colour), "6 7 8 9");
    EXPECT_EQ(Text(holder.pos), "4 5 6");
    // A vector object replaces the whole member, so w drops to 0 here, where the shorter array
    // above left it alone.
    Run("SetMembers.VecHolder(holder, {pos = GcNew.Vec3(1, 2, 3), colour = Scope.Vec4(scope)})");
    EXPECT_EQ(Text(holder.colour), "0 0 0 0");
    EXPECT_EQ(Text(holder.pos), "1 2 3");
    // An array table from 1: entry 0 is not read.
    Run("h = GcClone.VecHolder({colour = {0, 0, 0, 9}, pos = {[0] = 7, 8}})");
    // The comma expression pushes h first and then yields -1, the slot it landed in; the pop below
    // balances it. Entry 1 of the table goes to x, giving 8, and y and z keep the defaults 5 and 6
    // of a new holder.
    EXPECT_EQ(Text(FetchLuaPointer<VecHolder>(L, (lua_getglobal(L, "h"), -1), LUA_TUSERDATA)->pos), "8 5 6");
    lua_pop(L, 1);
}

TEST_F(LuaVectors, Lerp) {
    // Operands may be vectors or plain arrays, and the colon form passes the vector before the dot
    // as the first one. In the last row x is 0 + (4 - 0) * 0.25 = 1 and y is 0 + (8 - 0) * 0.25 =
    // 2.
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"Vec4.Lerp(GcNew.Vec4(1, 2, 3, 4), {5, 6, 7, 8}, 0)", "1 2 3 4"},
        {"Vec4.Lerp(GcNew.Vec4(1, 2, 3, 4), {5, 6, 7, 8}, 1)", "5 6 7 8"},
        {"Vec4.Lerp({0, 0, 0, 0}, {2, 2, 2, 2}, 0.5)", "1 1 1 1"},
        {"GcNew.Vec4(0, 0, 0, 0):Lerp(GcNew.Vec4(4, 8, 0, 0), 0.25)", "1 2 0 0"},
    };
    for (const auto& c : cases) {
        Run((std::string("r = ") + c.call).c_str());
        EXPECT_EQ(Global<TVec4<float>>("r"), c.result) << c.call;
    }
}

TEST_F(LuaVectors, ErrorTexts) {
    const struct {
        const char* source;
        const char* text;
        // Text of an assertion that has to fire as well, or null where none is asked for. The rows
        // with a wrong argument count have one.
        const char* assertion;
    } cases[] = {
        {"GcNew.Vec4()", "Expected 4 args, received 0", "false"},
        {"GcNew.Vec3(1, 2)", "Expected 3 args, received 2", "false"},
        {"GcNew.Vec3(1, 'x', 3)", "Expected float, received string", nullptr},
        {"Vec4.Lerp({0, 0, 0, 0}, {1, 1, 1, 1})", "Expected 3 args, received 2", "false"},
        {"Vec4.Lerp({0, 0, 0, 0}, {1, 1, 1, 1}, 'x')", "Expected float, received string", nullptr},
        {"Vec4.Lerp(nil, {1, 1, 1, 1}, 0)", "Expected struct tavik::TVec4<float> , received nil", nullptr},
        {"Vec4.Lerp(holder, {1, 1, 1, 1}, 0)",
         "Expected struct tavik::TVec4<float> , received struct tavik::test::VecHolder", nullptr},
        {"SetMembers.Vec4(v4, {1, 'x'})", "Expected float, received string", nullptr},
        {"SetMembers.Vec4(v4, 5)", "This type does not support conversion from a table", nullptr},
        {"SetMembers.Vec4(nil, {})", "NULL reference", nullptr},
        {"SetMembers.VecHolder(holder, {colour = 5})", "Expected struct tavik::TVec4<float> , received number",
         nullptr},
        {"SetMembers.VecHolder(holder, {colour = {1, true}})", "Expected float, received boolean", nullptr},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so an assertion raised by one call cannot satisfy the next.
        ExpectAssertions expect;
        const std::string message = Error(c.source);
        EXPECT_NE(message.find(c.text), std::string::npos) << c.source << ": " << message;
        if (c.assertion) {
            EXPECT_TRUE(expect.Saw(c.assertion)) << c.source;
        }
    }
    // The elements member refuses anything but a table or nil.
    ASSERT_EQ(luaL_dostring(L, "return {elements = 3}"), 0);
    // The read raises a Lua error, which needs a protected call around it, so it runs inside a C
    // function. Lua takes that as a plain function pointer, so the lambda can capture nothing and
    // finds the table as its argument 1.
    lua_pushcfunction(L, [](lua_State* L) {
        TVec3<float> v;
        FetchLuaTableToValueViaReflection(L, 1, LuaTypeOf<TVec3<float>>(), &v, nullptr, true, nullptr);
        return 0;
    });
    // The stack holds the table with the function above it; lua_pcall wants the function below its
    // argument, so the two change places.
    lua_insert(L, -2);
    ASSERT_NE(lua_pcall(L, 1, 0, 0), 0);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("Expected table"), std::string::npos) << lua_tostring(L, -1);
    lua_pop(L, 1);
}

// A bad element of a table is reported as the argument the script wrote
// the table in, whatever stack slot the reader pushed it to; a method call
// counts from the argument after self, as Lua does.
TEST_F(LuaVectors, ArgumentErrorsNameTheArgumentAsWritten) {
    // The last row's error comes from the GcNew.Vec3 call inside __index, so it has to name Vec3
    // and its argument 3, not VecHolder and argument 2, although the outer read is still in
    // progress.
    const struct {
        const char* source;
        const char* text;
    } cases[] = {
        {"SetMembers.Vec4(v4, {1, 'x'})", "bad argument #2 to 'Vec4' (Expected float, received string (x))"},
        {"SetMembers.VecHolder(holder, {colour = {1, true}})", "bad argument #2 to 'VecHolder' (Expected float"},
        {"SetMembers.VecHolder(holder, {colour = 5})", "bad argument #2 to 'VecHolder' (Expected struct"},
        {"Vec4.Lerp({0, 0, 0, 0}, {1, 'x'}, 0)", "bad argument #2 to 'Lerp' (Expected float"},
        {"Vec4.Lerp({0, 0, 0, 0}, {1, 1}, 'x')", "bad argument #3 to 'Lerp' (Expected float"},
        {"GcNew.Vec4(0, 0, 0, 0):Lerp({1, 'x'}, 0.5)", "bad argument #1 to 'Lerp' (Expected float"},
        {"GcClone.VecHolder({pos = {1, 'x'}})", "bad argument #1 to 'VecHolder' (Expected float"},
        // An entry a metamethod calls during the read names its own argument.
        {"SetMembers.VecHolder(holder, setmetatable({}, {__index = function()"
         " local v = GcNew.Vec3(1, 2, 'x') return v end}))",
         "bad argument #3 to 'Vec3' (Expected float"},
    };
    for (const auto& c : cases) {
        ExpectAssertions expect;  // a table standing for a whole record names every member
        const std::string message = Error(c.source);
        EXPECT_NE(message.find(c.text), std::string::npos) << c.source << ": " << message;
    }
}

}  // namespace
}  // namespace tavik::test

tqREGISTER_TYPE(tavik::test::VecHolder);
