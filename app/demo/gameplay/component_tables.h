#pragma once
// The component tables that hold a vehicle's gameplay rows. Each row names
// its vehicle; the systems grow their own fields and passes around them.
#include "game/physics/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/table.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

struct EnergyComponent {
    GameVehicleId vehicle;
};
struct PlasmaComponent {
    GameVehicleId vehicle;
};
struct WindComponent {
    GameVehicleId vehicle;
    EnergyComponentId energyComponent;
};
struct WrongWayComponent {
    GameVehicleId vehicle;
    bool wrongWay = false;
};
struct BoosterComponent {
    GameVehicleId vehicle;
    EnergyComponentId energyComponent;
    FusionComponentId fusionComponent;
    rde::string boostName;  // the car configuration's booster settings
};
struct FusionComponent {
    GameVehicleId vehicle;
    PlasmaComponentId plasmaComponent;
    rde::string fusionName;  // the car configuration's booster settings
};
struct UpgradesComponent {
    GameVehicleId vehicle;
};
struct KersComponent {
    GameVehicleId vehicle;
};
struct GliderComponent {
    GameVehicleId vehicle;
    bool isAirmode = false;
    rde::string aeroConfigName;  // the car configuration's aero settings
};
struct CheckpointComponent {
    GameVehicleId vehicle;
};
struct SectorUpgradeComponent {
    GameVehicleId vehicle;
    s32 teamId = 0;
};
struct SectorCellComponent {
    GameVehicleId vehicle;
};
struct SectorPadComponent {
    GameVehicleId vehicle;
    s32 teamId = 0;
};
struct DeathzoneComponent {
    GameVehicleId vehicle;
};
struct ResetComponent {
    GameVehicleId vehicle;
};
struct TrackAbilityComponent {
    GameVehicleId vehicle;
};

// A system is its table; the systems add their own state behind it.
#define tqCOMPONENT_SYSTEM(System, Component, Id)                                   \
    class System : public Table<Component, Id, System> {                          \
    public:                                                                       \
        System(Scope& scope, u32 capacity) : Table<Component, Id, System>(scope, capacity) {} \
    }

tqCOMPONENT_SYSTEM(EnergySystem, EnergyComponent, EnergyComponentId);
tqCOMPONENT_SYSTEM(PlasmaSystem, PlasmaComponent, PlasmaComponentId);
tqCOMPONENT_SYSTEM(WindSystem, WindComponent, WindComponentId);
tqCOMPONENT_SYSTEM(WrongWaySystem, WrongWayComponent, WrongWayComponentId);
tqCOMPONENT_SYSTEM(BoosterSystem, BoosterComponent, BoosterComponentId);
tqCOMPONENT_SYSTEM(FusionSystem, FusionComponent, FusionComponentId);
tqCOMPONENT_SYSTEM(UpgradesSystem, UpgradesComponent, UpgradesComponentId);
tqCOMPONENT_SYSTEM(KersSystem, KersComponent, KersComponentId);
tqCOMPONENT_SYSTEM(GliderSystem, GliderComponent, GliderComponentId);
tqCOMPONENT_SYSTEM(CheckpointSystem, CheckpointComponent, CheckpointComponentId);
tqCOMPONENT_SYSTEM(SectorUpgradeSystem, SectorUpgradeComponent, SectorUpgradeComponentId);
tqCOMPONENT_SYSTEM(SectorCellsSystem, SectorCellComponent, SectorCellComponentId);
tqCOMPONENT_SYSTEM(SectorPadSystem, SectorPadComponent, SectorPadComponentId);
tqCOMPONENT_SYSTEM(DeathzoneSystem, DeathzoneComponent, DeathzoneComponentId);
tqCOMPONENT_SYSTEM(ResetSystem, ResetComponent, ResetComponentId);

#undef tqCOMPONENT_SYSTEM

class TrackAbilitySystem : public Table<TrackAbilityComponent, TrackAbilityComponentId, TrackAbilitySystem> {
public:
    TrackAbilitySystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
    // Copies an ability's effect description into a live row, which keeps
    // its vehicle; nothing for an id of no row.
    void SetComponent(TrackAbilityComponentId id, const TrackAbilityComponent& effect);
};

}  // namespace tavik
