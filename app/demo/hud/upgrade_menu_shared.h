#pragma once
// What both upgrade menus share: the drivers that get an entry, and the
// purchase of a sector upgrade with energy.
#include "gameplay/energy_system.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"

namespace tavik {

// fn(player index, player row, entry index) for each local driver (each
// has a vehicle), in slot order, while the entry index is below numEntries.
// The input step and the export must walk the same set, or a driver's state
// would show on another driver's vehicle.
template <typename Fn>
void ForEachUpgradeMenuDriver(const PlayerSystem& players, u32 numEntries, Fn&& fn) {
    u32 entry = 0;
    for (u32 i = 0; i < players.NumPlayers() && entry < numEntries; ++i) {
        if (!players.IsLocalDriver(int(i))) continue;
        fn(int(i), *players.GetPlayer(int(i)), entry);
        ++entry;
    }
}

inline bool OwnsSector(const SectorUpgradeSystem& sectors, SectorUpgradeComponentId component, u32 sector) {
    return component.IsValid() && sectors.m_bestSectorTimes[sector].ownerSectorComponent == component;
}

// The price in energy: the system keeps its costs in hundredths of a unit.
inline float SectorUpgradePrice(const SectorUpgradeSystem& sectors, SectorUpgradeComponentId component, u32 sector,
                                u32 upgrade) {
    return float(sectors.GetUpgradeCost(component, sector, upgrade)) * 0.01f;
}

// Pays the price, all or nothing, then raises the level; nothing for a
// sector that cannot take the upgrade.
inline void BuySectorUpgrade(SectorUpgradeSystem& sectors, EnergySystem& energy, SectorUpgradeComponentId component,
                             EnergyComponentId energyComponent, u32 sector, u32 upgrade) {
    if (!sectors.CanBeUpgraded(component, sector, upgrade)) return;
    if (energy.ApplySpending(energyComponent, SectorUpgradePrice(sectors, component, sector, upgrade)))
        sectors.Upgrade(component, sector, upgrade);
}

}  // namespace tavik
