// The developer connection: the "devtool" endpoint on a live host, its
// refresh requests, the frame-debug operation with one worker, and the
// console-command queue.
#include <gtest/gtest.h>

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
    DevRig() : m_worker(FakeWorker(nullptr, 0, 1)), m_as(m_worker), m_scope(2 << 20) {
        Owner<FilePack> none;
        host = WebsocketHost::New(m_scope, TaskSection::FromMask(1), "127.0.0.1", 0, none);
        dev = m_scope.Get().New<DevConnectionImpl>();
        host->AddWebsocketHandler(dev->m_handler);
    }
    std::function<void()> Pump() {
        return [this] { host->Poll(m_worker); };
    }
    // Serves a pending refresh as the frame loop does, with one worker.
    void ServeInterrupt() {
        if (int(dev->m_interrupt) != 0) dev->PerformFrameDebugOperation(m_worker);
    }

    WebsocketHost* host = nullptr;
    DevConnectionImpl* dev = nullptr;

private:
    internal::ThreadId m_worker;
    AsWorker m_as;
    HeapScope m_scope;
};

std::string Refresh(const std::string& files) { return R"({"type":"refresh","files":)" + files + "}"; }

TEST(DevConnection, TheGreetingIsOkAndAZeroAndNothingElse) {
    Watchdog watchdog;
    DevRig rig;
    WebPeer peer(rig.host->Port(), rig.Pump());
    ASSERT_EQ(peer.Upgrade("/devtool").rfind("HTTP/1.1 101 ", 0), 0u);
    const WsFrame first = peer.ReadFrame();
    EXPECT_EQ(first.opcode, WEBBY_WS_OP_TEXT_FRAME);
    EXPECT_FALSE(first.fin);
    EXPECT_EQ(first.payload, std::string("ok\0", 3));
    const WsFrame last = peer.ReadFrame();
    EXPECT_EQ(last.opcode, WEBBY_WS_OP_CONTINUATION);
    EXPECT_TRUE(last.fin);
    EXPECT_EQ(last.payload, "");
    // A valid request gets no answer either.
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, Refresh("[]"));
    EXPECT_TRUE(peer.PumpUntil([&] { return int(rig.dev->m_interrupt) == 1; }));
    EXPECT_EQ(peer.DrainFor(100), "");
    EXPECT_FALSE(peer.Closed());
}

TEST(DevConnection, ValidRefreshesRaiseTheInterrupt) {
    Watchdog watchdog;
    DevRig rig;
    WebPeer peer(rig.host->Port(), rig.Pump());
    ASSERT_EQ(peer.Upgrade("/devtool").rfind("HTTP/1.1 101 ", 0), 0u);
    peer.ReadFrame();
    peer.ReadFrame();

    // An empty list; split over two frames, with members that do not matter.
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, false, R"({"x":1,"type":"refresh",)");
    peer.SendFrame(WEBBY_WS_OP_CONTINUATION, true, R"("files":[]})");
    EXPECT_TRUE(peer.PumpUntil([&] { return int(rig.dev->m_interrupt) == 1; }));
    EXPECT_EQ(rig.dev->m_refreshFileCount, 0u);
    // One worker meets only itself: 2 after its own arrival, and no wait.
    rig.ServeInterrupt();
    EXPECT_EQ(int(rig.dev->m_interrupt), 0);

    const std::string good =
        Refresh(R"([{"name":"a.dds","hash":)" + std::to_string(Fnv32a("a.dds")) +
                R"(,"extra":true},{"name":"b.lua","hash":)" + std::to_string(Fnv32a("b.lua")) + "}]");
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, good);
    EXPECT_TRUE(peer.PumpUntil([&] { return rig.dev->m_refreshFileCount == 2; }));
    ASSERT_EQ(rig.dev->m_refreshFileCount, 2u);
    EXPECT_STREQ(rig.dev->m_refreshFiles[1].strName, "b.lua");
    EXPECT_EQ(rig.dev->m_refreshFiles[1].name, Fnv32a("b.lua"));
    {
        // A second refresh while one is pending replaces the list, once
        // reported; a wrong hash is reported and kept.
        ExpectAssertions expect;
        peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, Refresh(R"([{"name":"c.fxp","hash":7}])"));
        EXPECT_TRUE(peer.PumpUntil([&] { return expect.Count() == 2; }));
        EXPECT_TRUE(expect.Saw("Fnv32a(strName) == name"));
        EXPECT_TRUE(expect.Saw("ok"));
        EXPECT_EQ(expect.Count(), 2);
    }
    ASSERT_EQ(rig.dev->m_refreshFileCount, 1u);
    EXPECT_EQ(rig.dev->m_refreshFiles[0].name, 7u);
    EXPECT_STREQ(rig.dev->m_refreshFiles[0].strName, "c.fxp");
    EXPECT_FALSE(peer.Closed());
    rig.ServeInterrupt();
    EXPECT_EQ(rig.dev->m_refreshFiles, nullptr);
}

TEST(DevConnection, AnythingElseClosesAndRaisesNothing) {
    Watchdog watchdog;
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
        WebPeer other(rig.host->Port(), rig.Pump());
        ASSERT_EQ(peer.Upgrade("/devtool").rfind("HTTP/1.1 101 ", 0), 0u);
        ASSERT_EQ(other.Upgrade("/devtool").rfind("HTTP/1.1 101 ", 0), 0u);
        peer.SendFrame(c.opcode, true, c.text);
        EXPECT_TRUE(peer.WaitClosed());
        EXPECT_EQ(int(rig.dev->m_interrupt), 0);
        EXPECT_EQ(rig.dev->m_refreshFiles, nullptr);
        other.DrainFor(20);
        EXPECT_FALSE(other.Closed());
    }
}

TEST(DevConnection, ReleaseDestroysTheQueueAndInitMakesAFreshOne) {
    InitDevConnection();
    ASSERT_NE(g_consoleCommands.load(), nullptr);
    g_consoleCommands.load()->TryPush(rde::basic_string<char>("old"));
    ReleaseDevConnection();
    EXPECT_EQ(g_consoleCommands.load(), nullptr);
    rde::basic_string<char> command;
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
    for (int i = 0; i < 33; ++i) pushed += queue->TryPush(rde::basic_string<char>(std::to_string(i).c_str())) ? 1 : 0;
    EXPECT_EQ(pushed, 32);
    rde::basic_string<char> command;
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(PopConsoleCommand(command));
        EXPECT_STREQ(command.c_str(), std::to_string(i).c_str());
    }
    EXPECT_FALSE(PopConsoleCommand(command));
    ReleaseDevConnection();
}

}  // namespace
}  // namespace tavik::test
