// Headless races on the sample track "ring" on the real game loop, from
// start-up to some seconds of racing, in a scratch home and user folder.
// Each iteration loads the game afresh; only the racing is timed.
//
// Race: one local driver (no inputs) and AI drivers following the sample
// lap. The game's clock is the wall clock, so the physics keeps pace (1
// simulated second per wall second) until a frame costs more than the steps
// it may catch up; the counter shows how far it falls behind.
//
// UnpacedRace: every racer an AI driver on the full grid (the local player
// watches), the scene recording, which steps 1/60 s of simulation per frame
// whatever the wall clock says, on the journal-only back end (a headless
// server or a fast-forwarded replay draws no pixel), with as many main
// workers as the game takes on the cores the process was given (1 to 4):
// simulated seconds per wall second, frames and ticks per wall second, and
// the cars that drove more than 100 m. Both report the cores the process
// was given (its CPU affinity, as `taskset` sets it), not the machine's;
// TAVIK_BENCH_SERIAL_CARS=1 keeps each tick's car steps on one worker;
// TAVIK_BENCH_DRAW_EVERY=N draws one frame in N (nobody watches).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "../bench_smoke.h"
#include "app/loop/game_loop_rig.h"
#include "core/os/os_thread.h"
#include "d3d11/d3d11.h"
#include "race_home.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "scene/game_scene.h"
#include "tavik/core/log.h"
#include "tavik/phys/physx_scene.h"
#include "tavik/phys/vehicle_system.h"
#include "vehicle/game_vehicle.h"

namespace tavik::test {
namespace {

using Clock = std::chrono::steady_clock;

// Wall seconds of racing measured per race.
constexpr double kRacingSeconds = 5.0;

// Written on the Lua thread's worker, read after the run.
struct RaceClock {
    bool started = false;
    bool quitRaised = false;
    Clock::time_point wallStart;
    double simulatedStart = 0.0;
    double wall = 0.0;
    double simulated = 0.0;
};
RaceClock* s_clock = nullptr;

struct ClockSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        RaceClock& clock = *s_clock;
        const GameplayData* gameplay = frame.scene->m_gameplay;
        if (clock.quitRaised || !gameplay || !gameplay->m_gameplay || !gameplay->m_physicsScene) return;
        if (!gameplay->m_gameplay->m_raceStarted) return;
        const double simulated = gameplay->m_physicsScene->m_stepper.m_time.simulatedTime;
        const Clock::time_point now = Clock::now();
        if (!clock.started) {
            clock.started = true;
            clock.wallStart = now;
            clock.simulatedStart = simulated;
            return;
        }
        clock.wall = std::chrono::duration<double>(now - clock.wallStart).count();
        clock.simulated = simulated - clock.simulatedStart;
        if (clock.wall < kRacingSeconds) return;
        systems.m_quit = 1;
        clock.quitRaised = true;
    }
};

void Race(benchmark::State& state) {
    if (!PrepareHome()) {
        state.SkipWithError("no scratch home with the sample lap");
        return;
    }
    const u32 racers = u32(state.range(0));
    double wall = 0.0, simulated = 0.0;
    for (auto _ : state) {
        RaceClock clock;
        s_clock = &clock;
        GameLoopRig rig;
        rig.config.sceneConfig.scene = "ring";
        rig.config.sceneConfig.raceRules.winCondition = GameRules::FreeForAll;
        rig.config.sceneConfig.raceRules.numRacers = racers;
        rig.Run(NewGameState<StartupState<SteeredPlayState<ClockSteer>>>(&rig.config.sceneConfig));
        s_clock = nullptr;
        if (!clock.quitRaised) {
            state.SkipWithError("the race never started");
            return;
        }
        state.SetIterationTime(clock.wall);
        wall += clock.wall;
        simulated += clock.simulated;
    }
    state.counters["simulated_s_per_wall_s"] = wall > 0.0 ? simulated / wall : 0.0;
    state.counters["cores"] = double(os::ProcessorCount());
    state.counters["cars"] = double(racers);
}
BENCHMARK(Race)->Arg(3)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Simulated seconds of racing per unpaced race.
constexpr double kUnpacedSeconds = 20.0;
// Enough for the smoke pass to step every part of the race loop.
constexpr double kSmokeSeconds = 2.0;
constexpr float kMovedMetres = 100.0f;
constexpr u32 kMaxCars = 64;

// Written on the Lua thread's worker, read after the run.
struct UnpacedRun {
    bool started = false;
    bool quitRaised = false;
    Clock::time_point wallStart;
    double simulatedStart = 0.0;
    u32 stepsStart = 0;
    double wall = 0.0;
    double simulated = 0.0;
    u32 frames = 0;
    u32 ticks = 0;
    TVec4<float> last[kMaxCars];
    float driven[kMaxCars] = {};
    bool seen[kMaxCars] = {};
};
UnpacedRun* s_unpaced = nullptr;

struct UnpacedSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        UnpacedRun& run = *s_unpaced;
        const GameplayData* gameplay = frame.scene->m_gameplay;
        if (run.quitRaised || !gameplay || !gameplay->m_gameplay || !gameplay->m_physicsScene ||
            !gameplay->m_vehicles)
            return;
        if (!gameplay->m_gameplay->m_raceStarted) return;
        const FixedTimeStepper::Time& clock = gameplay->m_physicsScene->m_stepper.m_time;
        const Clock::time_point now = Clock::now();
        GameVehicleSystem& vehicles = *gameplay->m_vehicles;
        for (GameVehicleSystem::Iterator it = vehicles.begin(); it != vehicles.end(); ++it) {
            const u32 slot = it.Index();
            if (slot >= kMaxCars) continue;
            Mat4 pose;
            vehicles.GetTransform(it.GetId(), pose);
            const TVec4<float> at = pose[3];
            if (run.seen[slot]) {
                const float dx = at.x - run.last[slot].x, dy = at.y - run.last[slot].y, dz = at.z - run.last[slot].z;
                run.driven[slot] += std::sqrt(dx * dx + dy * dy + dz * dz);
            }
            run.last[slot] = at;
            run.seen[slot] = true;
        }
        if (!run.started) {
            run.started = true;
            run.wallStart = now;
            run.simulatedStart = clock.simulatedTime;
            run.stepsStart = clock.totalSteps;
            return;
        }
        ++run.frames;
        run.wall = std::chrono::duration<double>(now - run.wallStart).count();
        run.simulated = clock.simulatedTime - run.simulatedStart;
        run.ticks = clock.totalSteps - run.stepsStart;
        if (run.simulated < (bench::SmokeRun() ? kSmokeSeconds : kUnpacedSeconds)) return;
        systems.m_quit = 1;
        run.quitRaised = true;
    }
};

void UnpacedRace(benchmark::State& state) {
    if (!PrepareHome()) {
        state.SkipWithError("no scratch home with the sample lap");
        return;
    }
    const u32 racers = u32(state.range(0));
    const s32 workers = s32(std::clamp(os::ProcessorCount(), 1u, 4u));
    // TAVIK_BENCH_SERIAL_CARS=1 times the model step with every car on one worker.
    g_vehicleCarHelpers = std::getenv("TAVIK_BENCH_SERIAL_CARS") ? 0 : 1;
    const char* drawEvery = std::getenv("TAVIK_BENCH_DRAW_EVERY");
    g_unwatchedDrawInterval = drawEvery ? std::clamp(std::atoi(drawEvery), 1, 1000) : 1;
    const d3d11shim::BackEnd backEnd = d3d11shim::GetBackEnd();
    d3d11shim::SetBackEnd(d3d11shim::BackEnd::JournalOnly);
    double wall = 0.0, simulated = 0.0, frames = 0.0, ticks = 0.0;
    u32 moved = 0;
    for (auto _ : state) {
        auto run = std::make_unique<UnpacedRun>();
        s_unpaced = run.get();
        GameLoopRig rig;
        rig.workers = workers;
        GameSceneConfig& scene = rig.config.sceneConfig;
        SetUpUnpacedRace(scene, racers);
        rig.Run(NewGameState<StartupState<SteeredPlayState<UnpacedSteer>>>(&scene));
        s_unpaced = nullptr;
        if (!run->quitRaised) {
            d3d11shim::SetBackEnd(backEnd);
            g_vehicleCarHelpers = 1;
            g_unwatchedDrawInterval = 1;
            state.SkipWithError("the race never started");
            return;
        }
        state.SetIterationTime(run->wall);
        wall += run->wall;
        simulated += run->simulated;
        frames += double(run->frames);
        ticks += double(run->ticks);
        moved = 0;
        for (u32 i = 0; i < kMaxCars; ++i) moved += run->driven[i] > kMovedMetres ? 1u : 0u;
    }
    state.counters["simulated_s_per_wall_s"] = wall > 0.0 ? simulated / wall : 0.0;
    state.counters["frames_per_s"] = wall > 0.0 ? frames / wall : 0.0;
    state.counters["ticks_per_s"] = wall > 0.0 ? ticks / wall : 0.0;
    state.counters["cars"] = double(racers);
    state.counters["cars_moved_100m"] = double(moved);
    state.counters["main_workers"] = double(workers);
    state.counters["cores"] = double(os::ProcessorCount());
    state.counters["car_helpers"] = double(int(g_vehicleCarHelpers));
    state.counters["draw_every"] = double(int(g_unwatchedDrawInterval));
    g_vehicleCarHelpers = 1;
    g_unwatchedDrawInterval = 1;
    d3d11shim::SetBackEnd(backEnd);
}
BENCHMARK(UnpacedRace)->Arg(3)->Arg(8)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tavik::test
