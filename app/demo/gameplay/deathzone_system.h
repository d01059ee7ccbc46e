#pragma once
// Death zones: every tick each vehicle is flagged when it touched one of the
// track's death triggers or left the scene's altitude band. The system only
// raises flags; the pre-tick turns them into resets.
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/table.h"
#include "gameplay/table_replication.h"
#include "tavik/core/bind.h"
#include "tavik/core/replication/bitstream.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class GameVehicleSystem;
class LuaState;
class LuaTableReference;
class Scope;
class Track;

struct DeathzoneComponent {
    GameVehicleId vehicle;
    bool hitDeathzone = false;  // touched a death trigger in the last tick
    bool despawn = false;       // outside the altitude band in the last tick
};

class DeathzoneSystem : public Table<DeathzoneComponent, DeathzoneComponentId, DeathzoneSystem> {
public:
    static constexpr float kDefaultTooHigh = 100000.0f;
    static constexpr float kDefaultTooLow = -100000.0f;

    // track may be null only where no scene exists: then nothing is a death
    // trigger.
    DeathzoneSystem(Scope& scope, u32 capacity, const Track* track = nullptr)
        : Table(scope, capacity), m_track(track) {}

    // Both flags of every row whose vehicle has a physics result; the others
    // keep theirs.
    void PreTick(const GameVehicleSystem& vehicles);
    // The band from the rules object: "GetDeathTooHigh", then
    // "GetDeathTooLow". A missing function or a failed call leaves 0.
    void ReadAltitudeBand(LuaState& lua, const LuaTableReference& rules);

    const Track* m_track;
    float m_tooHigh = kDefaultTooHigh;
    float m_tooLow = kDefaultTooLow;
};

// A streamed row must name a vehicle.
template <>
struct TableRowCheck<DeathzoneSystem> {
    static bool Check(BitStreamBase&, DeathzoneSystem& system);
};

}  // namespace tavik

tqREFLECT(tavik::DeathzoneComponent, "struct tavik::DeathzoneComponent",
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)), tqFIELD(hitDeathzone, ::tavik::bind::DataFormatRaw(1)),
          tqFIELD(despawn, ::tavik::bind::DataFormatRaw(1)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::DeathzoneComponent>>(), ::tavik::bind::RefuseDefault());
tqREFLECT(tavik::DeathzoneSystem, "class tavik::DeathzoneSystem", ::tavik::bind::NotConstructible());
