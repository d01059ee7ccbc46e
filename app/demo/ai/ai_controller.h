#pragma once
// The AI drivers as the gameplay sees them: the road follower with its grid
// of recorded paths, and the ghost driver of one AI vehicle that follows the
// recorded laps of the AI replay pack.
#include "ai/vehicle_replay.h"
#include "vehicle/vehicle_physics.h"
#include "tavik/core/array.h"
#include "tavik/core/math/random.h"
#include "tavik/core/math/vec.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/vector.h"

namespace tavik {

class DebugDrawContext;
class Scope;
class TrackSpatial;
struct VehicleUserInput;

// A keyframe of one replay state; equal when index and state are equal.
struct ReplayKeyframeIterator {
    u32 index = 0;
    const ReplayState* replay = nullptr;
    bool operator==(const ReplayKeyframeIterator&) const = default;
};

struct AiControllerState {
    struct VehicleState {
        const ReplayState* replay = nullptr;
        ReplayKeyframeIterator currentPath;     // segment currentPath .. currentPath + 1
        ReplayKeyframeIterator currentPathEnd;  // equal to currentPath: no path
    };
    rde::hash_map<u16, VehicleState> m_vehicles;
};

// Recorded path segments by world grid cell: 1024 cells an axis over the
// world box.
class ReplayDatabase {
public:
    using SpatialCell = u32;
    struct ReplaySegment {
        u32 replay = 0;    // index in m_replays
        u32 keyframe = 0;  // segment start
        bool operator==(const ReplaySegment&) const = default;
    };
    static constexpr float kCellsPerAxis = 1024.0f;

    ReplayDatabase(const TVec3<float>& worldMin, const TVec3<float>& worldMax);

    // x in the low 11 bits, y in the next 11, z in the high 10.
    static SpatialCell CellKey(s64 cx, s64 cy, s64 cz) {
        return SpatialCell(u64(cx) & 0x7FFu) | SpatialCell((u64(cy) & 0x7FFu) << 11) | SpatialCell((u64(cz) & 0x3FFu) << 22);
    }
    void BaseCell(const TVec3<float>& p, s64& cx, s64& cy, s64& cz) const;

    // The nearest recorded segment of the 8 cells around the position; false
    // leaves everything unchanged.
    bool FindClosest(const TVec3<float>& position, ReplayKeyframeIterator& currentPath,
                     ReplayKeyframeIterator& currentPathEnd, AiControllerState::VehicleState& state) const;

    TVec3<float> m_origin;
    TVec3<float> m_scale;
    rde::vector<const ReplayState*> m_replays;
    rde::hash_map<SpatialCell, rde::vector<ReplaySegment>> m_cells;
};

// Steers AI vehicles that no ghost driver serves: along the track spline
// when the vehicle is on the track, else along the nearest recorded path.
class AiController {
public:
    AiController(Scope& scope, const TVec3<float>& worldMin, const TVec3<float>& worldMax);
    void SetTrackSpatial(const TrackSpatial* spatial) { m_trackSpatial = spatial; }
    void GetInputs(GameVehicleId vehicle, const VehiclePhysicsResult& result, VehicleUserInput& input);

    const TrackSpatial* m_trackSpatial = nullptr;
    ReplayDatabase* m_replayDatabase = nullptr;
    AiControllerState* m_state = nullptr;

private:
    void SplineInputs(float loc, const VehiclePhysicsResult& result, VehicleUserInput& input) const;
    void ReplayPathInputs(AiControllerState::VehicleState& v, const VehiclePhysicsResult& result,
                          VehicleUserInput& input) const;
};

// What a ghost driver's search found for one step.
struct GhostSearch {
    bool found = false;  // false: the step ends there (ApplyToSim's false)
    float location = 0.0f;
    VehicleSample sample;
};

// Follows the recorded laps of the pack for one AI vehicle.
class AiController2 {
public:
    virtual ~AiController2() = default;
    // The drawn names are not used: the pack holds every drawn file. err is
    // set when the driver drew none. The timers draw from random, the
    // race's generator, or without one from the thread's.
    AiController2(VehicleReplayPack* pack, ArrayView<const char* const> names, s32 skillClass, bool& err,
                  std::mt19937* random = nullptr);

    // After the physics step: true when result now holds the recorded
    // target state and block its gameplay state.
    bool ApplyToSim(VehiclePhysicsResult& result, VehicleSampleGameplay& block, s32 checkpoints, float dt,
                    bool allowEndingPaths, bool forceFusion);
    // ApplyToSim in two halves. Search reads only the pack and writes only
    // this driver and out, under the lock of SearchState() (null: none
    // needed), which the caller holds: drivers on one pack search at once.
    // ApplySearch then finishes the step, one driver after the other.
    ReplayState* SearchState() const;
    virtual void Search(const VehiclePhysicsResult& result, float dt, bool allowEndingPaths, GhostSearch& out);
    virtual bool ApplySearch(const GhostSearch& search, VehiclePhysicsResult& result, VehicleSampleGameplay& block,
                             s32 checkpoints, float dt, bool forceFusion);
    // Recorded inputs near the position; false when there are none.
    virtual bool ReadInputs(const TVec3<float>& position, VehicleUserInput& inputs, float speed);
    // A new progress window, as after a reset.
    virtual void ResetTimers();
    // Back to the state construction left, the first event time drawn
    // anew: a race starts its drivers so when its generator is seeded.
    void Restart();
    virtual void DebugDraw(DebugDrawContext& draw) { (void)draw; }

    // Search profile of the skill class.
    float RemainingTimeGoal() const { return m_mode > 0 ? 55.0f : 15.0f; }
    float PathChangePenalty() const { return m_mode > 0 ? 0.01f : m_mode == 0 ? 0.1f : 0.2f; }

    VehicleReplay* m_replay = nullptr;
    s32 m_inputCursor = -1;
    s32 m_keyframeCursor = -1;
    s32 m_pathIndex = -1;
    float m_boostTime = -1.0f;
    float m_fusionTime = -1.0f;
    float m_stuckTime = 0.0f;
    float m_eventTime = 0.0f;
    float m_progressTime = 0.0f;
    float m_progressDistance = 0.0f;
    s32 m_mode = 0;
    TVec4<float> m_target{0.0f, 0.0f, 0.0f, 0.0f};

private:
    VehicleSample FindSample(float location, const VehiclePhysicsResult& result, bool relax);
    bool FindInputs(float location, const TVec3<float>& position, VehicleUserInput& inputs, float& speed);
    void MoveKeyframeCursor(u32 n);
    float DrawEventTime() const;
    float DrawFirstEventTime() const;
    std::mt19937& Random() const { return m_random ? *m_random : GetThreadRandom(); }

    std::mt19937* m_random = nullptr;
};

}  // namespace tavik
