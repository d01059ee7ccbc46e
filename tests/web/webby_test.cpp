// Our webby stand-in: its parsers on bytes, and a live server on loopback
// driven by the test's own thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "thread/support.h"
#include "web/web_peer.h"
#include "webby/sha1.h"
#include "webby/webby.h"

namespace tavik::test {
namespace {

// Turns each byte into two lower-case digits, high half first, so 0xda gives "da"; the expected
// digests must be written the same way.
std::string Hex(const u8* bytes, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The size is passed separately from the text, so the empty text is a real case of zero bytes. A
// failure prints the text's length, which differs in each row and so names the row.
TEST(WebbySha1, KnownDigests) {
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        // 56 bytes: the length goes into a second block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000, 'a'), "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
    };
    for (const auto& c : cases) {
        u8 digest[20];
        webby::Sha1(c.text.data(), c.text.size(), digest);
        EXPECT_EQ(Hex(digest, 20), c.digest) << c.text.size();
    }
}

TEST(WebbyHandshake, SampleKeyOfTheRfc) {
    // Twenty digest bytes make 28 base64 characters, and the 29th holds the terminator that
    // EXPECT_STREQ needs.
    char accept[29];
    WebbyWsAcceptKey("dGhlIHNhbXBsZSBub25jZQ==", accept);
    EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebbyParser, Requests) {
    const struct {
        const char* text;
        int result;  // > 0: the head's length is the whole text
        const char* uri;
        const char* query;
    } cases[] = {
        {"GET /index.html?a=1&b HTTP/1.1\r\nHost: x\r\n\r\n", 1, "/index.html", "a=1&b"},
        {"GET / HTTP/1.0\r\n\r\n", 1, "/", nullptr},
        {"GET index.html HTTP/1.1\r\n\r\n", 1, "index.html", nullptr},
        {"GET / HTTP/1.1\r\nHost: x\r\n", 0, nullptr, nullptr},       // unfinished
        {"GET /HTTP/1.1\r\n\r\n", -1, nullptr, nullptr},              // no target
        {"GET / FTP/1.1\r\n\r\n", -1, nullptr, nullptr},              // another protocol
        {"GET / HTTP/1.1\r\nNoColon\r\n\r\n", -1, nullptr, nullptr},  // a header without ':'
        {"GET / HTTP/1.1\r\nA b: c\r\n\r\n", -1, nullptr, nullptr},   // a space in a name
        {"GET / HTTP/1.1\nHost: x\r\n\r\n", -1, nullptr, nullptr},    // a bare line feed
        {"GET / HTTP/1.1\r\nContent-Length: 12a\r\n\r\n", -1, nullptr, nullptr},
        {"GET / HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", -1, nullptr, nullptr},
        {"GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n", -1, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The parser is given a writable copy, made anew for each row. The method, target and
        // query are then compared as terminated strings, although in the text they are followed by
        // a space or another part of the line.
        std::string buffer = c.text;
        WebbyRequest r = {};
        const int result = WebbyParseRequest(buffer.data(), int(buffer.size()), &r);
        // The 1 in the table only marks a good head; the number checked is the full length of the
        // text. 0 asks for more bytes and -1 refuses the head for good, so these two must not be
        // confused: a caller would wait on the first and give up on the second.
        if (c.result > 0) {
            ASSERT_EQ(result, int(buffer.size()));
            EXPECT_STREQ(r.method, "GET");
            EXPECT_STREQ(r.uri, c.uri);
            // A target without '?' must leave the query null, not empty, so the two cases need
            // different checks.
            if (c.query)
                EXPECT_STREQ(r.query_params, c.query);
            else
                EXPECT_EQ(r.query_params, nullptr);
        } else {
            EXPECT_EQ(result, c.result);
        }
    }
    std::string headers = "POST /x HTTP/1.1\r\nContent-Length:  42 \r\nX-A:\tb c\r\n\r\nbody";
    WebbyRequest r = {};
    // Only the head is counted: 18 + 22 + 10 + 2 = 52 bytes of the 56, and the four of "body" stay
    // unread in the buffer.
    ASSERT_EQ(WebbyParseRequest(headers.data(), int(headers.size()), &r), int(headers.size()) - 4);
    EXPECT_EQ(r.content_length, 42);
    ASSERT_EQ(r.header_count, 2);
    EXPECT_STREQ(r.headers[1].name, "X-A");
    // The tab before the value and the blanks around 42 are dropped, while the space inside "b c"
    // stays.
    EXPECT_STREQ(r.headers[1].value, "b c");
    // More headers than a request holds.
    std::string many = "GET / HTTP/1.1\r\n";
    // The loop includes its limit, so it adds WEBBY_MAX_HEADERS + 1 headers. The head is well
    // formed otherwise, which leaves their number as the only ground for -1.
    for (int i = 0; i <= WEBBY_MAX_HEADERS; ++i) many += "H: v\r\n";
    many += "\r\n";
    EXPECT_EQ(WebbyParseRequest(many.data(), int(many.size()), &r), -1);
}

// A positive result is the header's length with its mask, whether or not payload follows. 0x85 is
// the mask bit plus length 5, giving 2 + 4 = 6. 0xFE means 126, so two big-endian bytes follow:
// 0x01 0x00 is 256, and the header takes 2 + 2 + 4 = 8. 0xFF means 127, so eight length bytes
// follow, and it takes 2 + 8 + 4 = 14.
TEST(WebbyParser, FrameHeaders) {
    const struct {
        std::vector<u8> bytes;
        int result;
        int opcode;
        u64 length;
    } cases[] = {
        {{0x81, 0x85, 1, 2, 3, 4}, 6, 1, 5},
        {{0x81, 0x85, 1, 2, 3}, 0, 0, 0},  // the mask is not all here
        {{0x82, 0xFE, 0x01, 0x00, 1, 2, 3, 4}, 8, 2, 256},
        {{0x82, 0xFF, 0, 0, 0, 0, 0, 1, 0, 0, 1, 2, 3, 4}, 14, 2, 65536},
        {{0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, -1, 0, 0},  // the length's top bit
        {{0xC1, 0x80, 1, 2, 3, 4}, -1, 0, 0},                 // a reserved bit
        {{0x09, 0x80, 1, 2, 3, 4}, -1, 0, 0},                 // a fragmented ping
        {{0x89, 0xFE, 0, 126, 1, 2, 3, 4}, -1, 0, 0},         // a long ping
        {{0x81}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        WebbyFrameHeader h = {};
        const int result = WebbyParseFrameHeader(c.bytes.data(), int(c.bytes.size()), &h);
        EXPECT_EQ(result, c.result) << c.bytes.size();
        // The fields are compared only for a complete header; the zeros in the other rows are
        // filler.
        if (result > 0) {
            EXPECT_EQ(h.opcode, c.opcode);
            EXPECT_EQ(h.payload_length, c.length);
        }
    }
}

// A server of the host's shape on a free loopback port, with callbacks that
// record what they see.
class LiveServer {
public:
    // The block is made of u64 so that it is aligned to 8 bytes, and the + 1 rounds up sizes that
    // are no multiple of 8. It is not cleared, so the server starts on memory with arbitrary
    // content. Init is told memorySize, not the slightly larger allocation, which keeps the
    // exact-size check meaningful.
    explicit LiveServer(size_t memorySize = kMemory) : m_memory(new u64[memorySize / 8 + 1]) {
        m_config.bind_address = "127.0.0.1";
        m_config.flags = WEBBY_SERVER_WEBSOCKETS;
        m_config.connection_max = 64;
        m_config.request_buffer_size = 4096;
        m_config.io_buffer_size = 8192;
        // The callbacks find their LiveServer through this pointer, so the object must stay where
        // it is. The unique_ptr member and the declared destructor already rule out copying and
        // moving.
        m_config.user_data = this;
        // The log callback gets only the text and no connection, so it cannot reach one LiveServer
        // and writes to the list shared by all.
        m_config.log = [](const char* text) { Logged().emplace_back(text); };
        m_config.dispatch = &Dispatch;
        // 0 accepts the upgrade and anything else refuses it, so only the exact target "/ws"
        // becomes a WebSocket; "/other" is answered with 400.
        m_config.ws_connect = [](WebbyConnection* c) { return strcmp(c->request.uri, "/ws") == 0 ? 0 : 1; };
        m_config.ws_connected = [](WebbyConnection* c) { Self(c)->connected++; };
        m_config.ws_closed = [](WebbyConnection* c) {
            Self(c)->closed++;
            char byte = 0;
            // The braces evaluate left to right, so the results stand in the order read, write,
            // raw send. The read asks for zero bytes: it can fail only because the connection is
            // closed, not because data is lacking.
            Self(c)->afterClose = {WebbyRead(c, &byte, 0), WebbyWrite(c, "x", 1), WebbySocketSend(c, "x", 1)};
        };
        m_config.ws_frame = &Frame;
        // The result is null when the block is too small, so tests look at Get() before they use
        // the server.
        m_server = WebbyServerInit(&m_config, m_memory.get(), memorySize);
    }
    // Shutdown runs before the members are destroyed, while the memory block and the config are
    // still alive. It also gets the null server of a failed Init.
    ~LiveServer() { WebbyServerShutdown(m_server); }

    // Every server's lines; a test that reads them clears them first.
    static std::vector<std::string>& Logged() {
        // One list for the whole process, which outlives each server and carries lines from test
        // to test. It has no lock; the servers are updated on the test's thread.
        static std::vector<std::string> lines;
        return lines;
    }
    static int LinesWith(const char* text) {
        int n = 0;
        // Adds one for each line that contains the text, however often it occurs in that line.
        for (const std::string& line : Logged()) n += line.find(text) != std::string::npos;
        return n;
    }
    // Belongs to the 64 connections and the 4096 and 8192 byte buffers set in the constructor.
    // Changing one of those means changing this number too; the exact-size test below compares it
    // with WebbyServerMemoryNeeded.
    static constexpr size_t kMemory = 861824;
    static constexpr size_t kBigBody = 8u << 20;  // the body of "/big"
    WebbyServer* Get() const { return m_server; }
    u16 Port() const { return WebbyServerPort(m_server); }
    // The returned function keeps a bare pointer to this server, so the server must outlive
    // whatever holds it. The tests declare the server before its peers, and the peers are
    // therefore destroyed first.
    std::function<void()> Pump() {
        return [this] { WebbyServerUpdate(m_server); };
    }

    int connected = 0, closed = 0;
    std::vector<int> afterClose;  // read, write and raw send inside ws_closed
    std::vector<WsFrame> frames;

private:
    static LiveServer* Self(WebbyConnection* c) { return static_cast<LiveServer*>(WebbyServerUserData(c)); }
    static int Dispatch(WebbyConnection* c) {
        if (strcmp(c->request.uri, "/big") == 0) {
            const std::string body(kBigBody, 'b');
            WebbyBeginResponse(c, 200, int(body.size()), nullptr, 0);
            WebbyWrite(c, body.data(), body.size());
            WebbyEndResponse(c);
            return 0;
        }
        // A non-zero result means the request was not handled, and the client gets a 404.
        if (strcmp(c->request.uri, "/echo") != 0) return 1;
        std::string body(size_t(c->request.content_length), 0);
        // Reads the whole body or fails. A body of zero bytes must count as success, since a
        // request with "Content-Length: 0" is expected to get a 200.
        if (WebbyRead(c, body.data(), body.size()) != 0) return 1;
        const WebbyHeader type = {"Content-Type", "text/plain"};
        WebbyBeginResponse(c, 200, int(body.size()), &type, 1);
        WebbyWrite(c, body.data(), body.size());
        WebbyEndResponse(c);
        return 0;
    }
    // Echoes each data frame back as two writes: the frame's own opcode, then
    // a continuation.
    static int Frame(WebbyConnection* c, const WebbyWsFrame* f) {
        WsFrame frame;
        frame.fin = (f->flags & WEBBY_WS_FLAG_FIN) != 0;
        frame.opcode = f->opcode;
        // Sized to the whole payload first, so a single read has to deliver all of it, even 70000
        // bytes through an 8192 byte buffer.
        frame.payload.resize(size_t(f->payload_length));
        if (WebbyRead(c, frame.payload.data(), frame.payload.size()) != 0) return 1;
        // Recorded only after a complete read, so a frame that was cut off never shows up here,
        // and before any answer, so a client that has seen the echo can rely on the record.
        Self(c)->frames.push_back(frame);
        // Only the exact payload "echo" is answered; other frames are just recorded.
        if (frame.payload == "echo") {
            WebbySetWsOpcode(c, WEBBY_WS_OP_TEXT_FRAME);
            WebbyWrite(c, "ec", 2);
            WebbyWrite(c, "ho", 2);
        }
        // A non-zero result makes the server end this connection, which "bye" uses.
        return frame.payload == "bye" ? 1 : 0;
    }

    std::unique_ptr<u64[]> m_memory;
    WebbyServerConfig m_config = {};
    WebbyServer* m_server = nullptr;
};

TEST(WebbyServer, TheBlockHoldsSixtyFourConnectionsExactly) {
    WebbyServerConfig config = {};
    config.connection_max = 64;
    config.request_buffer_size = 4096;
    config.io_buffer_size = 8192;
    // The config has no address, flags or callbacks yet: the need is worked out from the three
    // sizes alone.
    EXPECT_EQ(WebbyServerMemoryNeeded(&config), 861824u);
    LiveServer fits;
    EXPECT_NE(fits.Get(), nullptr);
    // Eight bytes less, one u64, must already be refused; together with the server above this
    // shows that the number is exact in both directions.
    LiveServer shortBlock(LiveServer::kMemory - 8);
    EXPECT_EQ(shortBlock.Get(), nullptr);
}

TEST(WebbyServer, RefusesAddressesOtherThanLoopback) {
    // 861824 divides by 8, so 107728 elements are exactly kMemory bytes. The block is large enough
    // and aligned, which leaves the address as the reason for the null result.
    std::vector<u64> memory(LiveServer::kMemory / 8);
    WebbyServerConfig config = {};
    config.connection_max = 64;
    config.request_buffer_size = 4096;
    config.io_buffer_size = 8192;
    config.bind_address = "0.0.0.0";
    EXPECT_EQ(WebbyServerInit(&config, memory.data(), LiveServer::kMemory), nullptr);
}

TEST(WebbyServer, RequestsAndBodies) {
    Watchdog watchdog;
    LiveServer server;
    ASSERT_NE(server.Get(), nullptr);
    {
        WebPeer peer(server.Port(), server.Pump());
        const std::string response = peer.Request("POST /echo HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello");
        // rfind with position 0 looks only at the start of the string, so a result of 0 means that
        // the response begins with this text. The other tests check status lines the same way.
        EXPECT_EQ(response.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << response;
        EXPECT_NE(response.find("Content-Length: 5\r\n"), std::string::npos);
        EXPECT_NE(response.find("Content-Type: text/plain\r\n"), std::string::npos);
        // Nine characters are the four of the blank line and the five of "hello", so nothing may
        // stand between head and body or after it.
        EXPECT_EQ(response.substr(response.size() - 9), "\r\n\r\nhello");
    }
    {
        WebPeer peer(server.Port(), server.Pump());
        EXPECT_EQ(peer.Request(WebPeer::Get("/nothing")).rfind("HTTP/1.1 404 ", 0), 0u);
    }
    {
        WebPeer peer(server.Port(), server.Pump());
        EXPECT_EQ(peer.Request("BAD\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
    }
}

TEST(WebbyServer, ARequestLongerThanItsBufferIsRefused) {
    Watchdog watchdog;
    LiveServer server;
    ASSERT_NE(server.Get(), nullptr);
    for (const size_t size : {4096u, 4097u}) {
        SCOPED_TRACE(size);
        std::string request = "POST /echo HTTP/1.1\r\nContent-Length: 0\r\nX-Pad: ";
        // The 4 leaves room for the closing line ends. The start is 47 bytes long, so 4096 - 47 -
        // 4 = 4045 letters fill the request buffer to its last byte and must pass, and one more
        // must bring 431. The size is read before the padding is appended.
        request += std::string(size - request.size() - 4, 'p') + "\r\n\r\n";
        ASSERT_EQ(request.size(), size);
        WebPeer peer(server.Port(), server.Pump());
        const std::string response = peer.Request(request);
        EXPECT_EQ(response.rfind(size == 4096 ? "HTTP/1.1 200 " : "HTTP/1.1 431 ", 0), 0u) << response;
    }
}

TEST(WebbyServer, UpgradeFramesPingAndClose) {
    Watchdog watchdog;
    LiveServer server;
    ASSERT_NE(server.Get(), nullptr);
    {
        WebPeer refused(server.Port(), server.Pump());
        EXPECT_EQ(refused.Upgrade("/other").rfind("HTTP/1.1 400 ", 0), 0u);
        EXPECT_TRUE(refused.WaitClosed());
    }
    WebPeer peer(server.Port(), server.Pump());
    const std::string head = peer.Upgrade("/ws");
    EXPECT_EQ(head.rfind("HTTP/1.1 101 ", 0), 0u) << head;
    // The same accept value as in the handshake test, now taken from the live server's response.
    EXPECT_NE(head.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos) << head;
    EXPECT_TRUE(peer.PumpUntil([&] { return server.connected == 1; }));

    // A frame of 70000 bytes comes through whole, then the echo.
    const std::string big(70000, 'z');
    // 70000 is more than 65535, so the length takes the eight-byte form, and more than the 8192
    // byte buffer, so the payload arrives in several pieces.
    ASSERT_TRUE(peer.SendFrame(WEBBY_WS_OP_BINARY_FRAME, true, big));
    ASSERT_TRUE(peer.SendFrame(WEBBY_WS_OP_TEXT_FRAME, true, "echo"));
    const WsFrame first = peer.ReadFrame();
    EXPECT_EQ(first.opcode, WEBBY_WS_OP_TEXT_FRAME);
    EXPECT_FALSE(first.fin);
    EXPECT_EQ(first.payload, "ec");
    const WsFrame second = peer.ReadFrame();
    EXPECT_EQ(second.opcode, WEBBY_WS_OP_CONTINUATION);
    EXPECT_EQ(second.payload, "ho");
    // Both frames are already recorded once the echo has been read, so no further pumping is
    // needed here.
    ASSERT_EQ(server.frames.size(), 2u);
    EXPECT_EQ(server.frames[0].payload, big);
    EXPECT_TRUE(server.frames[0].fin);

    // Ping is the server's own business; pong (10) is handed on.
    ASSERT_TRUE(peer.SendFrame(WEBBY_WS_OP_PING, true, "p1"));
    const WsFrame pong = peer.ReadFrame();
    EXPECT_EQ(pong.opcode, WEBBY_WS_OP_PONG);
    EXPECT_TRUE(pong.fin);
    EXPECT_EQ(pong.payload, "p1");
    ASSERT_TRUE(peer.SendFrame(WEBBY_WS_OP_PONG, true, ""));
    ASSERT_TRUE(peer.SendFrame(3, true, "x"));
    // Two data frames, the pong and opcode 3 make four. The ping must not be among them, or the
    // indexes below would shift.
    ASSERT_TRUE(peer.PumpUntil([&] { return server.frames.size() == 4; }));
    EXPECT_EQ(server.frames[2].opcode, WEBBY_WS_OP_PONG);
    EXPECT_EQ(server.frames[3].opcode, 3);

    // Close is echoed with its status, then the connection ends.
    ASSERT_TRUE(peer.SendFrame(WEBBY_WS_OP_CLOSE, true, std::string("\x03\xe8", 2)));
    const WsFrame close = peer.ReadFrame();
    EXPECT_EQ(close.opcode, WEBBY_WS_OP_CLOSE);
    EXPECT_EQ(close.payload, std::string("\x03\xe8", 2));
    EXPECT_TRUE(peer.WaitClosed());
    // Still four: the close frame was not handed to the frame callback.
    EXPECT_EQ(server.frames.size(), 4u);
    EXPECT_EQ(server.closed, 1);
}

TEST(WebbyServer, ClosingCases) {
    Watchdog watchdog;
    const struct {
        const char* name;
        std::string frame;
    } cases[] = {
        {"unmasked client frame", WebPeer::Frame(WEBBY_WS_OP_TEXT_FRAME, true, "hi", false)},
        {"frame callback says no", WebPeer::Frame(WEBBY_WS_OP_TEXT_FRAME, true, "bye")},
        {"reserved bit", std::string("\xC1\x80\x01\x02\x03\x04", 6)},
    };
    // A new server for each row, so that closed == 1 counts this row's connection alone. In the
    // last row 0xC1 is the final bit, a reserved bit and opcode 1, and the 0x80 after it means
    // masked and empty, so the reserved bit is all that is wrong.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveServer server;
        ASSERT_NE(server.Get(), nullptr);
        WebPeer peer(server.Port(), server.Pump());
        EXPECT_EQ(peer.Upgrade("/ws").rfind("HTTP/1.1 101 ", 0), 0u);
        ASSERT_TRUE(peer.Send(c.frame));
        EXPECT_TRUE(peer.WaitClosed());
        EXPECT_EQ(server.closed, 1);
    }
}

// Peers that keep coming back with what is refused: a few lines a second,
// then one line of how many were left out.
TEST(WebbyServer, RefusalsAreLoggedAFewASecond) {
    Watchdog watchdog;
    // Time stands still until Advance, so all 40 refusals fall into the same second however slow
    // the machine is.
    HeldClock clock;
    LiveServer server;
    ASSERT_NE(server.Get(), nullptr);
    // The list is shared by all servers, so lines left by earlier tests would spoil the counts.
    LiveServer::Logged().clear();
    for (int i = 0; i < 40; ++i) {
        WebPeer peer(server.Port(), server.Pump());
        ASSERT_TRUE(peer.Send("\x01\x02 nonsense\r\n\r\n"));
        EXPECT_TRUE(peer.WaitClosed());
    }
    EXPECT_EQ(LiveServer::LinesWith("refused a malformed request"), 16);
    // Ends the second. The next refusal then brings two lines: the summary of the 40 - 16 = 24
    // left out, and its own, the 17th.
    clock.Advance(1000);
    WebPeer peer(server.Port(), server.Pump());
    ASSERT_TRUE(peer.Send("\x01\x02 nonsense\r\n\r\n"));
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_EQ(LiveServer::LinesWith("webby: 24 more refusals in a second were not logged"), 1);
    EXPECT_EQ(LiveServer::LinesWith("refused a malformed request"), 17);
}

TEST(WebbyServer, TheSixtyFifthConnectionIsRefused) {
    Watchdog watchdog;
    LiveServer server;
    ASSERT_NE(server.Get(), nullptr);
    std::vector<std::unique_ptr<WebPeer>> peers;
    for (int i = 0; i < 65; ++i) {
        peers.push_back(std::make_unique<WebPeer>(server.Port(), server.Pump()));
        // True for the 65th as well: the system completes a loopback connect before the server
        // accepts it, so the refusal shows only as a later close.
        ASSERT_TRUE(peers.back()->Connected()) << i;
        // Runs the server between the connects so that the slots fill in order and the last peer
        // is the one left over.
        peers.back()->DrainFor(2);  // the server takes each in turn
    }
    EXPECT_TRUE(peers[64]->WaitClosed(nullptr, 3000));
    for (int i = 0; i < 64; ++i) EXPECT_FALSE(peers[i]->ClosedNow()) << i;
    // Any of the 64 still works.
    EXPECT_EQ(peers[10]->Request(WebPeer::Get("/nothing")).rfind("HTTP/1.1 404 ", 0), 0u);
    // The slot it left takes a new client.
    WebPeer next(server.Port(), server.Pump());
    EXPECT_EQ(next.Request(WebPeer::Get("/nothing")).rfind("HTTP/1.1 404 ", 0), 0u);
}

TEST(WebbyServer, ReadsAndWritesOnAClosedConnectionFail) {
    Watchdog watchdog;
    LiveServer server;
    ASSERT_NE(server.Get(), nullptr);
    WebPeer peer(server.Port(), server.Pump());
    EXPECT_EQ(peer.Upgrade("/ws").rfind("HTTP/1.1 101 ", 0), 0u);
    peer.Close();
    // The server notices the close only during an update, and perhaps not the first; the limit
    // keeps a missed close from looping forever.
    for (int i = 0; i < 100 && server.closed == 0; ++i) WebbyServerUpdate(server.Get());
    EXPECT_EQ(server.closed, 1);
    EXPECT_EQ(server.afterClose, (std::vector<int>{-1, -1, -1}));
}

TEST(WebbyServer, AnUnfinishedTransferClosesAtItsDeadline) {
    Watchdog watchdog;
    const struct {
        const char* name;
        bool websocket;
        std::string bytes;
    } cases[] = {
        {"no request", false, ""},
        {"half a head", false, "GET / HTTP/1.1\r\nHo"},
        {"half a body", false, "POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nhello"},
        {"half a frame header", true, WebPeer::Frame(WEBBY_WS_OP_TEXT_FRAME, true, "hello").substr(0, 3)},
        {"half a payload", true, WebPeer::Frame(WEBBY_WS_OP_TEXT_FRAME, true, "hello").substr(0, 8)},
        {"a ping without its payload", true, WebPeer::Frame(WEBBY_WS_OP_PING, true, "p1").substr(0, 6)},
    };
    // The cuts fall at different places. A masked "hello" frame is 2 + 4 + 5 = 11 bytes: three end
    // inside the mask, and eight end after two payload bytes. The ping is 2 + 4 + 2 = 8 bytes, and
    // six are exactly its header.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldClock clock;
        LiveServer server;
        ASSERT_NE(server.Get(), nullptr);
        WebPeer peer(server.Port(), server.Pump());
        if (c.websocket) {
            EXPECT_EQ(peer.Upgrade("/ws").rfind("HTTP/1.1 101 ", 0), 0u);
        }
        ASSERT_TRUE(peer.Send(c.bytes));
        // Lets the server take in the bytes while the clock stands, so that the deadline is
        // counted from a known moment.
        peer.DrainFor(20);
        // One millisecond short, the connection must be open and silent; the single millisecond
        // added below must close it. The pair pins the deadline from both sides.
        clock.Advance(WEBBY_DEADLINE_MS - 1);
        EXPECT_TRUE(peer.DrainFor(20).empty());
        EXPECT_FALSE(peer.ClosedNow());
        clock.Advance(1);
        EXPECT_TRUE(peer.WaitClosed(nullptr, 1000));
        // ws_closed belongs to upgraded connections only, so the plain HTTP rows leave the count
        // at 0.
        EXPECT_EQ(server.closed, c.websocket ? 1 : 0);
        EXPECT_TRUE(server.frames.empty());
    }
}

TEST(WebbyServer, FramesThatKeepComingAreNeverCutOff) {
    Watchdog watchdog;
    HeldClock clock;
    LiveServer server;
    ASSERT_NE(server.Get(), nullptr);
    WebPeer peer(server.Port(), server.Pump());
    ASSERT_EQ(peer.Upgrade("/ws").rfind("HTTP/1.1 101 ", 0), 0u);
    // Each frame waits almost its whole deadline for its second half.
    const std::string frame = WebPeer::Frame(WEBBY_WS_OP_BINARY_FRAME, true, std::string(300, 'f'));
    // The frame is 2 + 2 + 4 + 300 = 308 bytes, so the first 100 hold the header and 92 payload
    // bytes. Three rounds take 3 * (WEBBY_DEADLINE_MS - 1) in all, far past one deadline, so the
    // connection survives only if each frame gets a deadline of its own.
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(peer.Send(frame.substr(0, 100)));
        peer.DrainFor(10);
        clock.Advance(WEBBY_DEADLINE_MS - 1);
        ASSERT_TRUE(peer.Send(frame.substr(100)));
        EXPECT_TRUE(peer.PumpUntil([&] { return server.frames.size() == i + 1; }));
    }
    EXPECT_FALSE(peer.ClosedNow());
    EXPECT_EQ(server.frames.back().payload, std::string(300, 'f'));
    // An idle WebSocket has no deadline.
    clock.Advance(10 * WEBBY_DEADLINE_MS);
    peer.DrainFor(20);
    EXPECT_FALSE(peer.ClosedNow());
    EXPECT_EQ(server.closed, 0);
}

TEST(WebbyServer, APeerThatReadsNothingNeverHoldsTheUpdate) {
    Watchdog watchdog;
    {
        // A reader gets the whole response, however much the socket took at first.
        LiveServer server;
        WebPeer peer(server.Port(), server.Pump());
        const std::string response = peer.Request(WebPeer::Get("/big"));
        EXPECT_EQ(response.rfind("HTTP/1.1 200 ", 0), 0u);
        EXPECT_EQ(Body(response).size(), LiveServer::kBigBody);
    }
    HeldClock clock;
    LiveServer server;
    // A bare socket instead of a WebPeer, so that nothing reads the response and the socket
    // buffers fill up.
    const int fd = ConnectLoopback(server.Port());
    ASSERT_GE(fd, 0);
    const std::string get = WebPeer::Get("/big");
    ASSERT_EQ(send(fd, get.data(), get.size(), MSG_NOSIGNAL), ssize_t(get.size()));
    double longest = 0.0;
    // The 8 MiB body does not fit the buffers, so a write that waited for the client would show up
    // as one long update. The longest one counts, since an average would hide it.
    for (int i = 0; i < 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        WebbyServerUpdate(server.Get());
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    EXPECT_LT(longest, 50.0);
    clock.Advance(WEBBY_DEADLINE_MS);
    WebbyServerUpdate(server.Get());
    // Closed with the rest of the body unsent.
    size_t received = 0;
    bool closed = false;
    char buffer[65536];
    for (int i = 0; i < 1000 && !closed; ++i) {
        pollfd entry = {fd, POLLIN, 0};
        // Waits at most 5 ms a round, so the 1000 rounds bound the wait for a close that never
        // comes.
        if (poll(&entry, 1, 5) <= 0) continue;
        const ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0) received += size_t(n);
        // recv gives 0 for an orderly close, and an error other than EAGAIN, such as a reset, also
        // means that the connection is gone. What was already buffered is read first and counted.
        closed = n == 0 || (n < 0 && errno != EAGAIN);
    }
    CloseHandle(fd);
    EXPECT_TRUE(closed);
    EXPECT_LT(received, LiveServer::kBigBody);
}

// Eight peers sending 1 MiB frames as fast as the socket takes them: the
// update reads a set amount over all of them, each first in turn, so it
// stays short and every peer's frames arrive whole.
TEST(WebbyServer, EightFloodingPeersNeverHoldTheUpdate) {
    Watchdog watchdog;
    LiveServer server;
    ASSERT_NE(server.Get(), nullptr);
    constexpr int kPeers = 8;
    constexpr int kFrames = 16;
#if defined(__SANITIZE_ADDRESS__)
    constexpr double kLongestUpdateMs = 50.0;  // the sanitizers' copies of each megabyte
#else
    constexpr double kLongestUpdateMs = 20.0;
#endif
    std::string payload(1u << 20, 0);
    // i * 7 alone repeats every 256 bytes, so a piece moved by a multiple of 256 would go
    // unnoticed. The second term breaks that: bytes 0 and 4096 would both be 0, but 4096 / 4093
    // makes the latter 1.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(i * 7 + i / 4093);
    const std::string frame = WebPeer::Frame(WEBBY_WS_OP_BINARY_FRAME, true, payload);
    std::vector<std::unique_ptr<WebPeer>> peers;
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<WebPeer>(server.Port(), server.Pump()));
        ASSERT_EQ(peers.back()->Upgrade("/ws").rfind("HTTP/1.1 101 ", 0), 0u);
    }
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    // Each thread takes its socket by value and everything else by reference, so all must be
    // joined before these locals go. The upgrades were finished above, and from here on the
    // threads use only the bare sockets.
    for (int i = 0; i < kPeers; ++i)
        senders.emplace_back([&, fd = peers[size_t(i)]->Handle()] {
            // There is no fatal assertion between starting and joining the threads: returning
            // early would destroy running threads and end the whole program.
            for (int sent = 0; sent < kFrames && !stop; ++sent)
                for (size_t at = 0; at < frame.size() && !stop;) {
                    // Does not block, so a sender whose socket is full still sees stop. A partial
                    // send just moves at forward.
                    const ssize_t n = send(fd, frame.data() + at, frame.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0)
                        at += size_t(n);
                    else if (n < 0 && errno != EAGAIN)
                        return;
                    else
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
        });
    double longest = 0.0;
    size_t whole = 0;
    // If frames are lost, the loop ends after 20 seconds and the count below fails instead of
    // hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (whole < size_t(kPeers) * kFrames && std::chrono::steady_clock::now() < end) {
        const auto start = std::chrono::steady_clock::now();
        WebbyServerUpdate(server.Get());
        // Taken before the payloads are compared, so the comparing does not count towards the
        // update's time.
        longest = std::max(longest,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        for (const WsFrame& f : server.frames) whole += f.payload == payload ? 1 : 0;
        // Keeps memory down, as all 8 * 16 = 128 frames together would be 128 MiB, and keeps a
        // frame from being counted twice.
        server.frames.clear();
    }
    // Needed when time ran out: senders facing full sockets would otherwise go on retrying and the
    // joins would not return.
    stop = true;
    for (std::thread& t : senders) t.join();
    EXPECT_EQ(whole, size_t(kPeers) * kFrames);
    EXPECT_LT(longest, kLongestUpdateMs);
    EXPECT_EQ(server.closed, 0);
}

}  // namespace
}  // namespace tavik::test
