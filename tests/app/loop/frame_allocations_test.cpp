// The whole game's frames once warm, towards taking nothing from the heap:
// every thread's engine heap and operator new blocks counted over two steady
// frames of a race on the sample track "ring" with a full grid.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/loop/game_loop_rig.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "scene/game_scene.h"
#include "support/heap_block_count.h"

namespace tavik::test {
namespace {

// Frames of racing before the count: trails fill, scopes reach their size.
constexpr u32 kWarmFrames = 120;
constexpr u32 kCountedFrames = 2;
// Per-frame paths take nothing from the heap. To find what did, run with
// TAVIK_HEAP_STACKS set in the address build: each block prints its stack.
constexpr s64 kBlocksLeft = 0;

// Written on the Lua thread's worker, read after the run.
struct FrameCount {
    u32 racingFrames = 0;
    bool quitRaised = false;
    s64 blocks = -1;
    std::string sizes;
    HeapBlockCount* counting = nullptr;
};
FrameCount* s_count = nullptr;

struct CountingSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        FrameCount& c = *s_count;
        const GameplayData* gameplay = frame.scene->m_gameplay;
        if (c.quitRaised || !gameplay || !gameplay->m_gameplay || !gameplay->m_gameplay->m_raceStarted) return;
        // The same point of each frame, so the count spans whole frames.
        const u32 n = c.racingFrames++;
        if (n == kWarmFrames) c.counting = new HeapBlockCount;
        if (n < kWarmFrames + kCountedFrames) return;
        c.blocks = c.counting->Stop();
        for (u32 i = 0; i < HeapBlockCount::kSizesKept && i < c.blocks; ++i)
            c.sizes += std::to_string(c.counting->Size(i)) + " ";
        delete c.counting;
        c.counting = nullptr;
        systems.m_quit = 1;
        c.quitRaised = true;
    }
};

TEST(FrameAllocations, TwoSteadyFramesOfAFullRaceTakeNoHeapBlocks) {
    Watchdog watchdog(600);
    FrameCount count;
    s_count = &count;
    GameLoopRig rig;
    rig.RaceOnRing();
    rig.config.sceneConfig.raceRules.numRacers = 20;
    std::atomic<bool> done{false};
    rig.RunGameStates<SteeredPlayState<CountingSteer>>(done);
    s_count = nullptr;
    ASSERT_TRUE(done);
    ASSERT_TRUE(count.quitRaised) << "the race never ran " << kWarmFrames + kCountedFrames << " frames";
    EXPECT_GE(count.blocks, 0);
    EXPECT_LE(count.blocks, kBlocksLeft) << "first block sizes: " << count.sizes;
    std::printf("heap blocks over %u steady frames: %lld\n", kCountedFrames, static_cast<long long>(count.blocks));
}

}  // namespace
}  // namespace tavik::test
