// The Lua debugger link over the tilde kit's POSIX host, on ports the system
// picks, reached only over 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/os/os_socket.h"
#include "core/os/os_window.h"
#include "lua/luadebug_posix.h"
#include "support/harness.h"
#include "support/loopback.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/os_window.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/lua/lua.h"
#include "tavik/lua/luadebug.h"

namespace tavik {
namespace {

// Drives the debugger link with real sockets: a test creates it in the fixture's scope, asks it
// for the port it got, and then connects, requests a close or lets time run out. The wait blocks
// the test's own thread, so a connection or close request that must arrive during it comes from a
// second thread, joined before the results are checked. The scope owns the links and windows, so
// unwinding or replacing it is how a test closes them.
constexpr char kWaitLine[] = "INFO : Tilde : Waiting for debugger connection";
// Long enough never to end a passing test; short enough to end a broken one.
constexpr u32 kGiveUpMs = 10000;

class TildeTest : public ::testing::Test {
protected:
    void SetUp() override { m_scope = std::make_unique<LocalScope<16384>>("tilde test"); }
    void TearDown() override {
        // The scope goes first, taking any window made in it, and only then is the headless screen
        // reset; the screen is shared and outlives the scope.
        m_scope.reset();
        os::GetHeadlessScreen().Reset();
    }

    // The cast gives the tests the listening port and the debugger, which they reach through
    // TildeImpl. Port 0 lets the system choose a free one, so tests do not compete for a number.
    TildeImpl* Create(s32 level, u16 port = 0) { return static_cast<TildeImpl*>(Tilde::New(*m_scope, level, port)); }
    // The window lives in the same scope as the link, so one Unwind removes both.
    OsWindow* OpenHeadlessWindow() {
        OsWindowParams params;
        params.width = 640;
        params.height = 480;
        params.title = "tilde test";
        params.system = WindowSystemKind::Headless;
        return OsWindow::New(*m_scope, TaskSection::ForCurrentWorker(), params, OsWindowCallbacks{});
    }

    // Held by pointer so that a test can swap it for a fresh scope halfway through.
    std::unique_ptr<LocalScope<16384>> m_scope;
};

TEST_F(TildeTest, TheWaitReturnsAfterALoopbackConnectionAndLogsItsLineOnce) {
    TildeImpl* tilde = Create(2);
    ASSERT_NE(tilde, nullptr);
    // The listener is already open at this point, so a connection can be made before or after the
    // wait begins.
    const u16 port = tilde->ListeningPort();
    ASSERT_NE(port, 0);

    test::LogCapture log;
    int client = -1;
    // Connects after a few looks, so a line logged per look would show.
    std::thread debugger([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(180));
        client = test::ConnectLoopback(port);
    });
    const TildeWait result = internal::TildeWaitForConnection(tilde, 2, nullptr, kGiveUpMs);
    // Joined before client is read: the thread writes it, and the join is what makes that write
    // visible here.
    debugger.join();
    EXPECT_EQ(result, TildeWait::Connected);
    EXPECT_GE(client, 0);
    EXPECT_TRUE(tilde->IsConnected());
    EXPECT_EQ(log.Count(kWaitLine), 1);

    // Once attached, a second wait returns at once and says nothing.
    EXPECT_EQ(internal::TildeWaitForConnection(tilde, 2, nullptr, kGiveUpMs), TildeWait::Connected);
    EXPECT_EQ(log.Count(kWaitLine), 1);
    test::CloseHandle(client);
}

TEST_F(TildeTest, LevelsDecideWhetherItListensAndWhetherItWaits) {
    // 0 and below: no link, and nothing listens on the port it would use.
    for (s32 level : {0, -1}) {
        // A port found free beforehand, so the failed connection below shows that the link opened
        // nothing on it.
        const u16 port = test::FreeLoopbackPort();
        ASSERT_NE(port, 0);
        EXPECT_EQ(Tilde::New(*m_scope, level, port), nullptr) << level;
        EXPECT_EQ(test::ConnectLoopback(port), -1) << level;
        // A null link counts as no request even at level 2, so a caller can pass on what New
        // returned without a check.
        EXPECT_EQ(TildeWaitForConnection(nullptr, 2, nullptr), TildeWait::NotRequested) << level;
    }
    // 1: it listens but never waits.
    test::LogCapture log;
    TildeImpl* tilde = Create(1);
    ASSERT_NE(tilde, nullptr);
    EXPECT_NE(tilde->ListeningPort(), 0);
    // Called without a time limit, since at level 1 it has to return at once.
    EXPECT_EQ(TildeWaitForConnection(tilde, 1, nullptr), TildeWait::NotRequested);
    EXPECT_EQ(log.Count(kWaitLine), 0);
}

TEST_F(TildeTest, ItListensOnLoopbackOnlyAndTheScopeClosesThePort) {
    TildeImpl* tilde = Create(1);
    ASSERT_NE(tilde, nullptr);
    // Kept in a local because the link is gone after the unwind below, while the port is needed
    // for the last attempt to connect.
    const u16 port = tilde->ListeningPort();
    EXPECT_EQ(test::BoundAddress(tilde->ListenerHandle()), "127.0.0.1:" + std::to_string(port));

    const int client = test::ConnectLoopback(port);
    EXPECT_GE(client, 0);
    // Takes the client in first, so the unwind is tried with a connection open.
    EXPECT_TRUE(tilde->PollConnection(1000));
    m_scope->Get().Unwind();
    EXPECT_EQ(test::ConnectLoopback(port), -1);
    test::CloseHandle(client);
}

TEST_F(TildeTest, ACloseRequestEndsTheWait) {
    struct Case {
        const char* name;
        int signal;  // 0: the window system's own close event
    };
    for (const Case& c : {Case{"interrupt", SIGINT}, Case{"terminate", SIGTERM}, Case{"window close", 0}}) {
        SCOPED_TRACE(c.name);
        // Removes the link and window of the pass before; on the first pass the scope is still
        // empty.
        m_scope->Get().Unwind();
        TildeImpl* tilde = Create(2);
        ASSERT_NE(tilde, nullptr);
        OsWindow* window = OpenHeadlessWindow();
        std::thread user([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            // A real signal to this process. By default SIGINT and SIGTERM end a program, so a
            // handler has to be in place by the time one is sent; the delay above gives the main
            // thread time to enter the wait.
            if (c.signal)
                kill(getpid(), c.signal);
            else
                os::GetHeadlessScreen().Push(os::WindowEvent::Close());
        });
        const auto start = std::chrono::steady_clock::now();
        const TildeWait result = internal::TildeWaitForConnection(tilde, 2, window, kGiveUpMs);
        // The thread uses c and has to finish before the loop moves on; destroying a std::thread
        // that was not joined ends the program.
        user.join();
        EXPECT_EQ(result, TildeWait::CloseRequested);
        // Half of kGiveUpMs, so a wait that merely ran out could not pass.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_FALSE(tilde->IsConnected());
    }
}

TEST_F(TildeTest, WithoutAWindowOnlyTheTestTimeOutEndsTheWait) {
    TildeImpl* tilde = Create(2);
    ASSERT_NE(tilde, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(internal::TildeWaitForConnection(tilde, 2, nullptr, 150), TildeWait::TimedOut);
    // Only a lower bound is checked, since a busy machine may come back later than 150 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
}

TEST_F(TildeTest, APortThatCannotBeOpenedIsLoggedAndTheWaitDoesNotBlock) {
    // Stays open to the end of the test, so the link cannot have its port.
    os::Socket taken;
    ASSERT_EQ(os::ListenLoopback(0, &taken), 0);
    test::LogCapture log;
    TildeImpl* tilde = Create(2, os::SocketPort(taken));
    // A failed listen still yields a link. A listening port of 0 is how the failure shows, and the
    // wait then returns even at level 2.
    ASSERT_NE(tilde, nullptr);
    EXPECT_EQ(tilde->ListeningPort(), 0);
    EXPECT_TRUE(log.Has("ERROR : Tilde : Cannot listen for a Lua debugger on port"));
    EXPECT_EQ(TildeWaitForConnection(tilde, 2, nullptr), TildeWait::NotListening);
    EXPECT_EQ(log.Count(kWaitLine), 0);
    os::CloseSocket(&taken);
}

// TAVIK_TILDE_PORT stands in for the port the game asks for: "0" takes any
// free one, so the fixed port in use elsewhere does not stop the link; a
// value that is no port is logged and the asked one kept.
TEST_F(TildeTest, ThePortSettingTakesThePlaceOfTheOneAsked) {
    os::Socket taken;
    ASSERT_EQ(os::ListenLoopback(0, &taken), 0);
    // The asked port is the one already taken. A listening port of 0 therefore means the link
    // tried the asked one, and any other number means it used the setting.
    const u16 asked = os::SocketPort(taken);
    const u16 free = test::FreeLoopbackPort();
    struct Case {
        std::string setting;
        bool listens;  // on another port than the taken one
        // Whether the setting should be logged as no port number. 70000 is, being above 65535, the
        // largest port there is.
        bool refused;
    };
    const Case cases[] = {{"0", true, false}, {std::to_string(free), true, false}, {"port", false, true},
                          {"70000", false, true}, {"-1", false, true}, {"", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("TAVIK_TILDE_PORT=" + c.setting);
        setenv("TAVIK_TILDE_PORT", c.setting.c_str(), 1);
        test::LogCapture log;
        TildeImpl* tilde = Create(1, asked);
        // Cleared before the first ASSERT, which could leave the test early and hand the setting
        // on to later tests in this process. The link has read it by now, in Create.
        unsetenv("TAVIK_TILDE_PORT");
        ASSERT_NE(tilde, nullptr);
        if (c.listens) {
            EXPECT_NE(tilde->ListeningPort(), 0);
            EXPECT_NE(tilde->ListeningPort(), asked);
            if (c.setting != "0") {
                EXPECT_EQ(tilde->ListeningPort(), free);
            }
        } else {
            EXPECT_EQ(tilde->ListeningPort(), 0);  // the taken port
        }
        EXPECT_EQ(log.Has("ERROR : Tilde : TAVIK_TILDE_PORT is not a port number"), c.refused);
        // Destroys the old scope and the link in it, so the next row does not meet this row's
        // listener.
        m_scope = std::make_unique<LocalScope<16384>>("tilde test");
    }
    os::CloseSocket(&taken);
}

TEST_F(TildeTest, TheDebuggerKeepsTheStatesItAccepts) {
    TildeImpl* tilde = Create(1);
    ASSERT_NE(tilde, nullptr);
    LuaState state(nullptr, nullptr);
    LuaState other(nullptr, nullptr);
    EXPECT_TRUE(TildeRegisterState(tilde, "state", state.L));
    EXPECT_TRUE(TildeRegisterState(tilde, "other", other.L));

    // One character over the longest name the debugger takes.
    const std::string longName(tilde::LuaDebugger::kMaxNameLength + 1, 'n');
    struct Refused {
        const char* name;
        lua_State* L;
    };
    // In turn: a name already in use, an empty name, a null name, a null state and a name that is
    // too long.
    for (const Refused& r : {Refused{"state", other.L}, Refused{"", other.L}, Refused{nullptr, other.L},
                             Refused{"none", nullptr}, Refused{longName.c_str(), other.L}})
        EXPECT_FALSE(TildeRegisterState(tilde, r.name, r.L)) << (r.name ? r.name : "(null)");

    const tilde::LuaDebugger* debugger = tilde->Debugger();
    ASSERT_NE(debugger, nullptr);
    // The refused calls leave no trace: there are still two states, and "state" still leads to the
    // first one, not to the one offered later under that name.
    EXPECT_EQ(debugger->StateCount(), 2);
    EXPECT_EQ(debugger->FindState("state"), state.L);
    EXPECT_EQ(debugger->FindState("other"), other.L);

    test::ExpectAssertions expect;
    // Without a link the call asserts on its tilde argument and still returns false, so the caller
    // goes on.
    EXPECT_FALSE(TildeRegisterState(nullptr, "state", state.L));
    EXPECT_TRUE(expect.Saw("tilde"));
}

TEST_F(TildeTest, OnlyTheScopeDestroysTheLink) {
    test::ExpectAssertions expect;
    Interface<Tilde>::Instance_Destruct(nullptr);
    EXPECT_TRUE(expect.Saw("p"));
}

}  // namespace
}  // namespace tavik
