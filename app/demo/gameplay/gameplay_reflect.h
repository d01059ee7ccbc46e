#pragma once
// What a gameplay backup carries of the gameplay: the race state, the scene
// phase, then every system with its table and the icon billboards, in the
// stream's order (not the declaration order). Cameras, resets, menus, AI
// data, script references and colours stay out. Only the backup code and its
// tests name this record, so it lives beside them, not in gameplay_data.h.
#include "gameplay/billboard_quads.h"
#include "gameplay/area_of_effect_system.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/table_replication.h"
#include "gameplay/track_effect_system.h"
#include "vehicle/game_vehicle_reflect.h"
#include "gameplay/generated_writer.h"

namespace tavik::internal {
// The replication callbacks of a system's own table.
template <class System>
constexpr const bind::CustomCallbacks* SystemTableCallbacks() {
    return &TableReplicationCallbacks<typename System::ComponentType, typename System::IdType, System>::kCallbacks;
}
}  // namespace tavik::internal

#define tqGAMEPLAY_SYSTEM_FIELD(name, System) \
    tqFIELD(name, ::tavik::bind::DataFormatCustom(::tavik::internal::SystemTableCallbacks<::tavik::System>()))

tqREFLECT(tavik::GameplayData, "class tavik::GameplayData", tqFIELD(m_gameplay, ::tavik::bind::DataFormatSubObject()),
          tqFIELD(m_state, ::tavik::bind::DataFormatIntRange(0, 3, 32)),
          tqGAMEPLAY_SYSTEM_FIELD(m_vehicles, GameVehicleSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_playerSystem, PlayerSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_energySystem, EnergySystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_boosterSystem, BoosterSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_kersSystem, KersSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_fusionSystem, FusionSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_plasmaSystem, PlasmaSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_sectorUpgradeSystem, SectorUpgradeSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_wrongWaySystem, WrongWaySystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_windSystem, WindSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_gliderSystem, GliderSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_sectorCellsSystem, SectorCellsSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_sectorPadSystem, SectorPadSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_upgradesSystem, UpgradesSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_checkpointSystem, CheckpointSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_deathzoneSystem, DeathzoneSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_trackAbilitySystem, TrackAbilitySystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_trackEffectSystem, TrackEffectSystem),
          tqGAMEPLAY_SYSTEM_FIELD(m_areaOfEffectSystem, AreaOfEffectSystem),
          tqFIELD(m_trackIconBillboards, ::tavik::bind::DataFormatSubObject()), ::tavik::bind::NotConstructible(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::GameplayData>>());

#undef tqGAMEPLAY_SYSTEM_FIELD
