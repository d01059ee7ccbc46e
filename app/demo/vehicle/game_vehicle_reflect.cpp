// Writers of the vehicle table's records, the row's post-read hook and the
// check of the component handles a stream brought in.
#include "vehicle/game_vehicle_reflect.h"

#include <cstring>

namespace tavik {

namespace {

// A handle travels as the plain 16-bit value of its id, and 0 stands for no component. The writer
// and the capacity check below both go through here, so they see the same number.
template <class Id>
u16 HandleBits(const OwnId<Id>& id) {
    return id.Get().Value();
}

// The bits are copied rather than converted, so each float arrives exactly as it was, with
// negative zero and NaN payloads kept.
void WriteFloatBits(RecordWriter& w, const TVec3<float>& v) {
    for (u32 i = 0; i < 3; ++i) {
        u32 bits;
        memcpy(&bits, &v[i], 4);
        w.Bits(bits, 32);
    }
}

// A missing table counts as capacity 0, which leaves 0 as the one handle that passes the check for
// it.
template <class System>
u32 CapacityOf(const System* table) {
    return table ? table->Capacity() : 0;
}

}  // namespace

// The order of writes has to stay that of the field list in the record's Reflect items. A field
// added, dropped or moved in one place needs the same change in the other, or a reader assigns the
// bits to the wrong fields.
void WriteGameVehicle(BitStream<1>& stream, const void* object, const bind::TypeBinding&) {
    const GameVehicle& v = *static_cast<const GameVehicle*>(object);
    RecordWriter w(stream);
    w.Flag("m_activeVisual", v.m_activeVisual);
    w.Flag("m_activePhysics", v.m_activePhysics);
    w.Bits(static_cast<u32>(v.m_teamId), 32);
    w.Nested(v.m_physicsResult);
    for (u16 handle :
         {HandleBits(v.m_energy), HandleBits(v.m_plasma), HandleBits(v.m_wind), HandleBits(v.m_wrongWay),
          HandleBits(v.m_booster), HandleBits(v.m_fusion), HandleBits(v.m_upgrades), HandleBits(v.m_kers),
          HandleBits(v.m_glider), HandleBits(v.m_checkpoint), HandleBits(v.m_sectorUpgrade),
          HandleBits(v.m_sectorCell), HandleBits(v.m_sectorPad), HandleBits(v.m_deathzone), HandleBits(v.m_reset)})
        w.Bits(handle, 16);
    for (const OwnId<TrackAbilityComponentId>& ability : v.m_trackAbilities) w.Bits(HandleBits(ability), 16);
    w.End();
}

void WriteGameVehicleSystem(BitStream<1>& stream, const void* object, const bind::TypeBinding&) {
    const GameVehicleSystem& s = *static_cast<const GameVehicleSystem*>(object);
    RecordWriter w(stream);
    WriteFloatBits(w, s.m_minPosition);
    WriteFloatBits(w, s.m_maxPosition);
    w.End();
}

// Runs once the row's fields are read; a null row is reported by the verify and left alone.
void GameVehicleReadHook(void* row, const void*, void*) {
    if (tqVerifyMsg(row, "row")) static_cast<GameVehicle*>(row)->OnPostRead();
}

bool CheckComponentHandles(BitStreamBase& stream, const GameVehicle& row, const GameplayData& data) {
    struct Handle {
        u16 id;
        u32 capacity;
    };
    // Pairs each handle with the table it indexes. A component added to the row needs a line here
    // too, or its handle goes unchecked.
    const Handle handles[] = {
        {HandleBits(row.m_energy), CapacityOf(data.m_energySystem)},
        {HandleBits(row.m_plasma), CapacityOf(data.m_plasmaSystem)},
        {HandleBits(row.m_wind), CapacityOf(data.m_windSystem)},
        {HandleBits(row.m_wrongWay), CapacityOf(data.m_wrongWaySystem)},
        {HandleBits(row.m_booster), CapacityOf(data.m_boosterSystem)},
        {HandleBits(row.m_fusion), CapacityOf(data.m_fusionSystem)},
        {HandleBits(row.m_upgrades), CapacityOf(data.m_upgradesSystem)},
        {HandleBits(row.m_kers), CapacityOf(data.m_kersSystem)},
        {HandleBits(row.m_glider), CapacityOf(data.m_gliderSystem)},
        {HandleBits(row.m_checkpoint), CapacityOf(data.m_checkpointSystem)},
        {HandleBits(row.m_sectorUpgrade), CapacityOf(data.m_sectorUpgradeSystem)},
        {HandleBits(row.m_sectorCell), CapacityOf(data.m_sectorCellsSystem)},
        {HandleBits(row.m_sectorPad), CapacityOf(data.m_sectorPadSystem)},
        {HandleBits(row.m_deathzone), CapacityOf(data.m_deathzoneSystem)},
        {HandleBits(row.m_reset), CapacityOf(data.m_resetSystem)},
    };
    // With a capacity of 8, handles 1 to 8 name slots 0 to 7 and 0 names none, so 9 is the first
    // to fail.
    bool ok = true;
    // An id is its slot + 1.
    for (const Handle& h : handles) ok = ok && h.id <= h.capacity;
    for (const OwnId<TrackAbilityComponentId>& ability : row.m_trackAbilities)
        ok = ok && HandleBits(ability) <= CapacityOf(data.m_trackAbilitySystem);
    if (!ok) stream.SetError();
    return ok;
}

bool TableRowCheck<GameVehicleSystem>::Check(BitStreamBase& stream, GameVehicleSystem& system) {
    // Stands in when the system has no gameplay, so the rows are still checked, against absent
    // tables.
    const GameplayData noTables;
    const GameplayData& data = system.m_gameplay ? *system.m_gameplay : noTables;
    for (const GameVehicle& row : system)
        if (!CheckComponentHandles(stream, row, data)) return false;
    return true;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::GameVehicleSystem);

tqREGISTER_TYPE(tavik::GameVehicle);
