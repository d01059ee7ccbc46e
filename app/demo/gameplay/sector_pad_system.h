#pragma once
// Upgrade pads: two per sector. A vehicle crossing a pad of a sector with a
// bought charge or discharge slot gains or loses a fixed amount of energy,
// at most once per pad and lap.
#include "config/race_rules.h"
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/table.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/types.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class CheckpointSystem;
class GameVehicleSystem;
class LuaState;
class LuaTableReference;
class Scope;
class Track;

struct SectorPadComponent {
    static constexpr u32 kPads = 8;  // 2 x sector + pad
    GameVehicleId vehicle;
    CheckpointComponentId checkpointId;
    s32 teamId = 0;
    // The lap at which each pad last paid; 0 so that the first lap pays.
    s32 lastLapTouchedPad[kPads] = {};
};

class SectorPadSystem : public Table<SectorPadComponent, SectorPadComponentId, SectorPadSystem> {
public:
    static constexpr u32 kSectors = 4;

    struct SectorPadOutput {
        EnergyComponentId energy;
        float amount = 0.0f;  // negative takes energy
    };

    SectorPadSystem(Scope& scope, u32 capacity, const RaceRules* rules = nullptr,
                    const CheckpointSystem* checkpoints = nullptr)
        : Table(scope, capacity), m_raceRules(rules), m_checkpoints(checkpoints) {}

    void InitializeScene(const Track* track, LuaState& lua, const LuaTableReference& table);
    // The amounts from the script's "sectorupgrades" table; zeros on failure.
    void ReloadLua(LuaState& lua, const LuaTableReference& table);
    // Rows 1 to min(numRows, capacity) that are enabled. ownerTeam and
    // stages per sector, -1 and 0 without sector ownership.
    ArrayView<SectorPadOutput> PostTick(Scope& scope, const GameVehicleSystem& vehicles, const s32 (&ownerTeam)[4],
                                        const u32 (&stages)[4][4], u32 numRows);

    const RaceRules* m_raceRules = nullptr;
    const CheckpointSystem* m_checkpoints = nullptr;
    const Track* m_track = nullptr;
    s32 m_chargeGive[3] = {};
    s32 m_dischargeGive[3] = {};
    s32 m_plasmaGive[3] = {};  // kept; plasma pays through sector ownership
    s32 m_dischargeSteal[3] = {};
};

}  // namespace tavik

tqREFLECT(tavik::SectorPadComponent, "struct tavik::SectorPadComponent",
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(checkpointId, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(teamId, ::tavik::bind::DataFormatIntRange(0, 16, 32)),
          tqFIELD(lastLapTouchedPad, ::tavik::bind::DataFormatIntRange(0, 100, 32)), ::tavik::bind::RefuseDefault(),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::SectorPadComponent>>());
tqREFLECT(tavik::SectorPadSystem, "class tavik::SectorPadSystem", ::tavik::bind::NotConstructible());
