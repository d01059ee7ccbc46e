// The scene's frame on the real task loop, read back from a profile capture
// of the play state: every task of a frame runs once, on the worker of its
// logical thread, in the frame's order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/loop/game_loop_rig.h"
#include "loop/game_interrupt.h"
#include "config/game_systems.h"
#include "support/harness.h"
#include "support/profile_trace.h"
#include "tavik/core/profiler.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// The frame's tasks in the order a worker meets them, with the logical
// thread each runs on.
enum class FrameThread { Lua, Gui, Window, Every };
struct FrameTask {
    const char* zone;
    FrameThread thread;
};
constexpr FrameTask kFrameTasks[] = {
    {"Thread: Lua (systems.m_luaThread)", FrameThread::Lua},
    {"Task: Physics (frameData.physicsTask.Task())", FrameThread::Lua},
    {"Task:  (frameData.quitRequest.Task())", FrameThread::Lua},
    {"Task: HUD (frameData.markup.Task())", FrameThread::Gui},
    {"Thread: Audio (systems.m_luaThread)", FrameThread::Lua},
    {"Task:  (frameData.everythingButRender)", FrameThread::Every},
    {"Thread: Render (systems.m_windowThread)", FrameThread::Window},
};

const FrameTask* FindFrameTask(const std::string& zone) {
    for (const FrameTask& task : kFrameTasks)
        if (zone == task.zone) return &task;
    return nullptr;
}

bool RunsOn(const FrameTask& task, s32 worker, s32 lua, s32 gui, s32 window) {
    switch (task.thread) {
        case FrameThread::Lua:
            return worker == lua;
        case FrameThread::Gui:
            return worker == gui;
        case FrameThread::Window:
            return worker == window;
        case FrameThread::Every:
            return true;
    }
    return false;
}

s32 FirstWorker(const TaskSection& section) { return s32(__builtin_ctz(section.WorkersUsed())); }

constexpr int kCaptureAttempts = 6;

class SceneSpineFrame : public ::testing::TestWithParam<s32> {};

TEST_P(SceneSpineFrame, EachTaskOnceOnItsWorkerInOrder) {
    Watchdog watchdog;
    LogCapture log;
    ProfilerSetup profiler;
    FrameZoneJournal journal;
    journal.Attach();

    GameLoopRig rig;
    rig.workers = GetParam();
    std::atomic<bool> done{false};
    std::atomic<bool> captured{false};
    std::atomic<bool> whole{false};
    s32 lua = -1, gui = -1, window = -1;
    std::thread driver([&] {
        GameLoop* loop = nullptr;
        auto waitFor = [&](auto condition) {
            for (int i = 0; i < 300000 && !done; ++i) {
                if (condition()) return true;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            return false;
        };
        auto endCapture = [&] {
            // Past its time limit: the next frame's preparation ends it.
            return waitFor([&] {
                if (int(g_profileCapture.active) == 0) return true;
                g_profileCapture.startTime = -1.0e9;
                return false;
            });
        };
        if (!waitFor([&] { return (loop = rig.gameLoop.load()) && log.Has("Play state started"); })) return;
        GameSystems& systems = *loop->m_systems;
        lua = FirstWorker(systems.m_luaThread);
        gui = FirstWorker(systems.m_guiThread);
        window = FirstWorker(systems.m_windowThread);
        // The splash screens' capture of the start-up, if still running.
        if (!endCapture()) return;
        // A capture keeps the first events that fit its queue. On a loaded
        // machine late physics ticks and waits can fill it within a frame or
        // two, dropping the rest: capture again until one holds it all.
        for (int attempt = 0; attempt < kCaptureAttempts; ++attempt) {
            journal.Clear();
            g_profileCapture.startupRequest = 1;
            if (!waitFor([&] { return int(g_profileCapture.active) != 0; })) return;
            // Four frames on every worker: on a loaded machine one worker can
            // lag the others by most of the capture.
            u32 first[kMaxPoolWorkers] = {};
            for (s32 w = 0; w < GetParam(); ++w) first[w] = systems.m_loop.WorkerFrame(w);
            if (!waitFor([&] {
                    for (s32 w = 0; w < GetParam(); ++w)
                        if (systems.m_loop.WorkerFrame(w) - first[w] < 4) return false;
                    return true;
                }))
                return;
            if (!endCapture()) return;
            whole = journal.Size() < Profiler::kEventCapacity - 1;
            if (whole) break;
        }
        captured = true;
        systems.m_windowMessages.Quit() = 1;
    });
    rig.RunGameStates(done);
    driver.join();
    ASSERT_TRUE(captured);

    // Per worker of the main pool, the frame tasks it ran, in order.
    std::map<std::pair<int, int>, std::vector<const FrameTask*>> byWorker;
    for (const FrameZoneJournal::Zone& zone : journal.zones)
        if (const FrameTask* task = FindFrameTask(zone.name)) byWorker[{zone.pid, zone.tid}].push_back(task);
    ASSERT_EQ(byWorker.size(), size_t(GetParam()));
    size_t frames = 0;
    for (const auto& [worker, ran] : byWorker) {
        const s32 index = worker.second;
        SCOPED_TRACE(index);
        std::vector<const FrameTask*> pattern;
        for (const FrameTask& task : kFrameTasks)
            if (RunsOn(task, index, lua, gui, window)) pattern.push_back(&task);
        ASSERT_FALSE(pattern.empty());
        // The loop runs two frames at once: a worker a frame behind when the
        // capture starts or ends leaves a part of a frame at either end.
        size_t start = 0;
        while (start < ran.size() && start < pattern.size() && ran[start] != pattern[0]) ++start;
        const size_t workerFrames = (ran.size() - start) / pattern.size();
        EXPECT_LT(ran.size() - workerFrames * pattern.size(), 2 * pattern.size());
        if (!frames) frames = workerFrames;
        EXPECT_LE(workerFrames > frames ? workerFrames - frames : frames - workerFrames, 1u);
        for (size_t i = 0; i < workerFrames * pattern.size(); ++i) {
            const FrameTask* task = ran[start + i];
            EXPECT_EQ(task, pattern[i % pattern.size()]) << "zone " << start + i << ": " << task->zone;
        }
    }
    // A capture cut short on every attempt was still checked as far as it
    // went; only a whole one must span whole frames.
    if (whole) {
        EXPECT_GE(frames, 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(N, SceneSpineFrame, ::testing::Values(1, 2, 3));

}  // namespace
}  // namespace tavik::test
