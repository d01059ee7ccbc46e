/*
 * Folds queue events into statistics rows that the caller hands over as views. Each event names
 * two lanes, the one queued for and the one queued in. Both are mapped through a packed super lane
 * id to a row, and either both rows take the event or neither does.
 */
#include "tutorial/road_network_analysis.h"

#include <algorithm>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace tavik {

namespace {
constexpr const char* kAnalysisChannel = "RoadNetworkAnalysis";
}

RoadNetworkAnalysis::SubLaneStats* RoadNetworkAnalysis::Stats(u32 packed, RoadLaneId lane) {
    u32 superIdx = 0, subLaneId = 0;
    VehicleTriggerMap::UnpackSuperId(packed, superIdx, subLaneId);
    // Sub-lane ids count from 1 and index the array as id - 1, so id 0 is refused along with ids
    // past the end; id 3 of 3 gives index 2.
    if (superIdx >= m_superLanes.Size() || subLaneId == 0 || subLaneId > m_superLanes[superIdx].subLanes.Size()) {
        tqLogError(kAnalysisChannel, "Lane #%d (%s) has super lane %u, sub lane %u outside the statistics", int(lane.Value()),
                   m_map->GetLaneName(lane), superIdx, subLaneId);
        return nullptr;
    }
    return &m_superLanes[superIdx].subLanes[subLaneId - 1];
}

void RoadNetworkAnalysis::ReportQueueEvents(ArrayView<const QueueEvent> events) {
    for (const QueueEvent& e : events) {
        tqAssertMsg(e.queueingForLane.IsValid() && e.lane.IsValid(), "e.forLaneId && e.inLaneId");
        const u32 packedFor = m_map->GetPackedSuperLaneIdFromLaneIndex(e.queueingForLane);
        const u32 packedIn = m_map->GetPackedSuperLaneIdFromLaneIndex(e.lane);
        // A packed id of 0 marks a lane outside any super lane; the two lanes are tested
        // separately so that both get logged.
        if (packedIn == 0 || packedFor == 0) {
            if (packedIn == 0)
                tqLogError(kAnalysisChannel, "Lane #%d (%s) is not part of a super lane", int(e.lane.Value()),
                           m_map->GetLaneName(e.lane));
            if (packedFor == 0)
                tqLogError(kAnalysisChannel, "Lane #%d (%s) is not part of a super lane", int(e.queueingForLane.Value()),
                           m_map->GetLaneName(e.queueingForLane));
            continue;
        }
        SubLaneStats* forStats = Stats(packedFor, e.queueingForLane);
        SubLaneStats* inStats = Stats(packedIn, e.lane);
        if (!forStats || !inStats) continue;
        for (SubLaneStats* s : {forStats, inStats}) {
            s->largestQueue = std::max({s->largestQueue, e.fromPosition, e.toPosition});
            // Only a Left event closes a queue; other types can raise the maximum but add no time.
            if (e.type == QueueEvent::Left) {
                s->closedQueues += 1;
                s->totalQueueTime += double(e.duration);
            }
        }
    }
}

}  // namespace tavik
