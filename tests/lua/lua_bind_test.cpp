// Userdata kinds and identity, RegisterType, the fetch family's messages and
// entry points, over records written out by hand.
#include <array>

#include "lua/lua_support.h"
#include "tavik/core/heap.h"
#include "tavik/lua/lua_scope.h"

namespace tavik::test {
struct alignas(32) Probe {
    int a = 0;
    float b = 0;
    static inline int s_destroyed = 0;
    Probe() = default;
    Probe(const Probe&) = default;
    explicit Probe(int v) : a(v) {}
    ~Probe() { ++s_destroyed; }

    int Add(int x, int y) {
        a += x + y;
        return a;
    }
    Probe* Self() { return this; }
};
struct Other {
    int x = 0;
};
// Bigger than the call-local scope, so a table-made one overflows to the heap.
struct Big {
    std::array<u8, 600> bytes{};
    int first = 0;
};
}  // namespace tavik::test

tqTYPE_NAME(tavik::test::Probe, "struct tavik::test::Probe");
tqTYPE_NAME(tavik::test::Other, "struct tavik::test::Other");
tqTYPE_NAME(tavik::test::Big, "struct tavik::test::Big");

// Declared before any entry point is instantiated; defined with the records.
template <>
struct tavik::LuaRecord<tavik::test::Probe> {
    static const bind::TypeBinding& Get();
};
template <>
struct tavik::LuaRecord<tavik::test::Big> {
    static const bind::TypeBinding& Get();
};

namespace tavik::test {
namespace {

int AddInts(int x, int y) { return x + y; }
unsigned Capacity(Scope& scope) { return unsigned(scope.Capacity() != 0); }
const char* Echo(const char* s) { return s; }
bool Negate(bool v) { return !v; }
float Half(float v) { return v / 2; }
int ProbeA(const Probe& p) { return p.a; }
int BigFirst(const Big& big, int) { return big.first; }
Probe* Same(Probe* p) { return p; }
Probe MakeProbe(int v) { return Probe(v); }
int TakeTwo(const Probe& p, int) { return p.a; }

const bind::DataBinding kProbeMembers[] = {
    {nullptr,
     "a",
     offsetof(Probe, a),
     offsetof(Probe, a),
     4,
     4,
     bind::DataBinding::S32,
     &LuaFetchMember<int>,
     {},
     nullptr},
    {nullptr,
     "b",
     offsetof(Probe, b),
     offsetof(Probe, b),
     4,
     4,
     bind::DataBinding::Float,
     &LuaFetchMember<float>,
     {},
     nullptr},
};
const bind::MethodBinding kProbeMethods[] = {
    {"Add", {}, nullptr, nullptr, &LuaCallWrapper<&Probe::Add>, nullptr},
    {"Self", {}, nullptr, nullptr, &LuaCallWrapper<&Probe::Self>, nullptr},
};
const bind::FunctionBinding kProbeFunctions[] = {
    {"AddInts", nullptr, nullptr, &LuaFnCallWrapper<&AddInts>},
    {"Capacity", nullptr, nullptr, &LuaFnCallWrapper<&Capacity>},
    {"Echo", nullptr, nullptr, &LuaFnCallWrapper<&Echo>},
    {"Negate", nullptr, nullptr, &LuaFnCallWrapper<&Negate>},
    {"Half", nullptr, nullptr, &LuaFnCallWrapper<&Half>},
    {"ProbeA", nullptr, nullptr, &LuaFnCallWrapper<&ProbeA>},
    {"BigFirst", nullptr, nullptr, &LuaFnCallWrapper<&BigFirst>},
    {"Same", nullptr, nullptr, &LuaFnCallWrapper<&Same>},
    {"Make", nullptr, nullptr, &LuaFnCallWrapper<&MakeProbe>},
};
// The first constructor has no GcNew; of the next two only the first counts.
const bind::ConstructorBinding kProbeConstructors[] = {
    {"Nil", nullptr, nullptr, &LuaScopeNewWrapper<Probe>, nullptr, nullptr},
    {"int", nullptr, &LuaGcNewWrapper<Probe, int>, &LuaScopeNewWrapper<Probe, int>, nullptr, nullptr},
    {"[default]", nullptr, &LuaGcNewWrapper<Probe>, nullptr, &LuaGcCloneWrapper<Probe>, &LuaScopeCloneWrapper<Probe>},
};
const bind::EnumMemberBinding kProbeEnum[] = {{"Pass", 2, 0}, {"TransientPass", 1, 0}};

bind::TypeBinding MakeRecord(const char* name) {
    bind::TypeBinding t{};
    t.name = name;
    t.size = sizeof(Probe);
    t.alignment = alignof(Probe);
    t.members = kProbeMembers;
    t.methods = kProbeMethods;
    t.functions = kProbeFunctions;
    t.constructors = kProbeConstructors;
    t.enumMembers = kProbeEnum;
    t.luaRegister = &LuaRegisterTypeMetatables<Probe>;
    t.luaBoxGc = &LuaBoxGc<Probe>;
    t.luaSetMembers = &LuaSetMembersWrapper<Probe>;
    t.luaFlags = bind::TypeBinding::kLuaExposed | bind::TypeBinding::kLuaSetMembersTable;
    return t;
}
const bind::TypeBinding kProbeRecord = MakeRecord("Probe");

const bind::DataBinding kBigMembers[] = {
    {nullptr,
     "first",
     offsetof(Big, first),
     offsetof(Big, first),
     4,
     4,
     bind::DataBinding::S32,
     &LuaFetchMember<int>,
     {},
     nullptr},
};
bind::TypeBinding MakeBigRecord() {
    bind::TypeBinding t{};
    t.name = "Big";
    t.size = sizeof(Big);
    t.alignment = alignof(Big);
    t.members = kBigMembers;
    t.luaFlags = bind::TypeBinding::kLuaExposed | bind::TypeBinding::kLuaSetMembersTable;
    return t;
}
const bind::TypeBinding kBigRecord = MakeBigRecord();
}  // namespace
}  // namespace tavik::test

const tavik::bind::TypeBinding& tavik::LuaRecord<tavik::test::Probe>::Get() { return tavik::test::kProbeRecord; }
const tavik::bind::TypeBinding& tavik::LuaRecord<tavik::test::Big>::Get() { return tavik::test::kBigRecord; }

namespace tavik::test {
namespace {

class LuaBind : public LuaFixture {
protected:
    LuaBind() {
        RegisterType(L, kProbeRecord);
        LuaRegisterTypeMetatables<Other>(L, nullptr, nullptr);
        lua_pushlightuserdata(L, &probe);
        lua_setglobal(L, "light");
        LuaPushPointer(L, &probe);
        lua_setglobal(L, "p1");
        LuaPushPointer(L, &probe);
        lua_setglobal(L, "p2");
        LuaPushPointer(L, &other);
        lua_setglobal(L, "other");
        LuaPushPointer(L, &scope.Get());
        lua_setglobal(L, "scope");
    }
    Probe probe;
    Other other;
    LocalScope<512> scope{"script"};
};

TEST_F(LuaBind, IdentityOfBoxesAndPointers) {
    Run("box = GcNew.Probe(5)");
    struct Case {
        const char* expression;
        const char* value;
    } cases[] = {
        {"p1 == p2", "true"},
        {"p1 == box", "false"},
        {"box == box", "true"},
        {"box == GcClone.Probe(box)", "false"},
        {"type(p1 < other)", "boolean"},
        {"type(box <= other)", "boolean"},
        {"(p1 < other) ~= (other < p1)", "true"},
        {"p1 <= p2 and not (p1 < p2)", "true"},
        {"Probe.RawPointer(p1) == light", "true"},
        {"Probe.RawPointer(box) == Probe.RawPointer(box)", "true"},
        {"getmetatable(p1)", "Private"},
        {"p1.Add == Probe.Add", "true"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    // Anything but a userdata is the script's error, raised to it.
    for (const char* call : {"Probe.RawPointer(5)", "Probe.RawPointer(nil)", "Probe.RawPointer({})"}) {
        ExpectAssertions none;
        EXPECT_NE(Error(call).find("Unknown userdata type"), std::string::npos) << call;
        EXPECT_TRUE(none.Expressions().empty()) << call;
    }
}

// A native scope's handles work while its generation runs and are refused,
// as the script's error, once it has unwound; a handle a method makes from
// one goes with it. The scope's next generation hands out good ones again.
TEST_F(LuaBind, HandlesKeptPastTheirNativeScopeAreRefused) {
    Run("kept = Scope.Probe(scope); kept:Add(1, 2); derived = kept:Self(); copy = ScopeClone.Probe(scope, GcNew.Probe(6))");
    EXPECT_EQ(Eval("Probe.ProbeA(kept) + Probe.ProbeA(derived) + Probe.ProbeA(copy)"), "12");
    scope->Unwind();
    for (const char* use : {"Probe.ProbeA(kept)", "kept:Add(1, 2)", "derived:Self()", "Probe.Same(copy)"}) {
        SCOPED_TRACE(use);
        EXPECT_NE(Error(use).find("struct tavik::test::Probe was made in a scope that has ended"), std::string::npos);
    }
    Run("fresh = Scope.Probe(scope); fresh:Add(2, 2)");
    EXPECT_EQ(Eval("Probe.ProbeA(fresh)"), "4");
    EXPECT_NE(Error("Probe.ProbeA(kept)").find("has ended"), std::string::npos);
    // Handles of objects native code owns carry no scope.
    EXPECT_EQ(Eval("p1:Add(1, 2)"), "3");
}

TEST_F(LuaBind, BoxesAlignTheirObjectAndRunItsDestructor) {
    const int destroyedBefore = Probe::s_destroyed;
    for (int i = 0; i < 8; ++i) {
        Run("b = GcNew.Probe(7)");
        lua_getglobal(L, "b");
        auto* header = static_cast<LuaBoxHeader*>(lua_touserdata(L, -1));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(header->object) % alignof(Probe), 0u);
        EXPECT_GE(static_cast<u8*>(header->object), reinterpret_cast<u8*>(header + 1));
        EXPECT_EQ(static_cast<Probe*>(header->object)->a, 7);
        EXPECT_EQ(header->typeHash, TypeName<Probe>::Hash());
        EXPECT_STREQ(header->typeName, "struct tavik::test::Probe");
        lua_pop(L, 1);
    }
    Run("b = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(Probe::s_destroyed - destroyedBefore, 8);
}

TEST_F(LuaBind, RegisterTypePublishesItsTables) {
    struct Case {
        const char* expression;
        const char* value;
    } cases[] = {
        // The first GcNew ("int") takes one argument; the first Scope entry none.
        {"Probe.ProbeA(GcNew.Probe(3))", "3"},
        {"Probe.ProbeA(Scope.Probe(scope))", "0"},
        {"Probe.ProbeA(GcClone.Probe(GcNew.Probe(3)))", "3"},
        {"Probe.ProbeA(ScopeClone.Probe(scope, GcNew.Probe(4)))", "4"},
        {"Probe.ProbeA(GcClone.Probe({ a = 9, b = 0 }))", "9"},
        {"GcNew.Probe(1).a", "nil"},  // members are not fields of the userdata
        {"type(SetMembers.Probe)", "function"},
        {"type(Probe.RawPointer)", "function"},
        {"Probe.Pass", "2"},
        {"Probe.TransientPass", "1"},
        {"type(Probe_Push)", "table"},
        {"p1:Add(1, 2)", "3"},
        {"p1:Self() == p2", "true"},
        {"Probe.ProbeA(Probe.Make(6))", "6"},
        {"Probe.Same(nil)", "nil"},
        {"Probe.Echo('x')", "x"},
        {"Probe.Echo(nil)", "nil"},
        {"Probe.Negate(false)", "true"},
        {"Probe.Half(3)", "1.5"},
        {"Probe.ProbeA(light)", "3"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
    // A second registration only overwrites entries.
    RegisterType(L, kProbeRecord);
    EXPECT_EQ(Eval("Probe.Pass"), "2");
}

TEST_F(LuaBind, SetMembersChangesOnlyTheMembersGiven) {
    probe.a = 1;
    probe.b = 2.5f;
    Run("SetMembers.Probe(p1, { a = 4 })");
    EXPECT_EQ(probe.a, 4);
    EXPECT_EQ(probe.b, 2.5f);
    EXPECT_NE(Error("SetMembers.Probe(p1, 3)").find("This type does not support conversion from a table"),
              std::string::npos);
    EXPECT_NE(Error("SetMembers.Probe(nil, {})").find("NULL reference"), std::string::npos);
}

TEST_F(LuaBind, TooLongANameGetsNoPushTable) {
    const std::string name(123, 'N');
    bind::TypeBinding record = MakeRecord(nullptr);
    record.name = name.c_str();
    record.luaRegister = nullptr;
    ExpectAssertions expect;
    RegisterType(L, record);
    EXPECT_TRUE(expect.Saw("nameLen+sizeof(pushSuffix) <= 128"));
    EXPECT_EQ(Eval((name + ".Pass").c_str()), "2");
    EXPECT_EQ(Eval(("type(" + name.substr(0, 122) + "_Push)").c_str()), "nil");
}

// A global of another type where a type's table belongs stays as it is; the
// registration fills a table nobody keeps instead of indexing a number
// outside any protected call.
TEST_F(LuaBind, AGlobalInTheWayIsLeftAlone) {
    Run("Clash = 3; GcNew = 'taken'");
    bind::TypeBinding record = MakeRecord("Clash");
    record.luaRegister = nullptr;
    ExpectAssertions expect;
    RegisterType(L, record);
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_TRUE(expect.Saw("lua_istable(L, -1)"));
    EXPECT_EQ(Eval("Clash"), "3");
    EXPECT_EQ(Eval("GcNew"), "taken");
}

TEST_F(LuaBind, ArgumentErrorsSayWhatWasWrong) {
    struct Case {
        const char* source;
        const char* message;
        bool assertion;
    } cases[] = {
        {"Probe.AddInts('3', 1)", "Expected int, received string (3)", false},
        {"Probe.AddInts(1, true)", "Expected int, received boolean ((null))", false},
        {"Probe.Capacity(nil)", "Argument 1 is a NULL reference (class tavik::Scope &)", false},
        {"Probe.AddInts(1, 2, 3)", "Expected 2 args, received 3", true},
        {"p1:Add(1)", "Expected 3 args, received 2", true},
        {"Probe.Add(nil, 1, 2)", "NULL reference!", false},
        {"Probe.Echo(3)", "Expected string", false},
        {"Probe.Negate(1)", "Expected bool, received number (1)", false},
        {"Probe.Same(other)", "Expected struct tavik::test::Probe, received struct tavik::test::Other ((null))", false},
        {"Probe.Same(3)", "Expected struct tavik::test::Probe, received number (3)", false},
        {"Probe.Same(io.stdout)", "Unknown userdata type", false},
        {"Probe.ProbeA(nil)", "Argument 1 is a NULL reference (struct tavik::test::Probe const &)", false},
        {"Probe.Capacity({})", "Expected class tavik::Scope, received table ((null))", false},
        {"GcNew.Probe()", "Expected 1 args, received 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ExpectAssertions expect;
        const std::string message = Error(c.source);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(expect.Count(), c.assertion ? 1 : 0);
    }
}

// A Lua error inside a bound call unwinds the entry point's frame: the
// table-made argument in its local scope is destroyed and the scope's
// overflow block freed.
TEST_F(LuaBind, FailingCallUnwindsItsLocalScope) {
    EXPECT_EQ(Eval("Probe.BigFirst({ first = 5 }, 0)"), "5");

    s64 baseline = GetTotalMemoryUsage();
    const int destroyed = Probe::s_destroyed;
    EXPECT_NE(Error("Probe.BigFirst({ first = 5 }, 'x')").find("Expected int, received string (x)"), std::string::npos);
    EXPECT_EQ(GetTotalMemoryUsage(), baseline);
    EXPECT_EQ(Probe::s_destroyed, destroyed);

    // The table-made Probe of a call that fails after fetching it is destroyed.
    static const bind::FunctionBinding kTwo[] = {{"Two", nullptr, nullptr, &LuaFnCallWrapper<&TakeTwo>}};
    bind::TypeBinding record = kProbeRecord;
    record.name = "Probe2";
    record.functions = kTwo;
    record.luaRegister = nullptr;
    RegisterType(L, record);
    baseline = GetTotalMemoryUsage();
    EXPECT_NE(Error("Probe2.Two({ a = 1, b = 0 }, 'no')").find("Expected int"), std::string::npos);
    EXPECT_EQ(Probe::s_destroyed, destroyed + 1);
    EXPECT_EQ(GetTotalMemoryUsage(), baseline);
}

// Native code reading a result: a wrong value goes to the callback; given
// up on, a pointer fetch is null rather than the wrong object.
TEST_F(LuaBind, SinkFetchesGiveNullAfterTheCallbackGivesUp) {
    LuaRetryPoint retry;
    errors.answers = {1, 1, 1};
    const int top = lua_gettop(L);
    lua_getglobal(L, "other");
    EXPECT_EQ(FetchLuaUserdataPointer<Probe>(L, -1, lua_type(L, -1), &retry), nullptr);
    lua_pushstring(L, "7");
    int n = 0;
    FetchLuaValue<int>(L, -1, lua_type(L, -1), n, nullptr, &retry);
    EXPECT_EQ(n, 7);  // numbers are converted anyway
    LuaTableReference out;
    LuaGetTableArg(L, lua_type(L, -1), out, &retry);
    EXPECT_TRUE(out.Empty());
    lua_settop(L, top);
    ASSERT_EQ(errors.Calls(), 3);
    EXPECT_EQ(errors.messages[0], "Expected struct tavik::test::Probe, received struct tavik::test::Other ((null))");
    EXPECT_EQ(errors.messages[1], "Expected int, received string (7)");
    EXPECT_EQ(errors.messages[2], "Expected table");
}

TEST(LuaTypeCheck, HashesNamesAndCompatibleLists) {
    const u32 probe = TypeName<Probe>::Hash();
    const u32 other = TypeName<Other>::Hash();
    const u32 hashes[] = {other, probe};
    const TypeHashList list{2, hashes};
    const TypeHashList empty{0, hashes};
    const char* name = TypeName<Probe>::Get();
    EXPECT_TRUE(internal::TryLuaTypeCheck(probe, name, nullptr, probe, name));
    EXPECT_FALSE(internal::TryLuaTypeCheck(other, "x", nullptr, probe, name));
    EXPECT_FALSE(internal::TryLuaTypeCheck(other, "x", &empty, probe, name));
    EXPECT_TRUE(internal::TryLuaTypeCheck(12345, "x", &list, probe, name));
    ExpectAssertions expect;
    EXPECT_FALSE(internal::TryLuaTypeCheck(probe, "struct Collides", nullptr, probe, name));
    EXPECT_TRUE(expect.Saw("0==strcmp(typeName,expectedName)"));
}

TEST_F(LuaBind, ProtectedCallsPassBoundPointers) {
    Run("t = {}; function t:Take(p, s) seen = (p == p1) and s end");
    lua_getglobal(L, "t");
    LuaTableReference t;
    t.Acquire(L, {L, -1, 0});
    lua_pop(L, 1);
    LuaPCall3(*state, LuaTableKey(&t, "Take"), t, &probe, "yes");
    EXPECT_EQ(Eval("seen"), "yes");
    LuaPCall3(*state, LuaTableKey(&t, "Take"), t, static_cast<Probe*>(nullptr), "no");
    EXPECT_EQ(Eval("seen"), "false");
    t.Release(L);
}

}  // namespace
}  // namespace tavik::test
