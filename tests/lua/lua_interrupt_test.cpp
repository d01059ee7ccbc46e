// A script that never returns: the interrupt reaches it through a hook set
// from another thread, as the shell's watch sets it on Ctrl-C. A loop LuaJIT
// compiles into a trace checks no hook, which the watch's exit covers (a
// program test); the loops here stay in the interpreter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
        s_calls = 0;
        s_giveUp = false;
        s_done = false;
        // Once, when the loop surely runs, as the watch asks once.
        std::thread interrupter([] {
            for (int i = 0; i < 500 && s_calls.load() < 1000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            LuaStates().InterruptScripts();
            const long asked = s_calls.load();
            for (int i = 0; i < 500 && !s_done.load() && s_calls.load() - asked < 10'000'000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            s_giveUp = true;
        });
        const std::string error = Error(c.source);
        s_done = true;
        interrupter.join();
        EXPECT_NE(error.find(lua_texts::kInterrupted), std::string::npos) << error;
        // The hook went with the error: the state runs on.
        s_giveUp = false;
        Run("for i = 1, 100000 do native() end");
        EXPECT_EQ(Eval("1 + 1"), "2");
    }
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
