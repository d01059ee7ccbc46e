// Lesson traffic end to end: a spawner and the traffic AI on a road through
// a signalled crossing and a roundabout, with a Lua signal cycling red,
// yellow and green, for a minute of frames at 30 per second.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/tutorial/traffic_world.h"
#include "tavik/core/math/random.h"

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
};

// The player and three pooled cars: the frame's inputs have four entries.
E2eRun RunTraffic(float seconds) {
    GetThreadRandom().seed(42);
    SeedRand(7);
    test::TrafficWorld w(4);
    const char* lanes[] = {"end"};
    const TrafficSpawnerConfig config("S0", 1, 2, 2.0f, 4.0f, 36.0f, ArrayView<const char* const>(lanes, 1), true, 1);
    w.spawner = std::make_unique<TrafficSpawner>(*w.vehicles, *w.ai, *w.ai->m_triggers, config);
    E2eRun run;
    std::vector<bool> active(w.pool.size(), false);
    std::vector<int> spawns(w.pool.size(), 0);
    std::vector<float> lastZ(w.pool.size(), 0.0f);
    float t = 0.0f, redSince = 0.0f;
    w.spawner->Start();
    EXPECT_TRUE(w.spawner->m_initialFillPending);
    const int frames = int(std::lround(seconds / kE2eFrame));
    for (int frame = 0; frame < frames; ++frame) {
        const int phase = E2eSignalAt(t);
        if (phase != 0) redSince = t;
        w.SetPhase(phase);
        w.Touches();
        w.spawner->Update(kE2eFrame, *w.inputs, w.scene, w.map.get(), nullptr);
        w.Touches();
        w.ai->Update(kE2eFrame, *w.inputs, w.map.get(), w.lua, &w.signal, nullptr);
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
        for (const TrafficAiState& s : w.ai->m_vehicleState) {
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
    w.ai->Clear();
    return run;
}

TEST(TrafficEndToEnd, AMinuteOfTrafficThroughSignalsAndARoundabout) {
    const E2eRun first = RunTraffic(60.0f);
    printf("traffic: %d spawned, %d released, %d respawned; %d car-frames queued and %d standing at red, "
           "%d entries on green\n",
           first.spawned, first.released, first.respawned, first.queuedAtRed, first.stoppedAtRed,
           first.enteredOnGreen);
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
