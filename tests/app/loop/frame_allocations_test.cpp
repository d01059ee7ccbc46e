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
// menu, and whether the race's pause menu is open.
struct Case {
    const char* name;
    bool race;
    bool pauseMenu;
};
// The play state reports its frame rate once a second of wall clock for its
// first five seconds (a log line, which takes a block). Each warm frame lasts
// at least this long, so the reports are over by the count on a fast machine
// too: the warm frames hold five seconds of reports with room to spare.
constexpr std::chrono::milliseconds kWarmFrameTime{20};
// The pause menu opens well before the count, so its first showing is warm.
constexpr u32 kMenuFrame = kWarmFrames / 2;

// Written on the Lua thread's worker, read after the run.
struct FrameCount {
    const Case* scenario = nullptr;
    u32 frames = 0;
    bool quitRaised = false;
    bool menuOpen = false;  // the pause menu, at the count's end
    std::chrono::steady_clock::time_point lastWarmFrame{};
    s64 blocks = -1;
    std::string sizes;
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
        // The same point of each frame, so the count spans whole frames.
        const u32 n = c.frames++;
        if (n < kWarmFrames) {
            std::this_thread::sleep_until(c.lastWarmFrame + kWarmFrameTime);
            c.lastWarmFrame = std::chrono::steady_clock::now();
        }
        if (c.scenario->pauseMenu && n == kMenuFrame && scene.m_ui.m_pauseMenu && scene.m_ui.m_pauseMenu->m_model)
            scene.m_ui.m_pauseMenu->m_model->m_state.push_back(PauseMenuM::Pause);
        if (n == kWarmFrames) c.counting = new HeapBlockCount;
        if (n < kWarmFrames + kCountedFrames) return;
        c.blocks = c.counting->Stop();
        const PauseMenu* pause = scene.m_ui.m_pauseMenu;
        c.menuOpen = pause && pause->m_model && pause->m_model->IsOpen();
        for (u32 i = 0; i < HeapBlockCount::kSizesKept && i < c.blocks; ++i)
            c.sizes += std::to_string(c.counting->Size(i)) + " ";
        delete c.counting;
        c.counting = nullptr;
        systems.m_quit = 1;
        c.quitRaised = true;
    }
};

TEST(FrameAllocations, TwoSteadyFramesTakeNoHeapBlocks) {
    const Case cases[] = {
        {"a race of 20 cars", true, false},
        {"a race of 20 cars with the pause menu open", true, true},
        {"the hub's main menu", false, false},
    };
    for (const Case& scenario : cases) {
        SCOPED_TRACE(scenario.name);
        Watchdog watchdog(600);
        FrameCount count;
        count.scenario = &scenario;
        s_count = &count;
        GameLoopRig rig;
        if (scenario.race) {
            rig.RaceOnRing();
            rig.config.sceneConfig.raceRules.numRacers = 20;
            rig.config.sceneConfig.recordGame = true;
        }
        std::atomic<bool> done{false};
        rig.RunGameStates<SteeredPlayState<CountingSteer>>(done);
        s_count = nullptr;
        ASSERT_TRUE(done);
        ASSERT_TRUE(count.quitRaised) << "the scene never ran " << kWarmFrames + kCountedFrames << " frames";
        EXPECT_EQ(count.menuOpen, scenario.pauseMenu);
        EXPECT_EQ(count.blocks, 0) << "first block sizes: " << count.sizes;
        std::printf("%s: heap blocks over %u steady frames: %lld\n", scenario.name, kCountedFrames,
                    static_cast<long long>(count.blocks));
    }
}

}  // namespace
}  // namespace tavik::test
