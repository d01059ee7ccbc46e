// The developer connection: the "devtool" endpoint on a live host, its
// refresh requests, the frame-debug operation with one worker, and the
// console-command queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "support/harness.h"
#include "tavik/core/dev/dev_connection.h"
#include "tavik/core/hash.h"
#include "tavik/core/thread/fifo_mpmc.h"
#include "tavik/web/websocket_host.h"
#include "thread/task_support.h"
#include "web/web_peer.h"

namespace tavik::test {
namespace {

// A host without a pack and the developer connection on it.
class DevRig {
public:
    // The members are initialised in the order of their declaration, so m_worker is ready when
    // m_as takes it. The scope holds 2 MiB.
    DevRig() : m_worker(FakeWorker(nullptr, 0, 1)), m_as(m_worker), m_scope(2 << 20) {
        Owner<FilePack> none;
        // Port 0 lets the system pick a free one, which the peers then ask for with Port().
        host = WebsocketHost::New(m_scope, TaskSection::FromMask(1), "127.0.0.1", 0, none);
        dev = m_scope.Get().New<DevConnectionImpl>();
        host->AddWebsocketHandler(dev->m_handler);
    }
    // The peer calls this while it waits, so host and peer take turns on one thread. It captures
    // the rig, which must therefore outlive the peer; the tests declare the rig first.
    std::function<void()> Pump() {
        return [this] { host->Poll(m_worker); };
    }
    // Serves a pending refresh as the frame loop does, with one worker.
    void ServeInterrupt() {
        if (int(dev->m_interrupt) != 0) dev->PerformFrameDebugOperation(m_worker);
    }

    // Both come from m_scope and are not deleted here.
    WebsocketHost* host = nullptr;
    DevConnectionImpl* dev = nullptr;

private:
    internal::ThreadId m_worker;
    AsWorker m_as;
    // Declared last and so destroyed first, while the worker is still in place.
    HeapScope m_scope;
};

// The list is pasted in as raw JSON, which lets tests pass malformed values: Refresh("{}") gives
// {"type":"refresh","files":{}}.
std::string Refresh(const std::string& files) { return R"({"type":"refresh","files":)" + files + "}"; }

// Upgrades to the endpoint and takes its greeting.
void OpenDevtool(WebPeer& peer) {
    // A search with rfind from position 0 can match just at the start, so this tests for a prefix.
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(peer.Upgrade("/devtool").rfind("HTTP/1.1 101 ", 0), 0u);
    // The greeting is one message in two frames; both must be taken, or a later read would meet
    // them first.
    peer.ReadFrame();
    peer.ReadFrame();
}

TEST(DevConnection, TheGreetingIsOkAndAZeroAndNothingElse) {
    Watchdog watchdog;
    DevRig rig;
    WebPeer peer(rig.host->Port(), rig.Pump());
    ASSERT_EQ(peer.Upgrade("/devtool").rfind("HTTP/1.1 101 ", 0), 0u);
    const WsFrame first = peer.ReadFrame();
    EXPECT_EQ(first.opcode, WEBBY_WS_OP_TEXT_FRAME);
    EXPECT_FALSE(first.fin);
    // The explicit length keeps the zero byte, which a plain C string would end at.
    EXPECT_EQ(first.payload, std::string("ok\0", 3));
    const WsFrame last = peer.ReadFrame();
    EXPECT_EQ(last.opcode, WEBBY_WS_OP_CONTINUATION);
    EXPECT_TRUE(last.fin);
    EXPECT_EQ(last.payload, "");
    // A valid request gets no answer either.
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, Refresh("[]"));
    EXPECT_TRUE(peer.PumpUntil([&] { return int(rig.dev->m_interrupt) == 1; }));
    // Pumps the host for a while, so that an answer would have had time to arrive.
    EXPECT_EQ(peer.DrainFor(100), "");
    EXPECT_FALSE(peer.Closed());
}

TEST(DevConnection, ValidRefreshesRaiseTheInterrupt) {
    Watchdog watchdog;
    DevRig rig;
    WebPeer peer(rig.host->Port(), rig.Pump());
    OpenDevtool(peer);

    // An empty list; split over two frames, with members that do not matter.
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, false, R"({"x":1,"type":"refresh",)");
    peer.SendFrame(WEBBY_WS_OP_CONTINUATION, true, R"("files":[]})");
    EXPECT_TRUE(peer.PumpUntil([&] { return int(rig.dev->m_interrupt) == 1; }));
    EXPECT_EQ(rig.dev->m_refreshFileCount, 0u);
    // One worker meets only itself: 2 after its own arrival, and no wait.
    rig.ServeInterrupt();
    // Serving clears the interrupt, and without that the refresh below would be refused as still
    // pending.
    EXPECT_EQ(int(rig.dev->m_interrupt), 0);

    // Each hash must be the Fnv32a of its name. The unknown member "extra" is to be ignored.
    const std::string good =
        Refresh(R"([{"name":"a.dds","hash":)" + std::to_string(Fnv32a("a.dds")) +
                R"(,"extra":true},{"name":"b.lua","hash":)" + std::to_string(Fnv32a("b.lua")) + "}]");
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, good);
    // The count is the condition here, since it tells this request from the empty one before.
    EXPECT_TRUE(peer.PumpUntil([&] { return rig.dev->m_refreshFileCount == 2; }));
    ASSERT_EQ(rig.dev->m_refreshFileCount, 2u);
    EXPECT_STREQ(rig.dev->m_refreshFiles[1].strName, "b.lua");
    EXPECT_EQ(rig.dev->m_refreshFiles[1].name, Fnv32a("b.lua"));
    EXPECT_FALSE(peer.Closed());
    rig.ServeInterrupt();
    // The list is dropped once it has been served.
    EXPECT_EQ(rig.dev->m_refreshFiles, nullptr);
}

// Refreshes sent together: the first is pending until the frame serves it;
// the next is refused with a warning, never an assertion, and the list the
// workers read stays the first one's.
TEST(DevConnection, ARefreshWhileOneIsPendingIsRefused) {
    Watchdog watchdog;
    DevRig rig;
    WebPeer peer(rig.host->Port(), rig.Pump());
    OpenDevtool(peer);
    LogCapture log;
    for (const char* name : {"a.dds", "b.lua", "c.fxp"})
        peer.SendFrame(
            WEBBY_WS_OP_TEXT_FRAME, true,
            Refresh(std::string(R"([{"name":")") + name + R"(","hash":)" + std::to_string(Fnv32a(name)) + "}]"));
    // Refusing the second message also closes the connection.
    EXPECT_TRUE(peer.WaitClosed());
    // Three messages were sent but one warning is logged: after the refusal the third is not
    // handled any more.
    EXPECT_EQ(log.Count("Refused a devtool message: a refresh is still pending"), 1);
    ASSERT_EQ(rig.dev->m_refreshFileCount, 1u);
    EXPECT_STREQ(rig.dev->m_refreshFiles[0].strName, "a.dds");
    rig.ServeInterrupt();
    EXPECT_EQ(int(rig.dev->m_interrupt), 0);
}

// A message of 200,000 files whose hashes are not their names' cost a frame
// seconds and logged an assertion for each: it is refused whole, at once.
TEST(DevConnection, AHugeOrMismatchedRefreshIsRefusedAtOnce) {
    Watchdog watchdog;
    std::string many = "[";
    for (u32 i = 0; i < 200000; ++i)
        many += std::string(i ? "," : "") + R"({"name":"file)" + std::to_string(i) + R"(","hash":1})";
    many += "]";
    std::string overCount = "[";
    // One more than the 4096 allowed. The names are empty and their hashes right, so the count is
    // the one thing wrong, and the message stays short enough to pass the length check.
    for (u32 i = 0; i < 4097; ++i)
        overCount += std::string(i ? "," : "") + R"({"name":"","hash":)" + std::to_string(Fnv32a("")) + "}";
    overCount += "]";
    // Each case must fail at its own check, which the warning text tells apart: the length, then
    // the count, then the hash of a file.
    const struct {
        const char* name;
        std::string files;
        const char* warning;
    } cases[] = {
        {"200,000 files", many, "longer than"},
        {"over the file count", overCount, "more than 4096 files"},
        {"a hash not its name's", R"([{"name":"c.fxp","hash":7}])", "file 0 has a \"hash\" that is not its name's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevRig rig;
        // Each turn of the host is a frame's.
        double slowest = 0;
        const std::function<void()> poll = rig.Pump();
        // The pump is wrapped to time each turn of the host, and the longest turn is kept.
        WebPeer peer(rig.host->Port(), [&] {
            const auto start = std::chrono::steady_clock::now();
            poll();
            slowest =
                std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        });
        OpenDevtool(peer);
        // Capturing starts after the greeting, so that just the refusal is counted.
        LogCapture log;
        peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, Refresh(c.files));
        EXPECT_TRUE(peer.WaitClosed());
        EXPECT_EQ(log.Count(c.warning), 1);
        // No single turn may take 50 ms, not even the one that gets the longest message.
        EXPECT_LT(slowest, 0.05);
        EXPECT_EQ(int(rig.dev->m_interrupt), 0);
        EXPECT_EQ(rig.dev->m_refreshFiles, nullptr);
    }
}

TEST(DevConnection, AnythingElseClosesAndRaisesNothing) {
    Watchdog watchdog;
    // Each case breaks one thing in an otherwise plain request. 4294967296 is 2^32, the first
    // value that does not fit a u32. The deep nesting is inserted at index 1, right after the
    // opening brace, as an extra member. In the last case the first file is valid and its hash
    // matches "a", so nothing of it may be kept when the second fails.
    const struct {
        const char* name;
        int opcode;
        std::string text;
    } cases[] = {
        {"binary", WEBBY_WS_OP_BINARY_FRAME, Refresh("[]")},
        {"not JSON", WEBBY_WS_OP_TEXT_FRAME, "refresh"},
        {"not an object", WEBBY_WS_OP_TEXT_FRAME, "[1]"},
        {"another type", WEBBY_WS_OP_TEXT_FRAME, R"({"type":"reload","files":[]})"},
        {"type with more after a zero", WEBBY_WS_OP_TEXT_FRAME, R"({"type":"refresh\u0000x","files":[]})"},
        {"no files", WEBBY_WS_OP_TEXT_FRAME, R"({"type":"refresh"})"},
        {"files not an array", WEBBY_WS_OP_TEXT_FRAME, Refresh("{}")},
        {"element not an object", WEBBY_WS_OP_TEXT_FRAME, Refresh("[1]")},
        {"no name", WEBBY_WS_OP_TEXT_FRAME, Refresh(R"([{"hash":1}])")},
        {"name not a string", WEBBY_WS_OP_TEXT_FRAME, Refresh(R"([{"name":1,"hash":1}])")},
        {"no hash", WEBBY_WS_OP_TEXT_FRAME, Refresh(R"([{"name":"a"}])")},
        {"negative hash", WEBBY_WS_OP_TEXT_FRAME, Refresh(R"([{"name":"a","hash":-1}])")},
        {"fractional hash", WEBBY_WS_OP_TEXT_FRAME, Refresh(R"([{"name":"a","hash":1.5}])")},
        {"hash above 32 bits", WEBBY_WS_OP_TEXT_FRAME, Refresh(R"([{"name":"a","hash":4294967296}])")},
        {"a zero byte inside", WEBBY_WS_OP_TEXT_FRAME, Refresh("[]") + std::string(1, '\0') + " "},
        {"nested too deep", WEBBY_WS_OP_TEXT_FRAME,
         Refresh("[]").insert(1, R"("x":)" + std::string(40, '[') + std::string(40, ']') + ",")},
        {"good, then a bad element", WEBBY_WS_OP_TEXT_FRAME,
         Refresh(R"([{"name":"a","hash":3826002220},{"name":"b","hash":"1"}])")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DevRig rig;
        WebPeer peer(rig.host->Port(), rig.Pump());
        // A second connection on the same host shows that a bad message closes its sender alone.
        WebPeer other(rig.host->Port(), rig.Pump());
        ASSERT_EQ(peer.Upgrade("/devtool").rfind("HTTP/1.1 101 ", 0), 0u);
        ASSERT_EQ(other.Upgrade("/devtool").rfind("HTTP/1.1 101 ", 0), 0u);
        peer.SendFrame(c.opcode, true, c.text);
        EXPECT_TRUE(peer.WaitClosed());
        EXPECT_EQ(int(rig.dev->m_interrupt), 0);
        EXPECT_EQ(rig.dev->m_refreshFiles, nullptr);
        // Keeps the host running a little longer, so that a wrongly sent close would have arrived
        // before the check.
        other.DrainFor(20);
        EXPECT_FALSE(other.Closed());
    }
}

TEST(DevConnection, ReleaseDestroysTheQueueAndInitMakesAFreshOne) {
    InitDevConnection();
    ASSERT_NE(g_consoleCommands.load(), nullptr);
    // Left in the queue on purpose: it must not turn up after the next init.
    g_consoleCommands.load()->TryPush(rde::basic_string<char>("old"));
    ReleaseDevConnection();
    EXPECT_EQ(g_consoleCommands.load(), nullptr);
    rde::basic_string<char> command;
    // Without a queue, popping reports that there is no command instead of failing.
    EXPECT_FALSE(PopConsoleCommand(command));
    InitDevConnection();
    EXPECT_FALSE(PopConsoleCommand(command));
    ReleaseDevConnection();
}

TEST(DevConnection, ThirtyTwoCommandsWaitInOrder) {
    InitDevConnection();
    ConsoleCommandQueue* queue = g_consoleCommands;
    ASSERT_NE(queue, nullptr);
    int pushed = 0;
    // The queue holds 32 commands. The push of "32", the last one, is turned down and replaces
    // none of the waiting ones.
    for (int i = 0; i < 33; ++i) pushed += queue->TryPush(rde::basic_string<char>(std::to_string(i).c_str())) ? 1 : 0;
    EXPECT_EQ(pushed, 32);
    rde::basic_string<char> command;
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(PopConsoleCommand(command));
        // Commands come out in the order they were pushed, "0" first and "31" last.
        EXPECT_STREQ(command.c_str(), std::to_string(i).c_str());
    }
    EXPECT_FALSE(PopConsoleCommand(command));
    // The queue is global, so it is released here to leave none behind for another test.
    ReleaseDevConnection();
}

}  // namespace
}  // namespace tavik::test
