#include "hud/sector_upgrade_menu.h"

#include "gameplay/player_system.h"
#include "gameplay/vehicle_data.h"

#include "tavik/core/alloc/scope.h"

namespace tavik {

SectorUpgradeMenu::SectorUpgradeMenu(Scope& scope, u32 numLocalPlayers, EnergySystem* energy,
                                     SectorUpgradeSystem* sectorUpgrades, PlayerSystem* players, bool plasma)
    : m_energy(energy),
      m_sectorUpgrades(sectorUpgrades),
      m_players(players),
      m_plasma(plasma),
      m_entries(scope.New<Entry[]>(numLocalPlayers), numLocalPlayers) {}

}  // namespace tavik

namespace tavik {

void SectorUpgradeMenu::ExportVisualData(ArrayView<VehicleData> records) const {
    for (VehicleData& r : records) r.sectorMenu = -1;
    if (!m_players) return;
    u32 local = 0;
    for (u32 i = 0; i < m_players->NumPlayers() && local < m_entries.Size(); ++i) {
        if (!m_players->HasLocalController(int(i))) continue;
        const u32 slot = m_players->GetPlayer(int(i))->vehicle.Index();
        if (slot < records.Size()) records[slot].sectorMenu = m_entries[local].state;
        ++local;
    }
}

}  // namespace tavik
