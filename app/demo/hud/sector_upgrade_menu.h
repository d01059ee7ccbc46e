#pragma once
// The in-race menu that upgrades the sectors a player's team holds: one
// state per local player.
#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

class EnergySystem;
class PlayerSystem;
class Scope;
struct VehicleData;
class SectorUpgradeSystem;

class SectorUpgradeMenu {
public:
    struct Entry {
        s32 state = -1;  // -1 closed
    };

    SectorUpgradeMenu(Scope& scope, u32 numLocalPlayers, EnergySystem* energy, SectorUpgradeSystem* sectorUpgrades,
                      PlayerSystem* players, bool plasma);

    // Every record's sectorMenu -1, then each local player's menu state in
    // its vehicle's record.
    void ExportVisualData(ArrayView<VehicleData> records) const;

    EnergySystem* m_energy;
    SectorUpgradeSystem* m_sectorUpgrades;
    PlayerSystem* m_players;
    bool m_plasma;
    ArrayView<Entry> m_entries;  // one per local player
};

}  // namespace tavik
