// Calls across the Lua boundary, ours beside the raw LuaJIT C API doing the
// same work:
// - a bound method with two arguments, called from a script loop: through
//   LuaCallWrapper, against a hand-written lua_CFunction that checks the
//   argument count, that self is a userdata of the type (metatable kind and
//   type name) and that both arguments are numbers;
// - a protected call into a script function kept in a referenced table
//   (self and one integer): LuaPCall2, against the same lookups and a bare
//   lua_pcall.
#include <benchmark/benchmark.h>

#include <cstring>

#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua.h"

namespace tavik::bench {
struct Counter {
    int total = 0;
    int Add(int a, int b) {
        total += a + b;
        return total;
    }
};
}  // namespace tavik::bench
tqTYPE_NAME(tavik::bench::Counter, "struct tavik::bench::Counter");

namespace tavik::bench {
namespace {

constexpr int kCallsPerRun = 1000;

// The raw form of Counter:Add(a, b) with the same checks.
int RawAdd(lua_State* L) {
    if (lua_gettop(L) != 3) return luaL_error(L, "Expected %d args, received %d", 3, lua_gettop(L));
    auto* header = static_cast<LuaPointerHeader*>(lua_touserdata(L, 1));
    if (!header || lua_type(L, 1) != LUA_TUSERDATA || !lua_getmetatable(L, 1)) return luaL_argerror(L, 1, "self");
    lua_pushlightuserdata(L, const_cast<char*>(g_luaPtrKind));
    lua_rawget(L, -2);
    const bool isPointer = !lua_isnil(L, -1);
    lua_pop(L, 2);
    if (!isPointer || header->typeHash != TypeName<Counter>::Hash() ||
        strcmp(header->typeName, TypeName<Counter>::Get()) != 0 || !header->object)
        return luaL_argerror(L, 1, "self");
    if (lua_type(L, 2) != LUA_TNUMBER) return luaL_argerror(L, 2, "int");
    if (lua_type(L, 3) != LUA_TNUMBER) return luaL_argerror(L, 3, "int");
    const int a = int(lua_tointeger(L, 2));
    const int b = int(lua_tointeger(L, 3));
    lua_pushinteger(L, static_cast<Counter*>(header->object)->Add(a, b));
    return 1;
}

struct LuaFixture {
    LuaFixture() : state(nullptr, nullptr) {
        L = state.L;
        LuaRegisterTypeMetatables<Counter>(L, "Counter", nullptr);
        LuaGetOrCreateGlobalTable(L, "Counter");
        lua_pushcfunction(L, &LuaCallWrapper<&Counter::Add>);
        lua_setfield(L, -2, "Add");
        lua_pushcfunction(L, &RawAdd);
        lua_setfield(L, -2, "RawAdd");
        lua_pop(L, 1);
        LuaPushPointer(L, &counter);
        lua_setglobal(L, "counter");
        LuaDoString(state,
                    "function viaWrapper(n) local c = counter for i = 1, n do c:Add(i, 2) end end\n"
                    "function viaRaw(n) local c = counter for i = 1, n do c:RawAdd(i, 2) end end\n"
                    "t = { hits = 0 }\n"
                    "function t:Hit(n) self.hits = self.hits + n end\n",
                    "bench");
        lua_getglobal(L, "t");
        table.Acquire(L, {L, lua_gettop(L), 0});
        lua_pop(L, 1);
    }
    ~LuaFixture() { table.Release(L); }

    void RunLoop(const char* function) {
        lua_getglobal(L, function);
        lua_pushinteger(L, kCallsPerRun);
        if (lua_pcall(L, 1, 0, 0) != 0) lua_pop(L, 1);
    }

    LuaState state;
    lua_State* L;
    Counter counter;
    LuaTableReference table;
};

void BoundMethod_LuaCallWrapper(benchmark::State& s) {
    LuaFixture f;
    for (auto _ : s) f.RunLoop("viaWrapper");
    s.SetItemsProcessed(s.iterations() * kCallsPerRun);
}
void BoundMethod_RawLuaApi(benchmark::State& s) {
    LuaFixture f;
    for (auto _ : s) f.RunLoop("viaRaw");
    s.SetItemsProcessed(s.iterations() * kCallsPerRun);
}

void ProtectedCall_LuaPCall2(benchmark::State& s) {
    LuaFixture f;
    const LuaTableKey key(&f.table, "Hit");
    for (auto _ : s) LuaPCall2(f.state, key, f.table, 1u);
    s.SetItemsProcessed(s.iterations());
}
void ProtectedCall_BareLuaPcall(benchmark::State& s) {
    LuaFixture f;
    lua_State* L = f.L;
    for (auto _ : s) {
        lua_pushlightuserdata(L, const_cast<char*>(g_luaTablesKey));
        lua_gettable(L, LUA_REGISTRYINDEX);
        lua_rawgeti(L, -1, int(f.table.Key()));
        lua_getfield(L, -1, "Hit");
        lua_pushvalue(L, -2);
        lua_pushinteger(L, 1);
        if (lua_pcall(L, 2, 0, 0) != 0) lua_pop(L, 1);
        lua_pop(L, 2);
    }
    s.SetItemsProcessed(s.iterations());
}

BENCHMARK(BoundMethod_LuaCallWrapper);
BENCHMARK(BoundMethod_RawLuaApi);
BENCHMARK(ProtectedCall_LuaPCall2);
BENCHMARK(ProtectedCall_BareLuaPcall);

}  // namespace
}  // namespace tavik::bench
