// Headless runs of the game's own states on the sample content: start-up
// loads the scene in stages, play runs it for 300 frames on every worker,
// the window's quit ends play through the shutdown state.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/loop/game_loop_rig.h"
#include "config/game_systems.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

class SceneSpineRun : public ::testing::TestWithParam<s32> {};

TEST_P(SceneSpineRun, ThreeHundredFramesThenQuitThroughShutdown) {
    Watchdog watchdog;
    LogCapture log;
    GameLoopRig rig;
    rig.workers = GetParam();
    std::atomic<bool> done{false};
    std::atomic<u32> playFrames{0};
    std::thread quitter([&] {
        // Count frames from the play state's first on, then ask to quit.
        u32 first = 0;
        bool playing = false;
        for (int i = 0; i < 600000 && !done; ++i) {
            GameLoop* loop = rig.gameLoop.load();
            if (loop && !playing && log.Has("Play state started")) {
                playing = true;
                first = loop->m_systems->m_loop.WorkerFrame(0);
            }
            if (loop && playing) {
                playFrames = loop->m_systems->m_loop.WorkerFrame(0) - first;
                if (playFrames >= 300) {
                    loop->m_systems->m_windowMessages.Quit() = 1;
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    rig.RunGameStates(done);
    quitter.join();

    EXPECT_GE(playFrames.load(), 300u);
    for (const char* line : {"Lua is ready at", "Physics is ready at", "GUI is ready at",
                             "Submission of Lua Graphics is ready at", "Streaming is ready at",
                             "Inventory is ready at", "Play state started", "Execute Shutdown"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(log.Count(line) > 0, true);
    }
    EXPECT_EQ(log.Count("Loading is taking longer than 1 minute!"), 0);
}

INSTANTIATE_TEST_SUITE_P(N, SceneSpineRun, ::testing::Values(1, 3));

}  // namespace
}  // namespace tavik::test
