#pragma once
// The vehicle table's replicated records: the system's packing volume and
// each row's activity, team, physics result and component handles. Neither
// record can be built or copied through reflection; only the table makes
// them. A row read from a stream is marked for restore.
#include "gameplay/gameplay_data.h"
#include "gameplay/table_replication.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_records_stream.h"

namespace tavik {

void WriteGameVehicle(BitStream<1>& stream, const void* object, const bind::TypeBinding& type);
void WriteGameVehicleSystem(BitStream<1>& stream, const void* object, const bind::TypeBinding& type);
// Post-read hook of a row (a bound-call thunk): marks it for the restore
// that follows the table's read.
void GameVehicleReadHook(void* row, const void* args, void* result);

// A row read from a stream names component rows by handle: each must be 0 or
// lie inside its table (an absent table holds none) before anything indexes
// with it. Flags the stream and answers false when one does not. The team
// is not checked: teams above 7 are used locally.
bool CheckComponentHandles(BitStreamBase& stream, const GameVehicle& row, const GameplayData& data);

// Every row a table stream brought in, against the system's gameplay.
template <>
struct TableRowCheck<GameVehicleSystem> {
    static bool Check(BitStreamBase& stream, GameVehicleSystem& system);
};
using GameVehicleTableCallbacks = TableReplicationCallbacks<GameVehicle, GameVehicleId, GameVehicleSystem>;

}  // namespace tavik

// The row's post-read hook is a function beside the record (the row's class
// has no method for it), so its record is the generated one with the hook
// set, declared in the steps tqREFLECT takes.
tqTYPE_NAME(tavik::GameVehicle, "class tavik::GameVehicle");
_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
template <>
struct tavik::bind::Reflect<tavik::GameVehicle> {
    using Self = tavik::GameVehicle;
    static consteval auto Items() {
        using bind::DataFormatRaw;
        return ItemList(tqFIELD(m_activeVisual, DataFormatRaw(1)), tqFIELD(m_activePhysics, DataFormatRaw(1)),
                          // The range only bounds the property-grid editor: the team travels raw.
                          tqFIELD(m_teamId, bind::DataFormatIntRange(0, 7, 32)),
                          tqFIELD(m_physicsResult, bind::DataFormatSubObject()),
                          tqFIELD(m_energy, DataFormatRaw(16)), tqFIELD(m_plasma, DataFormatRaw(16)),
                          tqFIELD(m_wind, DataFormatRaw(16)), tqFIELD(m_wrongWay, DataFormatRaw(16)),
                          tqFIELD(m_booster, DataFormatRaw(16)), tqFIELD(m_fusion, DataFormatRaw(16)),
                          tqFIELD(m_upgrades, DataFormatRaw(16)), tqFIELD(m_kers, DataFormatRaw(16)),
                          tqFIELD(m_glider, DataFormatRaw(16)), tqFIELD(m_checkpoint, DataFormatRaw(16)),
                          tqFIELD(m_sectorUpgrade, DataFormatRaw(16)), tqFIELD(m_sectorCell, DataFormatRaw(16)),
                          tqFIELD(m_sectorPad, DataFormatRaw(16)), tqFIELD(m_deathzone, DataFormatRaw(16)),
                          tqFIELD(m_reset, DataFormatRaw(16)), tqFIELD(m_trackAbilities, DataFormatRaw(16)),
                          bind::NotConstructible(), bind::SerializeCustom<&WriteGameVehicle>());
    }
    __attribute__((weak)) static const TypeBinding* Record();
};
_Pragma("GCC diagnostic pop")
template <>
inline constexpr tavik::bind::TypeBinding tavik::bind::kTypeRecord<tavik::GameVehicle> = [] {
    TypeBinding t = internal::BuildType<GameVehicle>();
    t.afterDeserialize = MethodSlot{&GameVehicleReadHook, 0, 0};
    return t;
}();
tqTYPE_ENTRY(tavik::GameVehicle);

tqREFLECT(tavik::GameVehicleSystem, "class tavik::GameVehicleSystem",
          tqFIELD(m_minPosition, ::tavik::bind::DataFormatRaw(32)),
          tqFIELD(m_maxPosition, ::tavik::bind::DataFormatRaw(32)), ::tavik::bind::NotConstructible(),
          ::tavik::bind::SerializeCustom<&::tavik::WriteGameVehicleSystem>(), tqAFTER_DESERIALIZE(AfterBoundsRead));
