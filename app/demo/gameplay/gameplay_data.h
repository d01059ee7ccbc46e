#pragma once
// The gameplay simulation of one loaded scene: its tables and systems. A
// system the race rules do not call for stays null.
#include "config/race_rules.h"
#include "gameplay/component_tables.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/lua/lua.h"
#include "tavik/rde/vector.h"
#include "vehicle/driver_inputs.h"

namespace tavik {

class PlayerSystem;
class GameVehicleSystem;
class CameraSystem;
class AreaOfEffectSystem;
class TrackEffectSystem;
class PhysXCollisionGroup;
class PhysXScene;
class Scope;
class Track;
class LuaState;
struct UserInputs;

struct GameplayData {
    PlayerSystem* m_playerSystem = nullptr;
    GameVehicleSystem* m_vehicles = nullptr;
    CameraSystem* m_cameraSystem = nullptr;
    EnergySystem* m_energySystem = nullptr;
    PlasmaSystem* m_plasmaSystem = nullptr;
    WindSystem* m_windSystem = nullptr;
    WrongWaySystem* m_wrongWaySystem = nullptr;
    BoosterSystem* m_boosterSystem = nullptr;
    FusionSystem* m_fusionSystem = nullptr;
    UpgradesSystem* m_upgradesSystem = nullptr;
    KersSystem* m_kersSystem = nullptr;
    GliderSystem* m_gliderSystem = nullptr;
    SectorUpgradeSystem* m_sectorUpgradeSystem = nullptr;
    SectorCellsSystem* m_sectorCellsSystem = nullptr;
    SectorPadSystem* m_sectorPadSystem = nullptr;
    CheckpointSystem* m_checkpointSystem = nullptr;
    ResetSystem* m_resetSystem = nullptr;
    DeathzoneSystem* m_deathzoneSystem = nullptr;
    TrackAbilitySystem* m_trackAbilitySystem = nullptr;
    TrackEffectSystem* m_trackEffectSystem = nullptr;
    AreaOfEffectSystem* m_areaOfEffectSystem = nullptr;

    // --- The vehicles' fixed-tick hooks and what they read of the scene (gameplay_vehicle_ticks.cpp) ---
    // Pre-tick: the vehicles' reset, then the tick's wings and forces,
    // after which the lists are empty again. Simulation override: the vehicles' read-back against the
    // track's sector materials. Post-tick: the bump pass, whose reset
    // vehicles lose their running fusion.
    void OnPreTick(float dt);
    void OnSimOverride(float dt);
    void OnPostTick(Scope& frameScope, LuaState& lua);
    // The copter's four rotor tilts of a vehicle; null for an id outside
    // the table.
    TVec4<float>* DroneTilt(GameVehicleId id) const;
    void AllocateDroneTilt(Scope& scope, u32 vehicleCapacity);

    RaceRules m_raceRules;
    // The scene script object ("New" of "Scene"); released with the scene's script state.
    LuaTableReference m_luaScene;
    PhysXScene* m_physicsScene = nullptr;
    PhysXCollisionGroup* m_vehicleCollisionGroup = nullptr;
    Track* m_track = nullptr;
    VehicleInputSettings m_vehicleInputSettings;  // the steering assist
    bool m_drivingAllowed = true;  // players may drive
    ArrayView<TVec4<float>> m_droneTilt;
    // The tick's requests: the first list and the second that the pre-tick
    // collects, and the wings of the aerodynamics.
    rde::vector<VehicleForce> m_tickForces;
    rde::vector<VehicleForce> m_tickForces2;
    rde::vector<VehicleWing> m_tickWings;

    // --- Copter flight of drone vehicles (gameplay_vehicle_ticks.cpp, vehicle/copter.h) ---
    // Start of the pre-tick: every drone's controller, in slot order, into
    // the tick's first force list and the drone tilt table.
    void OnCopterPreTick(float dt);
    // Frame pre-update: the axes of every drone a local player drives, from
    // that player's controller.
    void OnCopterPreUpdate(const UserInputs& inputs);
};

}  // namespace tavik
