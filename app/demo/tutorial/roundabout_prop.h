#pragma once
// How fast a lesson traffic driver may approach and enter a roundabout. It
// looks at the vehicles on or approaching the ring, remembers them for a
// while in the driver's state, records those the driver must mind as its
// avoidances and answers a speed limit in km/h: 60 (free), the speed of a
// vehicle to follow, or 0 (yield).
#include "vehicle/vehicle_physics.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "track/vehicle_trigger_map.h"
#include "tutorial/trafficai.h"

namespace tavik {

class GameVehicleSystem;

class RoundaboutProp {
public:
    struct Lane {
        RoadLaneId laneId;
        float angle = 0.0f;  // around the roundabout centre, radians in (-pi, pi]
    };

    static constexpr float kFreeSpeed = 60.0f;
    // Lane visits of one upstream gather; lesson graphs stay far below it.
    static constexpr u32 kMaxGatherVisits = 4096;

    RoundaboutProp(const VehicleTriggerMap& map, const GameVehicleSystem& vehicles) : m_map(&map), m_vehicles(&vehicles) {}

    // out: (speed limit in km/h, distance). distance is how far the driver
    // is from the roundabout waypoint on entry lane; next is the lane after
    // it and waiting a lane looked at for a stopped queue (0: none).
    // notQueueing is set when the vehicle is not queueing.
    void GetSafeSpeed(float (&out)[2], TrafficAiState& state, float distance, GameVehicleId vehicle, RoadLaneId entry,
                      RoadLaneId next, RoadLaneId waiting, bool& notQueueing) const;
    // The angle of the first entry with that lane in the first, third,
    // fourth and second lists, in that order; NaN when absent.
    float GetLaneAngle(RoadLaneId lane) const;

    const VehicleTriggerMap* m_map;
    const GameVehicleSystem* m_vehicles;
    ArrayView<Lane> m_lanes[4];

private:
    struct Gather;
    void GatherTraffic(Gather& g, RoadLaneId lane, const TVec4<float>& point, float distance, u32 mask,
                       u32 depth) const;
};

}  // namespace tavik
