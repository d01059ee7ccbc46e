#pragma once
// What the race asks of its in-race upgrade menus: run the drivers' buttons
// each frame, hand back the purchases to pay, read their script data and
// write each driver's open choice into the vehicle records. The HUD's menus
// answer it; the race holds only these, so it never reaches the HUD's code.
//
// Threads: the gameplay's, as the menus' own calls.
#include "tavik/core/array.h"
#include "tavik/core/types.h"

namespace tavik {

class EnergySystem;
class GameVehicleSystem;
class LuaState;
class LuaTableReference;
class PlayerSystem;
class Scope;
class SectorUpgradeSystem;
class TrackAbilitySystem;
class UpgradesSystem;
struct EnergyRequest;
struct FrameTimeSample;
struct UpgradeRequest;
struct UserInputs;
struct VehicleData;

// The pad-rule sector races' menu: picks a sector, buys its upgrades.
class SectorUpgradeMenuHooks {
public:
    // The frame's selections and purchases of every local driver.
    virtual void OnPreUpdate(UserInputs& inputs, const GameVehicleSystem& vehicles) = 0;
    // Every record's sectorMenu -1, then each local driver's selection in
    // its vehicle's record.
    virtual void ExportVisualData(ArrayView<VehicleData> records) const = 0;

protected:
    ~SectorUpgradeMenuHooks() = default;
};

// The loadout's buttons: vehicle upgrades at once, sector abilities after
// a timed choice of sector.
class AbilityUpgradeMenuHooks {
public:
    // A frame's purchases: costs[i] pays requests[i]; null events are silent.
    struct Results {
        ArrayView<UpgradeRequest> upgradeRequests;
        ArrayView<EnergyRequest> upgradeRequestCosts;
        ArrayView<const char*> successEvents;  // per request
        ArrayView<const char*> failureEvents;
        const char* menuEvent = nullptr;  // a local driver's refused request; none when null
    };
    // The systems the step reads and acts on; each may be absent.
    struct Systems {
        SectorUpgradeSystem* sectorUpgrades = nullptr;
        UpgradesSystem* upgrades = nullptr;
        EnergySystem* energy = nullptr;
        const TrackAbilitySystem* trackAbilities = nullptr;
    };

    // Reads "AbilityUpgradeMenuTimeout" of uiData; a missing or non-positive
    // value keeps the previous duration (false).
    virtual bool ReloadLuaData(LuaState& lua, const LuaTableReference& uiData) = 0;
    // The frame's button presses of every local and unattended driver; the
    // records live in scope.
    virtual Results OnPreUpdate(Scope& scope, const FrameTimeSample& time, UserInputs& inputs,
                                const GameVehicleSystem& vehicles, const PlayerSystem& players,
                                const Systems& systems, bool raceStarted) = 0;
    // Every record's abilityMenu -1, then each local driver's open slot in
    // his vehicle's record.
    virtual void ExportVisualData(ArrayView<VehicleData> records, const PlayerSystem& players) const = 0;

protected:
    ~AbilityUpgradeMenuHooks() = default;
};

}  // namespace tavik
