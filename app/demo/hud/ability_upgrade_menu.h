#pragma once
// The in-race use of a vehicle's loadout: the four upgrade buttons request
// vehicle upgrades at once, or open a short timed choice in which the
// driver picks one of his vehicle's sectors for a sector ability. Owns no
// drawing: the choice goes into the vehicle records for the vehicle HUD,
// the requests back to the gameplay, which pays and applies them.
#include "gameplay/ability_config.h"
#include "gameplay/component_ids.h"
#include "gameplay/energy_system.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/upgrade_menu_hooks.h"
#include "gameplay/upgrades_system.h"
#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

class AbilityUpgradeMenu : public AbilityUpgradeMenuHooks {
public:
    struct Entry {
        s32 state = -1;           // the loadout slot whose sector choice is open; -1 closed
        float stateTime = -1.0f;  // seconds left, -1 when closed
    };

    AbilityUpgradeMenu(Scope& scope, bool plasma, bool sectorCaptureUpgrades, bool vehicleUpgradesAllowed,
                       u32 numLocalPlayers);

    // Reads "AbilityUpgradeMenuTimeout" of uiData; a missing or non-positive
    // value keeps the previous duration (false).
    bool ReloadLuaData(LuaState& lua, const LuaTableReference& uiData) override;
    // The same check for a value already read.
    bool SetStateDuration(float seconds);

    // The frame's button presses of every local and unattended driver; the
    // records live in scope.
    Results OnPreUpdate(Scope& scope, const FrameTimeSample& time, UserInputs& inputs,
                        const GameVehicleSystem& vehicles, const PlayerSystem& players, const Systems& systems,
                        bool raceStarted) override;

    // A sector ability (types 1..4) can act on one of the sectors the row owns.
    bool CanUseSectorAbility(const AbilityConfig& ability, SectorUpgradeComponentId component, float energyHeld,
                             const SectorUpgradeSystem& sectors) const;
    // Pays cost x 0.01 energy, all or nothing, then raises the level.
    void AttemptSectorUpgrade(SectorUpgradeSystem& sectors, EnergySystem& energy, SectorUpgradeComponentId component,
                              EnergyComponentId energyComponent, u32 sector, u32 upgrade) const;

    // Every record's abilityMenu -1, then each local driver's open slot in
    // his vehicle's record.
    void ExportVisualData(ArrayView<VehicleData> records, const PlayerSystem& players) const override;

    bool m_plasma;
    bool m_sectorCaptureUpgrades;
    bool m_vehicleUpgradesAllowed;
    ArrayView<Entry> m_entries;  // one per local player
    float m_stateDuration = 0.0f;
};

}  // namespace tavik
