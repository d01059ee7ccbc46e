// A script that never returns: the interrupt reaches it through a hook set
// from another thread, as the shell's watch sets it on Ctrl-C. A loop LuaJIT
// compiles into a trace checks no hook, which the watch's exit covers (a
// program test); the loops here stay in the interpreter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/os/os_window.h"
#include "lua/lua_support.h"
#include "tavik/lua/lua_texts.h"

namespace tavik::test {
namespace {

std::atomic<long> s_calls{0};
std::atomic<bool> s_giveUp{false};
std::atomic<bool> s_done{false};

// Counts its calls; ends the loop itself should the interrupt never come.
int Native(lua_State* L) {
    ++s_calls;
    if (s_giveUp.load()) luaL_error(L, "never interrupted");
    return 0;
}

class LuaInterrupt : public LuaFixture {
protected:
    LuaInterrupt() {
        lua_pushcfunction(L, &Native);
        lua_setglobal(L, "native");
    }
    // The error of source, interrupted from another thread once, when the
    // loop surely runs, as the watch asks once.
    std::string InterruptedError(const char* source) {
        s_calls = 0;
        s_giveUp = false;
        s_done = false;
        std::thread interrupter([] {
            for (int i = 0; i < 500 && s_calls.load() < 1000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            LuaStates().InterruptScripts();
            const long asked = s_calls.load();
            for (int i = 0; i < 500 && !s_done.load() && s_calls.load() - asked < 10'000'000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            s_giveUp = true;
        });
        const std::string error = Error(source);
        s_done = true;
        interrupter.join();
        s_giveUp = false;
        return error;
    }
};

TEST_F(LuaInterrupt, ALoopThatNeverReturnsEndsWithTheInterruptError) {
    const struct {
        const char* name;
        const char* source;
    } cases[] = {
        {"interpreted", "jit.off() while true do native() end"},
        // A call into native code leaves the trace for the interpreter.
        {"compiled around native calls", "jit.on() while true do native() end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = InterruptedError(c.source);
        EXPECT_NE(error.find(lua_texts::kInterrupted), std::string::npos) << error;
        // The hook went with the error: the state runs on.
        Run("for i = 1, 100000 do native() end");
        EXPECT_EQ(Eval("1 + 1"), "2");
    }
}

// Only a state running a call is stopped: an idle one's next script runs.
TEST_F(LuaInterrupt, AStateInNoCallIsLeftAlone) {
    LuaState idle(nullptr, nullptr);
    const std::string error = InterruptedError("jit.off() while true do native() end");
    EXPECT_NE(error.find(lua_texts::kInterrupted), std::string::npos) << error;
    EXPECT_TRUE(LuaDoString(idle, "local x = 0 for i = 1, 1000 do x = x + i end", "idle"));
}

// The hook comes after the call it was asked for has ended: the next call
// is another script's, and runs on.
TEST_F(LuaInterrupt, ACallThatEndedBeforeTheHookRanIsNotFollowed) {
    {
        LuaCallMark running(state.get());
        EXPECT_NE(state->RunningCall(), 0);
        LuaStates().InterruptScripts();
    }
    EXPECT_EQ(state->RunningCall(), 0);
    const std::string error = Error("local x = 0 for i = 1, 1000 do x = x + i end error('ran on')");
    EXPECT_NE(error.find("ran on"), std::string::npos) << error;
    EXPECT_EQ(error.find(lua_texts::kInterrupted), std::string::npos) << error;
}

// The frame looked for its close request after the stop was asked: it was
// slow, not stuck, and the next script it runs is not stopped.
TEST_F(LuaInterrupt, AStopAskedBeforeTheFrameLookedAgainIsDropped) {
    LuaStates().InterruptScripts();
    os::TakeCloseRequest();
    const std::string error = Error("error('ran on')");
    EXPECT_NE(error.find("ran on"), std::string::npos) << error;
    EXPECT_EQ(error.find(lua_texts::kInterrupted), std::string::npos) << error;
    EXPECT_EQ(Eval("1 + 1"), "2");
}

}  // namespace
}  // namespace tavik::test
