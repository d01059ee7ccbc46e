/*
 * Resolves configured trigger names to trigger pointers once, at construction, and then feeds
 * inactive vehicles into traffic from a per-frame update. Start arms the timer; Update first does
 * the one-time initial fill, then runs bursts, picking a free slot and passing it to Spawn. Spawn
 * works out the course, positions the body, switches the vehicle on and gives the course to a new
 * driver. The timer, the burst counters and the delay carry over between frames. The triggers are
 * held as pointers into the collection, which must therefore outlive the spawner and keep its
 * elements in place.
 */
#include "tutorial/trafficspawner.h"

#include <cmath>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/assert_log.h"
#include "tavik/core/log.h"
#include "tavik/core/math/random.h"
#include "tavik/core/profile.h"
#include "tavik/phys/physics_scene.h"
#include "track/vehicle_trigger_map.h"
#include "tutorial/traffic_vehicle_read.h"
#include "tutorial/trafficai.h"
#include "track/trigger_collection.h"

namespace tavik {

namespace {

constexpr const char* kSpawnerChannel = "TrafficSpawner";
constexpr float kSpawnerClearSq = 256.0f;  // 16 m in the ground plane
constexpr float kSpawnerKmhToMs = 0.2777778f;
// Each rejected lane or spot uses up one try; after five the vehicle is not spawned at all.
constexpr u32 kSpawnerPlacementTries = 5;
// Lanes with one of these tags are ruled out only as random starting places; a course may still
// lead through them.
constexpr u32 kSpawnerNoPlaceTags = VehicleTriggerMap::Roundabout | VehicleTriggerMap::RoundaboutQueue |
                                    VehicleTriggerMap::RoundaboutEntry | VehicleTriggerMap::RoundaboutExit |
                                    VehicleTriggerMap::Intersection;

// Uniform in [0, 1): the next 32-bit output scaled by 2^-32.
float SpawnerUnitRandom() { return float(double(GetThreadRandom()()) * (1.0 / 4294967296.0)); }

// Squared, to be compared with kSpawnerClearSq without a root. Height is ignored, so a vehicle on
// a bridge above the point counts as near.
float SpawnerGroundDistanceSq(const TVec4<float>& a, const TVec4<float>& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// The trigger's rotation with position as its translation.
Mat4 SpawnerPose(const Mat4& rotation, const TVec4<float>& position) {
    Mat4 m = rotation;
    m.rows[3] = {position.x, position.y, position.z, 1.0f};
    return m;
}

// Keeps the %s of the log calls valid when the trigger or its name is null.
const char* SpawnerTriggerName(const BoxTrigger* t) { return t && t->name ? t->name : ""; }

// A block of its own under the source's tag, none for an empty source; the
// elements assigned in index order (a string into an empty "DEFAULT" one,
// so the copy owns its characters).
template <class T>
ArrayData<T> CopyOfArray(const ArrayData<T>& from) {
    ArrayData<T> to(from.Length(), from.Tag());
    for (u32 i = 0; i < from.Length(); ++i) to[i] = from[i];
    return to;
}

}  // namespace

TrafficSpawnerConfig::TrafficSpawnerConfig(const char* spawnTrigger, s32 minimumBurst, s32 maximumBurst,
                                           float minimumPause, float maximumPause, float speed,
                                           ArrayView<const char* const> names, bool wholeCourse, s32 initial)
    : spawnTriggerName(spawnTrigger ? spawnTrigger : ""),
      minBurst(minimumBurst),
      maxBurst(maximumBurst),
      minPause(minimumPause),
      maxPause(maximumPause),
      speedKmh(speed),
      followWholeCourse(wholeCourse),
      initialCount(initial) {
    // A null entry becomes an empty string, so the constructor of the spawner can compare every
    // name without a null check.
    laneNames.Allocate(names.Size(), MemoryTag());
    for (u32 i = 0; i < names.Size(); ++i) laneNames[i] = names[i] ? names[i] : "";
}

// The members are listed by hand, so a field added to the struct has to be added here too or
// copies will lose it.
TrafficSpawnerConfig::TrafficSpawnerConfig(const TrafficSpawnerConfig& rhs)
    : spawnTriggerName(rhs.spawnTriggerName),
      minBurst(rhs.minBurst),
      maxBurst(rhs.maxBurst),
      minPause(rhs.minPause),
      maxPause(rhs.maxPause),
      speedKmh(rhs.speedKmh),
      followWholeCourse(rhs.followWholeCourse),
      initialCount(rhs.initialCount),
      laneNames(CopyOfArray(rhs.laneNames)) {}

TrafficSpawner::TrafficSpawner(GameVehicleSystem& vehicles, TrafficAi& traffic, const TriggerCollection& triggers,
                               const TrafficSpawnerConfig& config)
    : m_vehicles(&vehicles),
      m_traffic(&traffic),
      m_triggers(&triggers),
      m_spawnTriggerName(config.spawnTriggerName),
      m_minBurst(config.minBurst),
      m_maxBurst(config.maxBurst),
      m_minPause(config.minPause),
      m_maxPause(config.maxPause),
      m_speedKmh(config.speedKmh),
      m_followWholeCourse(config.followWholeCourse),
      m_initialCount(config.initialCount) {
    const u32 lanes = config.laneNames.Length();
    m_laneNames.Allocate(lanes, MemoryTag());
    for (u32 i = 0; i < lanes; ++i) m_laneNames[i] = config.laneNames[i];
    m_course.Allocate(lanes, MemoryTag());
    // Null marks a name without a trigger yet; the duplicate check and the final pass below both
    // depend on it.
    for (u32 i = 0; i < lanes; ++i) m_course[i] = nullptr;

    for (const BoxTrigger& t : triggers.Triggers()) {
        const char* name = t.name ? t.name : "";
        // The loop goes on after a match, so a lane listed twice in the configuration gets the
        // same trigger in both entries. The assertion concerns two triggers that share one name.
        for (u32 i = 0; i < lanes; ++i) {
            if (std::strcmp(name, m_laneNames[i].c_str()) != 0) continue;
            tqVerifyMsgBreakLog(m_course[i] == nullptr, "m_course[i] == 0", "TrafficSpawner lane name %s used twice??",
                                name);
            m_course[i] = &t;
        }
        // The first trigger with the name wins, and it may also be one of the course's lanes.
        if (!m_spawnTrigger && std::strcmp(name, m_spawnTriggerName.c_str()) == 0) m_spawnTrigger = &t;
    }
    for (u32 i = 0; i < lanes; ++i) {
        if (m_course[i]) continue;
        // The script's own mistake, named: the assertion alone logs only under a debugger.
        tqAssertMsg(false, "false");
        tqLogError(kSpawnerChannel, "Invalid TrafficSpawner lane name %s", m_laneNames[i].c_str());
        // A null spawn trigger is the mark of an unusable configuration: Update then warns and
        // returns on every call.
        m_spawnTrigger = nullptr;
        break;
    }
}

// In declaration order: when the course's copy fails, the lane names already
// copied are destroyed on the way out.
TrafficSpawner::TrafficSpawner(const TrafficSpawner& rhs)
    : m_burstDelay(rhs.m_burstDelay),
      m_vehicles(rhs.m_vehicles),
      m_traffic(rhs.m_traffic),
      m_triggers(rhs.m_triggers),
      m_spawnTriggerName(rhs.m_spawnTriggerName),
      m_minBurst(rhs.m_minBurst),
      m_maxBurst(rhs.m_maxBurst),
      m_minPause(rhs.m_minPause),
      m_maxPause(rhs.m_maxPause),
      m_speedKmh(rhs.m_speedKmh),
      m_followWholeCourse(rhs.m_followWholeCourse),
      m_initialCount(rhs.m_initialCount),
      m_laneNames(CopyOfArray(rhs.m_laneNames)),
      m_course(CopyOfArray(rhs.m_course)),
      m_spawnTrigger(rhs.m_spawnTrigger),
      m_burstCount(rhs.m_burstCount),
      m_burstTarget(rhs.m_burstTarget),
      m_spawnTimer(rhs.m_spawnTimer),
      m_enabled(rhs.m_enabled),
      m_initialFillPending(rhs.m_initialFillPending) {}

void TrafficSpawner::Start() {
    // The first burst is not tried until half a second of updates has passed.
    m_spawnTimer = 0.5f;
    m_burstCount = 0;
    // A negative count also sets the flag, but the fill loop then places nothing and merely uses
    // up one update.
    m_initialFillPending = m_initialCount != 0;
    m_enabled = true;
}

void TrafficSpawner::Stop() { m_enabled = false; }

// Scans from index 0, so low slots are reused first. Empty table entries are skipped, and slot is
// left untouched when the result is false.
bool TrafficSpawner::FindInactiveSlot(u32& slot) const {
    const u32 capacity = m_vehicles->Capacity();
    for (u32 i = 0; i < capacity; ++i) {
        const GameVehicle* v = m_vehicles->Find(GameVehicleId::FromIndex(i));
        if (v && !v->m_activeVisual) {
            slot = i;
            return true;
        }
    }
    return false;
}

bool TrafficSpawner::VehicleNear(const TVec4<float>& point) const {
    const u32 capacity = m_vehicles->Capacity();
    for (u32 i = 0; i < capacity; ++i) {
        const GameVehicleId id = GameVehicleId::FromIndex(i);
        // Vehicles that are not visible or have no body cannot block a place.
        if (!m_vehicles->IsVehicleVisible(id) || !m_vehicles->GetDynamicActor(id)) continue;
        Mat4 pose = Mat4Identity();
        m_vehicles->GetTransform(id, pose);
        if (SpawnerGroundDistanceSq(pose.rows[3], point) < kSpawnerClearSq) return true;
    }
    return false;
}

bool TrafficSpawner::SpawnAreaBlocked() const {
    const Mat4 m = m_spawnTrigger->GetTransform();
    // A point 0.25 above the bottom face of the trigger box, along the box's own up axis: with a
    // half height of 2 the offset from the centre is -1.75.
    const TVec4<float> point =
        Vec4Add(m.rows[3], Vec4Scale(m.rows[1], 0.25f - m_spawnTrigger->HalfExtent(1)));
    const u32 capacity = m_vehicles->Capacity();
    for (u32 i = 0; i < capacity; ++i) {
        const GameVehicleId id = GameVehicleId::FromIndex(i);
        if (!m_vehicles->IsVehicleVisible(id)) continue;
        if (const VehiclePhysicsResult* r = m_vehicles->GetPhysicsResult(id)) {
            // The negated comparison makes a distance of exactly 16 m, or one that is not a
            // number, count as blocked.
            if (!(SpawnerGroundDistanceSq(r->transform.rows[3], point) > kSpawnerClearSq)) return true;
        }
        // Catches vehicles that are inside the trigger although farther than 16 m from the point,
        // as in a long box.
        if (TrafficActorInside(m_spawnTrigger, m_vehicles->GetDynamicActor(id))) return true;
    }
    return false;
}

void TrafficSpawner::Update(float dt, UserInputs&, PhysicsScene* scene, VehicleTriggerMap* map,
                            const LuaFunctionReference*) {
    if (m_laneNames.Length() == 0 || !m_spawnTrigger) {
        tqLogWarn(kSpawnerChannel, "Invalid TrafficSpawner config");
        return;
    }
    if (!m_enabled) return;
    tqPROFILE_ZONE("AiTrafficRespawn");
    // Traffic only while the player's vehicle is on the road.
    if (!m_vehicles->GetVisibleVehicle(0).IsValid()) return;

    if (m_initialFillPending) {
        // Cleared before the loop, so the fill is tried once even if it runs out of slots or some
        // spawns fail.
        m_initialFillPending = false;
        for (s32 n = 0; n < m_initialCount; ++n) {
            u32 slot = 0;
            if (!FindInactiveSlot(slot)) break;
            Spawn(slot, scene, map, true);
        }
        return;
    }

    m_spawnTimer -= dt;
    // The timer is not rearmed by the early returns below, so once it has run out the remaining
    // checks are repeated each frame until a vehicle is due.
    if (m_spawnTimer > 0.0f) return;
    if (SpawnAreaBlocked()) return;
    // Reached only while the area is clear, so blocked frames pause this countdown without
    // resetting it.
    m_burstDelay -= dt;
    if (m_burstDelay > 0.0f) return;
    u32 slot = 0;
    if (!FindInactiveSlot(slot)) return;
    // The target is drawn once per burst and kept until the burst ends. With limits 2 and 4, a
    // draw of 0.5 gives 2 + round(1.0) = 3 vehicles.
    if (m_burstTarget == 0)
        m_burstTarget = m_minBurst + s32(std::round(SpawnerUnitRandom() * float(m_maxBurst - m_minBurst)));
    // With a target of 3, the vehicles leave delays of 1, 2 and 3 s behind them. The last delay is
    // not cleared with the counters, so the next burst starts after the pause plus 3 clear
    // seconds.
    m_burstCount += 1;
    m_burstDelay = float(m_burstCount);  // 1 s, 2 s, 3 s ... between a burst's vehicles
    if (m_burstCount < m_burstTarget) {
        m_spawnTimer = 0.1f;
    } else {
        // Limits of 4 and 10 s with a draw of 0.5 give a pause of 7 s.
        m_spawnTimer = m_minPause + SpawnerUnitRandom() * (m_maxPause - m_minPause);
        m_burstCount = 0;
        m_burstTarget = 0;
    }
    // The burst state has already advanced, so a spawn that gives up still counts as one of the
    // burst's vehicles.
    Spawn(slot, scene, map, false);
}

// Needs a non-null m_spawnTrigger, which Update checks beforehand. Every early return comes before
// the vehicle is switched on, so a failed spawn leaves it without a driver and its slot free for a
// later try.
void TrafficSpawner::Spawn(u32 slot, PhysicsScene* scene, VehicleTriggerMap* map, bool alongPathRandomly) {
    const GameVehicleId id = GameVehicleId::FromIndex(slot);
    PhysicsDynamicActor* body = m_vehicles->GetDynamicActor(id);
    if (!body) return;
    const u32 lanes = m_laneNames.Length();
    ArrayData<const BoxTrigger*> course;
    bool placed = false;

    RoadLaneId spawnLane, destinationLane;
    u32 destination = 0;
    if (map && lanes != 0) {
        spawnLane = map->GetLaneIndex(m_spawnTrigger);
        // With three lanes, a ratio of 0.5 gives floor(1.5) = 1. A ratio of 1 gives 3, one past
        // the end, which the clamp below turns into 2.
        destination = m_followWholeCourse
                          ? lanes - 1
                          : u32(std::floor(float(Rand()) / 32767.0f * float(lanes)));
        if (destination > lanes - 1) destination = lanes - 1;
        destinationLane = map->GetLaneIndex(m_course[destination]);
        if (!spawnLane.IsValid()) tqLogError(kSpawnerChannel, "Lane %s not found", SpawnerTriggerName(m_spawnTrigger));
        if (!destinationLane.IsValid())
            tqLogError(kSpawnerChannel, "Lane %s not found", SpawnerTriggerName(m_course[destination]));
    }

    // Without a map or valid end lanes no route can be searched, so the driver gets the configured
    // triggers directly and the vehicle starts at the spawn trigger.
    if (!map || lanes == 0 || !spawnLane.IsValid() || !destinationLane.IsValid()) {
        // The spawn trigger and the configured lanes as they are.
        tqAssertMsg(!alongPathRandomly, "!alongPathRandomly");
        course.Allocate(lanes, MemoryTag());
        for (u32 i = 0; i < lanes; ++i) course[i] = m_course[i];
    } else {
        // Scratch memory for the path searches. The lanes are copied into path and their triggers
        // into course, so the driver's data does not depend on this scope.
        LocalScope<4096> scope("TrafficSpawner");
        rde::vector<RoadLaneId> path;
        path.reserve(16);
        if (!m_followWholeCourse) {
            const ArrayView<RoadLaneId> found = map->GetPath(scope, spawnLane, destinationLane);
            if (found.Size() == 0) {
                tqLogError(kSpawnerChannel, "Failed to find a path from %s to %s", map->GetLaneName(spawnLane),
                           map->GetLaneName(destinationLane));
                return;
            }
            for (RoadLaneId l : found) path.push_back(l);
        } else {
            path.push_back(spawnLane);
            RoadLaneId previous = spawnLane;
            for (u32 i = 0; i < lanes; ++i) {
                const RoadLaneId lane = map->GetLaneIndex(m_course[i]);
                const ArrayView<RoadLaneId> found = map->GetPath(scope, previous, lane);
                if (found.Size() == 0) {
                    tqLogError(kSpawnerChannel, "Failed to find a path from %s to %s", map->GetLaneName(previous),
                               map->GetLaneName(lane));
                    return;
                }
                // Each leg begins with the lane the previous one ended on, which is already in
                // path; starting at 1 avoids listing it twice.
                for (u32 k = 1; k < found.Size(); ++k) path.push_back(found[k]);
                previous = lane;
            }
        }

        if (alongPathRandomly) {
            for (u32 attempt = 0; attempt < kSpawnerPlacementTries && !placed; ++attempt) {
                // Rounding over size - 1 keeps the index in range: four lanes and a draw of 0.5
                // give round(1.5) = 2.
                const u32 k = u32(std::round(SpawnerUnitRandom() * float(path.size() - 1)));
                const RoadLaneId lane = path[k < path.size() ? k : path.size() - 1];
                if (lane.IsValid() && map->IsTaggedAs(lane, kSpawnerNoPlaceTags)) continue;
                const BoxTrigger* trigger = map->GetLaneTrigger(lane);
                if (!trigger) continue;
                const Mat4 m = trigger->GetTransform();
                const float zMin = trigger->boxMin ? trigger->boxMin[2] : 0.0f;
                const float zMax = trigger->boxMax ? trigger->boxMax[2] : 0.0f;
                const float yMin = trigger->boxMin ? trigger->boxMin[1] : 0.0f;
                const float yMax = trigger->boxMax ? trigger->boxMax[1] : 0.0f;
                // A random spot along the lane's length, from the trigger's origin along its
                // forward axis between the box's z limits.
                const TVec4<float> p = Vec4Add(m.rows[3], Vec4Scale(m.rows[2], RandomFloat(zMin, zMax)));
                TVec4<float> drop;
                if (scene) {
                    const TVec4<float> top = Vec4Add(p, Vec4Scale(m.rows[1], yMax));
                    // The ray runs from the top of the box to its bottom. If it hits nothing, drop
                    // keeps the bottom point; on a hit it moves to the surface found.
                    drop = Vec4Add(p, Vec4Scale(m.rows[1], yMin));
                    RayTraceQuery ray;
                    float hit[3] = {};
                    ray.start[0] = top.x, ray.start[1] = top.y, ray.start[2] = top.z;
                    ray.end[0] = drop.x, ray.end[1] = drop.y, ray.end[2] = drop.z;
                    ray.outPosition = hit;
                    if (scene->RayTrace(ray)) drop = {hit[0], hit[1], hit[2], 1.0f};
                } else {
                    drop = Vec4Sub(p, Vec4Scale(m.rows[1], trigger->HalfExtent(1)));
                }
                if (VehicleNear(drop)) continue;
                body->SetTransform(SpawnerPose(m, drop));
                placed = true;
            }
        }
        // An initial vehicle without a clear spot is given up; it must not fall through to the
        // spawn trigger.
        if (alongPathRandomly && !placed) return;
        course.Allocate(u32(path.size()), MemoryTag());
        for (u32 i = 0; i < path.size(); ++i) course[i] = map->GetLaneTrigger(path[i]);
    }

    // Reached by burst vehicles and by the fallback without a route. Only this branch sets an
    // entry velocity, along the trigger's forward axis: 50 km/h becomes about 13.9 m/s.
    if (!placed) {
        const Mat4 m = m_spawnTrigger->GetTransform();
        const TVec4<float> floor = Vec4Sub(m.rows[3], Vec4Scale(m.rows[1], m_spawnTrigger->HalfExtent(1)));
        // Checked again because the fallback can come from the initial fill, which does not call
        // SpawnAreaBlocked.
        if (VehicleNear(floor)) return;
        body->SetTransform(SpawnerPose(m, floor));
        TrafficSetVelocity(*body, m.rows[2], m_speedKmh * kSpawnerKmhToMs);
    }

    // The body already has its new pose here, so the vehicle is not switched on at its old place.
    m_vehicles->SetVehicleActive(id, true, true);
    TrafficAiState& driver = m_traffic->AddDriver(id, m_speedKmh);
    // The driver takes over the array's block; course must not be used afterwards.
    driver.course = std::move(course);
}

}  // namespace tavik
