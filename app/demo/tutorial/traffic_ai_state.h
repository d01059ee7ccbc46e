#pragma once
// The lesson traffic driver's per-vehicle record: what the road network's
// roundabout query reads and writes of it, and the queue events the driver
// reports to the road statistics.
#include "game/physics/vehicle_physics.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rde/vector.h"
#include "track/vehicle_trigger_map.h"

namespace tavik {

// What a traffic driver is doing; the debug views show TrafficThoughtName.
enum TrafficThought : s32 {
    Driving = 0,
    SlowingForTraffic = 1,
    Stop = 2,
    RunYellow = 3,
    StopAtYellow = 4,
    StopAtRed = 5,
    WaitForGap = 6,
    RoadRage = 7,
    SlowingForCorner = 8,
    RoundaboutThought = 9,
    RoundaboutEntryThought = 10,
    RoundaboutQueueThought = 11,
};
const char* TrafficThoughtName(s32 thought);

// One vehicle near a roundabout, remembered between thinks.
struct RoundaboutTraffic {
    u16 vehicle = 0;  // slot
    u16 padding = 0;
    RoadLaneId lane = 0;
    float distance = 0.0f;  // along the lanes from the entry to that lane
    float angle = 0.0f;     // of that lane around the roundabout centre
    s32 pathMask = 0;       // the upstream branch it was found through; never 0
    float age = 0.0f;       // -1: found in this call; else grows by 0.01 per call
};

struct TrafficAiState {
    enum AvoidKind : u32 {
        InFront = 0,
        Behind = 1,
        NearbyLane = 2,
        QueueAwareness = 3,
        QueueBlocking = 4,
        QueueFollow = 5,
    };
    static const char* AvoidKindName(u32 kind);

    struct Avoid {
        u32 vehicleIndex = 0;  // slot, vehicle id - 1
        TVec3<float> position;
        float distance = 0.0f;
        u32 kind = InFront;
    };

    GameVehicleId vehicleId;
    s32 thought = Driving;
    s32 previousThought = Driving;
    s32 roundaboutIndicator = 0;  // -1 right, 0 off, 1 left: the exit chosen
    float currentSpeed = 0.0f;    // km/h when the look-ahead was built
    rde::vector<Avoid> pendingAvoids{rde::allocator("DEFAULT")};
    rde::vector<RoundaboutTraffic> roundaboutTraffic{rde::allocator("DEFAULT")};
};

// One change of a driver's queue, reported to the road statistics.
struct QueueEvent {
    enum Type : u32 { Joined = 0, Left = 1, MovedUp = 2 };
    u32 type = Joined;
    u32 fromPosition = 0;  // queue positions; 0 = not queueing
    u32 toPosition = 0;
    RoadLaneId queueingForLane = 0;
    RoadLaneId lane = 0;
    GameVehicleId vehicleId;
    float duration = 0.0f;  // seconds in the queue so far
};

}  // namespace tavik
