#include "menu/hub_script_calls.h"

#include "tavik/lua/lua_texts.h"

namespace tavik::hub_calls {

void FetchText(lua_State* L, int index, LuaText& out, LuaErrorSink sink) {
    const int luaType = lua_type(L, index);
    const char* text = internal::FetchString(L, index, luaType, sink);
    out.present = text != nullptr;
    out.text = text ? text : "";
}

void FetchInt(lua_State* L, int index, s32& out, LuaErrorSink sink) {
    s64 value = 0;
    if (FetchLuaInteger(L, index, lua_type(L, index), "int", value, sink)) out = s32(value);
}

void FetchFloat(lua_State* L, int index, float& out, LuaErrorSink sink) {
    if (lua_type(L, index) != LUA_TNUMBER) {
        LuaArgTypeError(L, index, "float", lua_typename(L, lua_type(L, index)), sink);
        return;
    }
    out = float(lua_tonumber(L, index));
}

}  // namespace tavik::hub_calls
