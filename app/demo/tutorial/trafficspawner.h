#pragma once
// Lesson traffic spawner: takes inactive vehicles from the vehicle table's
// pool, places them at a spawn trigger (or along their course when the
// spawner starts), switches them on and hands them to the traffic AI with
// their course of lane triggers.
#include "tavik/core/typeinfo.h"
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class GameVehicleSystem;
class LuaFunctionReference;
class PhysicsScene;
class TrafficAi;
class TriggerCollection;
class VehicleTriggerMap;
struct BoxTrigger;
struct UserInputs;

struct TrafficSpawnerConfig {
    // The names are copied: a script's strings may be collected once the call returns.
    TrafficSpawnerConfig(const char* spawnTrigger, s32 minimumBurst, s32 maximumBurst, float minimumPause,
                         float maximumPause, float speed, ArrayView<const char* const> names, bool wholeCourse,
                         s32 initial);
    // A script's list, which lives only during the call.
    TrafficSpawnerConfig(const char* spawnTrigger, s32 minimumBurst, s32 maximumBurst, float minimumPause,
                         float maximumPause, float speed, const ArrayData<const char*>& names, bool wholeCourse,
                         s32 initial)
        : TrafficSpawnerConfig(spawnTrigger, minimumBurst, maximumBurst, minimumPause, maximumPause, speed,
                               names.View(), wholeCourse, initial) {}
    // The names are copied into strings of its own.
    TrafficSpawnerConfig(const TrafficSpawnerConfig& rhs);
    TrafficSpawnerConfig(TrafficSpawnerConfig&&) = default;

    rde::string spawnTriggerName;
    s32 minBurst;
    s32 maxBurst;
    float minPause;  // seconds between bursts
    float maxPause;
    float speedKmh;  // entry speed and speed limit
    bool followWholeCourse;  // all lanes in order; else spawn lane to one lane at random
    s32 initialCount;        // vehicles placed along their courses at the start
    ArrayData<rde::string> laneNames;
};

class TrafficSpawner {
public:
    // Matches the configuration's names to the collection's triggers; with
    // an unknown lane name the spawner stays inert.
    TrafficSpawner(GameVehicleSystem& vehicles, TrafficAi& traffic, const TriggerCollection& triggers,
                   const TrafficSpawnerConfig& config);
    // Field by field: the same vehicles, traffic and triggers; the lane names
    // and the course in blocks of its own, the spawn state as it is.
    TrafficSpawner(const TrafficSpawner& rhs);
    TrafficSpawner& operator=(const TrafficSpawner&) = delete;

    // Arms the timer; an initial fill is then pending when one is configured.
    void Start();
    // No new vehicles; those on the road keep driving.
    void Stop();
    // Per frame: the initial fill once, then timed bursts while the first
    // vehicle is on the road. scene and map may be null; inputs and callback
    // are not used.
    void Update(float dt, UserInputs& inputs, PhysicsScene* scene, VehicleTriggerMap* map,
                const LuaFunctionReference* callback);
    // Its script entry, with the script's function held for the call
    // (tutorial_lua_methods.cpp).
    static int LuaUpdate(lua_State* L);
    // The vehicle of table slot; alongPathRandomly places it on a random
    // lane of its course instead of at the spawn trigger.
    void Spawn(u32 slot, PhysicsScene* scene, VehicleTriggerMap* map, bool alongPathRandomly);

    float m_burstDelay = 0.0f;  // clear-area seconds still owed before the burst's next vehicle
    GameVehicleSystem* m_vehicles;
    TrafficAi* m_traffic;
    const TriggerCollection* m_triggers;
    rde::string m_spawnTriggerName;
    s32 m_minBurst;
    s32 m_maxBurst;
    float m_minPause;
    float m_maxPause;
    float m_speedKmh;
    bool m_followWholeCourse;
    s32 m_initialCount;
    ArrayData<rde::string> m_laneNames;
    ArrayData<const BoxTrigger*> m_course;  // the trigger of each lane name
    const BoxTrigger* m_spawnTrigger = nullptr;  // null: invalid configuration
    s32 m_burstCount = 0;
    s32 m_burstTarget = 0;  // 0: not chosen yet
    float m_spawnTimer = 0.0f;
    bool m_enabled = false;
    bool m_initialFillPending = false;

private:
    // The first slot whose vehicle is switched off; false when none is.
    bool FindInactiveSlot(u32& slot) const;
    bool SpawnAreaBlocked() const;
    // Some visible vehicle stands within 16 m of point in the ground plane.
    bool VehicleNear(const TVec4<float>& point) const;
};

}  // namespace tavik

tqTYPE_NAME(tavik::TrafficSpawner, "class tavik::TrafficSpawner");
tqTYPE_NAME(tavik::TrafficSpawnerConfig, "struct tavik::TrafficSpawnerConfig");

tqREFLECT_NAMED(tavik::TrafficSpawnerConfig,
                tqCONSTRUCTOR(const char*, int, int, float, float, float, ArrayData<const char*>, bool, int),
                bind::RefuseDefault(), bind::LuaExposed());
tqREFLECT_NAMED(tavik::TrafficSpawner,
                tqCONSTRUCTOR(GameVehicleSystem&, TrafficAi&, const TriggerCollection&, const TrafficSpawnerConfig&),
                tqMETHOD_LUA(Update, &Self::LuaUpdate), tqMETHOD(Start), tqMETHOD(Stop), bind::RefuseDefault(),
                bind::LuaStrictSelf(), bind::LuaExposed());
