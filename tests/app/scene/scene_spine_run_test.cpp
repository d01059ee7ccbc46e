// Headless runs of the game's own states on the sample content: start-up
// loads the scene in stages, play runs it for 300 frames on every worker,
// the window's quit ends play through the shutdown state.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <string>
#include <chrono>
#include <thread>

#include "app/loop/game_loop_rig.h"
#include "loop/game_systems.h"
#include "support/harness.h"
#include "support/profile_trace.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// A frame's tasks in their order, as their zones name them.
const char* const kSpineFrameTasks[] = {
    "Thread: Lua (systems.m_luaThread)",        "Task: Physics (frameData.physicsTask.Task())",
    "Task:  (frameData.quitRequest.Task())",    "Task: HUD (frameData.markup.Task())",
    "Thread: Audio (systems.m_luaThread)",      "Task:  (frameData.everythingButRender)",
    "Thread: Render (systems.m_windowThread)",
};
constexpr int kSpineEverythingButRender = 5;

int SpineTaskIndex(const std::string& event) {
    for (int i = 0; i < int(std::size(kSpineFrameTasks)); ++i)
        if (event == std::string("B ") + kSpineFrameTasks[i]) return i;
    return -1;
}

// The start-up's profile capture records the first frames of play: each
// worker runs the tasks of its logical threads, once a frame, in order.
void CheckSpineFrameJournal(const Trace& trace, s32 workers) {
    ASSERT_TRUE(trace.valid) << trace.error;
    const int luaWorker = 1 % workers, guiWorker = 2 % workers;
    int physicsFrames = 0, renderFrames = 0;
    for (const auto& [track, events] : trace.Tracks()) {
        const int worker = track.first;
        int last = -1;
        for (const std::string& e : events) {
            const int task = SpineTaskIndex(e);
            if (task < 0) continue;
            // A frame's tasks come in order; everythingButRender or the
            // render task may close it, the Lua task opens the next.
            if (task <= last) {
                EXPECT_TRUE(last >= kSpineEverythingButRender) << worker << ": " << e << " after " << kSpineFrameTasks[last];
            }
            last = task;
            const bool lua = task <= 2 || task == 4;
            const int owner = lua ? luaWorker : task == 3 ? guiWorker : task == 6 ? 0 : worker;
            EXPECT_EQ(worker, owner) << e;
            physicsFrames += task == 1;
            renderFrames += task == 6;
        }
    }
    EXPECT_GT(physicsFrames, 0);
    // A capture that filled up may cut the last frame short.
    EXPECT_LE(std::abs(physicsFrames - renderFrames), 1);
}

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
    CheckSpineFrameJournal(ParseTrace(ReadFile(UserFolder() + "/profile.json")), GetParam());
}

INSTANTIATE_TEST_SUITE_P(N, SceneSpineRun, ::testing::Values(1, 3));

}  // namespace
}  // namespace tavik::test
