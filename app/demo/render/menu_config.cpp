#include "render/menu_config.h"

#include <lua.hpp>

#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "render/render_data.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

namespace {

struct MenuConfigKey {
    const char* key;
    char (MenuConfig::*member)[MenuConfig::kNameSize];
};

constexpr u32 kMenuConfigKeys = 8;

void ReadMenuConfigName(lua_State* L, int table, const char* key, char* out, LuaErrorSink sink) {
    lua_getfield(L, table, key);
    const int type = lua_type(L, -1);
    if (type == LUA_TNIL) {
        tqLogWarn("Lua", "%s %s::%s was missing from the table", "struct", "MenuConfig", key);
        tqAssertMsg(false, "false");
    } else if (type != LUA_TSTRING) {
        lua_pop(L, 1);
        LuaRaiseArgError(L, table, "Expected string", sink);
        return;
    } else {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (length < MenuConfig::kNameSize) {
            memcpy(out, text, length + 1);
        } else {
            tqLogWarn("Lua", "MenuConfig::%s: a name of %zu characters is too long", key, length);
        }
    }
    lua_pop(L, 1);
}

}  // namespace

bool IsLuaFunction(lua_State* L, const char* name, const char* field) {
    if (!L || !name) return false;
    const int top = lua_gettop(L);
    lua_getglobal(L, name);
    if (field) {
        if (lua_istable(L, -1))
            lua_getfield(L, -1, field);
        else
            lua_pushnil(L);
    }
    const bool function = lua_isfunction(L, -1);
    lua_settop(L, top);
    return function;
}

MenuConfig ReadMenuConfig(LuaState& lua) {
    MenuConfig none;
    if (!lua.L) return none;
    // A script without a menu configuration keeps the empty one, unreported;
    // a global of another kind is a script fault that the call reports.
    lua_getglobal(lua.L, "GetMenuConfig");
    const bool missing = lua_isnil(lua.L, -1);
    lua_pop(lua.L, 1);
    if (missing) return none;
    static constexpr MenuConfigKey keys[kMenuConfigKeys] = {
        {"loadingIconGeo", &MenuConfig::loadingIconGeo}, {"geo", &MenuConfig::geo},
        {"vehicleSelectGeo", &MenuConfig::vehicleSelectGeo}, {"inGameGeo", &MenuConfig::inGameGeo},
        {"pitChangerGeo", &MenuConfig::pitChangerGeo}, {"pitChanger2Geo", &MenuConfig::pitChanger2Geo},
        {"pitChanger3Geo", &MenuConfig::pitChanger3Geo}, {"pitAdvertGeo", &MenuConfig::pitAdvertGeo}};
    return LuaPCallResult<0>(lua, LuaGlobalKey("GetMenuConfig"), 1, none,
                             [](lua_State* L, int first, MenuConfig& out, LuaErrorSink sink) {
                                 if (!lua_istable(L, first)) {
                                     LuaRaiseArgError(L, first, "Expected MenuConfig", sink);
                                     return;
                                 }
                                 for (const MenuConfigKey& k : keys) ReadMenuConfigName(L, first, k.key, out.*k.member, sink);
                             });
}

StartingLine* ReadStartingLine(LuaState& lua, const LuaTableReference& rules, Scope* scope) {
    return LuaPCallResult<2>(
        lua, LuaTableKey(&rules, "GetStartingLine"), 1, static_cast<StartingLine*>(nullptr),
        [](lua_State* L, int first, StartingLine*& out, LuaErrorSink sink) {
            out = FetchLuaResultPointer<StartingLine>(L, first, nullptr, sink);
        },
        rules, scope);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::MenuConfig);
