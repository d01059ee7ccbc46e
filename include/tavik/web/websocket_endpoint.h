#pragma once
// What an owner of a developer web host endpoint sees: the handler records it
// registers, the per-connection callback record of a WebSocket, and the
// joining of WebSocket frames into messages. Declared apart from the host so
// that endpoints in any area (the developer connection in the core, input
// devices, motion outputs) reach them without the host.
#include "tavik/core/thread/atomic.h"
#include "tavik/core/types.h"
#include "webby/webby.h"

namespace tavik {

class WebsocketHost;

// An HTTP handler: takes paths that begin with "/" and the prefix. The
// callback returns 0 when it answered the request; anything else lets the
// next entry try.
struct WebHandlerType {
    int (*callback)(WebbyConnection* connection, void* userData);
    const char* prefix;
    void* userData;
};

// The callbacks of one WebSocket connection, returned by its endpoint and
// kept until the connection closes. An owner may put fields of its own
// behind it. Any callback may be null.
struct WebsocketUserFunctions {
    void (*connected)(WebbyConnection* connection, WebsocketUserFunctions* record, WebsocketHost* host);
    // Each data frame; non-zero closes the connection.
    int (*frame)(WebbyConnection* connection, const WebbyWsFrame* frame, WebsocketUserFunctions* record,
                 WebsocketHost* host);
    // The owner frees the record here if it allocated it.
    void (*closed)(WebbyConnection* connection, WebsocketUserFunctions* record, WebsocketHost* host);
    // Every update; non-zero closes the connection.
    int (*poll)(WebbyConnection* connection, WebsocketUserFunctions* record, WebsocketHost* host);
    // Each whole message of AssembleMessageFrame (zero-terminated); non-zero
    // closes the connection.
    int (*message)(const char* text, u32 length, bool isText, WebsocketUserFunctions* record, WebsocketHost* host);
    u8* buffer;    // the assembler's, capacity + 1 bytes
    u32 capacity;  // bytes usable in buffer
    u32 length;    // bytes of the message so far
    bool isText;
};

// A WebSocket endpoint at "/" and exactly the name. The callback returns the
// connection's record, or null to refuse it.
struct WebsocketHandlerType {
    WebsocketUserFunctions* (*callback)(WebbyConnection* connection, WebsocketHost* host, void* userData,
                                        const WebsocketHandlerType* entry);
    const char* name;
    void* userData;
};

// Messages are gathered in 32-bit counters from heap blocks: a connection
// whose message would grow past this is closed.
constexpr u32 kMaxWebsocketMessage = 16u << 20;

// A frame callback that joins frames into messages and hands each whole one
// to record->message.
int AssembleMessageFrame(WebbyConnection* connection, const WebbyWsFrame* frame, WebsocketUserFunctions* record,
                         WebsocketHost* host);

// The current frame's payload, size bytes of it, into buffer (a frame
// callback's read); false when they are not there.
bool ReadWebsocketPayload(WebbyConnection* connection, void* buffer, u32 size);
// One whole message of the given opcode: a frame with the bytes, then its
// end, queued where the socket does not take them now. False when the
// connection is closing; the caller then closes it.
bool WriteWebsocketMessage(WebbyConnection* connection, int opcode, const void* bytes, u32 size);

// The debug-control toggle "Webby": the host's callbacks log their traffic
// while it is non-zero. Off at start.
extern constinit Atomic g_webbyLogging;

}  // namespace tavik
