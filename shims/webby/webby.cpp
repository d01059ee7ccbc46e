/*
 * Serves HTTP/1.x requests and WebSockets on loopback from one polled call, with its records and
 * fixed buffers in a block the caller supplies. WebbyServerUpdate accepts sockets, then steps each
 * connection by its state: the head is gathered and parsed, then either the body goes to the
 * dispatch callback or the connection becomes a WebSocket whose frames go to ws_frame. Output
 * passes through Queue, which keeps what the socket does not take, and Flush, which sends it in
 * later updates. Steps and callbacks do not close a connection themselves: they set closeLater,
 * and the update drains and closes it.
 */
#include "webby/webby.h"

#include <strings.h>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/os/os_socket.h"
#include "core/os/os_timer.h"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/sysinfo.h"
#include "webby/sha1.h"
#include "webby/webby_socket.h"

namespace {

using tavik::os::Socket;

// The block: the server record, the connection records, then each
// connection's request buffer and I/O buffer (first half incoming frame
// bytes, second half the response head being written). Payloads and bytes
// the socket has not taken yet live in heap blocks of their connection.
constexpr size_t kServerBytes = 128;
// Must stay a multiple of 8, so that each record and the buffers behind the last one keep the
// block's 8-byte alignment. The assertion below the struct fails when a new field no longer fits.
constexpr size_t kConnectionBytes = 1176;
constexpr int kMinRequestBuffer = 256;
// Half of it, 256 bytes, takes incoming frames. That has to hold a whole control frame, at most 2
// + 4 + 125 = 131 bytes, because Control waits for one to lie there complete.
constexpr int kMinIoBuffer = 512;
// Frames handled per connection and update, and bytes read per update over
// all connections, so no client, nor many at once, can hold the update.
constexpr int kFramesPerUpdate = 64;
constexpr uint32_t kReadsPerUpdate = 1u << 20;
// A peer that reads nothing cannot make the server hold more than this.
constexpr uint32_t kMaxPending = 2u * WEBBY_MAX_PAYLOAD;
// A heap block starts at this and doubles as bytes arrive, so a length that
// is only claimed costs little; a payload block past kKeptBlock is given back
// once its payload is handled.
constexpr uint32_t kFirstBlock = 64u << 10;
constexpr uint32_t kKeptBlock = 1u << 20;

// Head: reading the request head; Body: gathering its body; Draining:
// closing, once the bytes still waiting are sent.
enum class State : uint8_t { Free, Head, Body, WebSocket, Draining };

// WebbyServerInit builds each record once and sets server and index for good; the rest is reused
// from client to client. Reset prepares a record for a new socket, and Close gives its heap blocks
// back and marks it free.
struct Connection {
    WebbyConnection pub;  // first: the callbacks get its address
    WebbyServer* server;
    unsigned char* payload;  // the body or frame payload being gathered
    unsigned char* pending;  // bytes the socket has not taken yet
    uint64_t readLeft;       // payload bytes WebbyRead may still hand out
    Socket socket;
    int index;
    int received;  // head bytes in the request buffer
    int inSize;    // frame bytes in the incoming half
    // The bytes before inPos are used up; inPos up to inSize are still to be parsed. ReadIn moves
    // them to the front before it reads more.
    int inPos;
    int wsOpcode;
    uint32_t payloadSize;  // gathered so far
    // The body's Content-Length or the frame's payload length. WebbyRead works out its position
    // from it, so it must not change until the callback has returned.
    uint32_t payloadWanted;
    uint32_t payloadCapacity;
    uint32_t pendingSize;
    uint32_t pendingSent;
    uint32_t pendingCapacity;
    uint32_t deadline;      // of the request or the frame begun; 0: none
    uint32_t sendDeadline;  // of the pending bytes' next progress; 0: none
    State state;
    // A WebSocket frame's header or a request's head has been taken and its payload is still
    // arriving; bytes that come now are payload, not a new header.
    bool gathering;
    // Set by steps, callbacks and failed writes; the update acts on it after the connection's
    // step. Once it is set, reads and writes through the public calls fail.
    bool closeLater;
    // Limits a request to one response head, and tells Dispatch whether it has to answer itself.
    bool responded;
    uint8_t frameFin;
    uint8_t frameOpcode;
    uint8_t frameHeaderSize;
    unsigned char mask[4];
};
static_assert(sizeof(Connection) <= kConnectionBytes);

// The cast is valid only while pub is the first member, at the record's own address.
Connection* Of(WebbyConnection* c) { return reinterpret_cast<Connection*>(c); }

}  // namespace

struct WebbyServer {
    WebbyServerConfig config;
    Socket listener;
    uint32_t clockStartMs;       // the process clock's milliseconds, modulo 2^32
    unsigned char* connections;  // records kConnectionBytes apart, then the buffers
    uint16_t firstStepped;       // turns round, so each connection reads first in turn
    uint16_t refusals;           // refusals of refusalSecond, logged or not
    uint32_t refusalSecond;      // of the process clock

    Connection& At(int i) { return *reinterpret_cast<Connection*>(connections + size_t(i) * kConnectionBytes); }
};
static_assert(sizeof(WebbyServer) <= kServerBytes);

namespace {

// Texts that are always told get the "webby: " prefix here and pass whatever the debug flag says.
// Anything longer than the 256-byte buffer is cut off.
void Say(const WebbyServer* server, bool always, const char* format, va_list args) {
    if (!server->config.log || !(always || (server->config.flags & WEBBY_SERVER_LOG_DEBUG))) return;
    char text[256];
    int n = always ? snprintf(text, sizeof(text), "webby: ") : 0;
    vsnprintf(text + n, sizeof(text) - size_t(n), format, args);
    server->config.log(text);
}

__attribute__((format(printf, 2, 3))) void Log(const WebbyServer* server, const char* format, ...) {
    va_list args;
    va_start(args, format);
    Say(server, false, format, args);
    va_end(args);
}

// Refusals of what a peer sent are told whatever the debug flag says, up to
// a few a second: peers that keep coming back cannot flood the log.
constexpr uint16_t kRefusalsPerSecond = 16;

__attribute__((format(printf, 2, 3))) void Refuse(WebbyServer* server, const char* format, ...) {
    const uint32_t second = uint32_t(tavik::os::ReadProcessClock() / 10000000);
    // The first refusal in a new second reports what the earlier one left out. With 40 refusals in
    // a second, 16 are logged and the next refusal in a later second tells of 24 more.
    if (second != server->refusalSecond) {
        if (server->refusals > kRefusalsPerSecond && server->config.log) {
            char text[96];
            snprintf(text, sizeof(text), "webby: %u more refusals in a second were not logged",
                     unsigned(server->refusals - kRefusalsPerSecond));
            server->config.log(text);
        }
        server->refusalSecond = second;
        server->refusals = 0;
    }
    // Stops at the top instead of wrapping to 0, which would start the logging again within the
    // same second.
    if (server->refusals < UINT16_MAX) ++server->refusals;
    if (server->refusals > kRefusalsPerSecond) return;
    va_list args;
    va_start(args, format);
    Say(server, true, format, args);
    va_end(args);
}

void LogFailure(const WebbyServerConfig* config, const char* text) {
    if (config && config->log) config->log(text);
}

size_t Round8(int v) { return (size_t(v) + 7) & ~size_t(7); }

// The uri is null until a head has been parsed, and messages print it with %s.
const char* UriOf(const Connection& c) { return c.pub.request.uri ? c.pub.request.uri : ""; }

// The buffers start behind the last record, one stride per connection. With two connections, 256
// request bytes and 512 I/O bytes, connection 1's request buffer lies 2 * 1176 + 768 = 3120 bytes
// past the first record, its incoming half at 3376 and its outgoing half at 3632.
// WebbyServerMemoryNeeded must add up the same sizes.
char* RequestOf(Connection& c) {
    const WebbyServer& s = *c.server;
    const size_t stride = Round8(s.config.request_buffer_size) + Round8(s.config.io_buffer_size);
    return reinterpret_cast<char*>(s.connections + size_t(s.config.connection_max) * kConnectionBytes +
                                   size_t(c.index) * stride);
}
unsigned char* InOf(Connection& c) {
    return reinterpret_cast<unsigned char*>(RequestOf(c)) + Round8(c.server->config.request_buffer_size);
}
// Each connection's I/O buffer: incoming frame bytes, then the response head.
int IoHalf(const WebbyServer& s) { return s.config.io_buffer_size / 2; }
char* OutOf(Connection& c) { return reinterpret_cast<char*>(InOf(c)) + IoHalf(*c.server); }

// The server's clock in milliseconds from 1 (0 marks no deadline); wraps
// after 49 days, which the comparisons allow for.
uint32_t Now(const WebbyServer& s) {
    const uint32_t ms = uint32_t(tavik::os::ReadProcessClock() / 10000) - s.clockStartMs + 1;
    return ms ? ms : 1;
}
uint32_t Arm(const WebbyServer& s) {
    const uint32_t at = Now(s) + WEBBY_DEADLINE_MS;
    return at ? at : 1;
}
// The signed difference keeps the order across the wrap: with a deadline of 5 and a clock of
// 0xFFFFFFFE it is -7, not passed yet; with a clock of 10 it is 5, passed. A deadline of 0 does
// not pass.
bool Passed(const WebbyServer& s, uint32_t deadline) { return deadline && int32_t(Now(s) - deadline) >= 0; }

// Grows a heap block to hold at least needed bytes (doubling, at most
// limit), keeping its first used bytes; false when memory is short.
bool Grow(unsigned char*& block, uint32_t& capacity, uint32_t used, uint64_t needed, uint32_t limit) {
    if (needed <= capacity) return true;
    if (needed > limit) return false;
    // A first request for 10 bytes with a limit of 1000 takes 1000, since the 64 KiB start is cut
    // to the limit. A 64 KiB block asked for 200 KiB doubles to 128 KiB, which is too little, so
    // it takes exactly 200 KiB.
    uint64_t grown = capacity ? uint64_t(capacity) * 2 : kFirstBlock;
    if (grown < needed) grown = needed;
    if (grown > limit) grown = limit;
    auto* bigger = static_cast<unsigned char*>(tavik::AlignedMalloc(grown, 8, tavik::memory_tags::kDevFeatures));
    // The old block and its capacity are untouched here, so the caller can still use or release
    // them.
    if (!bigger) return false;
    if (used) memcpy(bigger, block, used);
    if (block) tavik::AlignedFree(block);
    block = bigger;
    capacity = uint32_t(grown);
    return true;
}

void Release(unsigned char*& block, uint32_t& capacity) {
    if (block) tavik::AlignedFree(block);
    block = nullptr;
    capacity = 0;
}

void DropPending(Connection& c) { c.pendingSize = c.pendingSent = 0; }

// Sends what the socket takes now and keeps the rest for later updates;
// false (marked for closing) when the peer is gone or too much waits.
bool Queue(Connection& c, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Writing straight to the socket is allowed only when nothing waits; otherwise the new bytes
    // would overtake older ones.
    if (c.pendingSent == c.pendingSize) {
        DropPending(c);
        while (size > 0) {
            // Cut to 1 GiB so that the number of bytes taken fits WriteSocket's signed 32-bit
            // result.
            const uint32_t chunk = size > 0x40000000u ? 0x40000000u : uint32_t(size);
            const int32_t n = tavik::os::WriteSocket(c.socket, p, chunk);
            if (n < 0) {
                c.closeLater = true;
                return false;
            }
            if (n == 0) break;
            p += n;
            size -= size_t(n);
        }
        if (size == 0) return true;
    }
    // Sent bytes are squeezed out first, so only unsent ones count against kMaxPending and get
    // copied if the block grows.
    if (c.pendingSent > 0) {
        memmove(c.pending, c.pending + c.pendingSent, c.pendingSize - c.pendingSent);
        c.pendingSize -= c.pendingSent;
        c.pendingSent = 0;
    }
    if (!Grow(c.pending, c.pendingCapacity, c.pendingSize, uint64_t(c.pendingSize) + size, kMaxPending)) {
        Refuse(c.server, "closing %s: its peer left more than %u bytes unread", UriOf(c), kMaxPending);
        DropPending(c);
        c.closeLater = true;
        return false;
    }
    memcpy(c.pending + c.pendingSize, p, size);
    c.pendingSize += uint32_t(size);
    // A deadline already running is left alone: queueing more gives a peer that reads nothing no
    // extra time. Only progress in Flush moves it.
    if (!c.sendDeadline) c.sendDeadline = Arm(*c.server);
    return true;
}

// Sends what waits; false when the peer is gone or took nothing until the
// deadline (what waited is dropped).
bool Flush(Connection& c) {
    bool moved = false;
    while (c.pendingSent < c.pendingSize) {
        const int32_t n = tavik::os::WriteSocket(c.socket, c.pending + c.pendingSent, c.pendingSize - c.pendingSent);
        if (n < 0) {
            DropPending(c);
            return false;
        }
        if (n == 0) break;
        c.pendingSent += uint32_t(n);
        moved = true;
    }
    if (c.pendingSent == c.pendingSize) {
        DropPending(c);
        c.sendDeadline = 0;
        if (c.pendingCapacity > kKeptBlock) Release(c.pending, c.pendingCapacity);
        return true;
    }
    // Any byte taken starts the time afresh, so a slow peer is kept as long as it goes on reading;
    // the deadline is for one that has stopped.
    if (moved) {
        c.sendDeadline = Arm(*c.server);
    } else if (Passed(*c.server, c.sendDeadline)) {
        Refuse(c.server, "closing %s: its peer took nothing for %d ms", UriOf(c), int(WEBBY_DEADLINE_MS));
        DropPending(c);
        return false;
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
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Names match in any case, and the first of several equal headers wins.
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
        // Compares whole list items: "keep-alive, Upgrade" holds "upgrade", while "upgrades" fails
        // on its length.
        if (size_t(last - p) == n && strncasecmp(p, token, n) == 0) return true;
        p = end;
    }
    return false;
}

// Leaves the heap blocks alone, since Close has already released those of the last client. The
// request's deadline starts now, before its first byte, so a client that connects and says nothing
// is closed too.
void Reset(Connection& c, Socket socket) {
    memset(&c.pub, 0, sizeof(c.pub));
    c.socket = socket;
    c.state = State::Head;
    c.received = c.inSize = c.inPos = 0;
    c.wsOpcode = WEBBY_WS_OP_BINARY_FRAME;
    c.payloadSize = c.payloadWanted = 0;
    DropPending(c);
    c.readLeft = 0;
    c.gathering = c.closeLater = c.responded = false;
    c.deadline = Arm(*c.server);
    c.sendDeadline = 0;
}

// From here on reads and writes fail; a WebSocket's owner hears of it.
void BeginClose(Connection& c) {
    // Has to be read before the state is overwritten. As the state is Draining afterwards and
    // callers check for that, ws_closed is called once per WebSocket.
    const bool websocket = c.state == State::WebSocket;
    c.state = State::Draining;
    c.closeLater = true;
    c.gathering = false;
    if (!websocket) return;
    Log(c.server, "closing WebSocket %s", UriOf(c));
    if (c.server->config.ws_closed) c.server->config.ws_closed(&c.pub);
}

// Ends the connection at once and drops what still waits. A connection that was not draining goes
// through BeginClose first, so that a WebSocket's owner hears of it while the record is still
// filled.
void Close(Connection& c) {
    if (c.state != State::Draining) BeginClose(c);
    tavik::os::CloseSocket(&c.socket);
    Release(c.payload, c.payloadCapacity);
    Release(c.pending, c.pendingCapacity);
    DropPending(c);
    c.state = State::Free;
}

// Takes the socket over in either case: it goes to the first free record, or is closed when there
// is none.
bool Open(WebbyServer& s, Socket socket) {
    for (int i = 0; i < s.config.connection_max; ++i) {
        if (s.At(i).state != State::Free) continue;
        Reset(s.At(i), socket);
        return true;
    }
    Log(&s, "refused a connection: all %d are in use", s.config.connection_max);
    tavik::os::CloseSocket(&socket);
    return false;
}

void SimpleResponse(Connection& c, int status) {
    WebbyBeginResponse(&c.pub, status, 0, nullptr, 0);
    WebbyEndResponse(&c.pub);
}

bool SendControl(Connection& c, int opcode, const unsigned char* payload, int size) {
    unsigned char frame[2 + 125];
    // Control frames carry at most 125 bytes, so the length fits the second byte and the frame
    // goes out in one piece. 0x80 marks it as final.
    if (size < 0 || size > 125) return false;
    frame[0] = uint8_t(0x80 | opcode);
    frame[1] = uint8_t(size);
    if (size) memcpy(frame + 2, payload, size_t(size));
    return Queue(c, frame, size_t(2 + size));
}

// A word at a time: byte by byte, a flood of long frames cost the update
// most of its time.
void Unmask(Connection& c, unsigned char* bytes, uint32_t size) {
    unsigned char turned[8];
    // Starts at the payload's current position in the mask: with 5 bytes gathered, the first new
    // byte takes mask[1]. The mask repeats every 4 bytes, so one 8-byte word serves the whole run.
    // A request body has an all-zero mask and passes unchanged.
    for (uint32_t i = 0; i < 8; ++i) turned[i] = c.mask[(c.payloadSize + i) & 3];
    uint64_t word;
    memcpy(&word, turned, 8);
    uint32_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t v;
        memcpy(&v, bytes + i, 8);
        v ^= word;
        memcpy(bytes + i, &v, 8);
    }
    for (; i < size; ++i) bytes[i] ^= turned[i & 7];
}

// Moves the payload's bytes that have arrived into its block, first those
// already in the incoming half: 1 when it is whole, 0 while more must come,
// -1 when the connection is closing.
int Gather(Connection& c, uint32_t& budget) {
    unsigned char* in = InOf(c);
    const uint32_t buffered = uint32_t(c.inSize - c.inPos);
    const uint32_t wanted = c.payloadWanted;
    // Only WebSocket frames have bytes here: StepHead copies a body's early bytes itself and
    // leaves the incoming half empty. Bytes past the payload stay, as they belong to the next
    // frame.
    if (buffered > 0 && c.payloadSize < wanted) {
        const uint32_t n = buffered < wanted - c.payloadSize ? buffered : wanted - c.payloadSize;
        if (!Grow(c.payload, c.payloadCapacity, c.payloadSize, uint64_t(c.payloadSize) + n, wanted)) {
            Refuse(c.server, "closing %s: no memory for its payload", UriOf(c));
            c.closeLater = true;
            return -1;
        }
        memcpy(c.payload + c.payloadSize, in + c.inPos, n);
        // Must come before payloadSize moves on, because Unmask takes the mask position from it.
        Unmask(c, c.payload + c.payloadSize, n);
        c.payloadSize += n;
        c.inPos += int(n);
    }
    while (c.payloadSize < wanted && budget > 0) {
        if (!Grow(c.payload, c.payloadCapacity, c.payloadSize, uint64_t(c.payloadSize) + 1, wanted)) {
            Refuse(c.server, "closing %s: no memory for its payload", UriOf(c));
            c.closeLater = true;
            return -1;
        }
        uint32_t room = c.payloadCapacity - c.payloadSize;
        // A block kept from an earlier, longer frame may have more room than this payload needs;
        // without this limit the read would swallow the start of the next frame.
        if (room > wanted - c.payloadSize) room = wanted - c.payloadSize;
        if (room > budget) room = budget;
        const int32_t n = tavik::os::ReadSocket(c.socket, c.payload + c.payloadSize, room);
        if (n < 0) {
            c.closeLater = true;
            return -1;
        }
        if (n == 0) return 0;
        Unmask(c, c.payload + c.payloadSize, uint32_t(n));
        c.payloadSize += uint32_t(n);
        budget -= uint32_t(n);
    }
    // A payload of length 0 is whole without any read. A spent budget gives 0, and the next update
    // goes on from payloadSize.
    return c.payloadSize == wanted ? 1 : 0;
}

// Reads what has arrived into the incoming half, behind what is there;
// false when nothing came (or the connection is closing).
bool ReadIn(Connection& c, uint32_t& budget) {
    unsigned char* in = InOf(c);
    if (c.inPos > 0) {
        memmove(in, in + c.inPos, size_t(c.inSize - c.inPos));
        c.inSize -= c.inPos;
        c.inPos = 0;
    }
    uint32_t room = uint32_t(IoHalf(*c.server) - c.inSize);
    if (room > budget) room = budget;
    // With no room or no budget left it stops here, since a read of 0 bytes could not be told from
    // one that found nothing.
    if (room == 0) return false;
    const int32_t n = tavik::os::ReadSocket(c.socket, in + c.inSize, room);
    if (n < 0) c.closeLater = true;
    if (n <= 0) return false;
    c.inSize += n;
    budget -= uint32_t(n);
    return true;
}

void StartGathering(Connection& c, uint32_t wanted, const unsigned char mask[4]) {
    c.gathering = true;
    c.payloadWanted = wanted;
    c.payloadSize = 0;
    memcpy(c.mask, mask, 4);
}

void Upgrade(Connection& c) {
    WebbyServer& s = *c.server;
    const WebbyRequest& r = c.pub.request;
    const char* key = FindHeader(r, "Sec-WebSocket-Key");
    const char* version = FindHeader(r, "Sec-WebSocket-Version");
    // The key is 16 bytes in Base64, which is 24 characters; only the length is checked. Version
    // 13 is the protocol of RFC 6455.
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
    // From here on the owner hears of the close; an idle WebSocket has no
    // deadline.
    c.state = State::WebSocket;
    c.deadline = 0;
    // The head is queued before ws_connected is called, so a frame that callback writes comes
    // behind the 101 response. If it cannot be queued, the owner gets ws_closed without
    // ws_connected.
    if (!Queue(c, head, size_t(n))) return;
    Log(&s, "WebSocket %s connected", r.uri);
    if (s.config.ws_connected) s.config.ws_connected(&c.pub);
}

void Dispatch(Connection& c) {
    WebbyServer& s = *c.server;
    c.gathering = false;
    // WebbyRead works only while the callback runs; readLeft is back to 0 straight after it.
    c.readLeft = c.payloadWanted;
    const int handled = s.config.dispatch ? s.config.dispatch(&c.pub) : 1;
    c.readLeft = 0;
    // Whatever the callback returned, a client without an answer gets a 404. The return value only
    // decides whether that is logged.
    if (!c.responded && !c.closeLater) {
        if (handled == 0) Log(&s, "%s was answered with nothing", UriOf(c));
        SimpleResponse(c, 404);
    }
    c.closeLater = true;
}

void StepBody(Connection& c, uint32_t& budget) {
    const int whole = Gather(c, budget);
    if (whole > 0) return Dispatch(c);
    if (whole == 0 && Passed(*c.server, c.deadline)) {
        Refuse(c.server, "closing %s: its request took longer than %d ms", UriOf(c), int(WEBBY_DEADLINE_MS));
        c.closeLater = true;
    }
}

void StepHead(Connection& c, uint32_t& budget) {
    WebbyServer& s = *c.server;
    const int capacity = s.config.request_buffer_size;
    char* request = RequestOf(c);
    // The room here is at least one byte: a buffer that fills up without a complete head is
    // answered with 431 below and not read again.
    const int32_t n = tavik::os::ReadSocket(c.socket, request + c.received, uint32_t(capacity - c.received));
    if (n < 0) {
        c.closeLater = true;
        return;
    }
    c.received += n;
    // Each new piece is parsed from the start of the buffer. That works because WebbyParseRequest
    // changes nothing until it finds the blank line that ends the head.
    const int head = n > 0 ? WebbyParseRequest(request, c.received, &c.pub.request) : 0;
    if (head == 0) {
        if (c.received == capacity) {
            Refuse(&s, "refused a request longer than %d bytes", capacity);
            SimpleResponse(c, 431);
        } else if (Passed(s, c.deadline)) {
            Refuse(&s, "closing a connection whose request took longer than %d ms", int(WEBBY_DEADLINE_MS));
            c.closeLater = true;
        }
        return;
    }
    if (head < 0) {
        Refuse(&s, "refused a malformed request");
        return SimpleResponse(c, 400);
    }
    // Bytes behind the head are the body or the first frames.
    const int left = c.received - head;
    const WebbyRequest& r = c.pub.request;
    if ((s.config.flags & WEBBY_SERVER_WEBSOCKETS) && HasToken(FindHeader(r, "Upgrade"), "websocket") &&
        HasToken(FindHeader(r, "Connection"), "upgrade")) {
        // A client may send frames right behind its upgrade request; they are moved to where
        // StepWebSocket looks for them, so they have to fit that half.
        if (left > IoHalf(s)) return SimpleResponse(c, 400);
        memcpy(InOf(c), request + head, size_t(left));
        c.inSize = left;
        c.inPos = 0;
        return Upgrade(c);
    }
    if (uint32_t(r.content_length) > WEBBY_MAX_PAYLOAD) {
        Refuse(&s, "refused a request body of %d bytes", r.content_length);
        return SimpleResponse(c, 413);
    }
    const unsigned char noMask[4] = {};
    StartGathering(c, uint32_t(r.content_length), noMask);
    c.state = State::Body;
    // The body's first bytes came with the head.
    const uint32_t early = uint32_t(left) < c.payloadWanted ? uint32_t(left) : c.payloadWanted;
    if (early > 0) {
        if (!Grow(c.payload, c.payloadCapacity, 0, early, c.payloadWanted)) {
            Refuse(&s, "closing %s: no memory for its payload", UriOf(c));
            c.closeLater = true;
            return;
        }
        memcpy(c.payload, request + head, early);
        c.payloadSize = early;
    }
    // Called at once, so a request whose body is already here is dispatched in this update. One
    // without a Content-Length wants 0 bytes and goes straight through.
    StepBody(c, budget);
}

void Deliver(Connection& c) {
    WebbyServer& s = *c.server;
    WebbyWsFrame frame = {};
    frame.flags = uint8_t((c.frameFin ? WEBBY_WS_FLAG_FIN : 0) | WEBBY_WS_FLAG_MASKED);
    frame.opcode = c.frameOpcode;
    frame.header_size = c.frameHeaderSize;
    frame.payload_length = int(c.payloadWanted);
    c.gathering = false;
    // The payload can be read only until ws_frame returns; the next frame overwrites it, and a
    // block past kKeptBlock is released below.
    c.readLeft = c.payloadWanted;
    const int result = s.config.ws_frame ? s.config.ws_frame(&c.pub, &frame) : 0;
    c.readLeft = 0;
    c.payloadSize = c.payloadWanted = 0;
    c.deadline = 0;
    if (c.payloadCapacity > kKeptBlock) Release(c.payload, c.payloadCapacity);
    if (result != 0) c.closeLater = true;
}

// A whole control frame in the incoming half: false while the rest of it
// has not arrived.
bool Control(Connection& c, const WebbyFrameHeader& h, int size) {
    unsigned char* in = InOf(c);
    const int payload = int(h.payload_length);
    // Nothing has been changed at this point, so the caller can read more and parse the same
    // header again.
    if (c.inSize - c.inPos - size < payload) return false;
    unsigned char* body = in + c.inPos + size;
    for (int i = 0; i < payload; ++i) body[i] ^= h.mask[i & 3];
    c.inPos += size + payload;
    // The bytes behind this frame belong to a new one, which gets its own time.
    c.deadline = 0;
    if (h.opcode == WEBBY_WS_OP_PING) {
        SendControl(c, WEBBY_WS_OP_PONG, body, payload);
        return true;
    }
    // The close is echoed with the peer's status code.
    SendControl(c, WEBBY_WS_OP_CLOSE, body, payload >= 2 ? 2 : 0);
    c.closeLater = true;
    return true;
}

// Polls the owner, then handles frames until the bytes, the read budget or the frame limit run
// out. Ping and close are answered here by Control; the other opcodes, pong included, are gathered
// and delivered to ws_frame.
void StepWebSocket(Connection& c, uint32_t& budget) {
    WebbyServer& s = *c.server;
    if (s.config.ws_poll && s.config.ws_poll(&c.pub) != 0) {
        c.closeLater = true;
        return;
    }
    for (int frames = 0; frames < kFramesPerUpdate && !c.closeLater;) {
        if (c.gathering) {
            // Stops on 0 as well as on -1: with the payload incomplete, the next bytes cannot be
            // read as a header.
            if (Gather(c, budget) <= 0) break;
            Deliver(c);
            ++frames;
            continue;
        }
        WebbyFrameHeader h;
        const int size = WebbyParseFrameHeader(InOf(c) + c.inPos, c.inSize - c.inPos, &h);
        if (size == 0) {
            if (!ReadIn(c, budget)) break;
            continue;
        }
        // Clients must mask their frames, so an unmasked one ends the connection.
        if (size < 0 || !h.masked) {
            Refuse(&s, "closing %s: %s", UriOf(c), size < 0 ? "malformed frame" : "unmasked frame");
            c.closeLater = true;
            break;
        }
        if (h.payload_length > WEBBY_MAX_PAYLOAD) {
            Refuse(&s, "closing %s: a frame longer than %u bytes", UriOf(c), unsigned(WEBBY_MAX_PAYLOAD));
            c.closeLater = true;
            break;
        }
        if (h.opcode == WEBBY_WS_OP_CLOSE || h.opcode == WEBBY_WS_OP_PING) {
            // An incomplete control frame is parsed again after a read that brought something;
            // when nothing came, it waits for the next update.
            if (!Control(c, h, size) && !ReadIn(c, budget)) break;
            ++frames;
            continue;
        }
        // Skips only the header. Payload bytes behind it stay in the incoming half, where Gather
        // takes them first on the next turn.
        c.inPos += size;
        c.frameFin = uint8_t(h.fin);
        c.frameOpcode = uint8_t(h.opcode);
        c.frameHeaderSize = uint8_t(size);
        StartGathering(c, uint32_t(h.payload_length), h.mask);
    }
    if (c.closeLater) return;
    // A frame begun has until the deadline to arrive whole.
    if (!c.gathering && c.inPos == c.inSize) {
        c.deadline = 0;
    } else if (!c.deadline) {
        c.deadline = Arm(s);
    } else if (Passed(s, c.deadline)) {
        Refuse(&s, "closing %s: a frame took longer than %d ms", UriOf(c), int(WEBBY_DEADLINE_MS));
        c.closeLater = true;
    }
}

}  // namespace

// Returns 0 for a null or unusable configuration. Two connections with 256 request bytes and 512
// I/O bytes need 128 + 2 * (1176 + 256 + 512) = 4016 bytes.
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
    // The records are built in place and hold pointers and 64-bit fields, so the block must be
    // aligned to 8 bytes as well as large enough.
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
    // The last step that can fail, and it comes before the block is touched: later steps need not
    // close the listener, and a failed call leaves the memory as it was.
    if (tavik::os::ListenLoopback(config->listening_port, &listener) != 0) {
        LogFailure(config, "webby: cannot listen on the port");
        return nullptr;
    }
    memset(memory, 0, needed);
    auto* bytes = static_cast<unsigned char*>(memory);
    auto* server = new (bytes) WebbyServer();
    server->config = *config;
    server->listener = listener;
    server->connections = bytes + kServerBytes;
    server->clockStartMs = uint32_t(tavik::os::ReadProcessClock() / 10000);
    for (int i = 0; i < config->connection_max; ++i) {
        auto* c = new (bytes + kServerBytes + size_t(i) * kConnectionBytes) Connection();
        c->server = server;
        c->index = i;
        c->state = State::Free;
    }
    Log(server, "listening on 127.0.0.1:%u", unsigned(tavik::os::SocketPort(listener)));
    return server;
}

// Accepts what is waiting, then steps each connection in use, flushes it and closes it when due.
// The records share one read budget, so the starting record moves on by one per call: with three
// connections the orders are 0 1 2, then 1 2 0, then 2 0 1.
void WebbyServerUpdate(WebbyServer* server) {
    if (!server) return;
    Socket accepted;
    while (tavik::os::AcceptConnection(server->listener, 0, &accepted) == tavik::os::AcceptResult::Accepted)
        Open(*server, accepted);
    const int count = server->config.connection_max;
    const int first = server->firstStepped % count;
    server->firstStepped = uint16_t((first + 1) % count);
    uint32_t budget = kReadsPerUpdate;
    for (int i = 0; i < count; ++i) {
        Connection& c = server->At((first + i) % count);
        if (c.state == State::Head)
            StepHead(c, budget);
        else if (c.state == State::Body)
            StepBody(c, budget);
        else if (c.state == State::WebSocket)
            StepWebSocket(c, budget);
        if (c.state == State::Free) continue;
        // Also reached by draining connections, which have no step of their own: they come here
        // each update until their bytes are sent or the send deadline passes.
        const bool flushed = Flush(c);
        if (!flushed || c.closeLater) {
            // The owner is told as soon as closing begins, even if bytes still wait; the state
            // check keeps later updates from telling it again.
            if (c.state != State::Draining) BeginClose(c);
            // A close frame or a response still waiting goes out first.
            if (!flushed || c.pendingSent == c.pendingSize) Close(c);
        }
    }
}

// The socket belongs to the server from this call on, and is closed when there is no server or no
// free record.
bool WebbyServerAdoptSocket(WebbyServer* server, tavik::os::Socket socket) {
    if (!server) {
        tavik::os::CloseSocket(&socket);
        return false;
    }
    return Open(*server, socket);
}

void WebbyServerShutdown(WebbyServer* server) {
    if (!server) return;
    tavik::os::CloseSocket(&server->listener);
    // Comes before the block is wiped, because Close needs the records and the configuration and
    // may call ws_closed.
    for (int i = 0; i < server->config.connection_max; ++i)
        if (server->At(i).state != State::Free) Close(server->At(i));
    // Worked out before the wipe, since the configuration lies inside the block. The block itself
    // stays the caller's to free.
    const size_t size = WebbyServerMemoryNeeded(&server->config);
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
    // Refuses a second response, one on a WebSocket and one on a connection that is closing.
    if ((c.state != State::Head && c.state != State::Body) || c.responded || c.closeLater) return -1;
    c.responded = true;
    char* out = OutOf(c);
    const size_t capacity = size_t(IoHalf(*c.server));
    int n = snprintf(out, capacity, "HTTP/1.1 %d %s\r\nConnection: close\r\n", status_code, Reason(status_code));
    // A negative content_length leaves the header out; the client then reads until the connection
    // closes. snprintf returns the length it wanted, so n can pass capacity, and each step checks
    // n first to keep capacity - n from wrapping.
    if (content_length >= 0 && n >= 0 && size_t(n) < capacity)
        n += snprintf(out + n, capacity - size_t(n), "Content-Length: %d\r\n", content_length);
    for (int i = 0; i < header_count && n >= 0 && size_t(n) < capacity; ++i)
        n += snprintf(out + n, capacity - size_t(n), "%s: %s\r\n", headers[i].name, headers[i].value);
    if (n >= 0 && size_t(n) < capacity) n += snprintf(out + n, capacity - size_t(n), "\r\n");
    if (n < 0 || size_t(n) >= capacity) {
        Log(c.server, "response head of %s too long", UriOf(c));
        c.closeLater = true;
        return -1;
    }
    return Queue(c, out, size_t(n)) ? 0 : -1;
}

void WebbyEndResponse(WebbyConnection* connection) { Of(connection)->closeLater = true; }

int WebbyRead(WebbyConnection* connection, void* ptr, size_t len) {
    Connection& c = *Of(connection);
    if (c.state == State::Free || c.closeLater || len > c.readLeft) return -1;
    if (len == 0) return 0;
    // The position follows from what is left: of 10 bytes with 4 read, readLeft is 6 and the next
    // copy starts at 4. Asking for more than is left fails without copying anything.
    memcpy(ptr, c.payload + (c.payloadWanted - c.readLeft), len);
    c.readLeft -= len;
    return 0;
}

int WebbyWrite(WebbyConnection* connection, const void* ptr, size_t len) {
    Connection& c = *Of(connection);
    if (c.state == State::Free || c.closeLater) return -1;
    if (c.state != State::WebSocket) return Queue(c, ptr, len) ? 0 : -1;
    unsigned char head[10];
    size_t size = 2;
    head[0] = uint8_t(c.wsOpcode & 0x0F);
    // The length takes the shortest form: 125 fits the second byte, 300 is written as 126, 0x01,
    // 0x2C, and from 65536 on it is 127 and eight bytes, high byte first.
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
    // The first write carries the opcode that was set, later ones continue that message until
    // WebbySetWsOpcode chooses another.
    c.wsOpcode = WEBBY_WS_OP_CONTINUATION;
    return Queue(c, head, size) && Queue(c, ptr, len) ? 0 : -1;
}

void WebbySetWsOpcode(WebbyConnection* connection, int opcode) { Of(connection)->wsOpcode = opcode & 0x0F; }
int WebbyGetWsOpcode(const WebbyConnection* connection) {
    return reinterpret_cast<const Connection*>(connection)->wsOpcode;
}

int WebbySetBlocking(WebbyConnection* connection, int blocking) {
    return tavik::os::SetSocketBlocking(Of(connection)->socket, blocking != 0) ? 0 : -1;
}

// Sends the bytes as they are, so on a WebSocket the caller has to supply the frame header itself.
int WebbySocketSend(WebbyConnection* connection, const void* ptr, size_t len) {
    Connection& c = *Of(connection);
    if (c.state == State::Free || c.closeLater) return -1;
    return Queue(c, ptr, len) ? 0 : -1;
}

void WebbyCloseLater(WebbyConnection* connection) { Of(connection)->closeLater = true; }

// Returns the head's length with its blank line, 0 while that line has not arrived, or -1 when the
// head is malformed. It splits the text in place: the request's strings point into buffer, which
// must outlive them. The request is written only on success.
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
        // Both bytes become zero, which ends the line as a string and lets the code below step to
        // the next one with strlen + 2. A lone CR or LF falls through to the control byte check
        // and is refused.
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
    // With no headers the loop is skipped: in "GET / HTTP/1.1" and its blank line, end is 14 and p
    // starts at 16.
    while (p < stop) {
        char* header = p;
        p += strlen(p) + 2;
        char* colon = strchr(header, ':');
        if (!colon || colon == header) return -1;
        // A blank in the name is refused, and with it a folded line, which starts with one.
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
            // A repeated length is refused even when both agree, so the body's end is not open to
            // two readings.
            if (lengthSeen || !*value) return -1;
            long long length = 0;
            for (const char* d = value; *d; ++d) {
                if (*d < '0' || *d > '9') return -1;
                length = length * 10 + (*d - '0');
                // Checked after each digit, so the sum cannot overflow however many digits come.
                if (length > 0x7FFFFFFF) return -1;
            }
            r.content_length = int(length);
            lengthSeen = true;
        }
    }
    *request = r;
    return end + 4;
}

// Returns the header's size, 0 while bytes are missing, or -1 when it is malformed; header is
// written only on success. The bytes 0x81 0xFE 0x01 0x2C and a 4-byte mask give a final frame of
// opcode 1, 300 payload bytes and a size of 8.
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
        // The protocol requires the top bit of a 64-bit length to be 0.
        if (h.payload_length >> 63) return -1;
        at = 10;
    } else {
        h.payload_length = uint64_t(length7);
    }
    // Opcodes from 8 up are control frames, which may not be split or exceed 125 bytes. Control
    // relies on this to hold them in the incoming half.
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
    // At most 64 characters of the key are used, and with the 36 of kGuid that makes 100, so
    // joined is not cut and n is the exact length to hash.
    const int n = snprintf(joined, sizeof(joined), "%.64s%s", key ? key : "", kGuid);
    uint8_t digest[20];
    webby::Sha1(joined, size_t(n), digest);
    const rde::string text = tavik::Base64Encode(digest, sizeof(digest));
    // 20 bytes make 28 characters of Base64, and the null fills the 29th.
    snprintf(out, 29, "%s", text.c_str());
}
