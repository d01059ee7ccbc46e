#pragma once
// The AI drivers as the gameplay sees them: the road follower, the replay
// databases and the ghost follower of one AI vehicle. Least forms: the
// track and replay units grow them in place.
#include "game/physics/vehicle_physics.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class TrackSpatial;
class DebugDrawContext;
struct VehicleUserInput;

// Steers AI vehicles over the track inside a fixed world box.
class AiController {
public:
    AiController(const TVec3<float>& worldMin, const TVec3<float>& worldMax) : m_worldMin(worldMin), m_worldMax(worldMax) {}
    void SetTrackSpatial(const TrackSpatial* spatial) { m_spatial = spatial; }
    // Fills input for the vehicle from the lane graph; leaves it as it is
    // while the lane graph has no route.
    void GetInputs(GameVehicleId vehicle, const VehiclePhysicsResult& result, VehicleUserInput& input) {
        (void)vehicle, (void)result, (void)input;
    }

    TVec3<float> m_worldMin;
    TVec3<float> m_worldMax;
    const TrackSpatial* m_spatial = nullptr;
};

// Recorded laps of a scene, named by a prefix; "pack" holds the AI drivers'
// chosen replays.
class ReplayDatabase {
public:
    virtual ~ReplayDatabase() = default;
    // err is set when the database cannot be used.
    ReplayDatabase(const char* name, ArrayView<const rde::string> files, bool& err) : m_name(name) {
        m_files.reserve(files.Size());
        for (const rde::string& f : files) m_files.push_back(f);
        err = false;
    }
    void SetTrackSpatial(const TrackSpatial* spatial) { m_spatial = spatial; }
    // Indexes the replays over the track; a background job.
    virtual void Build() {}

    rde::string m_name;
    rde::vector<rde::string> m_files;
    const TrackSpatial* m_spatial = nullptr;
};

// Follows recorded laps of the pack for one AI vehicle, ahead of or behind
// them by its skill offset.
class AiController2 {
public:
    virtual ~AiController2() = default;
    // err is set when no replay of the group can be followed.
    AiController2(ReplayDatabase* pack, ArrayView<const rde::string> group, s32 skillOffset, bool& err)
        : m_pack(pack), m_skillOffset(skillOffset) {
        m_group.reserve(group.Size());
        for (const rde::string& g : group) m_group.push_back(g);
        err = group.Size() == 0;
    }
    // The pose the vehicle should have at this tick of the lap; false when
    // there is none.
    virtual bool ComputeSample(u32 lap, u32 tick, bool ahead, bool fullPlasma, VehiclePhysicsResult& sample) {
        (void)lap, (void)tick, (void)ahead, (void)fullPlasma, (void)sample;
        return false;
    }
    virtual void DebugDraw(DebugDrawContext& draw) { (void)draw; }
    // Fills input from the recorded lap near position; false when it gave
    // none (no replay is followed yet).
    virtual bool ReadInputs(const TVec3<float>& position, VehicleUserInput& input, u32 unused, float speed) {
        (void)position, (void)input, (void)unused, (void)speed;
        return false;
    }
    // Starts the followed replay again, as after a reset.
    virtual void RestartReplay() {}

    ReplayDatabase* m_pack;
    rde::vector<rde::string> m_group;
    s32 m_skillOffset;
};

}  // namespace tavik
