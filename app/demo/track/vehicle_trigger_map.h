#pragma once
// The road network of a lesson scene: every lane is a box trigger of the
// scene, linked into a directed graph with intersections (paths from an
// entry lane to an exit lane), super lanes (groups of parallel sub lanes)
// and the vehicles touching each lane. The builder fills the arrays; the
// queries here read them. Lanes are 1-based RoadLaneIds in the interface,
// 0-based indices inside node and path keys.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/key_value_array.h"
#include "tavik/core/typeinfo.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "track/trigger_collection.h"

namespace tavik {

struct tag_RoadLaneId;
// 1-based lane id; 0 = no lane.
using RoadLaneId = PrimitiveWrap<u32, tag_RoadLaneId, 1>;
static_assert(sizeof(RoadLaneId) == sizeof(u32) && alignof(RoadLaneId) == alignof(u32));

class RoundaboutProp;

// The points a vehicle follows through an intersection, entry to exit.
struct PathGeometry {
    ArrayView<const TVec4<float>> waypoints;
};

// One vehicle touching a lane.
struct VehicleTouch {
    u16 vehicleIndex = 0;  // slot, vehicle id - 1
    u8 parts = 0;          // VehicleTriggerMap::Part bits
    u8 padding = 0;
};

class VehicleTriggerMap {
public:
    enum Tag : u32 {
        Roundabout = 0x001,
        RoundaboutQueue = 0x002,
        RoundaboutEntry = 0x004,
        RoundaboutExit = 0x008,
        Intersection = 0x010,
        Overlapping = 0x020,
        SpawnPoint = 0x040,
        StopSign = 0x080,
        GiveWaySign = 0x100,
        Signalled = 0x200,
    };
    static constexpr u32 kTagCount = 10;
    // The developer views' name of one tag bit; "Untagged" for 0.
    static const char* TagName(u32 bit);

    enum Part : u8 { Body = 1, W0 = 2, W1 = 4, W2 = 8, W3 = 16 };

    static constexpr u32 PathEnterShift = 16;
    static constexpr u32 PathExitMask = 0xFFFF;
    static constexpr u16 kNoIntersection = 0xFFFF;

    struct Lane {
        s32 superIdx = -1;  // -1: in no super lane
        u32 superSubLaneId = 0;
        rde::string name;
        u32 triggerIndex = 0;
        rde::vector<VehicleTouch> vehicles;
        ArrayView<RoadLaneId> nextLanes;
        ArrayView<RoadLaneId> previousLanes;
        u32 tags = 0;
        u16 intersectionIndex = kNoIntersection;
        const RoundaboutProp* roundabout = nullptr;  // on roundabout lanes
    };

    struct Path {
        u32 key = 0;  // (entry index << PathEnterShift) | exit index, 0-based
        const PathGeometry* geometry = nullptr;
        u64 overlapMask = 0;  // bit i: crosses path i of the same intersection
        float length = 0.0f;
        u8 priority = 0;  // yields to overlapping paths of no greater priority
        s8 filter = 0;    // the turn indicator on this path: -1, 0, 1
    };

    struct IntersectionData {
        ArrayView<Path> paths;  // the overlap masks address the first 64
    };

    // An entry lane to watch and the filter byte of its path.
    struct TrafficFilter {
        RoadLaneId laneId;
        s32 filter = 0;
    };

    struct TouchingInfo {
        u8 parts = 0;
        u8 padding[3] = {};
        u32 pathKey = 0;  // inside an intersection: the path the vehicle is on
    };

    // A stopped-traffic spot that drivers on its lane stop short of.
    struct TrafficHazard {
        TVec4<float> position;
        RoadLaneId lane;
        bool reached = false;  // a driver has stopped at it
    };

    VehicleTriggerMap(const TriggerCollection& triggers, ArrayView<Lane> lanes,
                      ArrayView<IntersectionData> intersections = {},
                      ArrayView<KeyValueArray<RoadLaneId, TouchingInfo>> touching = {})
        : m_triggers(&triggers.Triggers()), m_lanes(lanes), m_intersections(intersections), m_touching(touching) {}

    static u32 PackSuperId(u32 superIdx, u32 subLaneId);
    static void UnpackSuperId(u32 packed, u32& out_superIdx, u32& out_subLaneId);
    // 0 when the lane is in no super lane (or is no lane).
    u32 GetPackedSuperLaneIdFromLaneIndex(RoadLaneId idx) const;

    // Null (reported) for an id that names no lane.
    const Lane* GetLane(RoadLaneId idx) const;
    // Empty for an id that names no lane.
    ArrayView<const VehicleTouch> GetVehicles(RoadLaneId idx) const;
    const BoxTrigger* GetLaneTrigger(RoadLaneId idx) const;
    // The first lane whose trigger is this element of the trigger list; 0
    // when it is not in the list or no lane uses it.
    RoadLaneId GetLaneIndex(const BoxTrigger* trigger) const;
    const char* GetLaneName(RoadLaneId idx) const;
    bool IsTaggedAs(RoadLaneId idx, u32 tags) const;
    u32 LaneCount() const { return m_lanes.Size(); }

    // A copy of the path through intersection from enter to exit, or an
    // all-zero path (logged with the valid paths).
    Path GetIntersectionPath(RoadLaneId intersection, RoadLaneId enter, RoadLaneId exit) const;
    // The entry lanes of the paths that cross the path with key and do not
    // yield to it, allocated in scope; empty on error.
    ArrayView<TrafficFilter> GetEntryLanesForOverlappingPathsWithRightOfWay(Scope& scope, RoadLaneId intersection,
                                                                             u32 key) const;
    // Whether the two paths of the intersection cross: the index of ownKey's
    // path is set in otherKey's overlap mask. A key not among the paths is
    // reported and counts as no conflict.
    bool PathsConflict(RoadLaneId intersection, u32 ownKey, u32 otherKey) const;
    // The route from from to to, both included, allocated in scope; empty
    // when there is none.
    ArrayView<RoadLaneId> GetPath(Scope& scope, RoadLaneId from, RoadLaneId to) const;

    // The lanes each vehicle slot touches, with the parts touching them.
    const KeyValueArray<RoadLaneId, TouchingInfo>* GetTouching(u32 vehicleSlot) const;

    const rde::vector<BoxTrigger>* m_triggers;
    ArrayView<Lane> m_lanes;
    ArrayView<IntersectionData> m_intersections;
    ArrayView<KeyValueArray<RoadLaneId, TouchingInfo>> m_touching;
    rde::vector<TrafficHazard> m_hazards;

private:
    // The lane's intersection, or null (reported) when it has none.
    const IntersectionData* IntersectionOf(RoadLaneId idx) const;
    const BoxTrigger* TriggerAt(u32 laneIndex) const;
    float RouteCost(u32 from, u32 to) const;
    ArrayView<u32> RouteNeighbours(u32 node, u32 goal, Scope& scope) const;
};

// The selected lane of the developer views and a pending request to focus
// the 3D view on a lane.
struct LaneLinkSelection {
    RoadLaneId selected;
    RoadLaneId focusRequest;
};
extern LaneLinkSelection g_laneLinkSelection;

// A selectable lane name, highlighted when selected; a click selects it and
// its context menu selects it or asks to focus the 3D view on it. True when
// clicked. Draws into the current ImGui window.
bool DrawLaneLink(const char* name, RoadLaneId id, LaneLinkSelection& selection = g_laneLinkSelection);

}  // namespace tavik

tqTYPE_NAME(tavik::tag_RoadLaneId, "struct tavik::tag_RoadLaneId");
tqTYPE_NAME(tavik::VehicleTriggerMap, "class tavik::VehicleTriggerMap");
