#pragma once
// Our stand-in for the webby kit: an HTTP/1.1 and WebSocket (RFC 6455)
// server over the engine's non-blocking loopback sockets, running in one
// block of memory that the caller provides. An update never waits on a
// peer: it reads what has arrived, keeps partial requests and frames per
// connection across updates, and queues what the socket does not take yet.
//
// [x] WebbyServerMemoryNeeded/Init   the server's records live in the block
//                                    (payloads and unsent bytes in heap
//                                    blocks of their connection); a block
//                                    that is too small, or an address other
//                                    than loopback, gives no server
// [x] WebbyServerUpdate              accepts, reads, dispatches, runs the
//                                    WebSocket callbacks, sends and closes;
//                                    a connection past connection_max is
//                                    closed at once
// [x] requests                       method, path and query apart, up to
//                                    WEBBY_MAX_HEADERS headers; a request
//                                    longer than request_buffer_size is
//                                    refused with 431, a body longer than
//                                    WEBBY_MAX_PAYLOAD with 413; dispatch
//                                    runs once the whole body is here; every
//                                    response closes its connection once sent
// [x] WebSocket upgrade              version 13, Sec-WebSocket-Accept from
//                                    SHA-1 and Base64; ws_connect non-zero
//                                    refuses it with 400
// [x] frames                         client frames must be masked and at
//                                    most WEBBY_MAX_PAYLOAD long; ping is
//                                    answered with pong, close with close;
//                                    other opcodes go to ws_frame once their
//                                    whole payload is here, which WebbyRead
//                                    then hands out
// [x] deadlines                      a request (head and body) and a frame
//                                    (from its first byte) must arrive
//                                    within WEBBY_DEADLINE_MS, and queued
//                                    bytes must move within it, or the
//                                    connection is closed; an idle WebSocket
//                                    stays open
// [x] WebbyWrite on a WebSocket      sends one frame with the connection's
//                                    opcode without FIN, then switches the
//                                    opcode to continuation
// [ ] chunked request bodies, keep-alive, extensions and subprotocols
//
// The log hears failures and refusals of what peers sent (lines that begin
// "webby: ") whatever the flags say, the rest with WEBBY_SERVER_LOG_DEBUG.
//
// Thread ownership: a server and its connections belong to the thread that
// runs WebbyServerUpdate; every callback runs inside it.
#include <cstddef>

struct WebbyServer;

enum { WEBBY_MAX_HEADERS = 64 };

// A request or a frame that takes longer than this to arrive, or queued
// bytes that do not move for this long, close their connection.
enum { WEBBY_DEADLINE_MS = 5000 };
// The longest request body or frame payload.
enum { WEBBY_MAX_PAYLOAD = 16 << 20 };

struct WebbyHeader {
    const char* name;
    const char* value;
};

struct WebbyRequest {
    const char* method;
    const char* uri;  // the path, without the query
    const char* http_version;
    const char* query_params;  // after "?", or null
    int content_length;
    int header_count;
    WebbyHeader headers[WEBBY_MAX_HEADERS];
};

struct WebbyConnection {
    WebbyRequest request;
    void* user_data;  // the owner's, cleared when the connection opens
};

enum { WEBBY_WS_FLAG_FIN = 1, WEBBY_WS_FLAG_MASKED = 2 };

enum {
    WEBBY_WS_OP_CONTINUATION = 0,
    WEBBY_WS_OP_TEXT_FRAME = 1,
    WEBBY_WS_OP_BINARY_FRAME = 2,
    WEBBY_WS_OP_CLOSE = 8,
    WEBBY_WS_OP_PING = 9,
    WEBBY_WS_OP_PONG = 10
};

struct WebbyWsFrame {
    unsigned char flags;
    unsigned char opcode;
    unsigned char header_size;
    unsigned char padding_;
    int payload_length;
};

enum { WEBBY_SERVER_LOG_DEBUG = 1, WEBBY_SERVER_WEBSOCKETS = 2 };

struct WebbyServerConfig {
    const char* bind_address;
    unsigned short listening_port;  // 0: the system picks one
    unsigned int flags;
    int connection_max;
    int request_buffer_size;
    int io_buffer_size;
    void* user_data;
    void (*log)(const char* text);
    // 0: answered; anything else gets 404.
    int (*dispatch)(WebbyConnection* connection);
    // 0 accepts the upgrade.
    int (*ws_connect)(WebbyConnection* connection);
    void (*ws_connected)(WebbyConnection* connection);
    void (*ws_closed)(WebbyConnection* connection);
    // Every update of an open WebSocket; non-zero closes it.
    int (*ws_poll)(WebbyConnection* connection);
    // Each data frame; non-zero closes the connection.
    int (*ws_frame)(WebbyConnection* connection, const WebbyWsFrame* frame);
};

// Bytes of the block that WebbyServerInit needs; 0 for a configuration it
// cannot serve.
size_t WebbyServerMemoryNeeded(const WebbyServerConfig* config);
// Null (logged through config->log) when the block is short or the listener
// cannot be created, bound or listened on.
WebbyServer* WebbyServerInit(const WebbyServerConfig* config, void* memory, size_t memory_size);
void WebbyServerUpdate(WebbyServer* server);
// Closes the listener and every connection (ws_closed for WebSockets) and
// clears the block.
void WebbyServerShutdown(WebbyServer* server);
// The port listened on.
unsigned short WebbyServerPort(const WebbyServer* server);
// The server's config->user_data, from a connection of it.
void* WebbyServerUserData(const WebbyConnection* connection);

// content_length < 0: unknown, the connection end marks the body's end.
int WebbyBeginResponse(WebbyConnection* connection, int status_code, int content_length, const WebbyHeader headers[],
                       int header_count);
void WebbyEndResponse(WebbyConnection* connection);

// The request body, or the current WebSocket frame's payload (unmasked),
// inside dispatch or ws_frame: 0 when all len bytes were read, -1 otherwise
// (past the end, a closed connection). Never waits: the payload is all here.
int WebbyRead(WebbyConnection* connection, void* ptr, size_t len);
// Response bytes, or one WebSocket frame (see above): 0 when all were sent
// or queued, -1 on a closed connection.
int WebbyWrite(WebbyConnection* connection, const void* ptr, size_t len);

// The opcode of the next WebbyWrite on a WebSocket.
void WebbySetWsOpcode(WebbyConnection* connection, int opcode);
int WebbyGetWsOpcode(const WebbyConnection* connection);
// Switches the connection's socket; 0 on success. The server's own
// transfers never wait, whatever the mode.
int WebbySetBlocking(WebbyConnection* connection, int blocking);
// Sends raw bytes on the connection's socket, bypassing framing; 0 when all
// were sent or queued.
int WebbySocketSend(WebbyConnection* connection, const void* ptr, size_t len);
// The connection closes at the end of the current update step.
void WebbyCloseLater(WebbyConnection* connection);

// The parsers, on bytes in memory.
//
// Parses a request head in place (separators become zeros): the bytes of the
// head when complete, 0 when more bytes are needed, -1 when malformed.
int WebbyParseRequest(char* buffer, int size, WebbyRequest* request);

struct WebbyFrameHeader {
    int fin;
    int opcode;
    int masked;
    unsigned char mask[4];
    unsigned long long payload_length;
    int header_size;
};
// The bytes of the header when complete, 0 when more are needed, -1 when
// malformed (reserved bits, a fragmented or long control frame, a length
// with its top bit set).
int WebbyParseFrameHeader(const unsigned char* data, int size, WebbyFrameHeader* header);

// The Sec-WebSocket-Accept value of a key (28 characters and a zero).
void WebbyWsAcceptKey(const char* key, char out[29]);
