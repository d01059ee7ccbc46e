/*
 * Calls the game script's start-up functions and turns the font list it returns into an array of
 * GuiFontName. CallScriptGuiFonts runs the Lua function in protected mode and hands the result on
 * the stack to FetchGuiFonts, which has FetchFontName read the entries. Values of the wrong type
 * are reported through the error sink, here the call's own retry point. A retry arrives as a
 * LuaRetry exception, after which the stack is cut back and the whole call runs again.
 */
#include "loop/game_systems_lua.h"

#include "loop/game_systems_texts.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/memory_tags.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua_scope.h"
#include "tavik/ui/gui_lua_types.h"

namespace tavik {

namespace {
constexpr const char* kNullReferenceText = "NULL reference!";

// The readers push further values, which would shift a negative index. With 5 values on the stack,
// -1 becomes 5 + 1 - 1 = 5; pseudo-indices such as the registry are left alone.
int AbsoluteIndex(lua_State* L, int index) {
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + 1 + index : index;
}

// The value does not have the expected type: both reports of the record's
// readers go to the state's callback (a Retry restarts the call).
void ReportMismatch(lua_State* L, int index, const char* expected, LuaErrorSink sink) {
    const int type = lua_type(L, index);
    LuaArgTypeError(L, index, expected, lua_typename(L, type), sink);
    RaiseLuaError(L, sink, type == LUA_TUSERDATA ? lua_texts::kUnknownUserdata : kNullReferenceText);
}

void FetchFontName(lua_State* L, int index, GuiFontName& out, LuaErrorSink sink) {
    index = AbsoluteIndex(L, index);
    const int type = lua_type(L, index);
    if (type == LUA_TTABLE) {
        // The bound record's own conversion; a member left out stays empty.
        FetchLuaTableToValueViaReflection(L, index, LuaRecord<GuiFontName>::Get(), &out, nullptr, true, sink);
        return;
    }
    if (type == LUA_TUSERDATA) {
        if (const GuiFontName* source = FetchLuaUserdataPointer<GuiFontName>(L, index, type, sink)) out = *source;
        return;
    }
    ReportMismatch(L, index, TypeName<GuiFontName>::Get(), sink);
}
}  // namespace

void FetchGuiFonts(lua_State* L, int index, ArrayData<GuiFontName>& out, LuaErrorSink sink) {
    out.Free();
    index = AbsoluteIndex(L, index);
    const int type = lua_type(L, index);
    if (type == LUA_TTABLE) {
        const u32 n = u32(lua_objlen(L, index));
        // lua_objlen does not count an entry at index 0, so that one is looked up separately.
        // Entries 0, 1 and 2 give n = 2, first = 0 and 3 slots; without entry 0 there are 2 slots
        // and entry 1 goes to slot 0. An empty table gives 0 slots.
        lua_rawgeti(L, index, 0);
        const bool hasZero = !lua_isnil(L, -1);
        lua_pop(L, 1);
        const u32 first = hasZero ? 0 : 1;
        out.Allocate(n + 1 - first, memory_tags::kGame);
        for (u32 i = first; i <= n; ++i) {
            lua_rawgeti(L, index, int(i));
            FetchFontName(L, -1, out.Data()[i - first], sink);
            lua_pop(L, 1);
        }
        return;
    }
    if (type == LUA_TUSERDATA) {
        const auto* source = FetchLuaUserdataPointer<ArrayData<GuiFontName>>(L, index, type, sink);
        if (!source) return;
        out.Allocate(source->Length(), memory_tags::kGame);
        for (u32 i = 0; i < source->Length(); ++i) out.Data()[i] = source->Data()[i];
        return;
    }
    ReportMismatch(L, index, TypeName<ArrayData<GuiFontName>>::Get(), sink);
}

void CallScriptMain(LuaState& state, Scope& scope) {
    LuaPCall2(state, LuaGlobalKey(game_systems_texts::kMainFunction), &scope, 1);
}

void CallScriptGuiFonts(ArrayData<GuiFontName>& out, LuaState& state) {
    tqPROFILE_ZONE("LuaPCall0");
    out.Free();
    lua_State* L = state.L;
    if (!tqVerifyMsg(L, "L")) return;
    LuaStackBalanceCheck_ balance(L);
    LuaRetryPoint retry;
    const int top = lua_gettop(L);
    for (;;) {
        try {
            // Drops entries that a failed attempt had already read.
            out.Free();
            if (!internal::PushFunction(L, LuaGlobalKey(game_systems_texts::kFontsFunction))) {
                PCallFailure(L, 0);
                return;
            }
            if (LuaProtectedCall(state, 0, 1) != 0) {
                LuaLogError(lua_tostring(L, -1));
                // The message stays on the stack while the callback reads it.
                state.OnError(&retry, lua_tostring(L, -1));
                lua_pop(L, 1);
                return;
            }
            FetchGuiFonts(L, -1, out, &retry);
            lua_pop(L, 1);
            return;
        } catch (const internal::LuaRetry& r) {
            // A retry meant for an outer call has another point and passes through.
            if (r.point != &retry) throw;
            // Removes the result and any entry left on the stack when the exception was thrown, so
            // the next attempt starts at the same height.
            lua_settop(L, top);
            ++retry.retries;
        }
    }
}

}  // namespace tavik
