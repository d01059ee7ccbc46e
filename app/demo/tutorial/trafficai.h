#pragma once
// The lesson traffic drivers: one record per traffic vehicle with its
// look-ahead along its course, the vehicles it watches and avoids, its queue
// bookkeeping and its plan; the look-ahead generation and the speed planning
// that fill it.
#include "vehicle/vehicle_physics.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/lua/lua.h"
#include "tavik/rde/vector.h"
#include "track/vehicle_trigger_map.h"

namespace tavik {

class GameVehicleSystem;
class LuaFunctionReference;
class LuaState;
class PhysicsScene;
class RoadNetworkAnalysis;
class RoundaboutProp;
struct UserInputs;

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
    RoadLaneId lane;
    float distance = 0.0f;  // along the lanes from the entry to that lane
    float angle = 0.0f;     // of that lane around the roundabout centre
    s32 pathMask = 0;       // the upstream branch it was found through; never 0
    float age = 0.0f;       // -1: found in this call; else grows by 0.01 per call
};

// One change of a driver's queue, reported to the road statistics.
struct QueueEvent {
    enum Type : u32 { Joined = 0, Left = 1, MovedUp = 2 };
    u32 type = Joined;
    u32 fromPosition = 0;  // queue positions; 0 = not queueing
    u32 toPosition = 0;
    RoadLaneId queueingForLane;
    RoadLaneId lane;
    GameVehicleId vehicleId;
    float duration = 0.0f;  // seconds in the queue so far
};

struct TrafficAiState {
    static constexpr u32 kMaxLookAhead = 128;

    enum AvoidKind : u32 {
        InFront = 0,
        Behind = 1,
        NearbyLane = 2,
        QueueAwareness = 3,
        QueueBlocking = 4,
        QueueFollow = 5,
    };
    static const char* AvoidKindName(u32 kind);

    // One look-ahead point; a fresh one has speed and distance -1 and no
    // checkpoint.
    struct Waypoint {
        float speed = -1.0f;     // km/h allowed here
        float distance = -1.0f;  // metres along the look-ahead from point 0
        RoadLaneId lane;
        // The intersection lane after the last point before it (and on a
        // first point inside one); a roundabout lane's first successor.
        RoadLaneId nextLane;
        TVec4<float> position;
        u32 intersectionPath = 0;  // path key, 0 for none
        s32 checkCheckpoint = -1;  // course index of the point's lane trigger
        bool insideIntersection = false;
        bool touchingIntersection = false;
        bool conflictMoving = false;
        const RoundaboutProp* roundabout = nullptr;
        RoadLaneId roundaboutExit;
    };

    struct VehicleWatch {
        GameVehicleId vehicleId;
        u8 laneStrict = 0;  // signalled intersection, roundabout lane or gap blocker
        float distance = 0.0f;  // along the look-ahead; -1 for gap blockers
    };

    struct Avoid {
        u32 vehicleIndex = 0;  // slot, vehicle id - 1
        TVec3<float> position;
        float distance = 0.0f;
        u32 kind = InFront;
    };

    TrafficAiState() = default;
    // A new driver of vehicle at speedLimit km/h.
    TrafficAiState(GameVehicleId vehicle, float limit) : vehicleId(vehicle), speedLimit(limit) {}
    // A copy owns blocks of its own: the route's (the same triggers, under
    // the source's tag) and each list's (the source's capacity, so it can
    // grow as far again; none for an empty list). The triggers are shared.
    TrafficAiState(const TrafficAiState& source);
    TrafficAiState& operator=(const TrafficAiState& source);
    TrafficAiState(TrafficAiState&&) noexcept = default;
    TrafficAiState& operator=(TrafficAiState&&) noexcept = default;
    // Releases the lists' blocks from the last to the first, then the route's.
    ~TrafficAiState() = default;

    // Rebuilds the look-ahead along the course from where the vehicle is.
    static void GenerateLookAhead(TrafficAiState& state, float speedLimit, const VehicleTriggerMap& map,
                                  const GameVehicleSystem& vehicles);
    // Plans speed and brake along the look-ahead: hazards, signals (signal
    // may be null), gaps, roundabouts, stop lines and corners. Queue changes
    // are appended to queueEvents.
    static void AdjustLookAhead(TrafficAiState& state, VehicleTriggerMap& map, LuaState& lua,
                                const LuaFunctionReference* signal, const GameVehicleSystem& vehicles,
                                rde::vector<QueueEvent>& queueEvents);
    // Lowers the plan for the vehicles ahead: the avoidance list, following
    // at a personal gap, road rage, joining and moving up in queues, and the
    // damped start of a new vehicle. drivers holds every driver record.
    static void AdjustForOtherVehicles(TrafficAiState& state, float dt, GameVehicleSystem& vehicles,
                                       rde::vector<TrafficAiState>& drivers, rde::vector<QueueEvent>& queueEvents);
    // The plan into the vehicle's inputs (entry vehicleId - 1 of inputs),
    // indicator and lights. False when the course is finished or the record
    // cannot be driven: the cycle then releases the vehicle.
    static bool React(TrafficAiState& state, float dt, UserInputs& inputs, GameVehicleSystem& vehicles);
    // The gap in metres a driver keeps to the vehicle ahead, 4.5 to 7.0;
    // from the vehicle id, so it survives moves of the record and runs.
    static float PersonalGap(GameVehicleId vehicle);

    GameVehicleId vehicleId;
    s32 checkpoint = 0;  // course index of the lane the vehicle is in
    TVec4<float> steerTarget;
    ArrayData<const BoxTrigger*> course;
    s32 thought = Driving;
    s32 previousThought = Driving;
    s32 thinkCount = 0;
    u32 queuePosition = 0;  // 0: not queueing; 1: first at the stop line
    RoadLaneId queueingForLane;
    RoadLaneId queueEntryLane;
    RoadLaneId queueLane;
    float queueDuration = 0.0f;
    u32 numLookAhead = 0;
    Waypoint lookAhead[kMaxLookAhead];
    bool initialised = false;
    bool roundaboutEntered = false;
    bool hazardAhead = false;
    s32 roundaboutIndicator = 0;  // -1 right, 0 off, 1 left: the exit chosen
    s32 indicator = 0;            // -1 right, 0 off, 1 left
    float currentSpeed = 0.0f;    // km/h when the look-ahead was built
    float planDistance = 0.0f;
    float suggestedBrake = 0.0f;
    float waypointSpeed = 0.0f;
    float speedLimit = 0.0f;
    bool onCourse = false;
    float waypointDistance = 0.0f;
    float adjustedSpeed = 0.0f;
    float adjustedBrake = 0.0f;
    float rageSignalTime = 0.0f;
    float age = 0.0f;
    float rageSignal = 0.0f;
    rde::vector<Avoid> avoids{rde::allocator("DEFAULT")};
    rde::vector<Avoid> pendingAvoids{rde::allocator("DEFAULT")};
    rde::vector<VehicleWatch> watches{rde::allocator("DEFAULT")};
    float accelState = 0.0f;
    float brakeState = 0.0f;
    float steerState = 0.0f;
    float clutchState = 0.0f;
    float accelOut = 0.0f;
    float brakeOut = 0.0f;
    float steerOut = 0.0f;
    float clutchOut = 0.0f;
    float accelDelay = 0.0f;
    float brakeDelay = 0.0f;
    bool selected = false;
    rde::vector<RoundaboutTraffic> roundaboutTraffic{rde::allocator("DEFAULT")};
    bool inputEntryMissing = false;  // the frame's inputs have no entry for the vehicle (reported)
};

// Following one vehicle ahead: at distance d (m) with gap g kept, own speed
// v, the other's speed along the own heading f and its own speed (km/h).
struct TrafficFollowing {
    float twoSeconds = 0.0f;  // metres covered in 2 s at the lower speed
    float gapLeft = 0.0f;
    float ratio = 0.0f;  // gap left over twoSeconds, 0 when that is 0
    float k = 0.0f;      // ratio, at most 1
    float speed = 0.0f;  // the follow speed, km/h
    float slowDistance = 0.0f;
};
TrafficFollowing PlanFollowing(float v, float f, float otherSpeed, float d, float gap);

class TriggerCollection;
class DebugDrawContext;
class ImGuiWindow;

// Drives the lesson traffic: one record per traffic vehicle.
class TrafficAi {
public:
    TrafficAi(GameVehicleSystem& vehicles, const TriggerCollection& triggers);
    // The same vehicles and triggers; drivers of its own in storage of the
    // source's capacity, m_nextToThink at the same position among them.
    TrafficAi(const TrafficAi& rhs);
    TrafficAi& operator=(const TrafficAi&) = delete;

    // A new driver for vehicle, appended; the records double when full and
    // m_nextToThink keeps its driver.
    TrafficAiState& AddDriver(GameVehicleId vehicle, float speedLimit);

    // The frame's work: a round-robin share of the drivers think (about ten
    // times a second each, at least one per frame), every driver acts, and
    // finished or vanished drivers are released. Nothing without drivers or
    // map. signal (may be null) answers the signals through lua; analysis
    // (may be null) gets the frame's queue events.
    void Update(float dt, UserInputs& inputs, VehicleTriggerMap* map, LuaState& lua,
                const LuaFunctionReference* signal, RoadNetworkAnalysis* analysis);
    // Its script entry, on the calling state with the script's function held
    // for the call (tutorial_lua_methods.cpp).
    static int LuaUpdate(lua_State* L);
    // Releases every traffic vehicle and forgets every driver.
    void Clear();
    // Switches the driver's vehicle off and erases its record; m_nextToThink
    // keeps designating its driver (the following one when it was this).
    void ReleaseDriver(u32 index);
    // How many drivers think in a frame of dt seconds.
    static u32 ThinksPerFrame(u32 drivers, float dt);
    // The developer window's contents while it is open: a click in the 3D
    // view within 4 m of a vehicle selects its driver, farther clears the
    // selection; the selected driver's details, and into context (may be
    // null) its steering target, avoidances and look-ahead. True when
    // details were drawn. map (may be null) names the lanes.
    // The script's function is taken and not called, as the value is not used.
    bool DeveloperDraw(float unused, VehicleTriggerMap* map, LuaStackSlot callback, DebugDrawContext* context,
                       const ImGuiWindow& window);
    void DrawTrafficDetails(const TrafficAiState& state, const VehicleTriggerMap* map);

    GameVehicleSystem* m_vehicles;
    const TriggerCollection* m_triggers;
    rde::vector<TrafficAiState> m_vehicleState{rde::allocator("DEFAULT")};
    TrafficAiState* m_nextToThink = nullptr;  // null or end: start at the first
    // The frame's queue events, kept between frames so no frame allocates.
    rde::vector<QueueEvent> m_queueEvents{rde::allocator("DEFAULT")};
};

}  // namespace tavik

// Named beside the vehicle handle, which scripts meet first.
tqREFLECT_NAMED(tavik::TrafficAi, tqCONSTRUCTOR(GameVehicleSystem&, const TriggerCollection&),
                tqMETHOD_LUA(Update, &Self::LuaUpdate), tqMETHOD(Clear), tqMETHOD(DeveloperDraw),
                bind::RefuseDefault(), bind::ScriptName("TrafficAi"), bind::LuaStrictSelf(), bind::LuaExposed());
