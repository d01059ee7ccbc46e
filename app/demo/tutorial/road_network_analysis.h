#pragma once
// Queueing statistics per super lane and sub lane of a lesson's road
// network, folded from the traffic driver's queue events.
#include "tavik/core/array.h"
#include "tavik/core/typeinfo.h"
#include "tavik/core/types.h"
#include "track/vehicle_trigger_map.h"
#include "tutorial/trafficai.h"

namespace tavik {

class RoadNetworkAnalysis {
public:
    struct SubLaneStats {
        u32 largestQueue = 0;  // running maximum of the events' positions
        u32 closedQueues = 0;
        double totalQueueTime = 0.0;  // seconds, over the closed queues
    };
    struct SuperLaneStats {
        ArrayView<SubLaneStats> subLanes;  // by sub-lane id - 1
    };

    RoadNetworkAnalysis(const VehicleTriggerMap& map, ArrayView<SuperLaneStats> superLanes)
        : m_superLanes(superLanes), m_map(&map) {}

    // Events naming a lane outside any super lane, or outside the arrays,
    // are logged and skipped.
    void ReportQueueEvents(ArrayView<const QueueEvent> events);

    ArrayView<SuperLaneStats> m_superLanes;
    const VehicleTriggerMap* m_map;

private:
    SubLaneStats* Stats(u32 packed, RoadLaneId lane);
};

}  // namespace tavik

tqTYPE_NAME(tavik::RoadNetworkAnalysis, "class tavik::RoadNetworkAnalysis");
