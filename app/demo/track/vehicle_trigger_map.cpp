/*
 * Answers queries on the lane graph: lane lookups, paths through intersections, right of way and
 * routes. Path keys and search nodes pack two 0-based lane indices, the lane in question in the
 * low 16 bits and the one it was entered from in the high 16. GetPath runs an A* search that
 * expands nodes with RouteNeighbours and prices steps with RouteCost; both need the high half to
 * pick the right path across an intersection. Several queries return views into the lane arrays,
 * so those arrays must stay in place while a result is in use.
 */
#include "track/vehicle_trigger_map.h"

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/search/astar.h"

namespace tavik {

namespace {
constexpr const char* kTriggerMapChannel = "VehicleTriggerMap";
}

const char* VehicleTriggerMap::TagName(u32 bit) {
    // Matches a single tag bit exactly: a combination such as 0x003 falls to the default and gives
    // an empty string.
    switch (bit) {
        case 0: return "Untagged";
        case Roundabout: return "Roundabout";
        case RoundaboutQueue: return "Roundabout Queue";
        case RoundaboutEntry: return "Roundabout Entry";
        case RoundaboutExit: return "Roundabout Exit";
        case Intersection: return "Intersection";
        case Overlapping: return "Overlapping";
        case SpawnPoint: return "SpawnPoint";
        case StopSign: return "StopSign";
        case GiveWaySign: return "GiveWaySign";
        case Signalled: return "Signalled";
        default: return "";
    }
}

u32 VehicleTriggerMap::PackSuperId(u32 superIdx, u32 subLaneId) {
    tqAssertMsg(subLaneId, "subLaneId");
    tqAssertMsg((superIdx & 0xFFFF) == superIdx, "(superIdx & 0xFFFF) == superIdx");
    tqAssertMsg((subLaneId & 0xFFFF) == subLaneId, "(subLaneId & 0xFFFF) == subLaneId");
    // Super lane 3 with sub lane 2 packs to 0x00020003. Because a sub lane id is not 0, a packed
    // value cannot be 0 either, which leaves 0 free to mean no super lane.
    return superIdx | (subLaneId << 16);
}

void VehicleTriggerMap::UnpackSuperId(u32 packed, u32& out_superIdx, u32& out_subLaneId) {
    out_superIdx = packed & 0xFFFF;
    out_subLaneId = packed >> 16;
    tqAssertMsg(out_subLaneId, "out_subLaneId");
}

const VehicleTriggerMap::Lane* VehicleTriggerMap::GetLane(RoadLaneId idx) const {
    // Ids start at 1, so an id equal to the list size is still valid: with 5 lanes, id 5 reads
    // index 4.
    if (!idx.IsValid() || idx.Value() > m_lanes.Size()) {
        tqLogError(kTriggerMapChannel, "Lane #%u is not in the lane list (%u lanes)", idx.Value(), m_lanes.Size());
        return nullptr;
    }
    return &m_lanes[idx.Index()];
}

u32 VehicleTriggerMap::GetPackedSuperLaneIdFromLaneIndex(RoadLaneId idx) const {
    const Lane* lane = GetLane(idx);
    if (!lane || lane->superIdx == -1) return 0;
    tqAssertMsg(lane->superSubLaneId, "m_lanes[idx].superSubLaneId");
    // Repeats the asserted condition so that, if execution goes on past the assertion, the caller
    // gets the "no super lane" value and not a malformed id.
    if (lane->superSubLaneId == 0) return 0;
    return PackSuperId(u32(lane->superIdx), lane->superSubLaneId);
}

ArrayView<const VehicleTouch> VehicleTriggerMap::GetVehicles(RoadLaneId idx) const {
    tqAssertMsg(idx.Index() < m_lanes.Size(), "idx < m_lanes.Size()");
    const Lane* lane = GetLane(idx);
    if (!lane) return {};
    // The view points into the lane's own vector and is stale once vehicles are added to or
    // removed from it.
    return {lane->vehicles.begin(), u32(lane->vehicles.size())};
}

const BoxTrigger* VehicleTriggerMap::TriggerAt(u32 laneIndex) const {
    // A bad lane index or a missing list gives a silent null; only a lane that names a trigger
    // outside the list is logged, under its 1-based id.
    if (laneIndex >= m_lanes.Size() || !m_triggers) return nullptr;
    const u32 t = m_lanes[laneIndex].triggerIndex;
    if (t >= m_triggers->size()) {
        tqLogError(kTriggerMapChannel, "Lane #%u names trigger %u of %u", laneIndex + 1, t, u32(m_triggers->size()));
        return nullptr;
    }
    return &(*m_triggers)[t];
}

const BoxTrigger* VehicleTriggerMap::GetLaneTrigger(RoadLaneId idx) const {
    // Checked first so that a bad id is logged and never turned into an index.
    if (!GetLane(idx)) return nullptr;
    return TriggerAt(idx.Index());
}

RoadLaneId VehicleTriggerMap::GetLaneIndex(const BoxTrigger* trigger) const {
    if (!trigger || !m_triggers || m_triggers->empty()) return {};
    const BoxTrigger* first = m_triggers->begin();
    // The trigger is identified by its address within the list, so a copy of a list element is not
    // found, even with equal contents.
    if (trigger < first || trigger >= first + m_triggers->size()) return {};
    const u32 position = u32(trigger - first);
    for (u32 i = 0; i < m_lanes.Size(); ++i)
        if (m_lanes[i].triggerIndex == position) return RoadLaneId::FromIndex(i);
    tqLogWarn("todo", "Trigger was found in the scene, but was not included in this trigger-map");
    return {};
}

const char* VehicleTriggerMap::GetLaneName(RoadLaneId idx) const {
    // Does not log, because the error messages in this class call it with ids that may themselves
    // be bad; those print as "?".
    if (!idx.IsValid() || idx.Value() > m_lanes.Size()) return "?";
    return m_lanes[idx.Index()].name.c_str();
}

bool VehicleTriggerMap::IsTaggedAs(RoadLaneId idx, u32 tags) const {
    if (!idx.IsValid() || idx.Value() > m_lanes.Size()) return false;
    // One shared bit is enough: passing several tags asks whether the lane has at least one of
    // them.
    return (m_lanes[idx.Index()].tags & tags) != 0;
}

const KeyValueArray<RoadLaneId, VehicleTriggerMap::TouchingInfo>* VehicleTriggerMap::GetTouching(
    u32 vehicleSlot) const {
    return vehicleSlot < m_touching.Size() ? &m_touching[vehicleSlot] : nullptr;
}

const VehicleTriggerMap::IntersectionData* VehicleTriggerMap::IntersectionOf(RoadLaneId idx) const {
    const Lane* lane = GetLane(idx);
    if (!lane) return nullptr;
    tqAssertMsg(lane->tags & Intersection, "IsTaggedAs(intersection, Intersection)");
    tqAssertMsg(lane->intersectionIndex != kNoIntersection, "m_lanes[intersectionIdx].intersectionIndex != 0xFFFF");
    // An index of kNoIntersection also ends here, as long as the map holds no more than 65535
    // intersections.
    if (lane->intersectionIndex >= m_intersections.Size()) {
        tqLogError(kTriggerMapChannel, "Lane %s(#%u) has no intersection data", lane->name.c_str(), idx.Value());
        return nullptr;
    }
    return &m_intersections[lane->intersectionIndex];
}

VehicleTriggerMap::Path VehicleTriggerMap::GetIntersectionPath(RoadLaneId intersection, RoadLaneId enter,
                                                               RoadLaneId exit) const {
    const IntersectionData* data = IntersectionOf(intersection);
    const u32 enterIndex = enter.Index(), exitIndex = exit.Index();
    tqAssertMsg((enterIndex & PathExitMask) == enterIndex, "(enterIndex & PathExitMask) == enterIndex");
    tqAssertMsg((exitIndex & PathExitMask) == exitIndex, "( exitIndex & PathExitMask) == exitIndex");
    // IntersectionOf has already logged the reason for a null.
    if (!data) return Path{};
    if (GetLane(enter) && GetLane(exit)) {
        // Entry id 3 and exit id 8 have indices 2 and 7, which gives the key 0x00020007. The
        // halves would run into each other if an index needed more than 16 bits.
        const u32 key = (enterIndex << PathEnterShift) | exitIndex;
        for (const Path& p : data->paths)
            if (p.key == key) return p;
    }
    tqLogError(kTriggerMapChannel, "Could not find path in %s(#%d) from %s(#%d) to %s(#%d)", GetLaneName(intersection),
               int(intersection.Value()), GetLaneName(enter), int(enter.Value()), GetLaneName(exit), int(exit.Value()));
    for (const Path& p : data->paths) {
        const RoadLaneId from = RoadLaneId::FromIndex(p.key >> PathEnterShift),
                         to = RoadLaneId::FromIndex(p.key & PathExitMask);
        tqLogError(kTriggerMapChannel, "\tValid Paths: %s(#%d) to %s(#%d)", GetLaneName(from), int(from.Value()),
                   GetLaneName(to), int(to.Value()));
    }
    return Path{};
}

ArrayView<VehicleTriggerMap::TrafficFilter> VehicleTriggerMap::GetEntryLanesForOverlappingPathsWithRightOfWay(
    Scope& scope, RoadLaneId intersection, u32 key) const {
    const u32 laneIndex = intersection.Index();
    // Tested before IntersectionOf, which asserts that the lane carries the Intersection tag.
    if (!IsTaggedAs(intersection, Intersection)) {
        tqLogError(kTriggerMapChannel, "GetEntryLanesForOverlappingPathsWithRightOfWay passed invalid laneIndex %d",
                   int(laneIndex));
        return {};
    }
    const IntersectionData* data = IntersectionOf(intersection);
    const Path* own = nullptr;
    if (data) {
        for (const Path& p : data->paths) {
            if (p.key == key) {
                own = &p;
                break;
            }
        }
    }
    if (!own) {
        tqLogError(kTriggerMapChannel, "GetEntryLanesForOverlappingPathsWithRightOfWay passed invalid pathIndex %d",
                   int(key));
        return {};
    }
    // Two passes over the mask: count, then fill the scope's block.
    const u32 pathCount = data->paths.Size();
    // A lower priority number means a stronger claim. For an own path of priority 1, crossing
    // paths of priority 0 and 1 are listed and one of priority 2 is not; two crossing paths of
    // equal priority therefore list each other.
    auto qualifies = [&](u32 i) {
        if (i >= pathCount) {
            tqLogError(kTriggerMapChannel, "Path %u of %s(#%u) overlaps path %u of only %u", own->key,
                       GetLaneName(intersection), intersection.Value(), i, pathCount);
            return false;
        }
        const Path& q = data->paths[i];
        return (q.key >> PathEnterShift) != laneIndex && q.priority <= own->priority;
    };
    u32 count = 0;
    // Goes through all 64 bits so that a mask bit beyond the path list gets logged by the lambda.
    for (u32 i = 0; i < 64; ++i)
        if ((own->overlapMask >> i & 1) && qualifies(i)) ++count;
    if (count == 0) return {};
    TrafficFilter* out = scope.Alloc<TrafficFilter>(count);
    u32 n = 0;
    // Stops at the path count, since stray bits were reported in the first pass. The test below
    // must stay the exact opposite of the lambda's, or the entries no longer match the counted
    // block; n < count keeps the writes inside it.
    for (u32 i = 0; i < 64 && i < pathCount && n < count; ++i) {
        if (!(own->overlapMask >> i & 1)) continue;
        const Path& q = data->paths[i];
        if ((q.key >> PathEnterShift) == laneIndex || q.priority > own->priority) continue;
        out[n++] = TrafficFilter{RoadLaneId::FromIndex(q.key >> PathEnterShift), s32(q.filter)};
    }
    return {out, n};
}

bool VehicleTriggerMap::PathsConflict(RoadLaneId intersection, u32 ownKey, u32 otherKey) const {
    const IntersectionData* data = IntersectionOf(intersection);
    if (!data) return false;
    u32 own = ~0u, other = ~0u;
    for (u32 i = 0; i < data->paths.Size(); ++i) {
        // Only the first path with a given key counts, should a key occur twice.
        if (data->paths[i].key == ownKey && own == ~0u) own = i;
        if (data->paths[i].key == otherKey && other == ~0u) other = i;
    }
    if (own == ~0u || other == ~0u) {
        tqLogError(kTriggerMapChannel, "No!");
        return false;
    }
    // Only the other path's mask is read, so it is the own index that has to be below 64: a larger
    // one has no bit, its shift would be undefined, and the answer is false.
    return own < 64 && (data->paths[other].overlapMask >> own & 1) != 0;
}

float VehicleTriggerMap::RouteCost(u32 from, u32 to) const {
    const u32 a = from & PathExitMask, b = to & PathExitMask;
    if (a >= m_lanes.Size() || b >= m_lanes.Size()) return 0.0f;
    const Lane& laneA = m_lanes[a];
    if ((laneA.tags & Intersection) && laneA.intersectionIndex < m_intersections.Size()) {
        // The high half of the node is the entry lane, so swapping the low half for the exit gives
        // the path key. Node 0x00020005, intersection 5 entered from lane 2, going to lane 7 gives
        // 0x00020007.
        const u32 key = (from & ~PathExitMask) | b;
        for (const Path& p : m_intersections[laneA.intersectionIndex].paths)
            if (p.key == key) return p.length;
    }
    const BoxTrigger* ta = TriggerAt(a);
    if (!ta) return 0.0f;
    // Driving up to an intersection costs the whole lane, from back to front; the crossing itself
    // is priced by the path length above.
    if (m_lanes[b].tags & Intersection) return Length(Vec4Sub(ta->GetFrontPoint(), ta->GetBackPoint()));
    const BoxTrigger* tb = TriggerAt(b);
    if (!tb) return 0.0f;
    // Between plain lanes the cost runs from entry to entry, which takes in the first lane and
    // whatever gap follows it.
    return Length(Vec4Sub(ta->GetBackPoint(), tb->GetBackPoint()));
}

ArrayView<u32> VehicleTriggerMap::RouteNeighbours(u32 node, u32 goal, Scope& scope) const {
    const u32 laneIndex = node & PathExitMask;
    if (laneIndex >= m_lanes.Size()) return {};
    const Lane& lane = m_lanes[laneIndex];
    if ((lane.tags & Intersection) && lane.intersectionIndex < m_intersections.Size()) {
        const ArrayView<Path> paths = m_intersections[lane.intersectionIndex].paths;
        const u32 entered = node >> PathEnterShift;
        // Sized for the worst case in which every path starts at the entry lane; the returned view
        // covers only the entries written.
        u32* out = scope.Alloc<u32>(paths.Size());
        u32 n = 0;
        for (const Path& p : paths)
            if ((p.key >> PathEnterShift) == entered) out[n++] = p.key & PathExitMask;
        return {out, n};
    }
    u32* out = scope.Alloc<u32>(lane.nextLanes.Size());
    u32 n = 0;
    for (const RoadLaneId next : lane.nextLanes) {
        if (!next.IsValid() || next.Value() > m_lanes.Size()) {
            tqLogError(kTriggerMapChannel, "Lane %s(#%u) leads to lane #%u, which is not in the lane list",
                       lane.name.c_str(), laneIndex + 1, next.Value());
            continue;
        }
        const u32 index = next.Index();
        // The shift pushes the old high half out and leaves the current lane there: node
        // 0x00020005 leading to lane 7 becomes 0x00050007. A lane can thus be a separate node for
        // each lane leading to it. The goal stays a bare index, because the search has to
        // recognise it whichever lane it is reached from.
        out[n++] = index == goal ? index : (node << PathEnterShift) | index;
    }
    return {out, n};
}

ArrayView<RoadLaneId> VehicleTriggerMap::GetPath(Scope& scope, RoadLaneId from, RoadLaneId to) const {
    if (!GetLane(from) || !GetLane(to)) return {};
    const u32 goal = to.Index();
    AStarSearch<unsigned int> search;
    rde::vector<u32> nodes;
    const bool found = search.Search(
        from.Index(), goal, nodes, [&](u32 node, Scope& s) { return RouteNeighbours(node, goal, s); },
        [&](u32 a, u32 b) { return RouteCost(a, b); });
    if (!found || nodes.empty()) return {};
    const u32 n = u32(nodes.size());
    RoadLaneId* out = scope.Alloc<RoadLaneId>(n);
    // The search returns its nodes from goal to start, so they are read backwards, stripped of
    // their entry half and made 1-based. Nodes 7, 0x00020005, 2 become the lane ids 3, 6, 8.
    for (u32 i = 0; i < n; ++i) out[i] = RoadLaneId::FromIndex(nodes[n - 1 - i] & PathExitMask);
    return {out, n};
}

}  // namespace tavik
