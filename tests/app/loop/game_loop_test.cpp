// The game loop on the real task loop over GameSystems on the sample
// content: scripted states hand over, retire through the destroyer ring and
// end the loop; then the game's own states from start-up to shutdown.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "core/os/os.h"
#include "app/loop/game_loop_rig.h"
#include "loop/game_interrupt.h"
#include "loop/game_loop.h"
#include "loop/game_states.h"
#include "scene/game_scene.h"
#include "app/loop/game_loop_rig.h"
#include "support/harness.h"
#include "support/loopback.h"
#include "tavik/core/heap.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik::test {
namespace {

// What the scripted states saw, kept by worker 0 (the destroyers count
// every worker).
struct Script {
    // Room made first: the engine counts the test's own heap use too.
    Script() {
        frames.reserve(4096);
        times.reserve(4096);
        owners.reserve(4096);
    }
    std::vector<u32> frames;  // loop frames in which a state executed, in order
    std::vector<FrameTime> times;
    std::vector<char> owners;
    u32 lastFrame[2] = {};
    u32 destroyedAt[2] = {};
    std::atomic<int> destroyCalls[2] = {};
    int badHandOver = 0;
    s64 memoryAtSteady = -1;
    s64 memoryAtEnd = -1;
};

// Runs `frames` frames (B: until the systems have loaded, then `frames`
// more), then hands over to next (null: the game ends). Its state data
// is a counter in the frame scope, checked when handed back.
class ScriptedState final : public GameState {
public:
    ScriptedState(Script& script, int id, int frames, GameState* next)
        : m_script(script), m_id(id), m_frames(frames), m_next(next) {}

    StateData PrepareFrame(Scope& frameScope, GameSystems& systems, internal::ThreadId&, StateData previous,
                           GameState** nextState) override {
        const int expected = m_prepared;
        const int handed = previous ? *reinterpret_cast<int*>(previous) : 0;
        if (handed != expected) ++m_script.badHandOver;
        ++m_prepared;
        if (m_id == 1 && !int(systems.m_loaded)) ++m_frames;  // B waits for the loaded systems
        *nextState = m_prepared < m_frames ? this : m_next;
        int* data = frameScope.New<int>(m_prepared);
        return reinterpret_cast<StateData>(data);
    }

    void ExecuteFrame(Scope&, GameSystems& systems, internal::ThreadId& t, const FrameTime& time,
                      ControllerTask& control, StateData data, bool) override {
        WriteNeutralFeedback(control, t);
        if (t.index != 0) return;
        m_script.frames.push_back(systems.m_loop.WorkerFrame(0));
        m_script.times.push_back(time);
        m_script.owners.push_back(m_id ? 'B' : 'A');
        m_script.lastFrame[m_id] = systems.m_loop.WorkerFrame(0);
        const int n = *reinterpret_cast<int*>(data);
        if (m_id == 1 && int(systems.m_loaded)) {
            if (m_steady == 0) m_steady = n + 3;
            if (n == m_steady) m_script.memoryAtSteady = GetTotalMemoryUsage();
            if (n > m_steady) m_script.memoryAtEnd = GetTotalMemoryUsage();
        }
    }

    GameStateDestroyer GetDestroyer() override { return {&Destroy, this}; }

    static void Destroy(void* p, GameSystems& systems, internal::ThreadId& t) {
        auto* self = static_cast<ScriptedState*>(p);
        ++self->m_script.destroyCalls[self->m_id];
        if (t.index == 0) self->m_script.destroyedAt[self->m_id] = systems.m_loop.WorkerFrame(0);
    }

private:
    Script& m_script;
    int m_id;
    int m_frames;
    GameState* m_next;
    int m_prepared = 0;
    int m_steady = 0;
};

class GameLoopWorkers : public ::testing::TestWithParam<s32> {};

TEST_P(GameLoopWorkers, ScriptedStatesHandOverRetireAndEndTheLoop) {
    Watchdog watchdog;
    Script script;
    ScriptedState b(script, 1, 20, nullptr);
    ScriptedState a(script, 0, 3, &b);
    GameLoopRig rig;
    rig.workers = GetParam();
    rig.Run(&a);

    // A for 3 frames, then B; both from the first frame on, one frame each.
    ASSERT_GE(script.frames.size(), 23u);
    EXPECT_EQ(script.owners[0], 'A');
    EXPECT_EQ(script.owners[2], 'A');
    EXPECT_EQ(script.owners[3], 'B');
    for (size_t i = 1; i < script.frames.size(); ++i) EXPECT_EQ(script.frames[i], script.frames[i - 1] + 1);
    EXPECT_EQ(script.badHandOver, 0);

    // The first frame has no previous one; each frame counts one up.
    EXPECT_EQ(script.times[0].delta, 0.0f);
    EXPECT_EQ(script.times[0].frameIndex, 0u);
    for (size_t i = 1; i < script.times.size(); ++i) {
        EXPECT_EQ(script.times[i].frameIndex, script.times[i - 1].frameIndex + 1);
        EXPECT_GE(script.times[i].delta, 0.0f);
        EXPECT_EQ(script.times[i].prevTime, script.times[i - 1].time);
    }

    // Each destroyer once per worker, three frames after its state's last.
    for (int id = 0; id < 2; ++id) {
        EXPECT_EQ(script.destroyCalls[id].load(), rig.workers) << id;
        EXPECT_EQ(script.destroyedAt[id], script.lastFrame[id] + 3) << id;
    }
    // Steady play frames take nothing from the heap.
    EXPECT_GE(script.memoryAtSteady, 0);
    EXPECT_EQ(script.memoryAtEnd, script.memoryAtSteady);
}

// A game over in its first frame: the systems are released while their
// assets may still load. A worker whose release is refused takes part in a
// later frame, and the loop ends only once every worker has released (the
// asset scope would report an unreleased share when destroyed).
TEST_P(GameLoopWorkers, EndingAtOnceStillReleasesEverything) {
    Watchdog watchdog;
    Script script;
    ScriptedState a(script, 0, 1, nullptr);
    GameLoopRig rig;
    rig.workers = GetParam();
    rig.Run(&a);
    ASSERT_EQ(script.frames.size(), 1u);
    EXPECT_EQ(script.destroyCalls[0].load(), rig.workers);
    EXPECT_EQ(script.destroyedAt[0], script.lastFrame[0] + 3);
}

INSTANTIATE_TEST_SUITE_P(N, GameLoopWorkers, ::testing::Values(1, 2, 4));

// The game's states: start-up with the sample's two splash images, play
// until the window asks to quit, shutdown, and the loop's end.
TEST_P(GameLoopWorkers, StartupPlayAndShutdownOnTheSampleContent) {
    Watchdog watchdog;
    LogCapture log;
    GameLoopRig rig;
    rig.workers = GetParam();
    std::atomic<bool> done{false};
    std::thread quitter([&] {
        // Quit once play has begun.
        for (int i = 0; i < 60000 && !done; ++i) {
            if (NewestLogLine().find("Starting play state") != std::string::npos || log.Has("Starting play state")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (GameLoop* loop = rig.gameLoop.load()) loop->m_systems->m_windowMessages.Quit() = 1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    rig.RunGameStates(done);
    quitter.join();
    // A capture that was still running ended with the game.
    EXPECT_EQ(int(g_profileCapture.active), 0);

    EXPECT_TRUE(log.Has("Starting play state"));
    EXPECT_TRUE(log.Has("Splash screen loaded"));
    EXPECT_TRUE(log.Has("Releasing splash screen"));
    EXPECT_TRUE(log.Has("Play state started"));
    EXPECT_TRUE(log.Has("Prepare Shutdown"));
    EXPECT_TRUE(log.Has("Execute Shutdown"));
    // The splash's ids went back before its destructor checked them.
    EXPECT_EQ(log.Count("Leak detected"), 0);
}

// A headless run with a web port: the developer web host, polled by the
// frame loop, serves the sample "ois" pack's index page to a loopback client.
TEST(GameLoopWebHost, AHeadlessRunServesTheOisIndexPage) {
    Watchdog watchdog;
    LogCapture log;
    GameLoopRig rig;
    rig.settings.web = FreeLoopbackPort();
    rig.settings.ip = "127.0.0.1";
    ASSERT_NE(rig.settings.web, 0);
    std::string response;
    std::atomic<bool> done{false};
    std::thread client([&] {
        for (int i = 0; i < 60000 && !done && !log.Has("Play state started"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int fd = ConnectLoopback(rig.settings.web);
        if (fd >= 0) {
            const char request[] = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL);
            char buffer[4096];
            pollfd entry = {fd, POLLIN, 0};
            while (poll(&entry, 1, 10000) > 0) {
                const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
                if (n <= 0) break;
                response.append(buffer, size_t(n));
            }
            CloseHandle(fd);
        }
        if (GameLoop* loop = rig.gameLoop.load()) loop->m_systems->m_windowMessages.Quit() = 1;
    });
    rig.RunGameStates(done);
    client.join();
    const std::string index = ReadFile(TAVIK_SAMPLE_SOURCE "/packs/ois/index.html");
    ASSERT_FALSE(index.empty());
    EXPECT_EQ(response.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << response;
    EXPECT_NE(response.find("Content-Length: " + std::to_string(index.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(response.substr(response.size() - index.size()), index);
}

// The interrupt choice over the capture state, in prepare order.
TEST(GameSystemsInterrupts, ChooseInterruptTable) {
    struct Case {
        const char* what;
        bool frameDebug;
        int startup, active, budget;
        bool requested;
        double now;
        InterruptKind kind;
        int budgetAfter;
        bool requestsLeft;
    };
    const Case cases[] = {
        {"nothing due", false, 0, 0, 0, false, 1.0, InterruptKind::None, 0, false},
        {"frame debug first", true, 1, 0, 0, true, 1.0, InterruptKind::FrameDebug, 0, true},
        {"start-up request", false, 1, 0, 0, false, 1.0, InterruptKind::StartProfile, 0, false},
        {"members' request", false, 0, 0, 0, true, 1.0, InterruptKind::StartProfile, 0, false},
        {"request during a capture waits", false, 1, 2, 10, true, 1.0, InterruptKind::None, 9, true},
        {"request while ending waits", false, 0, 2, 0, true, 1.0, InterruptKind::None, 0, true},
        {"budget 1 ends it", false, 0, 2, 1, false, 1.0, InterruptKind::EndProfile, 0, false},
        {"60 s end it early", false, 0, 2, 500, false, 70.5, InterruptKind::EndProfile, 0, false},
        {"counting down", false, 0, 2, 500, false, 30.0, InterruptKind::None, 499, false},
    };
    for (const Case& c : cases) {
        ProfileCapture capture;
        capture.startupRequest = c.startup;
        capture.active = c.active;
        capture.budget = c.budget;
        capture.startTime = 10.0;
        bool requested = c.requested;
        EXPECT_EQ(ChooseInterruptKind(capture, c.frameDebug, requested, c.now), c.kind) << c.what;
        EXPECT_EQ(int(capture.budget), c.budgetAfter) << c.what;
        EXPECT_EQ(requested || int(capture.startupRequest) != 0, c.requestsLeft) << c.what;
    }
}

// A capture lasts 3,000 prepared frames when nothing else ends it.
TEST(GameSystemsInterrupts, CaptureEndsAfterItsFrameBudget) {
    ProfileCapture capture;
    bool requested = true;
    ASSERT_EQ(ChooseInterruptKind(capture, false, requested, 0.0), InterruptKind::StartProfile);
    capture.active = 2;
    capture.budget = ProfileCapture::kFrameBudget;
    int frames = 0;
    while (ChooseInterruptKind(capture, false, requested, 1.0) == InterruptKind::None && frames < 10000) ++frames;
    EXPECT_EQ(frames + 1, ProfileCapture::kFrameBudget);
}

TEST(GameLoopHelpers, MainWorkerCount) {
    const std::pair<u32, s32> cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 4}, {5, 4}, {16, 4}};
    for (auto [cores, workers] : cases) EXPECT_EQ(MainWorkerCount(cores), workers) << cores;
}

}  // namespace
}  // namespace tavik::test
