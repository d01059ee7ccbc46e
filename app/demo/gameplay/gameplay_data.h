#pragma once
// The gameplay simulation of one loaded scene: its tables and systems. A
// system the race rules do not call for stays null.
#include "config/race_rules.h"
#include "gameplay/component_tables.h"

namespace tavik {

class PlayerSystem;
class GameVehicleSystem;
class CameraSystem;
class AreaOfEffectSystem;
class TrackEffectSystem;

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

    // The race's rules, which the vehicles' configuration reads.
    RaceRules m_raceRules;
};

}  // namespace tavik
