// A three-car race on the sample track "ring" on the real game loop: the
// set-up leaves every car hidden with its physics off, and once the race
// has started every car is shown and simulated.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "app/loop/game_loop_rig.h"
#include "scene/gameframedata.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "loop/game_states.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

struct CarSeen {
    bool visible = false;
    bool simulated = false;
    TVec3<float> position;  // of the last tick's result
    TVec3<float> packed;
};

// Written on the Lua thread's worker, read after the run.
struct RacePlan {
    u32 framesRacing = 0;
    bool quitRaised = false;
    std::vector<CarSeen> cars;
    TVec3<float> minPosition, maxPosition;  // the vehicle table's packing volume
};
RacePlan* s_racePlan = nullptr;

// Frames the cars get after the start before they are looked at.
constexpr u32 kFramesToDrive = 150;

struct RaceSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        RacePlan& plan = *s_racePlan;
        const GameplayData* gameplay = frame.scene->m_gameplay;
        if (plan.quitRaised || !gameplay || !gameplay->m_gameplay || !gameplay->m_vehicles) return;
        if (!gameplay->m_gameplay->m_raceStarted || ++plan.framesRacing < kFramesToDrive) return;
        const GameVehicleSystem& vehicles = *gameplay->m_vehicles;
        for (u32 slot = 0; slot < vehicles.Capacity(); ++slot) {
            const GameVehicleId id = vehicles.GetVehicleId(slot);
            if (!id.IsValid()) continue;
            const VehiclePhysicsResult* result = vehicles.GetPhysicsResult(id);
            CarSeen seen{vehicles.GetVisibleVehicle(slot) == id, result != nullptr, {}, {}};
            if (result) {
                const TVec4<float>& p = result->transform[3];
                seen.position = {p.x, p.y, p.z};
                seen.packed = result->packedPosition;
            }
            plan.cars.push_back(seen);
        }
        plan.minPosition = vehicles.m_minPosition;
        plan.maxPosition = vehicles.m_maxPosition;
        systems.m_quit = 1;
        plan.quitRaised = true;
    }
};

TEST(RaceLoop, EveryCarOfAThreeCarRaceIsShownAndSimulated) {
    Watchdog watchdog(240);
    LogCapture log;
    RacePlan plan;
    s_racePlan = &plan;
    GameLoopRig rig;
    rig.RaceOnRing();
    std::atomic<bool> done{false};
    rig.RunGameStates<SteeredPlayState<RaceSteer>>(done);
    s_racePlan = nullptr;

    EXPECT_TRUE(done);
    ASSERT_TRUE(plan.quitRaised) << "the race never started";
    ASSERT_EQ(plan.cars.size(), 3u) << "one local driver and two AI drivers";
    for (size_t i = 0; i < plan.cars.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(plan.cars[i].visible);
        EXPECT_TRUE(plan.cars[i].simulated);
        // Packed inside the track's bounds and back within one 24-bit step.
        for (u32 a = 0; a < 3; ++a) {
            const float extent = plan.maxPosition[a] - plan.minPosition[a];
            ASSERT_GT(extent, 0.0f) << "axis " << a;
            const float packed = plan.cars[i].packed[a];
            EXPECT_GT(packed, 0.0f) << "axis " << a;
            EXPECT_LT(packed, 16777216.0f) << "axis " << a;
            const double unpacked = double(plan.minPosition[a]) + double(packed) * std::ldexp(double(extent), -24);
            EXPECT_NEAR(unpacked, plan.cars[i].position[a], std::ldexp(double(extent), -23) + 1e-4) << "axis " << a;
        }
    }
    // The cars' per-frame script calls (aerodynamics, HUD, menus) all find
    // their functions in the sample content.
    EXPECT_EQ(log.Count("Assertion failure"), 0);
    EXPECT_EQ(log.Count(" : ERROR : "), 0);
}

}  // namespace
}  // namespace tavik::test
