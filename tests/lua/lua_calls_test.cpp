// References, globals, script text and the protected-call family.
#include "lua/lua_support.h"
#include "tavik/core/log.h"

namespace tavik::test {
namespace {

// Exercises table references, global lookup, script text and the protected calls against a live
// Lua state. Tests commonly define script globals with Run, make the native call, then read what
// the script recorded through Eval, with lua_gettop showing whether the stack came back level. A
// filled LuaTableReference belongs to the test, which must Release it before it goes out of scope,
// because destroying a full one asserts. Failures take two routes: script errors and wrong result
// types go to the errors callback, whose answer reruns the call or gives up, while misuse and
// missing functions raise assertions that ExpectAssertions collects.
class LuaCalls : public LuaFixture {
protected:
    // A referenced table `t` of the script.
    void Keep(const char* source, LuaTableReference& out) {
        Run(source);
        lua_getglobal(L, "t");
        // Acquire leaves the table on the stack, hence the pop after it; from then on the
        // reference alone gives access to the table, even if the script reassigns t.
        out.Acquire(L, {L, lua_gettop(L), 0});
        lua_pop(L, 1);
    }
};

TEST_F(LuaCalls, ReferenceKeysAreNeverReused) {
    lua_newtable(L);
    LuaTableReference a;
    a.Acquire(L, {L, -1, 0});
    const u32 k = a.Key();
    EXPECT_NE(k, 0u);
    a.Release(L);
    EXPECT_TRUE(a.Empty());
    // The same table gets a fresh key: if k was 5, this one is 6. A key kept from before the
    // Release therefore can't name a later registration.
    a.Acquire(L, {L, -1, 0});
    EXPECT_EQ(a.Key(), k + 1);

    LuaTableReference b;
    // Ownership moves along with the key, so b is the only one left to release.
    b.Consume(static_cast<LuaTableReference&>(a));
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(b.Key(), k + 1);
    internal::PushValue(L, b);
    // The table pushed through b sits above the original; raw equality compares identity and runs
    // no metamethod.
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    b.Release(L);
}

TEST_F(LuaCalls, ReferenceMisuseIsReported) {
    ExpectAssertions expect;
    LuaTableReference r;
    r.Release(L);
    EXPECT_TRUE(expect.Saw("m_registryKey != 0"));
    r.Acquire(L, {nullptr, 1, 0});
    EXPECT_TRUE(expect.Saw("input.L"));
    {
        lua_newtable(L);
        // The inner block destroys this reference while it still holds a key, so the assertion is
        // recorded before the check that follows.
        LuaTableReference leaked;
        leaked.Acquire(L, {L, -1, 0});
        lua_pop(L, 1);
    }
    EXPECT_TRUE(expect.Saw("m_registryKey == 0"));
}

TEST_F(LuaCalls, BalanceCheckRepairsTheStack) {
    const int top = lua_gettop(L);
    {
        ExpectAssertions expect;
        {
            LuaStackBalanceCheck_ balance(L);
            lua_pushnil(L);
            lua_pushnil(L);
        }
        // Two surplus values still make one assertion: the count goes by check, not by value.
        EXPECT_EQ(expect.Count(), 1);
        { LuaStackBalanceCheck_ balance(L, 2); }
        EXPECT_EQ(expect.Count(), 2);
    }
    // The first check expects no change and takes both nils off; the second expects 2, finds 0 and
    // fills up, which gives top + 0 + 2.
    EXPECT_EQ(lua_gettop(L), top + 2);
    lua_settop(L, top);
}

// The call runs again while the callback answers 0, with the stack as it
// was each time; then the result is empty.
TEST_F(LuaCalls, ProtectedCallRetriesWhileTheCallbackAnswersZero) {
    LuaTableReference t;
    Keep("calls = 0; t = {}; function t:Fail(s, n) calls = calls + 1; error('no ' .. s .. n) end", t);
    // One answer is used per failure: 0 and 0 rerun the call, 1 gives up, so Fail runs three
    // times.
    errors.answers = {0, 0, 1};
    const int top = lua_gettop(L);
    LogCapture log;
    // Here t serves twice, as the table holding Fail and as the explicit self argument. The digit
    // in the name counts self too: t, "way" and 7.
    LuaPCall3(*state, LuaTableKey(&t, "Fail"), t, "way", 7u);
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_EQ(Eval("calls"), "3");
    ASSERT_EQ(errors.Calls(), 3);
    EXPECT_NE(errors.messages[0].find("no way7"), std::string::npos);
    EXPECT_EQ(log.Count("ERROR : Lua : Lua: "), 3);
    t.Release(L);
}

// A wrong result type goes through the same callback from native code that
// reads the result: 0 runs the call again.
TEST_F(LuaCalls, ResultSinkFailureRetries) {
    LuaTableReference t;
    Keep(
        "calls = 0; t = {}; function t:Get(flag, s, on) calls = calls + 1; "
        "if calls == 1 then return 5 end; return { s = s, flag = flag, on = on } end",
        t);
    // One answer is enough: run 1 returns 5 and is refused, run 2 returns a table and asks
    // nothing.
    errors.answers = {0};
    LuaTableReference out;
    LuaPCall4(out, *state, LuaTableKey(&t, "Get"), t, true, "text", false);
    ASSERT_FALSE(out.Empty());
    EXPECT_EQ(errors.messages, std::vector<std::string>{"Expected table"});
    EXPECT_EQ(Eval("calls"), "2");
    internal::PushValue(L, out);
    lua_getfield(L, -1, "s");
    EXPECT_STREQ(lua_tostring(L, -1), "text");
    lua_pop(L, 2);
    out.Release(L);

    // Given up on: the reference stays empty.
    Run("calls = 0");
    // Starting from a fresh object also drops the recorded message, so Calls() counts from zero
    // again.
    errors = {};
    errors.answers = {1};
    // With calls back at 0, Get returns 5 once more, and the answer 1 ends it after that single
    // run.
    LuaPCall4(out, *state, LuaTableKey(&t, "Get"), t, true, "text", false);
    EXPECT_TRUE(out.Empty());
    EXPECT_EQ(errors.Calls(), 1);
    t.Release(L);
}

TEST_F(LuaCalls, MissingFunctionIsOneAssertionAndAnEmptyResult) {
    LuaTableReference t;
    Keep("t = { notAFunction = 1 }", t);
    const int top = lua_gettop(L);
    LuaTableReference out;
    // The first field is nil and the second a number; both count as missing.
    for (const char* field : {"absent", "notAFunction"}) {
        ExpectAssertions expect;
        LuaPCall1(out, *state, LuaTableKey(&t, field), t);
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(expect.Saw("false"));
        EXPECT_TRUE(out.Empty());
        EXPECT_EQ(lua_gettop(L), top);
    }
    // Nothing was run, so the callback is never asked and no retry can happen.
    EXPECT_EQ(errors.Calls(), 0);
    t.Release(L);
}

TEST_F(LuaCalls, NewOfAGlobalTableIsCalledAsAMethod) {
    Run("Widget = { New = function(self, a, b) seen = tostring(self == Widget) .. ' ' .. tostring(a) .. ' ' .. "
        "tostring(b); return { made = true } end } NotATable = 1 NoNew = {}");
    LuaTableReference out;
    // Unlike with LuaTableKey, self is not passed: the call supplies Widget itself, so the two
    // arguments are just 7 and "x".
    LuaPCall2(out, *state, internal::LuaGlobalNewKey{"Widget"}, 7, "x");
    EXPECT_FALSE(out.Empty());
    EXPECT_EQ(Eval("seen"), "true 7 x");
    out.Release(L);
    const int top = lua_gettop(L);
    // These fail at different steps: no such global, a global that is not a table, and a table
    // without New.
    for (const char* name : {"Missing", "NotATable", "NoNew"}) {
        ExpectAssertions expect;
        LuaTableReference none;
        LuaPCall2(none, *state, internal::LuaGlobalNewKey{name}, 7, "x");
        EXPECT_TRUE(none.Empty()) << name;
        EXPECT_EQ(expect.Count(), 1) << name;
        EXPECT_EQ(lua_gettop(L), top) << name;
    }
}

TEST_F(LuaCalls, FixedArraysArriveAsTablesFromOne) {
    Run("function Take(names, numbers) got = tostring(names[1]) .. ',' .. tostring(names[2]) .. ',' .. "
        "#numbers .. ',' .. numbers[3] .. ',' .. tostring(names[0]) end");
    // The null pointer arrives as nil, so names[2] reads nil in Lua, and C++ numbers[2] becomes
    // numbers[3], which is 6.
    const std::array<const char*, 2> names = {"a", nullptr};
    const std::array<s32, 3> numbers = {4, 5, 6};
    LuaPCall2(*state, LuaGlobalKey("Take"), names, numbers);
    EXPECT_EQ(Eval("got"), "a,nil,3,6,nil");
}

TEST_F(LuaCalls, TryGetGlobal) {
    Run("Direct = { a = 1 }; Number = 3; function TryGetGlobal(name) if name == 'Made' then return { made = name } end "
        "end");
    struct Case {
        const char* name;
        // True reads the global itself; false asks the script's TryGetGlobal function, which is
        // why Direct is not found that way.
        bool direct;
        bool found;
    } cases[] = {{"Direct", true, true},
                 {"Number", true, false},
                 {"Made", false, true},
                 {"Direct", false, false},
                 {"Missing", true, false}};
    const int top = lua_gettop(L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LuaTableReference out;
        TryGetGlobal(out, L, LuaGlobalKey(c.name, c.direct));
        EXPECT_EQ(!out.Empty(), c.found);
        EXPECT_EQ(lua_gettop(L), top);
        // Releasing an empty reference would assert.
        if (!out.Empty()) out.Release(L);
    }
}

TEST_F(LuaCalls, UnloadAllReloadsModulesButKeepsTheStandardLibraries) {
    Run("runs = 0; package.preload['mod'] = function() runs = runs + 1; return {} end");
    EXPECT_TRUE(LuaRequire(*state, "mod"));
    // Served from the loaded modules, so the preload function does not run a second time.
    EXPECT_TRUE(LuaRequire(*state, "mod"));
    EXPECT_EQ(Eval("runs"), "1");
    state->UnloadAll();
    EXPECT_TRUE(LuaRequire(*state, "mod"));
    EXPECT_EQ(Eval("runs"), "2");
    Run("local bit = require 'bit'; assert(bit.band(6, 3) == 2); assert(require 'string' == string)");
    EXPECT_EQ(Eval("require('jit') == jit"), "true");
}

TEST_F(LuaCalls, RequireTakesTheNameAsAValue) {
    LogCapture log;
    // Pasted into source text, this name would close the quotes and run its middle part; as a
    // value it is merely a module that isn't found.
    EXPECT_FALSE(LuaRequire(*state, "x'); injected = true; require('y"));
    EXPECT_EQ(Eval("injected"), "nil");
    EXPECT_TRUE(log.Has("ERROR : Lua : Lua: "));
}

TEST_F(LuaCalls, DoStringReportsSyntaxAndRunTimeErrors) {
    LogCapture log;
    EXPECT_TRUE(LuaDoString(*state, "g_arcade = true", "g_arcade"));
    EXPECT_EQ(Eval("g_arcade"), "true");
    // The last argument names the chunk and reappears in the message, for a syntax error and a
    // run-time error alike.
    EXPECT_FALSE(LuaDoString(*state, "x = (", "console"));
    EXPECT_FALSE(LuaDoString(*state, "error('stop')", "console"));
    EXPECT_EQ(log.Count("ERROR : Lua : Lua: [string \"console\"]:1:"), 2);
}

TEST_F(LuaCalls, ProjectAndHeadlessGlobals) {
    LuaSetProjectGlobal(L, "PROJECT");
    LuaSetHeadlessGlobal(L);
    EXPECT_EQ(Eval("PROJECT"), "Korvo");
    EXPECT_EQ(Eval("g_headless"), "false");
}

TEST(LuaStates, RegistryFindsEachStateUntilItCloses) {
    LuaStateRegistry registry;
    lua_State* L;
    {
        LuaState state(nullptr, nullptr, registry);
        // Kept for the lookup after the state has closed, when the pointer may serve only as a
        // key.
        L = state.L;
        EXPECT_EQ(registry.Find(L), &state);
        // A state given its own registry does not appear in the shared one.
        EXPECT_EQ(LuaStates().Find(L), nullptr);
        // With no callback an error goes on.
        EXPECT_EQ(state.OnError(nullptr, "x"), 1);
    }
    EXPECT_EQ(registry.Find(L), nullptr);
}

}  // namespace
}  // namespace tavik::test
