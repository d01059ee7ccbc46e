// Lesson traffic end to end: a spawner and the traffic AI on a road through
// a signalled crossing and a roundabout, with a Lua signal cycling red,
// yellow and green, for a minute of frames at 30 per second; built and
// driven by native code, or by a lesson script through the tutorial functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/tutorial/traffic_world.h"
#include "lua/lua_support.h"
#include "tavik/core/heap.h"
#include "tavik/core/math/random.h"
#include "tavik/lua/lua_glue.h"
#include "tutorial/tutorial_lua_types.h"

namespace tavik {
namespace {

constexpr float kE2eFrame = 1.0f / 30.0f;

// Red 10 s, yellow 3 s, green 10 s.
int E2eSignalAt(float t) {
    const float m = std::fmod(t, 23.0f);
    return m < 10.0f ? 0 : (m < 13.0f ? 1 : 2);
}

struct E2eRun {
    std::vector<float> trace;  // every traffic car's pose, frame by frame
    int spawned = 0, released = 0, respawned = 0;
    int queuedAtRed = 0;   // car-frames numbered in a queue at red
    int stoppedAtRed = 0;  // car-frames standing before the line at red
    int enteredOnRed = 0;  // entries into the crossing well into a red phase
    int enteredOnGreen = 0;
    bool finite = true;
    std::string names;
    s64 heapLeft = 0;  // engine heap held after the traffic objects are gone
};

// The native run's traffic as a lesson script builds it, in a scope.
constexpr const char* kTrafficScript = R"(
function BuildTraffic(scope, vehicles, triggers)
    local config = Scope.TrafficSpawnerConfig(scope, "S0", 1, 2, 2.0, 4.0, 36.0, {"end"}, true, 1)
    ai = Scope.TrafficAi(scope, vehicles, triggers)
    spawner = Scope.TrafficSpawner(scope, vehicles, ai, triggers, config)
    spawner:Start()
    return spawner, ai
end
function StepSpawner(dt, inputs, scene, map) spawner:Update(dt, inputs, scene, map, nil) end
function StepTraffic(dt, inputs, map) ai:Update(dt, inputs, map, signal, nil) end
)";

enum class Builder { Native, Script };

// The player and three pooled cars: the frame's inputs have four entries.
E2eRun RunTraffic(float seconds, Builder builder = Builder::Native) {
    GetThreadRandom().seed(42);
    SeedRand(7);
    test::TrafficWorld w(4);
    LocalScope<4096> scriptScope;  // the script's objects, gone before the world
    lua_State* L = w.lua.L;
    TrafficSpawner* spawner = nullptr;
    TrafficAi* ai = w.ai.get();
    s64 baseline = 0;
    auto call = [&](const char* function, float dt, bool scene) {
        lua_getglobal(L, function);
        lua_pushnumber(L, dt);
        LuaPushPointer(L, w.inputs);
        if (scene) LuaPushPointer(L, static_cast<PhysicsScene*>(w.scene));
        lua_pushlightuserdata(L, w.map.get());
        const int args = scene ? 4 : 3;
        EXPECT_EQ(lua_pcall(L, args, 0, 0), 0) << function << ": " << lua_tostring(L, -1);
        lua_settop(L, 0);
    };
    if (builder == Builder::Native) {
        baseline = GetTotalMemoryUsage();
        const char* lanes[] = {"end"};
        const TrafficSpawnerConfig config("S0", 1, 2, 2.0f, 4.0f, 36.0f, ArrayView<const char* const>(lanes, 1), true,
                                          1);
        w.spawner = std::make_unique<TrafficSpawner>(*w.vehicles, *w.ai, *w.ai->m_triggers, config);
        spawner = w.spawner.get();
        spawner->Start();
    } else {
        RegisterTutorialLuaTypes(L);
        EXPECT_TRUE(LuaDoString(w.lua, kTrafficScript, "traffic"));
        lua_gc(L, LUA_GCCOLLECT, 0);
        baseline = GetTotalMemoryUsage();
        lua_getglobal(L, "BuildTraffic");
        LuaPushPointer(L, &scriptScope.Get());
        lua_pushlightuserdata(L, w.vehicles);
        LuaPushPointer(L, const_cast<TriggerCollection*>(w.ai->m_triggers));
        EXPECT_EQ(lua_pcall(L, 3, 2, 0), 0) << lua_tostring(L, -1);
        spawner = test::LuaStackObject<TrafficSpawner>(L, -2);
        ai = test::LuaStackObject<TrafficAi>(L, -1);
        lua_settop(L, 0);
        if (!spawner || !ai) {
            ADD_FAILURE() << "the script built no traffic";
            return {};
        }
    }
    E2eRun run;
    std::vector<bool> active(w.pool.size(), false);
    std::vector<int> spawns(w.pool.size(), 0);
    std::vector<float> lastZ(w.pool.size(), 0.0f);
    float t = 0.0f, redSince = 0.0f;
    EXPECT_TRUE(spawner->m_initialFillPending);
    const int frames = int(std::lround(seconds / kE2eFrame));
    for (int frame = 0; frame < frames; ++frame) {
        const int phase = E2eSignalAt(t);
        if (phase != 0) redSince = t;
        w.SetPhase(phase);
        w.Touches();
        if (builder == Builder::Native)
            spawner->Update(kE2eFrame, *w.inputs, w.scene, w.map.get(), nullptr);
        else
            call("StepSpawner", kE2eFrame, true);
        w.Touches();
        if (builder == Builder::Native)
            ai->Update(kE2eFrame, *w.inputs, w.map.get(), w.lua, &w.signal, nullptr);
        else
            call("StepTraffic", kE2eFrame, false);
        for (u32 i = 0; i < w.pool.size(); ++i) {
            const GameVehicleId id = w.pool[i];
            const bool on = w.Vehicle(id).m_activeVisual;
            if (on && !active[i]) {
                ++run.spawned;
                if (++spawns[i] > 1) ++run.respawned;
                lastZ[i] = w.Body(id).GetTransform().rows[3].z;
            }
            if (!on && active[i]) ++run.released;
            active[i] = on;
            if (!on) continue;
            w.MoveCar(id, kE2eFrame);
            const Mat4 pose = w.Body(id).GetTransform();
            const float z = pose.rows[3].z;
            if (lastZ[i] < test::TrafficWorld::kStopLine && z >= test::TrafficWorld::kStopLine) {
                if (phase == 0 && t - redSince > 1.5f) ++run.enteredOnRed;
                if (phase == 2) ++run.enteredOnGreen;
            }
            lastZ[i] = z;
            for (u32 r = 0; r < 4; ++r) {
                for (float f : {pose.rows[r].x, pose.rows[r].y, pose.rows[r].z}) {
                    run.trace.push_back(f);
                    run.finite = run.finite && std::isfinite(f);
                }
            }
        }
        for (const TrafficAiState& s : ai->m_vehicleState) {
            for (float f : {s.adjustedSpeed, s.adjustedBrake, s.accelState, s.brakeState, s.steerState,
                            s.waypointDistance, s.queueDuration, s.steerTarget.x, s.steerTarget.z})
                run.finite = run.finite && std::isfinite(f);
            const float z = w.Body(s.vehicleId).GetTransform().rows[3].z;
            if (phase == 0 && s.queuePosition != 0) ++run.queuedAtRed;
            if (phase == 0 && z < test::TrafficWorld::kStopLine && z > test::TrafficWorld::kStopLine - 30.0f &&
                TrafficVehicleSpeed(*w.vehicles, s.vehicleId) < 1.0f)
                ++run.stoppedAtRed;
        }
        t += kE2eFrame;
    }
    lua_getglobal(w.lua.L, "names");
    const char* names = lua_tostring(w.lua.L, -1);
    run.names = names ? names : "";
    lua_pop(w.lua.L, 1);
    ai->Clear();
    scriptScope.Get().Unwind();
    lua_gc(L, LUA_GCCOLLECT, 0);
    w.spawner.reset();
    w.ai.reset();
    run.heapLeft = GetTotalMemoryUsage() - baseline;
    return run;
}

TEST(TrafficEndToEnd, AMinuteOfTrafficThroughSignalsAndARoundabout) {
    const E2eRun first = RunTraffic(60.0f);
    printf(
        "traffic: %d spawned, %d released, %d respawned; %d car-frames queued and %d standing at red, "
        "%d entries on green\n",
        first.spawned, first.released, first.respawned, first.queuedAtRed, first.stoppedAtRed, first.enteredOnGreen);
    EXPECT_TRUE(first.finite);
    EXPECT_EQ(first.names, "A1,X,B1");
    EXPECT_GE(first.spawned, 4);    // in bursts
    EXPECT_GE(first.released, 2);   // courses finished, back to the pool
    EXPECT_GE(first.respawned, 1);  // and taken again
    EXPECT_GT(first.stoppedAtRed, 0);
    EXPECT_GT(first.queuedAtRed, 0);
    EXPECT_GT(first.enteredOnGreen, 0);
    EXPECT_EQ(first.enteredOnRed, 0);

    // A second run with the same seeds ends the same.
    const E2eRun second = RunTraffic(60.0f);
    ASSERT_EQ(first.trace.size(), second.trace.size());
    EXPECT_EQ(std::memcmp(first.trace.data(), second.trace.data(), first.trace.size() * sizeof(float)), 0);
}

// A lesson script's traffic, built in its scope and updated through the
// tutorial functions, drives exactly as the native one and gives its scope
// everything back.
TEST(TrafficEndToEnd, AScriptBuildsAndDrivesTheSameTraffic) {
    const E2eRun native = RunTraffic(10.0f);
    const E2eRun scripted = RunTraffic(10.0f, Builder::Script);
    EXPECT_GE(scripted.spawned, 2);
    EXPECT_EQ(scripted.spawned, native.spawned);
    EXPECT_TRUE(scripted.finite);
    ASSERT_EQ(scripted.trace.size(), native.trace.size());
    EXPECT_EQ(std::memcmp(scripted.trace.data(), native.trace.data(), native.trace.size() * sizeof(float)), 0);
    // What the cars themselves took on the road stays the world's.
    EXPECT_EQ(scripted.heapLeft, native.heapLeft);
}

// More traffic cars than a frame has device inputs: each has an input row
// of its own, and every one of them drives off.
TEST(TrafficEndToEnd, SixTrafficCarsStandingInLineAllDriveOff) {
    GetThreadRandom().seed(42);
    SeedRand(7);
    test::TrafficWorld w(7);
    ASSERT_EQ(w.pool.size(), 6u);
    ASSERT_GE(w.inputs->Count(), 7u);
    w.SetPhase(2);
    std::vector<float> startZ;
    for (u32 i = 0; i < w.pool.size(); ++i) {
        w.Place(w.pool[i], 45.0f - 12.0f * float(i));
        startZ.push_back(w.Body(w.pool[i]).GetTransform().rows[3].z);
    }
    for (int frame = 0; frame < int(std::lround(5.0f / kE2eFrame)); ++frame) {
        w.Touches();
        w.ai->Update(kE2eFrame, *w.inputs, w.map.get(), w.lua, &w.signal, nullptr);
        for (GameVehicleId id : w.pool) w.MoveCar(id, kE2eFrame);
    }
    for (u32 i = 0; i < w.pool.size(); ++i)
        EXPECT_GT(w.Body(w.pool[i]).GetTransform().rows[3].z - startZ[i], 0.25f) << "car " << i + 1;
    w.ai->Clear();
}

}  // namespace
}  // namespace tavik
