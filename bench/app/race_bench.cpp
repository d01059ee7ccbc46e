// Headless races on the sample track "ring" on the real game loop: one local
// driver (no inputs) and the AI drivers following the sample lap, from
// start-up to a few seconds of racing, in a scratch home and user folder.
// The game's clock is the wall clock, so the physics keeps pace (1 simulated
// second per wall second) until a frame costs more than the steps it may
// catch up; the counter shows how far it falls behind. Each iteration loads
// the game afresh; only the racing is timed.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/loop/game_loop_rig.h"
#include "race_home.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "scene/game_scene.h"
#include "tavik/core/log.h"
#include "tavik/phys/physx_scene.h"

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
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.counters["cars"] = double(racers);
}
BENCHMARK(Race)->Arg(3)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tavik::test
