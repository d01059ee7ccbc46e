// The developer web host over a live loopback server: the pack, the
// handlers, the WebSocket endpoints and the joining of frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "blob/blob_support.h"
#include "tavik/core/heap.h"
#include "tavik/web/websocket_host.h"
#include "thread/task_support.h"
#include "web/web_peer.h"

namespace tavik::test {
namespace {

std::vector<u8> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

const std::string kIndex = "<html>ois</html>";

// A host over an "ois" pack in a test folder, polled as worker 0.
class HostRig {
public:
    explicit HostRig(u16 port = 0, const char* ip = "127.0.0.1") : m_worker(FakeWorker(nullptr, 0, 1)), m_as(m_worker) {
        content::Content c;
        c.packs.push_back(
            {"ois", {{"index.html", Bytes(kIndex)}, {"empty.txt", {}}, {"motion/pack.txt", Bytes("from the pack")}}});
        EXPECT_TRUE(m_blobs.Write(c, false));
        Owner<FilePack> ois(m_blobs.Make(Form(false)).OpenPack("ois"));
        EXPECT_TRUE(ois);
        m_scope = std::make_unique<HeapScope>(2 << 20);
        host = WebsocketHost::New(*m_scope, TaskSection::FromMask(1), ip, port, ois);
        EXPECT_FALSE(ois);
    }
    ~HostRig() { Destroy(); }
    void Destroy() {
        m_scope.reset();
        host = nullptr;
    }

    std::function<void()> Pump() {
        return [this] {
            if (host) host->Poll(m_worker);
        };
    }
    std::string Get(const std::string& path) {
        WebPeer peer(host->Port(), Pump());
        return peer.Request(WebPeer::Get(path));
    }

    WebsocketHost* host = nullptr;

private:
    BlobFixture m_blobs;
    internal::ThreadId m_worker;
    AsWorker m_as;
    std::unique_ptr<HeapScope> m_scope;
};

std::string Body(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "<no head>" : response.substr(end + 4);
}
int Status(const std::string& response) { return response.size() > 12 ? std::stoi(response.substr(9, 3)) : 0; }

struct HandlerLog {
    std::vector<std::string> calls;
};

// Answers unless the path ends in "pass".
int Handler(WebbyConnection* c, void* user, const char* who) {
    static_cast<HandlerLog*>(user)->calls.push_back(std::string(who) + c->request.uri);
    const std::string uri = c->request.uri;
    if (uri.size() >= 4 && uri.compare(uri.size() - 4, 4, "pass") == 0) return 1;
    WebbyBeginResponse(c, 200, 1, nullptr, 0);
    WebbyWrite(c, who, 1);
    WebbyEndResponse(c);
    return 0;
}

TEST(WebsocketHost, ServesThePackBeforeHandlersAndAnswers404) {
    Watchdog watchdog;
    HostRig rig;
    ASSERT_NE(rig.host->Port(), 0);
    HandlerLog log;
    rig.host->AddWebHandler({[](WebbyConnection* c, void* u) { return Handler(c, u, "A"); }, "motion", &log});
    rig.host->AddWebHandler({[](WebbyConnection* c, void* u) { return Handler(c, u, "B"); }, "motion", &log});
    const struct {
        const char* path;
        int status;
        std::string body;
        std::vector<std::string> calls;
    } cases[] = {
        {"/", 200, kIndex, {}},
        {"/index.html", 200, kIndex, {}},
        {"index.html", 200, kIndex, {}},  // one leading "/" is dropped when there is one
        {"/empty.txt", 200, "", {}},
        {"/motion/pack.txt", 200, "from the pack", {}},
        {"/motionx", 200, "A", {"A/motionx"}},
        {"/motion/data", 200, "A", {"A/motion/data"}},
        {"/motion/pass", 404, "", {"A/motion/pass", "B/motion/pass"}},
        {"/xmotion", 404, "", {}},
        {"motion/data", 404, "", {}},  // handlers take only paths with "/"
        {"/../index.html", 404, "", {}},
        {"/x/../../secret", 404, "", {}},
        {"/unknown.txt", 404, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        log.calls.clear();
        const std::string response = rig.Get(c.path);
        EXPECT_EQ(Status(response), c.status) << response;
        EXPECT_EQ(Body(response), c.body);
        EXPECT_EQ(log.calls, c.calls);
    }
    EXPECT_NE(rig.Get("/empty.txt").find("Content-Length: 0\r\n"), std::string::npos);
}

TEST(WebsocketHost, HandlerArraysGrowAndKeepTheirOrder) {
    HostRig rig;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("ep" + std::to_string(i));
    for (const std::string& n : names) {
        rig.host->AddWebsocketHandler({nullptr, n.c_str(), nullptr});
        rig.host->AddWebHandler({nullptr, n.c_str(), nullptr});
    }
    EXPECT_EQ(rig.host->NumWebsocketHandlers(), 40u);
    EXPECT_EQ(rig.host->NumWebHandlers(), 40u);
    for (const std::string& n : names) EXPECT_EQ(rig.host->FindWebsocketHandler(n.c_str())->name, n.c_str());
    EXPECT_EQ(rig.host->FindWebsocketHandler("ep"), nullptr);
}

// An endpoint whose connections join frames into messages.
struct Endpoint {
    struct Record {
        WebsocketUserFunctions functions;
        Endpoint* owner;
    };
    std::vector<std::string> messages;  // "T:" or "B:" and the text; zero checked
    int connects = 0, connected = 0, closed = 0;
    int answer = 0;  // the message callback's result

    static WebsocketUserFunctions* Connect(WebbyConnection*, WebsocketHost*, void* user, const WebsocketHandlerType*) {
        auto* self = static_cast<Endpoint*>(user);
        self->connects++;
        auto* r = new Record{};
        r->functions.connected = [](WebbyConnection*, WebsocketUserFunctions* f, WebsocketHost*) {
            reinterpret_cast<Record*>(f)->owner->connected++;
        };
        r->functions.frame = &AssembleMessageFrame;
        r->functions.closed = [](WebbyConnection*, WebsocketUserFunctions* f, WebsocketHost*) {
            auto* record = reinterpret_cast<Record*>(f);
            record->owner->closed++;
            if (f->buffer) AlignedFree(f->buffer);
            delete record;
        };
        r->functions.message = [](const char* text, u32 length, bool isText, WebsocketUserFunctions* f,
                                  WebsocketHost*) {
            Endpoint* owner = reinterpret_cast<Record*>(f)->owner;
            EXPECT_EQ(text[length], 0);
            owner->messages.push_back((isText ? "T:" : "B:") + std::string(text, length));
            return owner->answer;
        };
        r->owner = self;
        return &r->functions;
    }
};

TEST(WebsocketHost, EndpointsMatchTheirNameExactly) {
    Watchdog watchdog;
    HostRig rig;
    Endpoint motion;
    rig.host->AddWebsocketHandler({&Endpoint::Connect, "motion", &motion});
    rig.host->AddWebHandler({[](WebbyConnection*, void*) { return 1; }, "motion", nullptr});
    const struct {
        const char* path;
        bool accepted;
    } cases[] = {{"/motionx", false}, {"/motion", true}, {"motion", false}, {"/Motion", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        WebPeer peer(rig.host->Port(), rig.Pump());
        const std::string head = peer.Upgrade(c.path);
        EXPECT_EQ(head.rfind(c.accepted ? "HTTP/1.1 101 " : "HTTP/1.1 400 ", 0), 0u) << head;
    }
    EXPECT_EQ(motion.connects, 1);
    EXPECT_EQ(motion.connected, 1);
    EXPECT_EQ(motion.closed, 1);
}

TEST(WebsocketHost, FramesJoinIntoMessages) {
    Watchdog watchdog;
    HostRig rig;
    Endpoint endpoint;
    rig.host->AddWebsocketHandler({&Endpoint::Connect, "asm", &endpoint});
    WebPeer peer(rig.host->Port(), rig.Pump());
    ASSERT_EQ(peer.Upgrade("/asm").rfind("HTTP/1.1 101 ", 0), 0u);
    LogCapture logged;
    // Three frames, one message; then one frame.
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, false, "one ");
    peer.SendFrame(WEBBY_WS_OP_CONTINUATION, false, std::string(300, 'x'));
    peer.SendFrame(WEBBY_WS_OP_CONTINUATION, true, " three");
    peer.SendFrame(WEBBY_WS_OP_BINARY_FRAME, true, std::string("b\0n", 3));
    // A new text frame drops the unfinished fragment.
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, false, "lost");
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, "kept");
    // Opcodes the assembler does not know are ignored with a warning.
    peer.SendFrame(3, true, "three");
    peer.SendFrame(WEBBY_WS_OP_PONG, true, "");
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, "");
    EXPECT_TRUE(peer.PumpUntil([&] { return endpoint.messages.size() == 4; }));
    EXPECT_EQ(endpoint.messages, (std::vector<std::string>{"T:one " + std::string(300, 'x') + " three",
                                                           std::string("B:b\0n", 5), "T:kept", "T:"}));
    EXPECT_EQ(logged.Count("Got WebSocket frame with opcode 3"), 1);
    EXPECT_EQ(logged.Count("Got WebSocket frame with opcode 10"), 1);
    EXPECT_FALSE(peer.Closed());
    EXPECT_EQ(endpoint.closed, 0);
    // A non-zero answer closes only this connection.
    endpoint.answer = 1;
    peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, "last");
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_EQ(endpoint.closed, 1);
}

TEST(WebsocketHost, AMessageOverSixteenMebibytesCloses) {
    Watchdog watchdog;
    const struct {
        const char* name;
        std::string frames;
    } cases[] = {
        {"one frame", WebPeer::Frame(WEBBY_WS_OP_BINARY_FRAME, true, "").substr(0, 1) + "\xFF" +
                          std::string("\0\0\0\0\x01\0\0\x01", 8) + "mask"},
        {"a fragment and a continuation", WebPeer::Frame(WEBBY_WS_OP_TEXT_FRAME, false, "0123456789") + "\x80\xFF" +
                                              std::string("\0\0\0\0\0\xFF\xFF\xF7", 8) + "mask"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HostRig rig;
        Endpoint endpoint;
        rig.host->AddWebsocketHandler({&Endpoint::Connect, "asm", &endpoint});
        WebPeer peer(rig.host->Port(), rig.Pump());
        ASSERT_EQ(peer.Upgrade("/asm").rfind("HTTP/1.1 101 ", 0), 0u);
        LogCapture logged;
        ASSERT_TRUE(peer.Send(c.frames));
        EXPECT_TRUE(peer.WaitClosed(nullptr, 1500));
        EXPECT_TRUE(logged.Has("longer than 16777216 bytes"));
        EXPECT_TRUE(endpoint.messages.empty());
        EXPECT_EQ(endpoint.closed, 1);
    }
}

TEST(WebsocketHost, ShutdownClosesWebsocketsAndCountsSocketUsers) {
    Watchdog watchdog;
    const int before = int(g_SocketSystemInit);
    Endpoint endpoint;
    {
        HostRig first;
        HostRig second;
        EXPECT_EQ(int(g_SocketSystemInit), before + 2);
        // The later rig's worker record is the current one.
        second.host->AddWebsocketHandler({&Endpoint::Connect, "asm", &endpoint});
        WebPeer peer(second.host->Port(), second.Pump());
        ASSERT_EQ(peer.Upgrade("/asm").rfind("HTTP/1.1 101 ", 0), 0u);
        EXPECT_TRUE(peer.PumpUntil([&] { return endpoint.connected == 1; }));
        second.Destroy();
        EXPECT_EQ(endpoint.closed, 1);
        EXPECT_TRUE(peer.WaitClosed());
        EXPECT_EQ(int(g_SocketSystemInit), before + 1);
    }
    EXPECT_EQ(int(g_SocketSystemInit), before);
}

TEST(WebsocketHost, WithoutAServerTheHostStillTakesRegistrations) {
    HostRig first;
    const u16 taken = first.host->Port();
    ASSERT_NE(taken, 0);
    LogCapture logged;
    HostRig second(taken);
    EXPECT_EQ(second.host->Port(), 0);
    EXPECT_TRUE(logged.Has("Developer web host not started"));
    second.host->AddWebHandler({nullptr, "motion", nullptr});
    EXPECT_EQ(second.host->NumWebHandlers(), 1u);
    second.Pump()();  // nothing to do
}

TEST(WebsocketHost, AnotherAddressIsLoggedAndLoopbackUsed) {
    Watchdog watchdog;
    LogCapture logged;
    HostRig rig(0, "0.0.0.0");
    EXPECT_TRUE(logged.Has("binds to 127.0.0.1 only, not 0.0.0.0"));
    ASSERT_NE(rig.host->Port(), 0);
    EXPECT_EQ(Body(rig.Get("/")), kIndex);
}

}  // namespace
}  // namespace tavik::test
