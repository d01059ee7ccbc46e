#pragma once
// The developer web host: a small HTTP server on the loopback address for
// developer tools. It serves the files of the "ois" pack and hands requests
// under a registered URL prefix to that prefix's handler. It never binds to
// another address, whatever address it is given.
//
// Threads: made on the window thread; every main worker calls Poll each
// frame and only the worker of the host's section does the work. Handlers
// are added before the first frame.
#include "tavik/core/owner.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"

namespace tavik {

class FilePack;
class Scope;

struct WebResponse {
    u32 status = 404;
    const char* contentType = "text/plain";
    const void* body = nullptr;  // must stay valid until the next Poll
    u32 size = 0;
};

// A request under the handler's prefix (path without the query).
struct WebHandler {
    bool (*callback)(void* user, const char* path, WebResponse& response);
    const char* prefix;
    void* user;
};

// A message of a WebSocket client of the handler's prefix.
struct WebsocketHandler {
    void (*callback)(void* user, const void* message, u32 size);
    const char* prefix;
    void* user;
};

class WebsocketHost {
public:
    static constexpr u32 kMaxHandlers = 16;
    static constexpr u32 kMaxConnections = 8;

    // Listens on 127.0.0.1:port; takes the pack over (ois is cleared) when it
    // starts. Null, after a log line, when the port cannot be bound.
    static WebsocketHost* New(Scope& scope, const TaskSection& thread, const char* ip, u16 port, Owner<FilePack>& ois);

    // False when the list is full.
    bool AddWebsocketHandler(const WebsocketHandler& handler);
    bool AddWebHandler(const WebHandler& handler);
    u32 NumWebsocketHandlers() const;
    u32 NumWebHandlers() const;
    const WebsocketHandler* FindWebsocketHandler(const char* prefix) const;

    // t: the caller's own record.
    void Poll(internal::ThreadId& t);
    u16 Port() const;

protected:
    WebsocketHost() = default;
    ~WebsocketHost() = default;
};

}  // namespace tavik
