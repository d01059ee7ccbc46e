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
#include <type_traits>
#include <utility>

#include "tavik/core/array.h"
#include "tavik/core/key_value_array.h"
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

namespace internal {
// A result that cannot be copied (an owning array) starts from its empty
// value: its fallback must be that value.
template <class R>
R CopyOfFallback(const R& fallback) {
    if constexpr (std::is_copy_constructible_v<R>)
        return fallback;
    else
        return R();
}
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
            if (LuaProtectedCall(state, int(N), numResults) != 0) {
                internal::LuaCallError(state, retry);
                return false;
            }
            result.emplace(internal::CopyOfFallback(fallback));
            const u32 failures = retry->failures;
            read(L, top + 1, *result, retry);
            lua_settop(L, top);
            return retry->failures == failures;
        },
        args...);
    return readOk ? *std::move(result) : internal::CopyOfFallback(fallback);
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

// The call of a table's function for one record; the fallback without a
// state or a table.
template <class T>
T LuaCallTableForRecord(LuaState& state, const LuaTableReference& table, const char* function, const T& fallback) {
    if (!state.L || table.Empty()) return fallback;
    return LuaPCallResult<0>(state, LuaTableKey(&table, function), 1, fallback,
                             [](lua_State* L, int first, T& out, LuaErrorSink sink) {
                                 FetchLuaRecord(L, first, lua_type(L, first), out, nullptr, sink);
                             });
}

// ---- Results of the gameplay's calls -----------------------------------------

// The number-result call: 0 when the function is missing, the call fails or
// the callback gives up on a result that is not a number.
template <u32 N, class Key, class... A>
float LuaPCallFloat(LuaState& state, const Key& key, const A&... args) {
    float result = 0.0f;
    internal::LuaRetryCall<N>(
        state, key,
        [&](int, LuaErrorSink retry) {
            result = LuaPCallFloatResult(state, int(N), retry);
            return true;
        },
        args...);
    return result;
}

// Only an object of T (box, pointer or light userdata), copied whole; any
// other value, a table included, is a type error naming T.
template <class T>
void FetchLuaObjectCopy(lua_State* L, int index, int luaType, T& out, LuaErrorSink sink) {
    if (luaType == LUA_TUSERDATA || luaType == LUA_TLIGHTUSERDATA)
        FetchLuaUserdataCopy(L, index, luaType, out, sink);
    else
        LuaArgTypeError(L, index, TypeName<T>::Get(), lua_typename(L, luaType), sink);
}

// A key/value list member: a table's pairs appended, or a list object of
// the type copied over it; anything else, nil included, is a type error
// naming the list.
template <class A>
void FetchLuaKeyValueList(lua_State* L, int index, int luaType, A& out, Scope* scratch, LuaErrorSink sink) {
    if (luaType == LUA_TTABLE)
        FetchLuaKeyValueArray(L, index, luaType, out, scratch, sink);
    else
        FetchLuaObjectCopy(L, index, luaType, out, sink);
}

// An array: a table read from key 0 when it holds a value (length + 1
// elements), else from 1 to its length, each element by readElement (L,
// index, element, sink); or an array object of the type, copied element by
// element. Anything else is a type error naming ArrayData<T>. The block is
// kept and overwritten when the count is unchanged (an __index metamethod
// takes part in the reads), else replaced by one under the array's own tag;
// empty after a failure.
template <class T, class ReadElement>
void FetchLuaArray(lua_State* L, int index, ArrayData<T>& out, LuaErrorSink sink, ReadElement&& readElement) {
    const int luaType = lua_type(L, index);
    const u32 before = sink ? sink->failures : 0;
    if (luaType == LUA_TUSERDATA || luaType == LUA_TLIGHTUSERDATA) {
        const ArrayData<T>* source = FetchLuaUserdataPointer<ArrayData<T>>(L, index, luaType, sink);
        if (!source) {
            if (!sink || sink->failures == before) LuaRaiseArgError(L, index, lua_texts::kNullSelf, sink);
            return;
        }
        if (source == &out) return;
        out.Resize(source->Length());
        for (u32 i = 0; i < source->Length(); ++i) out[i] = (*source)[i];
        return;
    }
    if (luaType != LUA_TTABLE) {
        LuaArgTypeError(L, index, TypeName<ArrayData<T>>::Get(), lua_typename(L, luaType), sink);
        return;
    }
    LuaReaderDepth depth(L, index);
    if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
    const int length = int(lua_objlen(L, index));
    lua_pushinteger(L, 0);
    lua_gettable(L, index);
    const int first = lua_isnil(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    const u32 count = u32(length - first + 1);
    out.Resize(count);
    for (u32 i = 0; i < count; ++i) {
        lua_pushinteger(L, first + int(i));
        lua_gettable(L, index);
        readElement(L, lua_gettop(L), out[i], sink);
        lua_pop(L, 1);
        if (sink && sink->failures != before) {
            out.Free();
            return;
        }
    }
}

// Named records: the table walked with lua_next (its iteration order), each
// key a string ("Expected string" otherwise), each value read as a record
// (FetchLuaRecord), each pair appended. Anything but a table is "Expected
// table". Empty after a failure.
template <class V>
void FetchLuaNamedRecords(lua_State* L, int index, KeyValueArray<rde::string, V>& out, Scope* scratch,
                          LuaErrorSink sink) {
    if (lua_type(L, index) != LUA_TTABLE) {
        LuaRaiseArgError(L, index, lua_texts::kExpectedTable, sink);
        return;
    }
    if (index < 0 && index > LUA_REGISTRYINDEX) index += lua_gettop(L) + 1;
    const int top = lua_gettop(L);
    const u32 before = sink ? sink->failures : 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // The key's type is checked before any conversion: converting a
        // number key in place would break the walk.
        const char* name = internal::FetchString(L, -2, lua_type(L, -2), sink);
        KeyValue<rde::string, V> pair{rde::string(name ? name : ""), V()};
        if (!sink || sink->failures == before) FetchLuaRecord(L, -1, lua_type(L, -1), pair.value, scratch, sink);
        if (sink && sink->failures != before) {
            out.clear();
            break;
        }
        out.push_back(pair);
        lua_pop(L, 1);
    }
    lua_settop(L, top);
}

// A pointer result: nil gives null, a light userdata its pointer, an object
// of T its object; for a record type with a table conversion, a table
// becomes a new T in scratch (which owns it). Without scratch a table is
// refused with the assertion kScratchScopeRequired.
template <class T>
T* FetchLuaResultPointer(lua_State* L, int index, Scope* scratch, LuaErrorSink sink) {
    const int luaType = lua_type(L, index);
    if constexpr (LuaRecorded<T>) {
        if (luaType == LUA_TTABLE) {
            if (!scratch) {
                tqAssertMsg(false, lua_texts::kScratchScopeRequired);
                return nullptr;
            }
            T* value = scratch->New<T>();
            FetchLuaRecord(L, index, luaType, *value, scratch, sink);
            return value;
        }
    }
    return FetchLuaUserdataPointer<T>(L, index, luaType, sink);
}

}  // namespace tavik
