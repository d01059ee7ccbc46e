// The whole game's frames once warm, towards taking nothing from the heap:
// every thread's engine heap and operator new blocks counted over two steady
// frames of a race on the sample track "ring" with a full grid. The race is
// recorded, which steps its simulation by a fixed 1/60 s a frame (as the
// unpaced race benchmark does), so the counted frames are the same simulated
// frames however loaded the machine is.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/loop/game_loop_rig.h"
#include "d3d11/d3d11.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "hud/pause_menu.h"
#include "scene/game_scene.h"
#include "support/heap_block_count.h"

namespace tavik::test {
namespace {

// Frames of racing before the count: trails fill, scopes reach their size,
// and the pack has spread out. Until then the cars keep meeting for the first
// time, and each new pair makes Bullet grow its own pair caches and manifold
// lists (inside Bullet, out of our reach); the record also grows its store now
// and then. The fixed step puts both at the same frames on any machine, and
// the count sits well clear of them.
constexpr u32 kWarmFrames = 340;
constexpr u32 kCountedFrames = 2;
// Per-frame paths take nothing from the heap. To find what did, run with
// TAVIK_HEAP_STACKS set in the address build: each block prints its stack.

// What the counted frames show: a race or the start-up hub with its main
// menu, on the journal-only back end or drawn on the GL one. A race is
// counted twice: racing, then with its pause menu open.
struct Case {
    const char* name;
    bool race;
    bool gl = false;
};
// The play state reports its frame rate once a second of wall clock for its
// first five seconds (a log line, which takes a block). Each warm frame lasts
// at least this long, so the reports are over by the count on a fast machine
// too: the warm frames hold five seconds of reports with room to spare.
constexpr std::chrono::milliseconds kWarmFrameTime{20};
// The pause menu opens just after the race's count and is counted this many
// frames later, so its first showing is warm.
constexpr u32 kMenuWarmFrames = kWarmFrames / 2;
constexpr u32 kMenuOpenFrame = kWarmFrames + kCountedFrames;
// The frames each count starts at: racing (or the hub), then the pause menu.
constexpr u32 kCountStart[] = {kWarmFrames, kMenuOpenFrame + kMenuWarmFrames};

// One count's result.
struct Counted {
    s64 blocks = -1;
    std::string sizes;
    bool menuOpen = false;  // the pause menu, at the count's end
};
// Written on the Lua thread's worker, read after the run.
struct FrameCount {
    const Case* scenario = nullptr;
    u32 frames = 0;
    bool quitRaised = false;
    std::chrono::steady_clock::time_point lastWarmFrame{};
    Counted counted[2];
    u32 counts = 0;  // the counts this scenario takes
    HeapBlockCount* counting = nullptr;
};
FrameCount* s_count = nullptr;

struct CountingSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        FrameCount& c = *s_count;
        if (c.quitRaised) return;
        GameScene& scene = *frame.scene;
        if (c.scenario->race) {
            const GameplayData* gameplay = scene.m_gameplay;
            if (!gameplay || !gameplay->m_gameplay || !gameplay->m_gameplay->m_raceStarted) return;
        } else if (frame.sceneTransition->prevScene || !scene.m_ui.m_hubMenu) {
            return;
        }
        // The same point of each frame, so a count spans whole frames.
        const u32 n = c.frames++;
        if (n < kWarmFrames) {
            std::this_thread::sleep_until(c.lastWarmFrame + kWarmFrameTime);
            c.lastWarmFrame = std::chrono::steady_clock::now();
        }
        PauseMenu* pause = scene.m_ui.m_pauseMenu;
        for (u32 k = 0; k < c.counts; ++k) {
            if (n == kCountStart[k]) c.counting = new HeapBlockCount;
            if (n != kCountStart[k] + kCountedFrames) continue;
            Counted& result = c.counted[k];
            result.blocks = c.counting->Stop();
            result.menuOpen = pause && pause->m_model && pause->m_model->IsOpen();
            for (u32 i = 0; i < HeapBlockCount::kSizesKept && i < result.blocks; ++i)
                result.sizes += std::to_string(c.counting->Size(i)) + " ";
            delete c.counting;
            c.counting = nullptr;
            if (k + 1 == c.counts) {
                systems.m_quit = 1;
                c.quitRaised = true;
                return;
            }
        }
        // After the first count, outside it.
        if (c.scenario->race && n == kMenuOpenFrame && pause && pause->m_model)
            pause->m_model->m_state.push_back(PauseMenuM::Pause);
    }
};

TEST(FrameAllocations, TwoSteadyFramesTakeNoHeapBlocks) {
    const Case cases[] = {
        {"a race of 20 cars", true},
        {"the hub's main menu", false},
        {"the hub's main menu drawn on the GL back end", false, true},
    };
    for (const Case& scenario : cases) {
        SCOPED_TRACE(scenario.name);
#ifdef __SANITIZE_THREAD__
        if (scenario.gl) continue;  // the GL back end does not run under ThreadSanitizer
#endif
        Watchdog watchdog(600);
        FrameCount count;
        count.scenario = &scenario;
        count.counts = scenario.race ? 2 : 1;
        s_count = &count;
        GameLoopRig rig;
        if (scenario.race) {
            rig.RaceOnRing();
            rig.config.sceneConfig.raceRules.numRacers = 20;
            rig.config.sceneConfig.recordGame = true;
        }
        std::atomic<bool> done{false};
        // The device is made in the run; a GL one on a machine without EGL
        // falls back to the journal with a warning.
        if (scenario.gl) d3d11shim::SetBackEnd(d3d11shim::BackEnd::GL);
        rig.RunGameStates<SteeredPlayState<CountingSteer>>(done);
        if (scenario.gl) d3d11shim::SetBackEnd(d3d11shim::BackEnd::JournalOnly);
        s_count = nullptr;
        ASSERT_TRUE(done);
        ASSERT_TRUE(count.quitRaised) << "the scene never ran " << kCountStart[count.counts - 1] + kCountedFrames
                                      << " frames";
        for (u32 k = 0; k < count.counts; ++k) {
            const Counted& result = count.counted[k];
            const bool menu = k == 1;
            const char* what = menu ? " with the pause menu open" : "";
            SCOPED_TRACE(what);
            EXPECT_EQ(result.menuOpen, menu);
            EXPECT_EQ(result.blocks, 0) << "first block sizes: " << result.sizes;
            std::printf("%s%s: heap blocks over %u steady frames: %lld\n", scenario.name, what, kCountedFrames,
                        static_cast<long long>(result.blocks));
        }
    }
}

}  // namespace
}  // namespace tavik::test
