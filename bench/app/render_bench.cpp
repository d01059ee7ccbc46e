// RenderData::Render of the sample race's frames on the Direct3D 11 stand-in:
// a headless race on "ring" with 3 and 20 cars on the real game loop, and
// each frame's Render timed once the race runs and a second has warmed it
// up. Reports µs per frame (the time column; budget_share against 16.7 ms)
// and the heap blocks taken on the render thread inside Render per frame:
// every engine heap block, the global operator new's included, also those
// the Direct3D 11 stand-in takes for its own bookkeeping, where a driver
// would use its own memory, and those of any pool job the thread runs while
// Render waits.
//
// The game calls Render from the scene's render task; the link wraps that
// call (--wrap of Render's symbol, this runner only) so the bench times
// exactly the call the game makes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "app/loop/game_loop_rig.h"
#include "config/race_rules.h"
#include "scene/gameframedata.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "race_home.h"
#include "render/render_data.h"
#include "scene/game_scene.h"
#include "tavik/core/heap.h"

namespace tavik {

// RenderData::Render as the linker names it.
#define TAVIK_RENDER_SYMBOL \
    _ZN5tavik10RenderData6RenderERNS_5ScopeERNS_11GameSystemsERNS_8internal8ThreadIdERKNS_9FrameTimeERNS_13GameFrameDataERKNS_11GameSceneUiENS_9ArrayViewIKNS_3PtrINS_17LessonModuleHooksEEEEERKNS_9RaceRulesE
#define TAVIK_CONCAT_(a, b) a##b
#define TAVIK_CONCAT(a, b) TAVIK_CONCAT_(a, b)

extern "C" void TAVIK_CONCAT(__real_, TAVIK_RENDER_SYMBOL)(RenderData* self, Scope& scope, GameSystems& systems,
                                                          internal::ThreadId& thread, const FrameTime& timer,
                                                          GameFrameData& frame, const GameSceneUi& ui,
                                                          ArrayView<const Ptr<LessonModuleHooks>> tutorials,
                                                          const RaceRules& rules);

// Apart from the race benchmark's names, which share this runner's unity files.
namespace test::render_bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kRacingSeconds = 4.0;
constexpr double kWarmSeconds = 1.0;

// Set on the Lua thread, read by the render task.
std::atomic<bool> s_measuring{false};
// The render task's own figures.
u64 s_frames = 0;
double s_seconds = 0.0;
u64 s_blocks = 0;
thread_local bool t_inRender = false;

internal::RawHeapHooks s_heap{};
void* CountingAlloc(u64 size) {
    if (t_inRender) ++s_blocks;
    return s_heap.alloc(size);
}
void CountingFree(void* p) { s_heap.free(p); }

using RenderClock = RaceStartClock;
RenderClock* s_clock = nullptr;

// Starts the measurement a second into the race and ends the race after
// a few more.
struct RenderSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        const double seconds = s_clock->Seconds(frame, Clock::now());
        if (seconds < 0.0) return;
        s_measuring = seconds >= kWarmSeconds;
        if (seconds >= kWarmSeconds + kRacingSeconds) systems.m_quit = 1;
    }
};

void RenderOfRace(benchmark::State& state) {
    if (!PrepareHome()) {
        state.SkipWithError("no scratch home with the sample lap");
        return;
    }
    const u32 racers = u32(state.range(0));
    u64 frames = 0, blocks = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        RenderClock clock;
        s_clock = &clock;
        s_measuring = false;
        s_frames = 0;
        s_seconds = 0.0;
        s_blocks = 0;
        s_heap = internal::SetRawHeapHooks({&CountingAlloc, &CountingFree});
        GameLoopRig rig;
        rig.config.sceneConfig.scene = "ring";
        rig.config.sceneConfig.raceRules.winCondition = GameRules::FreeForAll;
        rig.config.sceneConfig.raceRules.numRacers = racers;
        rig.Run(NewGameState<StartupState<SteeredPlayState<RenderSteer>>>(&rig.config.sceneConfig));
        internal::SetRawHeapHooks(s_heap);
        s_clock = nullptr;
        if (!clock.started || s_frames == 0) {
            state.SkipWithError(clock.started ? "no Render call reached the bench (is the link's wrap in place?)"
                                              : "the race never started");
            return;
        }
        state.SetIterationTime(s_seconds / double(s_frames));
        frames += s_frames;
        seconds += s_seconds;
        blocks += s_blocks;
    }
    const double perFrame = frames ? seconds / double(frames) : 0.0;
    state.counters["frames"] = double(frames);
    state.counters["budget_share"] = perFrame / (1.0 / 60.0);
    state.counters["heap_blocks_per_frame"] = frames ? double(blocks) / double(frames) : 0.0;
    state.counters["cars"] = double(racers);
}
BENCHMARK(RenderOfRace)->Arg(3)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace test::render_bench

extern "C" void TAVIK_CONCAT(__wrap_, TAVIK_RENDER_SYMBOL)(RenderData* self, Scope& scope, GameSystems& systems,
                                                          internal::ThreadId& thread, const FrameTime& timer,
                                                          GameFrameData& frame, const GameSceneUi& ui,
                                                          ArrayView<const Ptr<LessonModuleHooks>> tutorials,
                                                          const RaceRules& rules) {
    namespace rb = test::render_bench;
    if (!rb::s_measuring) {
        TAVIK_CONCAT(__real_, TAVIK_RENDER_SYMBOL)(self, scope, systems, thread, timer, frame, ui, tutorials, rules);
        return;
    }
    rb::t_inRender = true;
    const auto start = rb::Clock::now();
    TAVIK_CONCAT(__real_, TAVIK_RENDER_SYMBOL)(self, scope, systems, thread, timer, frame, ui, tutorials, rules);
    rb::s_seconds += std::chrono::duration<double>(rb::Clock::now() - start).count();
    rb::t_inRender = false;
    ++rb::s_frames;
}

}  // namespace tavik
