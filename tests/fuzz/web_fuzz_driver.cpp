#include "fuzz/web_fuzz_driver.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/os/os_socket.h"
#include "core/os/os_timer.h"
#include "fuzz/chunks.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/dev/dev_connection.h"
#include "tavik/core/thread/thread.h"
#include "webby/webby.h"
#include "webby/webby_socket.h"

namespace tavik::fuzz {

namespace {

bool Inside(const char* p, const std::vector<char>& buffer, int head) {
    return p && p >= buffer.data() && p < buffer.data() + head;
}

}  // namespace

bool RunWebbyRequestInput(const u8* data, size_t size) {
    // The host's request buffer is 4096 bytes.
    std::vector<char> buffer(data, data + (size > 4096 ? 4096 : size));
    WebbyRequest request = {};
    const int head = WebbyParseRequest(buffer.data(), int(buffer.size()), &request);
    if (head <= 0) return head == 0 || head == -1;
    if (size_t(head) > buffer.size() || request.content_length < 0) return false;
    if (!Inside(request.method, buffer, head) || !Inside(request.uri, buffer, head) ||
        !Inside(request.http_version, buffer, head))
        return false;
    if (request.query_params && !Inside(request.query_params, buffer, head)) return false;
    if (request.header_count < 0 || request.header_count > WEBBY_MAX_HEADERS) return false;
    for (int i = 0; i < request.header_count; ++i)
        if (!Inside(request.headers[i].name, buffer, head) || !Inside(request.headers[i].value, buffer, head))
            return false;
    return true;
}

bool RunWebbyFrameInput(const u8* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        WebbyFrameHeader header = {};
        const int n = WebbyParseFrameHeader(data + at, int(size - at > 0x7FFFFFFF ? 0x7FFFFFFF : size - at), &header);
        if (n == 0 || n == -1) return true;
        if (n < 2 || n > 14 || header.header_size != n || size_t(n) > size - at) return false;
        if ((header.opcode & 8) && (!header.fin || header.payload_length > 125)) return false;
        if (header.payload_length >> 63) return false;
        at += size_t(n);
        at += header.payload_length < size - at ? size_t(header.payload_length) : size - at;
    }
    return true;
}

namespace {

// What one run of a stream made the server do, in order.
struct Trace {
    std::string events;  // the callbacks and what they were handed
    std::string sent;    // the bytes the server sent
    int upgraded = 0;  // the owner hears of each one's close
    int closed = 0;
    bool broken = false;  // a callback was handed something it should not be
};
Trace* g_trace = nullptr;

u32 Fnv(const std::string& bytes) {
    u32 h = 2166136261u;
    for (const char c : bytes) h = (h ^ u8(c)) * 16777619u;
    return h;
}

// The payload WebbyRead hands out: all that was announced, and not a byte more.
bool ReadPayload(WebbyConnection* c, int length, std::string& out) {
    if (length < 0) return false;
    out.assign(size_t(length), 0);
    char extra = 0;
    return WebbyRead(c, out.data(), out.size()) == 0 && WebbyRead(c, &extra, 1) == -1;
}

int StreamDispatch(WebbyConnection* c) {
    std::string body;
    if (!ReadPayload(c, c->request.content_length, body)) g_trace->broken = true;
    g_trace->events += "D " + std::string(c->request.method) + " " + c->request.uri + " " +
                       std::to_string(body.size()) + " " + std::to_string(Fnv(body)) + "\n";
    if (strcmp(c->request.uri, "/pass") == 0) return 1;
    WebbyBeginResponse(c, 200, int(body.size()), nullptr, 0);
    WebbyWrite(c, body.data(), body.size());
    WebbyEndResponse(c);
    return 0;
}

int StreamFrame(WebbyConnection* c, const WebbyWsFrame* f) {
    std::string payload;
    if (!ReadPayload(c, f->payload_length, payload)) g_trace->broken = true;
    g_trace->events += "F " + std::to_string(f->opcode) + " " + std::to_string(f->flags) + " " +
                       std::to_string(payload.size()) + " " + std::to_string(Fnv(payload)) + "\n";
    if (payload == "echo") {
        WebbySetWsOpcode(c, WEBBY_WS_OP_TEXT_FRAME);
        WebbyWrite(c, "echo", 4);
    }
    return payload.rfind("bye", 0) == 0 ? 1 : 0;
}

// One connection at a time, buffers as the web host has them, on a clock
// the driver holds.
constexpr u64 kClockStart = 1000000000000ull;
WebbyServer* StreamServer() {
    static std::vector<u64> memory;
    static WebbyServer* server = [] {
        WebbyServerConfig config = {};
        config.bind_address = "127.0.0.1";
        config.flags = WEBBY_SERVER_WEBSOCKETS;
        config.connection_max = 1;
        config.request_buffer_size = 4096;
        config.io_buffer_size = 8192;
        config.dispatch = &StreamDispatch;
        config.ws_connect = [](WebbyConnection* c) {
            if (strcmp(c->request.uri, "/ws") != 0) return 1;
            ++g_trace->upgraded;
            return 0;
        };
        config.ws_closed = [](WebbyConnection*) { ++g_trace->closed; };
        config.ws_frame = &StreamFrame;
        memory.resize(WebbyServerMemoryNeeded(&config) / 8 + 1);
        return WebbyServerInit(&config, memory.data(), memory.size() * 8);
    }();
    return server;
}

void Drain(const os::Socket& ours, Trace& trace) {
    char buffer[16384];
    for (s32 n; (n = os::ReadSocket(ours, buffer, sizeof(buffer))) > 0;) trace.sent.append(buffer, size_t(n));
}

// The stream through the server, whole (seed 0) or in pieces; what the
// server did.
Trace RunStream(WebbyServer* server, const std::string& stream, u32 seed, u32 clockMode) {
    Trace trace;
    g_trace = &trace;
    u64 ticks = kClockStart;
    os::SetProcessClock(ticks);
    os::Socket ours, theirs;
    if (os::SocketPair(&ours, &theirs) != 0 || !WebbyServerAdoptSocket(server, theirs)) {
        os::CloseSocket(&ours);
        trace.broken = true;
        return trace;
    }
    Chunks chunks(seed);
    const u32 stepLimitMs[] = {0, 50, WEBBY_DEADLINE_MS / 2, 2 * WEBBY_DEADLINE_MS};
    bool open = true;
    for (size_t at = 0; at < stream.size() && open;) {
        const size_t piece = seed ? chunks.Next(stream.size() - at) : stream.size() - at;
        // A full socket is emptied by the server's updates.
        for (size_t left = piece; left > 0 && open;) {
            const s32 n = os::WriteSocket(ours, stream.data() + at, u32(left));
            if (n < 0) open = false;
            if (n <= 0) {
                WebbyServerUpdate(server);
                Drain(ours, trace);
                continue;
            }
            at += size_t(n);
            left -= size_t(n);
        }
        WebbyServerUpdate(server);
        Drain(ours, trace);
        if (clockMode) {
            ticks += u64(chunks.Draw() % (stepLimitMs[clockMode & 3] + 1)) * 10000;
            os::SetProcessClock(ticks);
        }
    }
    // The server catches up with what is still in the socket.
    for (size_t i = 0; i < stream.size() / 384 + 4; ++i) {
        WebbyServerUpdate(server);
        Drain(ours, trace);
    }
    os::CloseSocket(&ours);
    WebbyServerUpdate(server);
    g_trace = nullptr;
    return trace;
}

}  // namespace

bool RunWebbyStreamInput(const u8* data, size_t size) {
    if (size < 2) return true;
    WebbyServer* server = StreamServer();
    if (!server) return false;
    const u32 seed = (u32(data[0] >> 3) << 8 | data[1]) + 1;
    const u32 clockMode = (data[0] >> 1) & 3;
    std::string stream;
    if (data[0] & 1)
        stream = "GET /ws HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    stream.append(reinterpret_cast<const char*>(data + 2), size - 2);

    const Trace pieces = RunStream(server, stream, seed, clockMode);
    bool ok = !pieces.broken && pieces.upgraded == pieces.closed;
    if (ok && clockMode == 0) {
        const Trace whole = RunStream(server, stream, 0, 0);
        ok = !whole.broken && whole.events == pieces.events && whole.sent == pieces.sent;
    }
    os::SetProcessClock(0);
    return ok;
}

bool RunRefreshFilesInput(const u8* data, size_t size) {
    // One connection for the whole run, as the game has.
    static LocalScope<4096> scope("fuzz");
    static DevConnectionImpl* dev = scope->New<DevConnectionImpl>();
    // The assembler's message: the bytes and a terminating zero.
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const bool accepted = dev->RefreshFiles(text.data(), u32(size), true);
    if (!accepted) return int(dev->m_interrupt) == 0 && dev->m_refreshFiles == nullptr;
    if (int(dev->m_interrupt) != 1) return false;
    for (u32 i = 0; i < dev->m_refreshFileCount; ++i)
        if (!dev->m_refreshFiles[i].strName) return false;
    // Served as the frame loop would, by one worker.
    internal::ThreadId worker{};
    worker.mask = 1;
    worker.poolSize = 1;
    worker.poolMask = 1;
    dev->PerformFrameDebugOperation(worker);
    return int(dev->m_interrupt) == 0 && dev->m_refreshFiles == nullptr;
}

bool IsExpectedRefreshAssertion(const char* expression) { return strcmp(expression, "Fnv32a(strName) == name") == 0; }

}  // namespace tavik::fuzz
