#pragma once
// Calling into the scripts for results: the one protocol every entry point
// of the game into its scripts follows.
//
// LuaPCallResult<N> opens the zone "LuaPCall<N>", finds the function (a
// global, or a field of a referenced table), pushes the N arguments and calls
// it protected, asking for the results it reads. A missing function is a
// reported failed call and gives the fallback. A script error is logged
// ("Lua: %s\n") and handed to the state's callback: 0 runs the whole call
// again, 1 gives the fallback. Reading the results is native code outside any
// protected call, so its errors take the same way through the call's retry
// point (an error raised with it as sink); a reader the callback let go on is
// given up on and the fallback returned, never a half-read value. Every path
// leaves the stack as it found it.
//
// Readers take (L, index of the first result, out, sink); out starts as a
// copy of the fallback.
#include <optional>
#include <utility>

#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

// The list of names a game function hands to scripts.
tqTYPE_NAME((rde::vector<rde::string>), "class rde::vector<class rde::basic_string<char> > ");

namespace tavik {

namespace internal {
// After a failed lua_pcall: logs the message on top, asks the callback
// (an answer of 0 throws to the retry loop of sink) and pops it.
void LuaCallError(LuaState& state, LuaErrorSink sink);
}  // namespace internal

template <u32 N, class R, class Key, class Read, class... A>
R LuaPCallResult(LuaState& state, const Key& key, int numResults, const R& fallback, Read&& read,
                 const A&... args) {
    // Each attempt reads into a fresh copy of the default.
    std::optional<R> result;
    const bool readOk = internal::LuaRetryCall<N>(
        state, key,
        [&](int top, LuaErrorSink retry) {
            lua_State* L = state.L;
            if (lua_pcall(L, int(N), numResults, 0) != 0) {
                internal::LuaCallError(state, retry);
                return false;
            }
            result.emplace(fallback);
            const u32 failures = retry->failures;
            read(L, top + 1, *result, retry);
            lua_settop(L, top);
            return retry->failures == failures;
        },
        args...);
    return readOk ? *std::move(result) : fallback;
}

// ---- Readers of results -----------------------------------------------------

// message as the argument error of index, or with a sink through the state's
// callback (which may answer that the reader go on).
void LuaRaiseArgError(lua_State* L, int index, const char* message, LuaErrorSink sink);

// A string; nil gives "". Anything else is "Expected string".
void FetchLuaResult(lua_State* L, int index, rde::string& out, LuaErrorSink sink);
// A boolean; anything else, nil included, is a type error.
void FetchLuaResult(lua_State* L, int index, bool& out, LuaErrorSink sink);

// A number with an integer value, truncated. NaN, the infinities and
// numbers beyond the 64-bit range have none: a type error naming expected,
// and false.
bool FetchLuaInteger(lua_State* L, int index, int luaType, const char* expected, s64& out, LuaErrorSink sink);

// A list of names: a table read from key 0 when it holds a value (length + 1
// entries), else from 1 to its length; a nil entry gives "", any other
// non-string entry is "Expected string". A list the game made (a userdata of
// the list type) is copied.
void FetchLuaNameList(lua_State* L, int index, rde::vector<rde::string>& out, LuaErrorSink sink);

// A userdata of T (box, pointer or light) copied whole; an empty one raises
// "NULL reference!".
template <class T>
void FetchLuaUserdataCopy(lua_State* L, int index, int luaType, T& out, LuaErrorSink sink) {
    const u32 before = sink ? sink->failures : 0;
    if (const T* source = FetchLuaUserdataPointer<T>(L, index, luaType, sink)) {
        out = *source;
        return;
    }
    // A mismatch has been reported already.
    if (!sink || sink->failures == before) LuaRaiseArgError(L, index, lua_texts::kNullSelf, sink);
}

// A record: a table converted member by member over what out holds, each
// member required (a missing one is reported and keeps its value), or a
// value of the type copied whole. Anything else is a type error naming T.
template <class T>
void FetchLuaRecord(lua_State* L, int index, int luaType, T& out, Scope* scratch, LuaErrorSink sink) {
    if (luaType == LUA_TTABLE) {
        const bind::TypeBinding& record = LuaRecord<T>::Get();
        if (record.luaFlags & bind::TypeBinding::kLuaSetMembersTable) {
            FetchLuaTableToValueViaReflection(L, index, record, &out, scratch, false, sink);
            return;
        }
        LuaRaiseArgError(L, index, lua_texts::kNoTableConversion, sink);
    } else if (luaType == LUA_TUSERDATA || luaType == LUA_TLIGHTUSERDATA) {
        FetchLuaUserdataCopy(L, index, luaType, out, sink);
    } else {
        LuaArgTypeError(L, index, TypeName<T>::Get(), lua_typename(L, luaType), sink);
    }
}

// The call of a global function for one record.
template <class T, class... A>
T LuaCallForRecord(LuaState& state, const char* function, const T& fallback, const A&... args) {
    return LuaPCallResult<sizeof...(A)>(
        state, LuaGlobalKey(function), 1, fallback,
        [](lua_State* L, int first, T& out, LuaErrorSink sink) {
            FetchLuaRecord(L, first, lua_type(L, first), out, nullptr, sink);
        },
        args...);
}

}  // namespace tavik
