#include "hud/ability_upgrade_menu.h"

#include "gameplay/player_system.h"
#include "gameplay/vehicle_data.h"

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

namespace tavik {

AbilityUpgradeMenu::Results AbilityUpgradeMenu::OnPreUpdate(Scope& scope) {
    Results r;
    const u32 n = u32(m_pending.size());
    if (!n) return r;
    UpgradeRequest* requests = scope.Alloc<UpgradeRequest>(n);
    EnergyRequest* costs = scope.Alloc<EnergyRequest>(n);
    const char** success = scope.Alloc<const char*>(n);
    const char** failure = scope.Alloc<const char*>(n);
    for (u32 i = 0; i < n; ++i) {
        new (requests + i) UpgradeRequest(m_pending[i].request);
        new (costs + i) EnergyRequest(m_pending[i].cost);
        success[i] = m_pending[i].successEvent;
        failure[i] = m_pending[i].failureEvent;
    }
    m_pending.clear();
    r.upgradeRequests = ArrayView<UpgradeRequest>(requests, n);
    r.upgradeRequestCosts = ArrayView<EnergyRequest>(costs, n);
    r.successEvents = ArrayView<const char*>(success, n);
    r.failureEvents = ArrayView<const char*>(failure, n);
    return r;
}

}  // namespace tavik

namespace tavik {

void AbilityUpgradeMenu::ExportVisualData(ArrayView<VehicleData> records, const PlayerSystem& players) const {
    for (VehicleData& r : records) r.abilityMenu = -1;
    u32 local = 0;
    for (u32 i = 0; i < players.NumPlayers() && local < m_entries.Size(); ++i) {
        if (!players.HasLocalController(int(i))) continue;
        const u32 slot = players.GetPlayer(int(i))->vehicle.Index();
        if (slot < records.Size()) records[slot].abilityMenu = m_entries[local].state;
        ++local;
    }
}

}  // namespace tavik
