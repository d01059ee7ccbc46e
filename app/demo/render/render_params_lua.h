#pragma once
// Members of the render parameter records as scripts give them. Every other
// member reads as the generated binding reads it.
#include <type_traits>

#include "tavik/lua/bindlua.h"

namespace tavik {

// An enumeration: a number with a 32-bit integer value, stored without a
// range check (the stages clamp what they use). Anything else, NaN and
// numbers beyond 32 bits included, is the type error naming E.
template <class E>
void FetchLuaEnumNumber(lua_State* L, int index, int luaType, E& out, LuaErrorSink sink) {
    if (luaType == LUA_TNUMBER) {
        const lua_Number v = lua_tonumber(L, index);
        // Converting anything outside this range is undefined.
        if (v > -2147483649.0 && v < 2147483648.0) {
            out = static_cast<E>(static_cast<s32>(v));
            return;
        }
    }
    LuaArgTypeError(L, index, TypeName<E>::Get(), lua_typename(L, luaType), sink);
}

template <class M>
struct RenderParamsFetch {
    static void Fetch(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
        if constexpr (std::is_enum_v<M>)
            FetchLuaEnumNumber(L, index, luaType, *static_cast<M*>(destination), sink);
        else
            LuaFetchMember<M>(L, index, luaType, destination, scratch, sink);
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};

}  // namespace tavik
