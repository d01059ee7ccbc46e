// Lua glue derived from one tqREFLECT declaration, and Scope as scripts see it.
#include "tavik/lua/lua_glue.h"
#include "lua/lua_support.h"
#include "support/bind_records.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/test_component.h"

namespace tavik::test {
// Checks the Lua bindings derived from a tqREFLECT declaration and the behaviour of Scope in
// scripts. The fixture registers GlueThing and Scope, then publishes its own native objects as the
// globals thing and scope, so what a script changes can be read straight from the C++ members. The
// Scope tests follow functions given to OnUnwind: each holds an entry in the reference table until
// it has run, whether the scope is unwound by hand or collected as a boxed object. A scope may
// also outlive its state, and must then leave Lua alone.
struct GlueLink {
    int id = 0;
};
// The defaults feed the expected values below: Sum(4) on a fresh object is 1 + 2 + 4 = 7. Sum
// truncates b, so 1.5 adds 1.
struct GlueThing {
    int a = 1;
    float b = 2;
    GlueLink* next = nullptr;
    GlueThing() = default;
    GlueThing(int x, float y) : a(x), b(y) {}
    int Sum(int extra) const { return a + int(b) + extra; }
    static int Twice(int v) { return 2 * v; }
    enum Mode { Off = -1, On = 3 };
};
}  // namespace tavik::test

// Only a name is given, with no members; that suffices for scripts to carry a GlueLink pointer and
// store it in next.
tqTYPE_NAME(tavik::test::GlueLink, "struct tavik::test::GlueLink");
tqREFLECT(tavik::test::GlueThing, "struct tavik::test::GlueThing", tqFIELD(a), tqFIELD(b), tqFIELD(next), tqMETHOD(Sum),
          tqFUNCTION(Twice), tqCONSTRUCTOR(int, float), tqENUMERATOR(Off), tqENUMERATOR(On),
          bind::LuaExposedWithTable());

namespace tavik::test {
namespace {

class LuaGlue : public LuaFixture {
protected:
    LuaGlue() {
        RegisterLuaType<GlueThing>(L);
        RegisterLuaType<Scope>(L);
        // Lua receives the address of the fixture's member, not a copy, so SetMembers on thing
        // shows up in this object.
        LuaPushPointer(L, &thing);
        lua_setglobal(L, "thing");
        LuaPushPointer(L, &scope.Get());
        lua_setglobal(L, "scope");
    }
    // Entries of the reference table.
    int References() {
        LuaStackBalanceCheck_ balance(L);
        // The address of g_luaTablesKey is the registry key, so no string key can collide with it.
        lua_pushlightuserdata(L, const_cast<char*>(g_luaTablesKey));
        lua_rawget(L, LUA_REGISTRYINDEX);
        int n = 0;
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            ++n;
            // Only the value goes; lua_next needs the key left on the stack to find the following
            // entry. At the end it pops the key itself, leaving just the table for the last pop.
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return n;
    }
    GlueThing thing;
    LocalScope<256> scope{"script"};
};

TEST_F(LuaGlue, TheRecordGetsItsHooksFromTheDeclaration) {
    // The core record and the Lua one are separate objects: the hooks are present in the second
    // while the first stays without them.
    const bind::TypeBinding& core = bind::TypeOf<GlueThing>();
    const bind::TypeBinding& lua = LuaTypeOf<GlueThing>();
    EXPECT_EQ(core.luaRegister, nullptr);
    EXPECT_NE(lua.luaRegister, nullptr);
    EXPECT_NE(lua.luaSetMembers, nullptr);
    EXPECT_EQ(lua.luaBoxGc, nullptr);  // trivially destructible
    EXPECT_EQ(lua.members.Size(), core.members.Size());
    for (const bind::DataBinding& m : lua.members) EXPECT_NE(m.luaFetch, nullptr) << m.name;
    EXPECT_NE(lua.methods[0].luaCall, nullptr);
    EXPECT_NE(lua.functions[0].luaCall, nullptr);
    // One constructor was declared, yet the record holds three: the declared one comes first and
    // the copy constructor last.
    ASSERT_EQ(lua.constructors.Size(), 3u);
    EXPECT_STREQ(lua.constructors[0].name, "int, float");
    EXPECT_STREQ(lua.constructors[2].name, "[copy]");
    // Copying and constructing from another object are the same operation, so both entries share
    // one hook.
    EXPECT_EQ(lua.constructors[2].luaGcNew, lua.constructors[2].luaGcClone);
    // A type scripts cannot see keeps null hooks.
    EXPECT_EQ(LuaTypeOf<TestComponent>().luaRegister, nullptr);
}

TEST_F(LuaGlue, ScriptsUseTheType) {
    struct Case {
        const char* expression;
        const char* value;
    } cases[] = {
        {"thing:Sum(4)", "7"},
        {"GlueThing.Twice(21)", "42"},
        {"GlueThing.Off", "-1"},
        {"GlueThing.On", "3"},
        {"GcNew.GlueThing(5, 1.5):Sum(0)", "6"},  // the bound constructor comes first
        {"Scope.GlueThing(scope, 2, 0):Sum(0)", "2"},
        {"GcClone.GlueThing({ a = 8, b = 1 }):Sum(0)", "9"},
        {"ScopeClone.GlueThing(scope, thing):Sum(1)", "4"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;

    GlueLink other;
    LuaPushPointer(L, &other);
    lua_setglobal(L, "other");
    // Only the keys present in the table are written, so b keeps its 2.
    Run("SetMembers.GlueThing(thing, { a = 10, next = other })");
    EXPECT_EQ(thing.a, 10);
    EXPECT_EQ(thing.b, 2.0f);
    EXPECT_EQ(thing.next, &other);
    EXPECT_NE(Error("SetMembers.GlueThing(thing, { a = 'x' })").find("Expected int, received string (x)"),
              std::string::npos);
}

TEST_F(LuaGlue, ScriptsCanNeitherBuildNorCopyAScope) {
    for (const char* source : {"return GcNew.Scope()", "return GcClone.Scope(scope)", "return Scope.Scope(scope)",
                               "return ScopeClone.Scope(scope, scope)"}) {
        ExpectAssertions expect;
        // Skips "return ", which is 7 characters, as Eval takes a bare expression. The refusal is
        // an assertion and a nil result, not a Lua error.
        EXPECT_EQ(Eval(source + 7), "nil") << source;
        EXPECT_TRUE(expect.Saw("false"));
    }
    // Unlike the calls above, these raise Lua errors, so the text is read through Error.
    struct Case {
        const char* source;
        const char* message;
    } cases[] = {
        {"SetMembers.Scope(scope, {})", "This type does not support conversion from a table"},
        {"SetMembers.Scope(nil, {})", "NULL reference"},
        {"Scope.GlueThing(nil, 1, 2)", "Argument 1 is a NULL reference (class tavik::Scope &)"},
        {"GcClone.GlueThing({ a = 1 }, 2)", "Expected 1 args, received 2"},
        {"scope:OnUnwind(1)", "Expected function"},
    };
    for (const Case& c : cases) {
        ExpectAssertions expect;
        const std::string message = Error(c.source);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    ExpectAssertions expect;
    // The colon call passes scope as the first argument, so an empty list already counts as 1 of
    // 2.
    EXPECT_NE(Error("scope:OnUnwind()").find("Expected 2 args, received 1"), std::string::npos);
}

// The function runs when the scope unwinds and again for each new
// registration; its reference goes after it ran.
TEST_F(LuaGlue, OnUnwindCallsTheFunctionThenReleasesIt) {
    // A baseline, so that entries already in the table don't matter.
    const int references = References();
    Run("order = ''; scope:OnUnwind(function() order = order .. 'a' end); "
        "scope:OnUnwind(function() order = order .. 'b' end)");
    EXPECT_EQ(References(), references + 2);
    scope->Unwind();
    // Functions run in reverse order of registration: b, then a.
    EXPECT_EQ(Eval("order"), "ba");
    EXPECT_EQ(References(), references);

    // A failing function is logged; the unwind goes on.
    Run("scope:OnUnwind(function() error('late') end); scope:OnUnwind(function() order = 'c' end)");
    LogCapture log;
    // In reverse order the function setting 'c' runs first and the failing one after it; the final
    // count shows that the failing one gives up its reference too.
    scope->Unwind();
    EXPECT_EQ(Eval("order"), "c");
    EXPECT_TRUE(log.Has("late"));
    EXPECT_EQ(References(), references);
}

// Collecting a boxed scope runs ~Scope, and with it the script's functions.
TEST_F(LuaGlue, CollectingABoxedScopeEndsIt) {
    // The buffer and allocator are declared outside Lua because the boxed scope uses them until it
    // is collected.
    u8 buffer[256];
    StackAlloc alloc(buffer, sizeof(buffer));
    // LuaNewBox supplies the storage and leaves the box on the stack; the Scope must be
    // constructed in it before a collection could finalize it.
    new (LuaNewBox<Scope>(L)) Scope(alloc, "boxed");
    lua_setglobal(L, "boxed");
    // The global is the box's last reference, so clearing it lets the collector run the finalizer,
    // which calls back into Lua to set ended.
    Run("ended = false; boxed:OnUnwind(function() ended = true end); boxed = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(Eval("ended"), "true");
    EXPECT_EQ(alloc.Owner(), nullptr);
}

// A scope that outlives its state neither calls nor releases anything.
TEST(LuaScopeUnwind, AfterTheStateIsGone) {
    // Declared before the state so that it outlives it; the block below closes the state with the
    // function still registered.
    LocalScope<256> scope;
    {
        LuaState state(nullptr, nullptr);
        RegisterLuaType<Scope>(state.L);
        LuaPushPointer(state.L, &scope.Get());
        lua_setglobal(state.L, "scope");
        ASSERT_TRUE(LuaDoString(state, "scope:OnUnwind(function() end)", "test"));
    }
    // There is nothing to compare afterwards: the test passes if this unwind gets by without
    // touching the closed state.
    scope->Unwind();
}

}  // namespace
}  // namespace tavik::test

namespace tavik::test {
namespace {
// The records with Lua hooks obey the same rules as the core's.
TEST(LuaGlueRecords, PassTheConsistencyCheck) {
    ExpectConsistentRecords();
    // The member is null when a fault concerns the type as a whole; the message then shows the
    // type name alone, without "::".
    auto report = [](void*, const bind::TypeBinding& type, const bind::DataBinding* member, bind::RecordFault fault) {
        ADD_FAILURE() << type.name << (member ? "::" : "") << (member ? member->name : "") << ": "
                      << bind::RecordFaultText(fault);
    };
    // The Lua records are passed in directly, being distinct from the core records of the same
    // types.
    for (const bind::TypeBinding* type : {&LuaTypeOf<GlueThing>(), &LuaTypeOf<Scope>()})
        bind::CheckTypeBinding(*type, report);
}
}  // namespace
}  // namespace tavik::test

tqREGISTER_TYPE(tavik::test::GlueThing);
