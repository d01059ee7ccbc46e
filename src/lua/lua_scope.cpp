// scope:OnUnwind(fn) from scripts.
#include "tavik/lua/lua_scope.h"

#include "tavik/lua/bindlua.h"

namespace tavik {

namespace {
// Lives in the scope: the function's reference and the state it belongs to.
struct UnwindHolder {
    LuaFunctionReference function;
    lua_State* L;  // the main thread, valid while the state is registered
};
static_assert(sizeof(UnwindHolder) == 16);

// A scope may outlive its state; then there is nothing left to call or release.
bool StateAlive(const UnwindHolder* holder) { return LuaStates().Find(holder->L) != nullptr; }

void ReleaseFunction(void* p) {
    auto* holder = static_cast<UnwindHolder*>(p);
    // With the state gone its reference table went too: nothing to release.
    if (!StateAlive(holder)) return;
    if (!holder->function.Empty()) holder->function.Release(holder->L);
    holder->~UnwindHolder();
}

void CallFunction(void* p) {
    auto* holder = static_cast<UnwindHolder*>(p);
    if (!StateAlive(holder) || holder->function.Empty()) return;
    lua_State* L = holder->L;
    LuaStackBalanceCheck_ balance(L);
    internal::PushValue(L, holder->function);
    if (LuaProtectedCall(L, 0, 0) != 0) {
        LuaLogError(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
}
}  // namespace

int LuaScopeOnUnwind(lua_State* L) {
    LuaCheckArgCount(L, 2);
    Scope* scope = FetchLuaPointer<Scope>(L, 1, lua_type(L, 1));
    if (!scope) luaL_argerror(L, 1, lua_texts::kNullSelf);
    LuaStackSlot slot;
    LuaGetFunctionArg(L, 2, lua_type(L, 2), slot);
    if (!slot.L) luaL_argerror(L, 2, lua_texts::kExpectedFunction);
    auto* holder = new (scope->Alloc(sizeof(UnwindHolder), alignof(UnwindHolder))) UnwindHolder();
    holder->L = LuaMainThread(L);
    holder->function.Acquire(L, slot);
    // Entries run in reverse: the function is called first, then released.
    scope->OnUnwind(holder, &ReleaseFunction, sizeof(UnwindHolder));
    scope->OnUnwind(holder, &CallFunction, 0);
    return 0;
}

}  // namespace tavik
