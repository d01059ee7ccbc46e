#include "hud/sector_upgrade_menu.h"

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
