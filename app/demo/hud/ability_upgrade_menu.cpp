#include "hud/ability_upgrade_menu.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/lua/lua.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

AbilityUpgradeMenu::AbilityUpgradeMenu(Scope& scope, bool plasma, bool sectorCaptureUpgrades,
                                       bool vehicleUpgradesAllowed, u32 numLocalPlayers)
    : m_plasma(plasma),
      m_sectorCaptureUpgrades(sectorCaptureUpgrades),
      m_vehicleUpgradesAllowed(vehicleUpgradesAllowed),
      m_entries(scope.New<Entry[]>(numLocalPlayers), numLocalPlayers) {}

bool AbilityUpgradeMenu::SetStateDuration(float seconds) {
    // A menu whose states never time out would hang open: keep the last good value.
    if (!tqVerifyMsg(0.0f < seconds, "0.0f < m_stateDuration")) return false;
    m_stateDuration = seconds;
    return true;
}

bool AbilityUpgradeMenu::ReloadLuaData(LuaState& lua, const LuaTableReference& uiData) {
    return SetStateDuration(LuaPCallFloat<0>(lua, LuaTableKey(&uiData, "AbilityUpgradeMenuTimeout")));
}

}  // namespace tavik
