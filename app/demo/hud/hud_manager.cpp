// The HUD manager's script reload.
#include "hud/hud_manager.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

namespace {
struct ResetHudTimes {
    float delay = 0.0f;
    float slideTime = 0.0f;
};
}  // namespace

void ResetHud::LoadLua(LuaState& lua, const LuaTableReference& uidata) {
    ResetHudTimes times;
    if (lua.L && !uidata.Empty()) {
        times = LuaPCallResult<0>(lua, LuaTableKey(&uidata, "ResetHudStateTimes"), 2, ResetHudTimes{},
                                  [](lua_State* L, int first, ResetHudTimes& out, LuaErrorSink sink) {
                                      internal::FetchNumber(L, first, lua_type(L, first), out.delay, sink);
                                      internal::FetchNumber(L, first + 1, lua_type(L, first + 1), out.slideTime,
                                                            sink);
                                  });
    }
    m_delay = times.delay;
    m_slideTime = times.slideTime;
    m_reloadQuad = true;
}

void HudManager::ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata,
                           const LuaTableReference& sectorUpgrades) {
    tqPROFILE_ZONE("HudManager_ReloadLua");
    for (u32 h = 0; h < m_numLocalPlayers; ++h) {
        m_popups[h].ReloadLua(scope, lua, uidata);
        m_notifications[h].ReloadLua(lua, uidata);
        m_resetHud[h].LoadLua(lua, uidata);
        m_teamSelect[h].ReloadLua(scope, lua, uidata, sectorUpgrades);
        m_vehicleSelect[h].ReloadLua(scope, lua, uidata, sectorUpgrades);
    }
}

}  // namespace tavik
