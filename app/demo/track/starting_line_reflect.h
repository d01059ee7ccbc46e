#pragma once
// The starting line as scripts see it: built only by its constructor from
// three integer arrays (tables or array objects), with no members and no
// table conversion. Default construction is refused.
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "track/starting_line.h"

tqTYPE_NAME((tavik::ArrayData<int>), "struct tavik::ArrayData<int,0> ");

namespace tavik {
template <>
inline constexpr bool kLuaValue<ArrayData<int>> = true;
template <>
inline void FetchLuaValue<ArrayData<int>>(lua_State* L, int index, int, ArrayData<int>& out, Scope*,
                                          LuaErrorSink sink) {
    FetchLuaArray(L, index, out, sink, [](lua_State* L, int element, int& value, LuaErrorSink s) {
        // A number no 32-bit value holds has no defined conversion: refused.
        const int luaType = lua_type(L, element);
        const double number = luaType == LUA_TNUMBER ? lua_tonumber(L, element) : 0.0;
        if (luaType == LUA_TNUMBER && !(number >= -2147483648.0 && number < 4294967296.0)) {
            LuaArgTypeError(L, element, TypeName<int>::Get(), lua_typename(L, luaType), s);
            return;
        }
        internal::FetchNumber(L, element, luaType, value, s);
    });
}
}  // namespace tavik

tqREFLECT_NAMED(tavik::StartingLine, tqCONSTRUCTOR(ArrayData<int>, ArrayData<int>, ArrayData<int>),
                ::tavik::bind::RefuseDefault(), ::tavik::bind::LuaExposed());
