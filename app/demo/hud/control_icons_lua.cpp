#include "hud/control_icons_lua.h"

#include "tavik/lua/lua.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_texts.h"

tqTYPE_NAME((tavik::ArrayView<const char* const>), "struct tavik::ArrayData<char const *,0> ");

namespace tavik {

// The tracker's input names: a sequence of texts (element 0 first when the
// table has one). The block is a Lua userdata left on the stack under the
// call's result, so it and the strings it points into outlive the
// constructor, which only hashes them, and the collector frees it however
// the call ends.
template <>
inline constexpr bool kLuaValue<ArrayView<const char* const>> = true;
template <>
void FetchLuaValue<ArrayView<const char* const>>(lua_State* L, int index, int luaType,
                                                 ArrayView<const char* const>& out, Scope*, LuaErrorSink sink) {
    if (luaType != LUA_TTABLE) {
        LuaArgTypeError(L, index, TypeName<ArrayView<const char* const>>::Get(), lua_typename(L, luaType), sink);
        return;
    }
    lua_rawgeti(L, index, 0);
    const int first = lua_isnil(L, -1) ? 1 : 0;
    lua_pop(L, 1);
    const u32 count = u32(int(lua_objlen(L, index)) - first + 1);
    auto* names = static_cast<const char**>(lua_newuserdata(L, count * sizeof(const char*) + 1));
    for (u32 i = 0; i < count; ++i) {
        lua_rawgeti(L, index, first + int(i));
        names[i] = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        lua_pop(L, 1);
        if (!names[i]) {
            LuaRaiseArgError(L, index, lua_texts::kExpectedString, sink);
            return;
        }
    }
    out = ArrayView<const char* const>(names, count);
}

const bind::TypeBinding& LuaRecord<ControlIconTracker>::Get() { return lua_glue::Glue<ControlIconTracker>::value; }

namespace {
template <class T>
const T& LuaSelf(lua_State* L) {
    LuaCheckArgCount(L, 1, "tavik::LuaCallWrapper");
    return *FetchLuaStrictSelf<T>(L);
}
}  // namespace

int LuaControlIconGetParams(lua_State* L) {
    const ControlIcon& icon = LuaSelf<ControlIcon>(L);
    lua_pushinteger(L, icon.kind);
    lua_pushstring(L, icon.picture ? icon.picture : "");
    lua_pushstring(L, icon.litPicture ? icon.litPicture : "");
    lua_pushstring(L, icon.text ? icon.text : "");
    lua_pushboolean(L, icon.showText);
    lua_pushinteger(L, icon.number);
    return 6;
}

int LuaControlIconTrackerGetIcons(lua_State* L) {
    const ArrayView<const ControlIcon> icons = LuaSelf<ControlIconTracker>(L).GetIcons();
    lua_createtable(L, int(icons.Size()), 0);
    for (u32 i = 0; i < icons.Size(); ++i) {
        LuaPushPointer(L, const_cast<ControlIcon*>(&icons[i]));
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

}  // namespace tavik
