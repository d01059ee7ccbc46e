// The scene's staged loading: the stages in their order on their logical
// threads, the tick rate from the script and the physics stepping it gives,
// and the one-minute warning on a held process clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/scene/scene_rig.h"
#include "core/os/os_timer.h"
#include "gameplay/controller_task.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik::test {
namespace {

// Tests loading at three levels: the tick rate read from Lua, the arithmetic that turns it into
// physics steps, and the scene itself inside a SceneRig. The staged load is judged by its log,
// captured from before the rig runs, because the stages belong to different logical threads and
// leave their order there. The slow-loading test sets the process clock to fixed times, so it does
// not have to wait a real minute.
TEST(GameSceneLoading, TickRateFromTheScriptOrTheHeldDefaults) {
    struct Case {
        const char* script;
        double rate, minFrameRate;
        s32 param;
    };
    const Case cases[] = {
        {"physics = { GetTickRate = function() return 120, 30, 2.6 end }", 120.0, 30.0, 3},
        {"physics = nil", 300.0, 10.0, 10},
        {"physics = {}", 300.0, 10.0, 10},
        {"physics = { GetTickRate = function() error('no rate') end }", 300.0, 10.0, 10},
        {"physics = { GetTickRate = function() return 0, 0, 0 end }", 300.0, 10.0, 10},
        {"physics = { GetTickRate = function() return 300, -1, 10 end }", 300.0, 10.0, 10},
        {"physics = { GetTickRate = function() return 0/0, 10, 10 end }", 300.0, 10.0, 10},
        {"physics = { GetTickRate = function() return 1/0, 10, 10 end }", 300.0, 10.0, 10},
        {"physics = { GetTickRate = function() return 'fast', 10, 10 end }", 300.0, 10.0, 10},
        {"physics = { GetTickRate = function() return 60 end }", 300.0, 10.0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ErrorAnswers errors;
        LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
        LuaState lua(nullptr, &handler);
        ASSERT_TRUE(LuaDoString(lua, c.script, "physics"));
        // All or nothing: the three values are overwritten only when the script returns three
        // usable numbers, so a lone 60 leaves the rate at 300. Zero, negative, infinite, NaN and
        // text results are refused; an accepted 2.6 is rounded to 3.
        double rate = 300.0, minFrameRate = 10.0;
        s32 param = 10;
        const int top = lua_gettop(lua.L);
        // The expected return value is derived from the rate, since the one accepted row has a
        // rate other than 300. An accepted row with a rate of 300 would need a field of its own
        // for this.
        EXPECT_EQ(GameScene::InitTask::ReadTickRate(&lua, rate, minFrameRate, param), c.rate != 300.0);
        EXPECT_EQ(lua_gettop(lua.L), top);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(minFrameRate, c.minFrameRate);
        EXPECT_EQ(param, c.param);
    }
}

// The step is 1 / rate, and the step limit is rate / minFrameRate in whole steps, at least one:
// 300 / 10 = 30, 120 / 50 = 2.4 gives 2, and 60 / 200 = 0.3 gives 1. Vsync changes just the
// quantize rate, 60 instead of 0.
TEST(GameSceneLoading, PhysicsSteppingFromTheTickRate) {
    struct Case {
        double rate, minFrameRate;
        bool vsync;
        double step;
        int maxSteps;
        double quantize;
    };
    const Case cases[] = {
        {300.0, 10.0, false, 1.0 / 300.0, 30, 0.0},
        {300.0, 10.0, true, 1.0 / 300.0, 30, 60.0},
        {120.0, 50.0, false, 1.0 / 120.0, 2, 0.0},
        {60.0, 200.0, false, 1.0 / 60.0, 1, 0.0},  // below one step a frame: one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate + c.minFrameRate);
        const GameScene::InitTask::PhysicsSteps steps =
            GameScene::InitTask::GetPhysicsSteps(c.rate, c.minFrameRate, c.vsync);
        EXPECT_DOUBLE_EQ(steps.stepLength, c.step);
        EXPECT_EQ(steps.maxSteps, c.maxSteps);
        EXPECT_EQ(steps.quantizeRate, c.quantize);
    }
}

class GameSceneLoadingWorkers : public ::testing::TestWithParam<s32> {};

TEST_P(GameSceneLoadingWorkers, StagesRunOnceInOrderOnTheirThreads) {
    Watchdog watchdog;
    LogCapture log;
    SceneRig rig;
    rig.workers = GetParam();
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        HeapScope scratch(1u << 16);
        // Counts the calls that did not finish the load. Ten of them end the loop, so a stuck
        // stage fails the check below instead of looping on.
        int frames = 0;
        while (frames < 10 && !LoadingFrame(systems, t, scene, scratch.Get())) ++frames;
        EXPECT_LT(frames, 10);
        // Loaded stays loaded.
        EXPECT_TRUE(LoadingFrame(systems, t, scene, scratch.Get()));
        const internal::ThreadId lua = LogicalWorker(t, systems.m_luaThread);
        EXPECT_EQ(log.Count("Precache thread " + std::to_string(lua.index) + " ready at"), 1);
    });
    EXPECT_TRUE(rig.ran);
    // The prefix keeps the texts apart: "Graphics is ready at" alone would also match the two Lua
    // Graphics lines and break the count of one.
    const char* order[] = {"Loading : Precache thread",
                           "Loading : Assets are ready at",
                           "Loading : Lua is ready at",
                           "Loading : Physics is ready at",
                           "Loading : Graphics is ready at",
                           "Loading : Lua Graphics is ready at",
                           "Loading : Submission of Lua Graphics is ready at",
                           "Loading : GPU is ready at"};
    std::vector<std::string> lines = log.Lines();
    size_t at = 0;
    for (const char* text : order) {
        SCOPED_TRACE(text);
        EXPECT_EQ(log.Count(text), 1);
        // The search goes on from the previous hit, so a stage logged too early is not found.
        // found then equals the number of lines, and the texts after it fail too.
        size_t found = at;
        while (found < lines.size() && lines[found].find(text) == std::string::npos) ++found;
        EXPECT_LT(found, lines.size());
        at = found;
    }
    EXPECT_EQ(log.Count("GUI is ready at"), 1);
    EXPECT_EQ(log.Count("Streaming is ready at"), 1);
    EXPECT_EQ(log.Count("Inventory is ready at"), 1);
    EXPECT_EQ(log.Count("Loading is taking longer than 1 minute!"), 0);
}

INSTANTIATE_TEST_SUITE_P(N, GameSceneLoadingWorkers, ::testing::Values(1, 2, 3));

// The limit is strict and starts anew at each warning: 60000 ms is silent, 60001 warns, and the
// next is due past 60001 + 60000, so 120001 is silent and 120002 warns. Four threads ask at once
// in each step, yet a due warning is logged once.
TEST(GameSceneLoading, OneWarningAMinuteAcrossWorkers) {
    Watchdog watchdog;
    LogCapture log;
    SceneRig rig;
    rig.Run([&](GameSystems&, internal::ThreadId&, GameScene& scene) {
        const u64 start = 1000000ull * 10000ull;  // 1,000,000 ms in 100 ns ticks
        os::SetProcessClock(start);
        scene.m_loadStartMs = s64(GameScene::LoadClockMs());
        auto warnFromThreads = [&] {
            std::vector<std::thread> threads;
            for (int i = 0; i < 4; ++i) threads.emplace_back([&] { scene.WarnSlowLoading(); });
            for (std::thread& th : threads) th.join();
        };
        struct Step {
            u64 ms;  // since start
            int warnings;
        };
        const Step steps[] = {{59999, 0}, {60000, 0}, {60001, 1}, {61000, 1}, {120001, 1}, {120002, 2}};
        for (const Step& s : steps) {
            SCOPED_TRACE(s.ms);
            os::SetProcessClock(start + s.ms * 10000ull);
            warnFromThreads();
            EXPECT_EQ(log.Count("Loading is taking longer than 1 minute!"), s.warnings);
        }
        // The clock is process-wide, so the last step's time must not stay behind for later tests.
        os::SetProcessClock(0);
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
