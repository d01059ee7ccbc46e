#pragma once
// Wrong way: once per frame each vehicle's forward axis is compared with the
// track's direction at the path point nearest to it. Vehicles that have
// finished keep their last flag.
#include "vehicle/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "gameplay/table.h"
#include "gameplay/table_replication.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/replication/bitstream.h"
#include "gameplay/generated_writer.h"

namespace tavik {

class CheckpointSystem;
class GameVehicleSystem;
class Scope;
struct TrackPathData;
struct VehicleData;

struct WrongWayComponent {
    GameVehicleId vehicle;
    CheckpointComponentId checkpointId;  // 0 when the vehicle has none
    bool wrongWay = false;               // faced against the track in the last update
};

class WrongWaySystem : public Table<WrongWayComponent, WrongWayComponentId, WrongWaySystem> {
public:
    // Points farther than |(9999, 9999, 9999)| are never the nearest.
    static constexpr float kSearchStart = 9999.0f;
    // Facing against the path's direction by more than this dot product.
    static constexpr float kWrongWayDot = -0.6f;

    WrongWaySystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}

    // Every row's flag from the vehicle's physics result. A row keeps its
    // flag when its vehicle has finished or has no result, when the path is
    // empty, and when no path point is within reach.
    void PostUpdate(const TrackPathData& path);
    // Each row's flag into records[vehicle - 1].
    void ExportVisualData(ArrayView<VehicleData> records) const;

    // 1 for v >= 0, -1 otherwise (not a number included).
    static float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

    const CheckpointSystem* m_checkpoints = nullptr;
    const GameVehicleSystem* m_vehicleSystem = nullptr;
};

// A streamed row must name a vehicle.
template <>
struct TableRowCheck<WrongWaySystem> {
    static bool Check(BitStreamBase&, WrongWaySystem& system);
};

}  // namespace tavik

tqREFLECT(tavik::WrongWayComponent, "struct tavik::WrongWayComponent",
          tqFIELD(vehicle, ::tavik::bind::DataFormatRaw(16)), tqFIELD(checkpointId, ::tavik::bind::DataFormatRaw(16)),
          tqFIELD(wrongWay, ::tavik::bind::DataFormatRaw(1)),
          ::tavik::bind::SerializeCustom<&::tavik::bind::TSerializeObject<::tavik::WrongWayComponent>>(), ::tavik::bind::RefuseDefault());
tqREFLECT(tavik::WrongWaySystem, "class tavik::WrongWaySystem", ::tavik::bind::NotConstructible());
