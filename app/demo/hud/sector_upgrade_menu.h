#pragma once
// The in-race menu of pad-rule sector races: while a driver holds the menu
// control he picks one of the sectors his vehicle owns with the four
// in-game upgrade buttons, then buys upgrades for it or downgrades it with
// the same buttons. One selection per local driver.
#include "gameplay/controller_task.h"
#include "gameplay/component_ids.h"
#include "gameplay/upgrade_menu_hooks.h"
#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

class EnergySystem;
class GameVehicleSystem;
class PlayerSystem;
class Scope;
struct VehicleData;
class SectorUpgradeSystem;

class SectorUpgradeMenu : public SectorUpgradeMenuHooks {
public:
    struct Entry {
        s32 state = -1;  // the selected sector 0..3, -1 none
    };

    SectorUpgradeMenu(Scope& scope, u32 numLocalPlayers, EnergySystem* energy, SectorUpgradeSystem* sectorUpgrades,
                      PlayerSystem* players, bool plasma);

    // The vehicle context's slot that holds the menu open. Neither it nor
    // the in-game upgrade context's slots have a field, so no controls file
    // binds them: only code that writes the records presses them.
    static InputSlot& MenuControl(UserInputRecord& r) { return r.vehicle.slot23; }
    // Buttons 1..4 of the in-game upgrade context.
    static InputSlot& Button(UserInputRecord& r, u32 n) { return r.inGameUpgrade.slots[(n - 1) & 3]; }

    // The frame's selections and purchases of every local driver.
    void OnPreUpdate(UserInputs& inputs, const GameVehicleSystem& vehicles) override;
    // Pays cost x 0.01 energy, all or nothing, then raises the level.
    void TryUpgrade(SectorUpgradeComponentId component, EnergyComponentId energy, u32 sector, u32 upgrade);

    // Every record's sectorMenu -1, then each local driver's selection in
    // its vehicle's record.
    void ExportVisualData(ArrayView<VehicleData> records) const override;

    EnergySystem* m_energy;
    SectorUpgradeSystem* m_sectorUpgrades;
    PlayerSystem* m_players;
    bool m_plasma;  // the third upgrade exists only with plasma
    ArrayView<Entry> m_entries;  // one per local player
};

}  // namespace tavik
