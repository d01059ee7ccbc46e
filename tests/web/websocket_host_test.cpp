// The developer web host over a live loopback server: the pack, the
// handlers, the WebSocket endpoints and the joining of frames.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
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
    explicit HostRig(u16 port = 0, const char* ip = "127.0.0.1", bool archive = false)
        : m_worker(FakeWorker(nullptr, 0, 1)), m_as(m_worker) {
        content::Content c;
        c.packs.push_back(
            {"ois", {{"index.html", Bytes(kIndex)}, {"empty.txt", {}}, {"motion/pack.txt", Bytes("from the pack")}}});
        EXPECT_TRUE(m_blobs.Write(c, archive));
        Owner<FilePack> ois(m_blobs.Make(Form(archive)).OpenPack("ois"));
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

// A poller of a handler's page, over the archive form: the pack's miss on
// the way to the handler is no error.
TEST(WebsocketHost, AHandlersPageIsNoMissingFileOfThePack) {
    Watchdog watchdog;
    HostRig rig(0, "127.0.0.1", true);
    HandlerLog log;
    rig.host->AddWebHandler({[](WebbyConnection* c, void* u) { return Handler(c, u, "A"); }, "motion", &log});
    LogCapture lines;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Body(rig.Get("/motion")), "A");
    EXPECT_EQ(log.calls.size(), 20u);
    EXPECT_EQ(lines.Count(" : ERROR : "), 0);
    EXPECT_EQ(Body(rig.Get("/motion/pack.txt")), "from the pack");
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
    // The server refuses a frame that long at its header; the assembler
    // refuses the message once the continuation that makes it too long is here.
    const struct {
        const char* name;
        std::string frames;
    } cases[] = {
        {"one frame", WebPeer::Frame(WEBBY_WS_OP_BINARY_FRAME, true, "").substr(0, 1) + "\xFF" +
                          std::string("\0\0\0\0\x01\0\0\x01", 8) + "mask"},
        {"a fragment and a continuation",
         WebPeer::Frame(WEBBY_WS_OP_TEXT_FRAME, false, "0123456789") +
             WebPeer::Frame(WEBBY_WS_OP_CONTINUATION, true, std::string(kMaxWebsocketMessage - 9, 'x'))},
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
        EXPECT_TRUE(peer.WaitClosed());
        EXPECT_TRUE(logged.Has("longer than 16777216 bytes"));
        EXPECT_TRUE(endpoint.messages.empty());
        EXPECT_EQ(endpoint.closed, 1);
    }
}

// A client of its own thread, blocking on its socket with time limits: the
// far side of a host that a frame loop polls meanwhile.
class ThreadClient {
public:
    explicit ThreadClient(u16 port) : m_fd(ConnectLoopback(port)) {}
    ~ThreadClient() { CloseHandle(m_fd); }
    ThreadClient(const ThreadClient&) = delete;
    ThreadClient& operator=(const ThreadClient&) = delete;

    bool Send(const std::string& bytes) {
        return m_fd >= 0 && send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // What arrived until the server closed, or until the time ran out.
    std::string ReadToEnd(int ms, bool* closed) {
        std::string in;
        *closed = ReadFor(ms, in, [] { return false; });
        return in;
    }
    // Whether the head of the WebSocket upgrade came back as 101.
    bool Upgrade(const std::string& path) {
        if (!Send("GET " + path +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"))
            return false;
        std::string in;
        ReadFor(3000, in, [&] { return in.find("\r\n\r\n") != std::string::npos; });
        return in.rfind("HTTP/1.1 101 ", 0) == 0;
    }
    // Whether the server has closed, after waiting up to ms for it.
    bool ClosedWithin(int ms) {
        std::string ignored;
        return ReadFor(ms, ignored, [] { return false; });
    }

private:
    // Reads until done() or the server closes (true) or the time is up.
    template <class Done>
    bool ReadFor(int ms, std::string& in, Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_fd >= 0 && !done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd entry = {m_fd, POLLIN, 0};
            if (poll(&entry, 1, int(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0)
                in.append(buffer, size_t(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                return true;
        }
        return false;
    }

    int m_fd;
};

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The figures of the fault: while one client drips a 1 MiB frame a byte at a
// time and another has sent only a frame's header, a third asks for the page
// every 100 ms for 10 s. The frame loop's poll stays short, every page comes
// within 100 ms, and both stalled clients are closed at their deadline.
TEST(WebsocketHost, AStalledClientNeverHoldsTheFrame) {
    Watchdog watchdog(60);
    HostRig rig;
    Endpoint endpoint;
    rig.host->AddWebsocketHandler({&Endpoint::Connect, "asm", &endpoint});
    const u16 port = rig.host->Port();
    ASSERT_NE(port, 0);
    // A binary frame that claims 1 MiB, its mask zero so the bytes go as they are.
    const std::string header = std::string("\x82\xFF", 2) + std::string("\0\0\0\0\0\x10\0\0", 8) + std::string(4, '\0');

    std::atomic<int> clientsLeft{3};
    struct Stalled {
        bool upgraded = false;
        double closedAfterMs = -1.0;  // from the header's send
    } dripper, headerOnly;
    std::vector<double> pageMs;
    int pagesAnswered = 0;

    std::thread drip([&] {
        ThreadClient client(port);
        dripper.upgraded = client.Upgrade("/asm");
        const auto start = Clock::now();
        if (dripper.upgraded && client.Send(header)) {
            for (int i = 0; i < 1100 && MsSince(start) < 10000; ++i) {
                if (client.ClosedWithin(10) || !client.Send("z")) {
                    dripper.closedAfterMs = MsSince(start);
                    break;
                }
            }
        }
        --clientsLeft;
    });
    std::thread silent([&] {
        ThreadClient client(port);
        headerOnly.upgraded = client.Upgrade("/asm");
        const auto start = Clock::now();
        if (headerOnly.upgraded && client.Send(header) && client.ClosedWithin(10000))
            headerOnly.closedAfterMs = MsSince(start);
        --clientsLeft;
    });
    std::thread pages([&] {
        const auto start = Clock::now();
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * i));
            ThreadClient client(port);
            const auto asked = Clock::now();
            bool closed = false;
            const std::string response =
                client.Send(WebPeer::Get("/")) ? client.ReadToEnd(2000, &closed) : std::string();
            pageMs.push_back(MsSince(asked));
            if (closed && Status(response) == 200 && Body(response) == kIndex) ++pagesAnswered;
        }
        --clientsLeft;
    });

    // The frame loop: a poll, then the rest of a short frame.
    double longestPollMs = 0.0;
    const auto loopStart = Clock::now();
    while (clientsLeft > 0 && MsSince(loopStart) < 30000) {
        const auto t = Clock::now();
        rig.Pump()();
        longestPollMs = std::max(longestPollMs, MsSince(t));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    drip.join();
    silent.join();
    pages.join();

    EXPECT_LT(longestPollMs, 50.0);
    EXPECT_EQ(pagesAnswered, 100);
    ASSERT_EQ(pageMs.size(), 100u);
    EXPECT_LT(*std::max_element(pageMs.begin(), pageMs.end()), 100.0);
    for (const Stalled* s : {&dripper, &headerOnly}) {
        EXPECT_TRUE(s->upgraded);
        EXPECT_GE(s->closedAfterMs, double(WEBBY_DEADLINE_MS) - 100.0);
        EXPECT_LT(s->closedAfterMs, double(WEBBY_DEADLINE_MS) + 1000.0);
    }
    EXPECT_TRUE(endpoint.messages.empty());
    EXPECT_EQ(endpoint.closed, 2);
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
