#include "loop/command_line_race.h"

#include <lua.hpp>

#include "config/game_app_config.h"
#include "menu/hub_script_calls.h"
#include "tavik/core/log.h"

namespace tavik {

namespace {

// The optional local-driver count after the rules; -1 when the table gives none.
void ReadLocalDrivers(lua_State* L, int first, s32& out, LuaErrorSink) {
    if (lua_type(L, first + 1) == LUA_TNUMBER) out = s32(lua_tointeger(L, first + 1));
}

// Whether the global is a table with both race functions: any other global
// the scene's name happens to match is no race table.
bool IsRaceTable(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    bool race = false;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "ModifyRaceRules");
        lua_getfield(L, -2, "Scene");
        race = lua_isfunction(L, -2) && lua_isfunction(L, -1);
        lua_pop(L, 2);
    }
    lua_pop(L, 1);
    return race;
}

// Whether the scripts' Scene.Has knows the scene; true when they have no
// such function to ask.
bool IsKnownScene(lua_State* L, const char* name) {
    lua_getglobal(L, "Scene");
    bool known = true;
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "Has");
        if (lua_isfunction(L, -1)) {
            lua_pushstring(L, name);
            known = LuaProtectedCall(L, 1, 1) != 0 || lua_toboolean(L, -1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return known;
}

}  // namespace

void ApplyCommandLineRaceTable(LuaState* lua, GameSceneConfig& config) {
    if (!lua || !lua->L || config.scene.empty()) return;
    if (!IsRaceTable(lua->L, config.scene.c_str())) {
        if (IsKnownScene(lua->L, config.scene.c_str())) return;
        // A track the content lacks would load an empty world: the hub instead.
        const GameAppConfig defaults;
        tqLogWarn("GameLoop", "No track or scene \"%s\" in the content: starting in the hub (%s)",
                  config.scene.c_str(), defaults.sceneConfig.scene.c_str());
        config.scene = defaults.sceneConfig.scene;
        config.raceRules = defaults.sceneConfig.raceRules;
        return;
    }
    LuaTableReference table;
    TryGetGlobal(table, lua->L, LuaGlobalKey(config.scene.c_str(), true));
    if (table.Empty()) return;
    const s32 drivers = LuaPCallResult<1>(*lua, LuaTableFunction(&table, "ModifyRaceRules"), 2, s32(-1),
                                          &ReadLocalDrivers, &config.raceRules);
    const rde::string scene = LuaCallString<0>(*lua, LuaTableFunction(&table, "Scene"));
    table.Release(lua->L);
    if (!scene.empty()) config.scene = scene;
    if (drivers == 0 && config.numClients > 0) {
        GameClientConfig& local = config.clients[0];
        local.numPlayers = 1;
        local.players[0] = {0, true};
    }
}

}  // namespace tavik
