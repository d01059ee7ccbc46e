#pragma once
// The developer web host: a small HTTP and WebSocket server on the loopback
// address for developer tools, over the webby kit. It serves the files of the
// "ois" pack, hands requests under a registered path prefix to that prefix's
// handler and WebSocket connections of a registered name to that endpoint.
// It never binds to another address, whatever address it is given.
//
// Threads: made on the window thread; every main worker calls Poll each
// frame and only the worker of the host's section does the work, so every
// callback runs there. Handlers are added before the first frame.
#include "tavik/core/interface.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"
#include "tavik/web/websocket_endpoint.h"

namespace tavik {

class FilePack;
class Scope;
class WebsocketHostImpl;

// The users of the system's sockets; the first one starts them and the last
// one shuts them down (nothing to do on POSIX systems).
extern constinit Atomic g_SocketSystemInit;
namespace internal {
void InitSockets_();
void ShutdownSockets();
}  // namespace internal

class WebsocketHost : public Interface<WebsocketHost> {
public:
    static constexpr u32 kServerMemory = 861824;
    static constexpr int kMaxConnections = 64;
    static constexpr int kRequestBufferSize = 4096;
    static constexpr int kIoBufferSize = 8192;

    // Listens on 127.0.0.1:port and takes the pack over (ois is cleared).
    // The host exists even when the server cannot start (logged): then Poll
    // does nothing.
    static WebsocketHost* New(Scope& scope, const TaskSection& thread, const char* ip, u16 port, Owner<FilePack>& ois);

    void AddWebsocketHandler(const WebsocketHandlerType& handler);
    void AddWebHandler(const WebHandlerType& handler);
    u32 NumWebsocketHandlers() const;
    u32 NumWebHandlers() const;
    const WebsocketHandlerType* FindWebsocketHandler(const char* name) const;

    // t: the caller's own record. Never waits on a client: what has not
    // arrived is kept for a later frame, and a client that stalls past its
    // deadline is closed.
    void Poll(internal::ThreadId& t);
    // 0 when the server did not start.
    u16 Port() const;

protected:
    WebsocketHost() = default;
    ~WebsocketHost() = default;
};

template <>
struct Implementation<WebsocketHost> {
    using Type = WebsocketHostImpl;
};

}  // namespace tavik
