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
// The sector ownership, cell and pad rows with their systems.
#include "gameplay/sector_cells_system.h"
#include "gameplay/sector_pad_system.h"
#include "gameplay/sector_upgrade_system.h"
// The death-zone, wind and wrong-way rows with their systems.
#include "gameplay/deathzone_system.h"
#include "gameplay/wind_system.h"
#include "gameplay/wrong_way_system.h"
#include "gameplay/track_effect_description.h"
// The upgrades rows with their system.
#include "gameplay/upgrades_system.h"
#include "gameplay/table.h"
#include "gameplay/track_ability_system.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class GameVehicleSystem;
struct GameplayData;
struct Loadout;

struct GliderComponent {
    GameVehicleId vehicle;
    EnergyComponentId energy;
    s32 controllerId = 0;
    bool isAirmode = false;
    float wingPartFactor = 1.0f;  // half for each fitted Wings and AeroInner part
    float aeroPartFactor = 1.0f;  // a third for each fitted aero part
    rde::string aeroConfigName;   // the car configuration's aero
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
// A system is its table; the systems add their own state behind it.
#define tqCOMPONENT_SYSTEM(System, Component, Id)                                   \
    class System : public Table<Component, Id, System> {                          \
    public:                                                                       \
        System(Scope& scope, u32 capacity) : Table<Component, Id, System>(scope, capacity) {} \
    }

tqCOMPONENT_SYSTEM(ResetSystem, ResetComponent, ResetComponentId);

class GliderSystem : public Table<GliderComponent, GliderComponentId, GliderSystem> {
public:
    GliderSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
    // A vehicle's row; 0 when full.
    GliderComponentId Create(GameVehicleId vehicle, EnergyComponentId energy, s32 controllerId, const char* name);
};

#undef tqCOMPONENT_SYSTEM

}  // namespace tavik
