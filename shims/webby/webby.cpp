#include "webby/webby.h"

#include <strings.h>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/os/os_socket.h"
#include "tavik/core/sysinfo.h"
#include "webby/sha1.h"

namespace {

using tavik::os::Socket;

// The block: the server record, the connection records, then each
// connection's request buffer and I/O buffer (first half incoming bytes,
// second half outgoing headers and control frames).
constexpr size_t kServerBytes = 128;
constexpr size_t kConnectionBytes = 1176;
constexpr int kMinRequestBuffer = 256;
constexpr int kMinIoBuffer = 512;
// Updates a client may take to send its whole request.
constexpr unsigned kRequestUpdates = 600;
// A transfer that cannot move for this long closes its connection.
constexpr unsigned kStallMs = 2000;
// Frames handled per connection and update, so one client cannot hold the
// update.
constexpr int kFramesPerUpdate = 64;

enum class State : int { Free, Request, WebSocket };

struct Connection {
    WebbyConnection pub;  // first: the callbacks get its address
    WebbyServer* server;
    char* request;
    unsigned char* in;
    unsigned char* out;
    Socket socket;
    State state;
    int received;
    int inSize;
    int inPos;
    unsigned idle;
    int wsOpcode;
    bool closeLater;
    bool responded;
    bool masked;
    unsigned char mask[4];
    unsigned maskPos;
    uint64_t readLeft;  // body or payload bytes WebbyRead may still hand out
};
static_assert(sizeof(Connection) <= kConnectionBytes);

Connection* Of(WebbyConnection* c) { return reinterpret_cast<Connection*>(c); }

}  // namespace

struct WebbyServer {
    WebbyServerConfig config;
    Socket listener;
    int ioHalf;
    size_t memorySize;
    unsigned char* connections;  // records kConnectionBytes apart

    Connection& At(int i) { return *reinterpret_cast<Connection*>(connections + size_t(i) * kConnectionBytes); }
};
static_assert(sizeof(WebbyServer) <= kServerBytes);

namespace {

__attribute__((format(printf, 2, 3))) void Log(const WebbyServer* server, const char* format, ...) {
    if (!server->config.log || !(server->config.flags & WEBBY_SERVER_LOG_DEBUG)) return;
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    server->config.log(text);
}

// Failures are told whatever the debug flag says.
void LogFailure(const WebbyServerConfig* config, const char* text) {
    if (config && config->log) config->log(text);
}

size_t Round8(int v) { return (size_t(v) + 7) & ~size_t(7); }

bool SendAll(Connection& c, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const uint32_t chunk = size > 0x40000000u ? 0x40000000u : uint32_t(size);
        const int32_t n = tavik::os::WriteSocket(c.socket, p, chunk);
        if (n < 0 || (n == 0 && tavik::os::WaitSocket(c.socket, true, kStallMs) <= 0)) {
            c.closeLater = true;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

const char* Reason(int status) {
    switch (status) {
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

const char* FindHeader(const WebbyRequest& r, const char* name) {
    for (int i = 0; i < r.header_count; ++i)
        if (strcasecmp(r.headers[i].name, name) == 0) return r.headers[i].value;
    return nullptr;
}

// Whether a comma-separated header value holds token (any case).
bool HasToken(const char* value, const char* token) {
    if (!value) return false;
    const size_t n = strlen(token);
    for (const char* p = value; *p;) {
        while (*p == ' ' || *p == '\t' || *p == ',') ++p;
        const char* end = p;
        while (*end && *end != ',') ++end;
        const char* last = end;
        while (last > p && (last[-1] == ' ' || last[-1] == '\t')) --last;
        if (size_t(last - p) == n && strncasecmp(p, token, n) == 0) return true;
        p = end;
    }
    return false;
}

void Reset(Connection& c, Socket socket) {
    memset(&c.pub, 0, sizeof(c.pub));
    c.socket = socket;
    c.state = State::Request;
    c.received = c.inSize = c.inPos = 0;
    c.idle = 0;
    c.wsOpcode = WEBBY_WS_OP_BINARY_FRAME;
    c.closeLater = c.responded = c.masked = false;
    c.maskPos = 0;
    c.readLeft = 0;
}

void Close(Connection& c) {
    if (c.state == State::WebSocket) {
        Log(c.server, "closing WebSocket %s", c.pub.request.uri ? c.pub.request.uri : "");
        // A callback that reads or writes finds the connection closed.
        c.state = State::Request;
        c.closeLater = true;
        if (c.server->config.ws_closed) c.server->config.ws_closed(&c.pub);
    }
    tavik::os::CloseSocket(&c.socket);
    c.state = State::Free;
}

// Refills the incoming buffer when it is used up; false (marked for closing)
// when the peer is gone or stalls.
bool Refill(Connection& c) {
    if (c.inPos < c.inSize) return true;
    c.inPos = c.inSize = 0;
    for (;;) {
        const int32_t n = tavik::os::ReadSocket(c.socket, c.in, uint32_t(c.server->ioHalf));
        if (n > 0) {
            c.inSize = n;
            return true;
        }
        if (n < 0 || tavik::os::WaitSocket(c.socket, false, kStallMs) <= 0) {
            c.closeLater = true;
            return false;
        }
    }
}

bool SkipPayload(Connection& c) {
    unsigned char scratch[256];
    while (c.readLeft > 0) {
        const size_t n = c.readLeft < sizeof(scratch) ? size_t(c.readLeft) : sizeof(scratch);
        if (WebbyRead(&c.pub, scratch, n) != 0) return false;
    }
    return true;
}

void SimpleResponse(Connection& c, int status) {
    WebbyBeginResponse(&c.pub, status, 0, nullptr, 0);
    WebbyEndResponse(&c.pub);
}

bool SendControl(Connection& c, int opcode, const unsigned char* payload, int size) {
    unsigned char frame[2 + 125];
    if (size < 0 || size > 125) return false;
    frame[0] = uint8_t(0x80 | opcode);
    frame[1] = uint8_t(size);
    if (size) memcpy(frame + 2, payload, size_t(size));
    return SendAll(c, frame, size_t(2 + size));
}

void Upgrade(Connection& c) {
    WebbyServer& s = *c.server;
    const WebbyRequest& r = c.pub.request;
    const char* key = FindHeader(r, "Sec-WebSocket-Key");
    const char* version = FindHeader(r, "Sec-WebSocket-Version");
    if (strcmp(r.method, "GET") != 0 || !key || strlen(key) != 24 || !version || strcmp(version, "13") != 0) {
        Log(&s, "refused WebSocket upgrade of %s: bad handshake", r.uri);
        return SimpleResponse(c, 400);
    }
    if (!s.config.ws_connect || s.config.ws_connect(&c.pub) != 0) {
        Log(&s, "refused WebSocket upgrade of %s", r.uri);
        return SimpleResponse(c, 400);
    }
    char accept[29];
    WebbyWsAcceptKey(key, accept);
    char head[192];
    const int n = snprintf(head, sizeof(head),
                           "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: %s\r\n\r\n",
                           accept);
    // From here on the owner hears of the close.
    c.state = State::WebSocket;
    if (!SendAll(c, head, size_t(n))) return;
    Log(&s, "WebSocket %s connected", r.uri);
    if (s.config.ws_connected) s.config.ws_connected(&c.pub);
}

void StepRequest(Connection& c) {
    WebbyServer& s = *c.server;
    const int capacity = s.config.request_buffer_size;
    const int32_t n = tavik::os::ReadSocket(c.socket, c.request + c.received, uint32_t(capacity - c.received));
    if (n < 0) {
        c.closeLater = true;
        return;
    }
    if (n == 0) {
        if (++c.idle > kRequestUpdates) c.closeLater = true;
        return;
    }
    c.received += n;
    const int head = WebbyParseRequest(c.request, c.received, &c.pub.request);
    if (head == 0) {
        if (c.received == capacity) {
            Log(&s, "refused a request longer than %d bytes", capacity);
            SimpleResponse(c, 431);
        }
        return;
    }
    if (head < 0) {
        Log(&s, "refused a malformed request");
        return SimpleResponse(c, 400);
    }
    // Bytes behind the head are the body or the first frames.
    const int left = c.received - head;
    if (left > s.ioHalf) return SimpleResponse(c, 400);
    memcpy(c.in, c.request + head, size_t(left));
    c.inSize = left;
    c.inPos = 0;

    const WebbyRequest& r = c.pub.request;
    if ((s.config.flags & WEBBY_SERVER_WEBSOCKETS) && HasToken(FindHeader(r, "Upgrade"), "websocket") &&
        HasToken(FindHeader(r, "Connection"), "upgrade"))
        return Upgrade(c);

    c.readLeft = uint64_t(r.content_length);
    const int handled = s.config.dispatch ? s.config.dispatch(&c.pub) : 1;
    if (!c.responded && !c.closeLater) {
        if (handled == 0) Log(&s, "%s was answered with nothing", r.uri);
        SimpleResponse(c, 404);
    }
    c.closeLater = true;
}

void StepWebSocket(Connection& c) {
    WebbyServer& s = *c.server;
    if (s.config.ws_poll && s.config.ws_poll(&c.pub) != 0) {
        c.closeLater = true;
        return;
    }
    if (c.inPos > 0) {
        memmove(c.in, c.in + c.inPos, size_t(c.inSize - c.inPos));
        c.inSize -= c.inPos;
        c.inPos = 0;
    }
    const int32_t n = tavik::os::ReadSocket(c.socket, c.in + c.inSize, uint32_t(s.ioHalf - c.inSize));
    if (n < 0) {
        c.closeLater = true;
        return;
    }
    c.inSize += n;
    for (int frames = 0; frames < kFramesPerUpdate && !c.closeLater; ++frames) {
        WebbyFrameHeader h;
        const int size = WebbyParseFrameHeader(c.in + c.inPos, c.inSize - c.inPos, &h);
        if (size == 0) return;
        if (size < 0 || !h.masked || h.payload_length > 0x7FFFFFFFull) {
            Log(&s, "closing %s: %s", c.pub.request.uri,
                size < 0    ? "malformed frame"
                : !h.masked ? "unmasked frame"
                            : "frame too long");
            c.closeLater = true;
            return;
        }
        const int payload = int(h.payload_length);
        if (h.opcode == WEBBY_WS_OP_CLOSE || h.opcode == WEBBY_WS_OP_PING) {
            // Control payloads are at most 125 bytes: wait until all are here.
            if (c.inSize - c.inPos - size < payload) return;
            unsigned char* body = c.in + c.inPos + size;
            for (int i = 0; i < payload; ++i) body[i] ^= h.mask[i & 3];
            c.inPos += size + payload;
            if (h.opcode == WEBBY_WS_OP_PING) {
                SendControl(c, WEBBY_WS_OP_PONG, body, payload);
                continue;
            }
            // The close is echoed with the peer's status code.
            SendControl(c, WEBBY_WS_OP_CLOSE, body, payload >= 2 ? 2 : 0);
            c.closeLater = true;
            return;
        }
        c.inPos += size;
        c.readLeft = h.payload_length;
        c.masked = true;
        memcpy(c.mask, h.mask, 4);
        c.maskPos = 0;
        WebbyWsFrame frame = {};
        frame.flags = uint8_t((h.fin ? WEBBY_WS_FLAG_FIN : 0) | WEBBY_WS_FLAG_MASKED);
        frame.opcode = uint8_t(h.opcode);
        frame.header_size = uint8_t(size);
        frame.payload_length = payload;
        const int result = s.config.ws_frame ? s.config.ws_frame(&c.pub, &frame) : 0;
        if (result != 0) {
            c.closeLater = true;
            return;
        }
        if (!c.closeLater) SkipPayload(c);
        c.masked = false;
    }
}

}  // namespace

size_t WebbyServerMemoryNeeded(const WebbyServerConfig* config) {
    if (!config || config->connection_max < 1 || config->connection_max > 4096 ||
        config->request_buffer_size < kMinRequestBuffer || config->request_buffer_size > (1 << 24) ||
        config->io_buffer_size < kMinIoBuffer || config->io_buffer_size > (1 << 24))
        return 0;
    return kServerBytes + size_t(config->connection_max) *
                              (kConnectionBytes + Round8(config->request_buffer_size) + Round8(config->io_buffer_size));
}

WebbyServer* WebbyServerInit(const WebbyServerConfig* config, void* memory, size_t memory_size) {
    const size_t needed = WebbyServerMemoryNeeded(config);
    if (needed == 0) {
        LogFailure(config, "webby: unusable configuration");
        return nullptr;
    }
    if (!memory || memory_size < needed || (reinterpret_cast<uintptr_t>(memory) & 7) != 0) {
        LogFailure(config, "webby: the memory block is too small");
        return nullptr;
    }
    // The engine's sockets listen on loopback only.
    const char* address = config->bind_address;
    if (address && address[0] && strcmp(address, "127.0.0.1") != 0 && strcmp(address, "localhost") != 0) {
        LogFailure(config, "webby: only the loopback address can be bound");
        return nullptr;
    }
    Socket listener;
    if (tavik::os::ListenLoopback(config->listening_port, &listener) != 0) {
        LogFailure(config, "webby: cannot listen on the port");
        return nullptr;
    }
    memset(memory, 0, needed);
    auto* bytes = static_cast<unsigned char*>(memory);
    auto* server = new (bytes) WebbyServer();
    server->config = *config;
    server->listener = listener;
    server->ioHalf = config->io_buffer_size / 2;
    server->memorySize = needed;
    const int count = config->connection_max;
    server->connections = bytes + kServerBytes;
    unsigned char* buffers = bytes + kServerBytes + size_t(count) * kConnectionBytes;
    const size_t request = Round8(config->request_buffer_size), io = Round8(config->io_buffer_size);
    for (int i = 0; i < count; ++i) {
        auto* c = new (bytes + kServerBytes + size_t(i) * kConnectionBytes) Connection();
        c->server = server;
        c->request = reinterpret_cast<char*>(buffers + size_t(i) * (request + io));
        c->in = buffers + size_t(i) * (request + io) + request;
        c->out = c->in + server->ioHalf;
        c->state = State::Free;
    }
    Log(server, "listening on 127.0.0.1:%u", unsigned(tavik::os::SocketPort(listener)));
    return server;
}

void WebbyServerUpdate(WebbyServer* server) {
    if (!server) return;
    Socket accepted;
    while (tavik::os::AcceptConnection(server->listener, 0, &accepted) == tavik::os::AcceptResult::Accepted) {
        Connection* slot = nullptr;
        for (int i = 0; i < server->config.connection_max && !slot; ++i)
            if (server->At(i).state == State::Free) slot = &server->At(i);
        if (!slot) {
            Log(server, "refused a connection: all %d are in use", server->config.connection_max);
            tavik::os::CloseSocket(&accepted);
            continue;
        }
        Reset(*slot, accepted);
    }
    for (int i = 0; i < server->config.connection_max; ++i) {
        Connection& c = server->At(i);
        if (c.state == State::Request)
            StepRequest(c);
        else if (c.state == State::WebSocket)
            StepWebSocket(c);
        if (c.state != State::Free && c.closeLater) Close(c);
    }
}

void WebbyServerShutdown(WebbyServer* server) {
    if (!server) return;
    tavik::os::CloseSocket(&server->listener);
    for (int i = 0; i < server->config.connection_max; ++i)
        if (server->At(i).state != State::Free) Close(server->At(i));
    const size_t size = server->memorySize;
    server->~WebbyServer();
    memset(static_cast<void*>(server), 0, size);
}

unsigned short WebbyServerPort(const WebbyServer* server) {
    return server ? tavik::os::SocketPort(server->listener) : 0;
}

void* WebbyServerUserData(const WebbyConnection* connection) {
    return reinterpret_cast<const Connection*>(connection)->server->config.user_data;
}

int WebbyBeginResponse(WebbyConnection* connection, int status_code, int content_length, const WebbyHeader headers[],
                       int header_count) {
    Connection& c = *Of(connection);
    if (c.state != State::Request || c.responded || c.closeLater) return -1;
    c.responded = true;
    char* out = reinterpret_cast<char*>(c.out);
    const size_t capacity = size_t(c.server->ioHalf);
    int n = snprintf(out, capacity, "HTTP/1.1 %d %s\r\nConnection: close\r\n", status_code, Reason(status_code));
    if (content_length >= 0 && n >= 0 && size_t(n) < capacity)
        n += snprintf(out + n, capacity - size_t(n), "Content-Length: %d\r\n", content_length);
    for (int i = 0; i < header_count && n >= 0 && size_t(n) < capacity; ++i)
        n += snprintf(out + n, capacity - size_t(n), "%s: %s\r\n", headers[i].name, headers[i].value);
    if (n >= 0 && size_t(n) < capacity) n += snprintf(out + n, capacity - size_t(n), "\r\n");
    if (n < 0 || size_t(n) >= capacity) {
        Log(c.server, "response head of %s too long", c.pub.request.uri);
        c.closeLater = true;
        return -1;
    }
    return SendAll(c, out, size_t(n)) ? 0 : -1;
}

void WebbyEndResponse(WebbyConnection* connection) { Of(connection)->closeLater = true; }

int WebbyRead(WebbyConnection* connection, void* ptr, size_t len) {
    Connection& c = *Of(connection);
    if (c.state == State::Free || c.closeLater || len > c.readLeft) return -1;
    auto* p = static_cast<unsigned char*>(ptr);
    size_t left = len;
    while (left > 0) {
        if (!Refill(c)) return -1;
        const size_t n = size_t(c.inSize - c.inPos) < left ? size_t(c.inSize - c.inPos) : left;
        memcpy(p, c.in + c.inPos, n);
        if (c.masked)
            for (size_t i = 0; i < n; ++i) p[i] ^= c.mask[c.maskPos++ & 3];
        c.inPos += int(n);
        p += n;
        left -= n;
    }
    c.readLeft -= len;
    return 0;
}

int WebbyWrite(WebbyConnection* connection, const void* ptr, size_t len) {
    Connection& c = *Of(connection);
    if (c.state == State::Free || c.closeLater) return -1;
    if (c.state == State::Request) return SendAll(c, ptr, len) ? 0 : -1;
    unsigned char head[10];
    size_t size = 2;
    head[0] = uint8_t(c.wsOpcode & 0x0F);
    if (len < 126) {
        head[1] = uint8_t(len);
    } else if (len <= 0xFFFF) {
        head[1] = 126;
        head[2] = uint8_t(len >> 8);
        head[3] = uint8_t(len);
        size = 4;
    } else {
        head[1] = 127;
        for (int i = 0; i < 8; ++i) head[2 + i] = uint8_t(uint64_t(len) >> (56 - 8 * i));
        size = 10;
    }
    c.wsOpcode = WEBBY_WS_OP_CONTINUATION;
    return SendAll(c, head, size) && SendAll(c, ptr, len) ? 0 : -1;
}

void WebbySetWsOpcode(WebbyConnection* connection, int opcode) { Of(connection)->wsOpcode = opcode & 0x0F; }
int WebbyGetWsOpcode(const WebbyConnection* connection) {
    return reinterpret_cast<const Connection*>(connection)->wsOpcode;
}

int WebbySetBlocking(WebbyConnection* connection, int blocking) {
    return tavik::os::SetSocketBlocking(Of(connection)->socket, blocking != 0) ? 0 : -1;
}

int WebbySocketSend(WebbyConnection* connection, const void* ptr, size_t len) {
    Connection& c = *Of(connection);
    if (c.state == State::Free || c.closeLater) return -1;
    return SendAll(c, ptr, len) ? 0 : -1;
}

void WebbyCloseLater(WebbyConnection* connection) { Of(connection)->closeLater = true; }

int WebbyParseRequest(char* buffer, int size, WebbyRequest* request) {
    if (!buffer || size < 4) return 0;
    int end = -1;
    for (int i = 0; i + 3 < size; ++i) {
        if (buffer[i] == '\r' && buffer[i + 1] == '\n' && buffer[i + 2] == '\r' && buffer[i + 3] == '\n') {
            end = i;
            break;
        }
    }
    if (end < 0) return 0;
    WebbyRequest r = {};
    // Lines end in CRLF; the head holds no other control bytes but tabs.
    for (int i = 0; i < end; ++i) {
        const unsigned char ch = static_cast<unsigned char>(buffer[i]);
        if (ch == '\r' && buffer[i + 1] == '\n') {
            buffer[i] = 0;
            buffer[++i] = 0;
        } else if ((ch < 0x20 && ch != '\t') || ch == 0x7F) {
            return -1;
        }
    }
    buffer[end] = 0;
    // Request line: method SP target SP version.
    char* line = buffer;
    char* space1 = strchr(line, ' ');
    if (!space1 || space1 == line) return -1;
    *space1 = 0;
    char* target = space1 + 1;
    char* space2 = strchr(target, ' ');
    if (!space2 || space2 == target) return -1;
    *space2 = 0;
    char* version = space2 + 1;
    if (strncmp(version, "HTTP/1.", 7) != 0 || strchr(version, ' ')) return -1;
    r.method = line;
    r.http_version = version;
    r.uri = target;
    if (char* query = strchr(target, '?')) {
        *query = 0;
        r.query_params = query + 1;
    }
    // Header lines follow the request line's terminator.
    char* p = version + strlen(version) + 2;
    char* const stop = buffer + end;
    bool lengthSeen = false;
    while (p < stop) {
        char* header = p;
        p += strlen(p) + 2;
        char* colon = strchr(header, ':');
        if (!colon || colon == header) return -1;
        for (char* q = header; q < colon; ++q)
            if (*q == ' ' || *q == '\t') return -1;
        *colon = 0;
        char* value = colon + 1;
        while (*value == ' ' || *value == '\t') ++value;
        char* last = value + strlen(value);
        while (last > value && (last[-1] == ' ' || last[-1] == '\t')) *--last = 0;
        if (r.header_count == WEBBY_MAX_HEADERS) return -1;
        r.headers[r.header_count++] = {header, value};
        if (strcasecmp(header, "Content-Length") == 0) {
            if (lengthSeen || !*value) return -1;
            long long length = 0;
            for (const char* d = value; *d; ++d) {
                if (*d < '0' || *d > '9') return -1;
                length = length * 10 + (*d - '0');
                if (length > 0x7FFFFFFF) return -1;
            }
            r.content_length = int(length);
            lengthSeen = true;
        }
    }
    *request = r;
    return end + 4;
}

int WebbyParseFrameHeader(const unsigned char* data, int size, WebbyFrameHeader* header) {
    if (!data || size < 2) return 0;
    WebbyFrameHeader h = {};
    if (data[0] & 0x70) return -1;  // no extension is negotiated
    h.fin = data[0] >> 7;
    h.opcode = data[0] & 0x0F;
    h.masked = data[1] >> 7;
    const int length7 = data[1] & 0x7F;
    int at = 2;
    if (length7 == 126) {
        if (size < 4) return 0;
        h.payload_length = uint64_t(data[2]) << 8 | data[3];
        at = 4;
    } else if (length7 == 127) {
        if (size < 10) return 0;
        for (int i = 0; i < 8; ++i) h.payload_length = h.payload_length << 8 | data[2 + i];
        if (h.payload_length >> 63) return -1;
        at = 10;
    } else {
        h.payload_length = uint64_t(length7);
    }
    if ((h.opcode & 8) && (!h.fin || h.payload_length > 125)) return -1;
    if (h.masked) {
        if (size < at + 4) return 0;
        memcpy(h.mask, data + at, 4);
        at += 4;
    }
    h.header_size = at;
    *header = h;
    return at;
}

void WebbyWsAcceptKey(const char* key, char out[29]) {
    static const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    char joined[128];
    const int n = snprintf(joined, sizeof(joined), "%.64s%s", key ? key : "", kGuid);
    uint8_t digest[20];
    webby::Sha1(joined, size_t(n), digest);
    const rde::string text = tavik::Base64Encode(digest, sizeof(digest));
    snprintf(out, 29, "%s", text.c_str());
}
