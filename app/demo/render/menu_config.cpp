#include "render/menu_config.h"

#include <lua.hpp>

#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "gameplay/vehicle_hud_lua.h"
#include "render/render_data.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

namespace {

template <class M>
struct MenuConfigFetch {
    static void Fetch(lua_State* L, int index, int, void* destination, Scope*, LuaErrorSink sink) {
        FetchLuaAssetName(L, index, *static_cast<AssetName*>(destination), sink);
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};

}  // namespace

const bind::TypeBinding& LuaRecord<MenuConfig>::Get() { return LuaRecordWith<MenuConfig, MenuConfigFetch>::value; }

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
    return LuaCallForRecord(lua, "GetMenuConfig", none);
}

StartingLine* ReadStartingLine(LuaState& lua, const LuaTableReference& rules, Scope* scope) {
    return LuaPCallResult<2>(
        lua, LuaTableKey(&rules, "GetStartingLine"), 1, static_cast<StartingLine*>(nullptr),
        [](lua_State* L, int first, StartingLine*& out, LuaErrorSink sink) {
            // The line's record is declared apart from its class: a userdata alone,
            // whatever else this unit's unity batch declares.
            out = FetchLuaUserdataPointer<StartingLine>(L, first, lua_type(L, first), sink);
        },
        rules, scope);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::MenuConfig);
