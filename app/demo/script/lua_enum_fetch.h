#pragma once
// Enumerations and 32-bit keys from script numbers. Any 32-bit pattern is kept
// unchecked (scripts may pass values no enumerator names); a number no 32-bit
// value holds (NaN, infinities, past 32 bits) has no defined conversion and
// is refused with the type error.
#include <cmath>

#include "tavik/lua/bindlua.h"

namespace tavik {

inline bool FetchLua32BitNumber(lua_State* L, int index, int luaType, const char* expected, u32& out,
                                LuaErrorSink sink) {
    const double value = luaType == LUA_TNUMBER ? lua_tonumber(L, index) : 0.0;
    if (luaType != LUA_TNUMBER || !std::isfinite(value) || value < -2147483648.0 || value >= 4294967296.0) {
        LuaArgTypeError(L, index, expected, lua_typename(L, luaType), sink);
        return false;
    }
    out = static_cast<u32>(static_cast<s64>(value));
    return true;
}

// E is an enumeration or an integer of at most 32 bits; out is left as it
// was when the number is refused.
template <class E>
void FetchLuaEnumeration(lua_State* L, int index, int luaType, const char* expected, E& out, LuaErrorSink sink) {
    static_assert(sizeof(E) <= sizeof(u32));
    u32 bits = 0;
    if (FetchLua32BitNumber(L, index, luaType, expected, bits, sink)) out = static_cast<E>(bits);
}
template <class E>
void FetchLuaEnumeration(lua_State* L, int index, int luaType, E& out, LuaErrorSink sink) {
    FetchLuaEnumeration(L, index, luaType, TypeName<E>::Get(), out, sink);
}

}  // namespace tavik
