// A three-car race on the sample track "ring" on the real game loop: the
// set-up leaves every car hidden with its physics off, and once the race
// has started every car is shown and simulated.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "app/loop/game_loop_rig.h"
#include "gameplay/gameplay_backup.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "loop/game_states.h"
#include "scene/gameframedata.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "tavik/phys/physx_actor.h"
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
    // The race backed up once the cars have driven, restored a second later.
    std::vector<u64> backupWords = std::vector<u64>(GameplayBackup::kWords);
    GameplayBackup backup{backupWords.data(), 0, 0.0};
    bool backedUp = false, restored = false;
    std::vector<TVec3<float>> backedUpAt;  // by slot of a valid id, as plan.cars
    double backedUpTime = 0.0;             // simulated seconds at the backup
    std::vector<TVec3<float>> beforeRestore;
    std::vector<TVec3<float>> restoredTo;
};
RacePlan* s_racePlan = nullptr;

// Frames the cars get after the start before they are looked at, and
// before the backup taken then is restored, at least kSecondsToRestore
// simulated seconds later: the game steps on the wall clock, so a frame
// count alone gives a busy machine and an idle one different distances.
constexpr u32 kFramesToDrive = 150;
constexpr u32 kFramesToRestore = 60;
constexpr double kSecondsToRestore = 1.5;

std::vector<TVec3<float>> CarPositions(const GameVehicleSystem& vehicles, bool bodies) {
    std::vector<TVec3<float>> out;
    for (u32 slot = 0; slot < vehicles.Capacity(); ++slot) {
        const GameVehicleId id = vehicles.GetVehicleId(slot);
        const GameVehicle* v = id.IsValid() ? vehicles.Find(id) : nullptr;
        if (!v) continue;
        const TVec4<float> p = bodies && v->m_body ? v->m_body->GetTransform()[3] : v->m_physicsResult.transform[3];
        out.push_back({p.x, p.y, p.z});
    }
    return out;
}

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

// The same race, backed up after the cars have driven and restored a
// second later: every car is back where the backup found it.
struct RestoreSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        RacePlan& plan = *s_racePlan;
        GameScene& scene = *frame.scene;
        GameplayData* gameplay = scene.m_gameplay;
        if (plan.quitRaised || !gameplay || !gameplay->m_gameplay || !gameplay->m_vehicles || !scene.m_userInputs)
            return;
        if (!gameplay->m_gameplay->m_raceStarted) return;
        ++plan.framesRacing;
        const double now = gameplay->m_physicsScene ? gameplay->m_physicsScene->m_stepper.m_time.simulatedTime : 0.0;
        HeapScope scratch(8u << 20);
        if (plan.framesRacing == kFramesToDrive) {
            plan.backedUp = WriteGameplayBackup(plan.backup, scratch.Get(), *scene.m_userInputs, *gameplay, 0.0);
            plan.backedUpAt = CarPositions(*gameplay->m_vehicles, false);
            plan.backedUpTime = now;
            plan.minPosition = gameplay->m_vehicles->m_minPosition;
            plan.maxPosition = gameplay->m_vehicles->m_maxPosition;
        } else if (plan.framesRacing >= kFramesToDrive + kFramesToRestore &&
                   now - plan.backedUpTime >= kSecondsToRestore) {
            plan.beforeRestore = CarPositions(*gameplay->m_vehicles, true);
            plan.restored = ReadGameplayBackup(plan.backup, scratch.Get(), *scene.m_userInputs, *gameplay, nullptr);
            plan.restoredTo = CarPositions(*gameplay->m_vehicles, true);
            systems.m_quit = 1;
            plan.quitRaised = true;
        }
    }
};

// The three-car race on "ring" through the game's states, steered by Steer.
template <class Steer>
void RunRace(RacePlan& plan) {
    s_racePlan = &plan;
    GameLoopRig rig;
    rig.RaceOnRing();
    std::atomic<bool> done{false};
    rig.RunGameStates<SteeredPlayState<Steer>>(done);
    s_racePlan = nullptr;
    EXPECT_TRUE(done);
}

TEST(RaceLoop, EveryCarOfAThreeCarRaceIsShownAndSimulated) {
    Watchdog watchdog(240);
    LogCapture log;
    RacePlan plan;
    RunRace<RaceSteer>(plan);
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

TEST(RaceLoop, ARestoredVehicleTablePutsEveryCarWhereItWas) {
    Watchdog watchdog(240);
    LogCapture log;
    RacePlan plan;
    RunRace<RestoreSteer>(plan);
    ASSERT_TRUE(plan.quitRaised) << "the race never started";
    ASSERT_TRUE(plan.backedUp);
    ASSERT_TRUE(plan.restored);
    ASSERT_EQ(plan.backedUpAt.size(), 3u);
    ASSERT_EQ(plan.restoredTo.size(), 3u);
    ASSERT_EQ(plan.beforeRestore.size(), 3u);
    float farthest = 0.0f;
    for (size_t i = 0; i < plan.backedUpAt.size(); ++i) {
        const TVec3<float> d{plan.beforeRestore[i].x - plan.backedUpAt[i].x,
                             plan.beforeRestore[i].y - plan.backedUpAt[i].y,
                             plan.beforeRestore[i].z - plan.backedUpAt[i].z};
        farthest = std::max(farthest, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    EXPECT_GT(farthest, 1.0f) << "the cars drove on after the backup";
    for (size_t i = 0; i < plan.backedUpAt.size(); ++i) {
        for (u32 a = 0; a < 3; ++a) {
            const double extent = double(plan.maxPosition[a]) - double(plan.minPosition[a]);
            ASSERT_GT(extent, 0.0) << "axis " << a;
            // Inside the code it was backed up in: the restore packs back to that code.
            EXPECT_NEAR(plan.restoredTo[i][a], plan.backedUpAt[i][a], std::ldexp(extent, -24) + 1e-4)
                << "car " << i << " axis " << a;
        }
    }
    EXPECT_EQ(log.Count("Assertion failure"), 0);
    EXPECT_EQ(log.Count(" : ERROR : "), 0);
}

}  // namespace
}  // namespace tavik::test
