#pragma once
// The component tables that hold a vehicle's gameplay rows. Each row names
// its vehicle; the systems grow their own fields and passes around them.
#include "game/physics/vehicle_physics.h"
#include "gameplay/ability_config.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/component_ids.h"
#include "gameplay/energy_system.h"
#include "gameplay/plasma_system.h"
// The booster, KERS and fusion rows with their systems.
#include "gameplay/booster_system.h"
#include "gameplay/fusion_system.h"
#include "gameplay/kers_system.h"
#include "gameplay/glider_system.h"
#include "gameplay/track_effect_description.h"
#include "gameplay/table.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class GameVehicleSystem;
struct GameplayData;
struct Loadout;

// The rows an upgrades row acts on.
struct UpgradableComponents {
    GameVehicleId vehicle;
    EnergyComponentId energy;
    KersComponentId kers;
    BoosterComponentId booster;
    TrackAbilityComponentId trackAbility[4];
};

struct WindComponent {
    GameVehicleId vehicle;
    EnergyComponentId energyComponent;
};
struct WrongWayComponent {
    GameVehicleId vehicle;
    CheckpointComponentId checkpointId;
    bool wrongWay = false;
};
// One installed upgrade slot.
struct VehicleUpgrade {
    AbilityConfig::AbilityType type = AbilityConfig::None;
    u32 upgradeLevel = 0;  // 0 to 3; always 0 for a track ability
    float energyCostPercentage = 0.0f;  // a track ability's price in energy units
};
struct UpgradesComponent {
    static constexpr u32 SLOTS = 4;
    GameVehicleId vehicle;
    UpgradableComponents links;
    Loadout* loadout = nullptr;  // installed at allocation
    VehicleUpgrade installedUpgrades[SLOTS];

    // The loadout's first four slots, all at level 0.
    void SetLoadout(const Loadout& loadout);
};
struct CaptureData {
    s32 mostBattledSector = -1;
    s32 mostSectorOwners = -1;
};
struct SectorUpgradeComponent {
    GameVehicleId vehicle;
    CheckpointComponentId checkpoint;
    CaptureData captureData;
    s32 teamId = 0;
};
struct SectorCellComponent {
    GameVehicleId vehicle;
};
struct SectorPadComponent {
    GameVehicleId vehicle;
    CheckpointComponentId checkpointId;
    s32 teamId = 0;
};
struct DeathzoneComponent {
    GameVehicleId vehicle;
};
// Reset requests of a vehicle; reset is the flag the trails read.
struct ResetComponent {
    GameVehicleId vehicle;
    bool resetRequested = false;       // the control is held this frame
    bool resetJustRequested = false;   // a reset was asked for this tick
    float resetRequestedTimer = 0.0f;  // seconds held; -1 after a rollback until released
    bool reset = false;                // the vehicle is being reset this frame
    bool cameraCut = false;
    bool rollbackRequested = false;
};
struct TrackAbilityComponent {
    static constexpr u32 MAX_INSTANCES = 32;
    GameVehicleId vehicle;
    TrackEffectDescription desc;
    double lastUseTime = 0.0;  // game time of the last activation
    u32 numInstances = 0;
    TrackEffectComponentId instances[MAX_INSTANCES];  // live effects in any slots; 0 free
};

// A system is its table; the systems add their own state behind it.
#define tqCOMPONENT_SYSTEM(System, Component, Id)                                   \
    class System : public Table<Component, Id, System> {                          \
    public:                                                                       \
        System(Scope& scope, u32 capacity) : Table<Component, Id, System>(scope, capacity) {} \
    }

tqCOMPONENT_SYSTEM(WindSystem, WindComponent, WindComponentId);
tqCOMPONENT_SYSTEM(WrongWaySystem, WrongWayComponent, WrongWayComponentId);
tqCOMPONENT_SYSTEM(SectorUpgradeSystem, SectorUpgradeComponent, SectorUpgradeComponentId);
tqCOMPONENT_SYSTEM(SectorCellsSystem, SectorCellComponent, SectorCellComponentId);
tqCOMPONENT_SYSTEM(SectorPadSystem, SectorPadComponent, SectorPadComponentId);
tqCOMPONENT_SYSTEM(DeathzoneSystem, DeathzoneComponent, DeathzoneComponentId);
tqCOMPONENT_SYSTEM(ResetSystem, ResetComponent, ResetComponentId);

// The systems an upgrade acts on, handed unchanged to UpgradesSystem.
struct UpgradeTargetSystems {
    GameVehicleSystem* vehicles = nullptr;
    EnergySystem* energy = nullptr;
    KersSystem* kers = nullptr;
    BoosterSystem* booster = nullptr;
};

class UpgradesSystem : public Table<UpgradesComponent, UpgradesComponentId, UpgradesSystem> {
public:
    UpgradesSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
    // A bare row.
    UpgradesComponentId Allocate() { return Table::Allocate(); }
    // A vehicle's upgrades row with the loadout installed; 0 when full.
    UpgradesComponentId Allocate(Loadout* loadout, const UpgradeTargetSystems& targets,
                                 const UpgradableComponents& links);
    // Every row's slots but track abilities to one level, remembered.
    void SetAllUpgradeLevels(u32 level, const UpgradeTargetSystems& targets);

    u32 m_upgradeLevel = 0;  // the level last given to SetAllUpgradeLevels
};

#undef tqCOMPONENT_SYSTEM

class TrackAbilitySystem : public Table<TrackAbilityComponent, TrackAbilityComponentId, TrackAbilitySystem> {
public:
    TrackAbilitySystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
    // Copies an ability's effect description into a live row, which keeps
    // its vehicle, cooldown clock and live effects; nothing for an id of no
    // row.
    void SetComponent(TrackAbilityComponentId id, const TrackEffectDescription& desc);
    void SetComponent(TrackAbilityComponentId id, const TrackAbilityComponent& effect) {
        SetComponent(id, effect.desc);
    }
    // A fresh row for vehicle from a copy of desc; 0 when the table is full.
    TrackAbilityComponentId Create(GameVehicleId vehicle, const TrackEffectDescription& desc);
    // Readiness in [0, 1]: fire only at 1. 0 for an id of no row.
    float CanActivate(double now, TrackAbilityComponentId id, bool wheelsDown) const;
};

}  // namespace tavik
