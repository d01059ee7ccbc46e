/*
 * Serves a developer web host on the loopback address: HTTP requests are answered from a file pack
 * or from registered handlers, and WebSocket requests go to a handler matched by name. The server
 * library calls plain functions here, which recover the host from the server's user data and
 * forward through two function pointers held by the host. A WebSocket handler returns a record of
 * callbacks, which stays in the connection's user data and receives the later events until the
 * close. Traffic moves while Poll updates the server. Handler entries sit in arrays that move when
 * they grow, so a pointer to an entry can go stale after a later registration.
 */
#include "tavik/web/websocket_host.h"

#include <cstring>
#include <new>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/blob/asset_path.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"

namespace tavik {

// Raised by the host's constructor and lowered by its destructor, so it stands at the number of
// live hosts.
constinit Atomic g_SocketSystemInit{0};

namespace internal {
// POSIX sockets need no start-up; the count still tells who uses them.
void InitSockets_() { ++g_SocketSystemInit; }
// An unmatched call is reported and leaves the count at zero instead of taking it negative.
void ShutdownSockets() {
    if (!tqVerifyMsg(int(g_SocketSystemInit) != 0, "g_SocketSystemInit")) return;
    --g_SocketSystemInit;
}
}  // namespace internal

namespace {

constexpr const char* kChannel = "Webby";

// Registration-order entries; the storage doubles from 16 and never shrinks.
template <class T>
struct HandlerArray {
    T* data = nullptr;
    u32 count = 0;
    u32 capacity = 0;

    // Entries are moved with memcpy when the block grows, so T has to be trivially copyable, and
    // pointers into the old block are dead afterwards.
    void Add(const T& entry) {
        if (count == capacity) {
            // The first Add makes room for 16 entries; the 17th finds count == capacity and moves
            // to a block of 32, then 64 and so on.
            const u32 grown = capacity ? capacity * 2 : 16;
            auto* block = static_cast<T*>(AlignedMalloc(u64(grown) * sizeof(T), alignof(T), memory_tags::kEngineCore));
            if (count) memcpy(static_cast<void*>(block), data, count * sizeof(T));
            if (data) AlignedFree(data);
            data = block;
            capacity = grown;
        }
        data[count++] = entry;
    }
    // Leaves the array empty and usable: a second Free does nothing, and a later Add starts again
    // from 16.
    void Free() {
        if (data) AlignedFree(data);
        data = nullptr;
        count = capacity = 0;
    }
};

// Read anew on each call, so logging can be switched while the host is running.
bool Logging() { return int(g_webbyLogging) != 0; }

}  // namespace

class WebsocketHostImpl : public WebsocketHost {
public:
    WebsocketHostImpl(Scope& scope, const TaskSection& thread, u16 port, Owner<FilePack>& files);
    ~WebsocketHostImpl();

    // A result of 0 means a response has been written, which includes the 404.
    static int HttpDispatch(WebbyConnection* connection, void* userData);
    static WebsocketUserFunctions* WebsocketConnect(WebbyConnection* connection, void* userData);

    // Set to the two static functions by the constructor. With a null here webby_dispatch returns
    // 1 and writes no response; with a null connect pointer WebSocket requests are refused.
    int (*m_httpDispatch)(WebbyConnection*, void*);
    WebsocketUserFunctions* (*m_websocketConnect)(WebbyConnection*, void*);
    // Stays null when the server could not start; Poll and the destructor test for that.
    WebbyServer* m_server = nullptr;
    TaskSection m_taskSection;
    // Handed to both function pointers. It is the host itself, and HttpDispatch and
    // WebsocketConnect cast it back, so pointer and functions must be changed together.
    void* m_userData;
    Owner<FilePack> m_files;
    HandlerArray<WebsocketHandlerType> m_websocketHandlers;
    HandlerArray<WebHandlerType> m_webHandlers;
};

namespace {

// The cast is valid because the constructor stores its own WebsocketHostImpl pointer as the
// server's user data.
WebsocketHostImpl* HostOf(WebbyConnection* connection) {
    return static_cast<WebsocketHostImpl*>(WebbyServerUserData(connection));
}

// Null before webby_ws_connect has accepted the connection and again after webby_ws_closed.
WebsocketUserFunctions* RecordOf(WebbyConnection* connection) {
    return static_cast<WebsocketUserFunctions*>(connection->user_data);
}

// What the server refused is told whether or not the traffic is logged.
void webby_log(const char* text) {
    // The 7 is the length of the prefix being compared, so the two have to change together.
    if (strncmp(text, "webby: ", 7) == 0)
        tqLogWarn(kChannel, "%s", text);
    else if (Logging())
        tqLogInfo(kChannel, "%s", text);
}

int webby_dispatch(WebbyConnection* connection) {
    if (Logging()) tqLogInfo(kChannel, "[webby_dispatch] url:%s", connection->request.uri);
    WebsocketHostImpl* host = HostOf(connection);
    if (!host->m_httpDispatch) return 1;
    return host->m_httpDispatch(connection, host->m_userData);
}

// Returns 0 to accept the upgrade and 1 to refuse it; a handler refuses by returning no record.
int webby_ws_connect(WebbyConnection* connection) {
    const WebbyRequest& r = connection->request;
    if (Logging()) {
        tqLogInfo(kChannel, "[webby_ws_connect] method:%s", r.method);
        tqLogInfo(kChannel, "[webby_ws_connect] uri:%s", r.uri);
        tqLogInfo(kChannel, "[webby_ws_connect] http_version:%s", r.http_version);
        // A request without a query has a null pointer here, which must not reach %s.
        tqLogInfo(kChannel, "[webby_ws_connect] query_params:%s", r.query_params ? r.query_params : "");
        tqLogInfo(kChannel, "[webby_ws_connect] content_length:%d", r.content_length);
        for (int i = 0; i < r.header_count; ++i)
            tqLogInfo(kChannel, "[webby_ws_connect] header[%d]: %s = %s", i, r.headers[i].name, r.headers[i].value);
    }
    WebsocketHostImpl* host = HostOf(connection);
    WebsocketUserFunctions* record =
        host->m_websocketConnect ? host->m_websocketConnect(connection, host->m_userData) : nullptr;
    // Stored before returning, because the connected, poll, frame and closed events find their
    // callbacks through it.
    connection->user_data = record;
    return record ? 0 : 1;
}

void webby_ws_connected(WebbyConnection* connection) {
    if (Logging()) tqLogInfo(kChannel, "[webby_ws_connected] url:%s", connection->request.uri);
    WebsocketUserFunctions* record = RecordOf(connection);
    if (!tqVerifyMsg(record, "userFunctions")) return;
    if (record->connected) record->connected(connection, record, HostOf(connection));
}

// The record is cleared after its callback has run, so the callback can still use it, while a
// later poll or frame finds none.
void webby_ws_closed(WebbyConnection* connection) {
    if (Logging()) tqLogInfo(kChannel, "[webby_ws_closed] url:%s", connection->request.uri);
    WebsocketUserFunctions* record = RecordOf(connection);
    if (record && record->closed) record->closed(connection, record, HostOf(connection));
    connection->user_data = nullptr;
}

// Having no poll callback is normal and gives 0, whereas webby_ws_frame answers -1 when nobody can
// take the frame.
int webby_ws_poll(WebbyConnection* connection) {
    WebsocketUserFunctions* record = RecordOf(connection);
    if (!record || !record->poll) return 0;
    return record->poll(connection, record, HostOf(connection));
}

int webby_ws_frame(WebbyConnection* connection, const WebbyWsFrame* frame) {
    if (Logging()) tqLogInfo(kChannel, "[webby_ws_frame] url:%s", connection->request.uri);
    WebsocketUserFunctions* record = RecordOf(connection);
    if (!record || !record->frame) return -1;
    return record->frame(connection, frame, record, HostOf(connection));
}

// Announces a body length of 0, so the response is complete without a write.
void Answer404(WebbyConnection* connection) {
    WebbyBeginResponse(connection, 404, 0, nullptr, 0);
    WebbyEndResponse(connection);
}

}  // namespace

// Takes the pack out of the caller's owner and starts the server. A failed start is logged but
// still yields a host that accepts registrations.
WebsocketHostImpl::WebsocketHostImpl(Scope& scope, const TaskSection& thread, u16 port, Owner<FilePack>& files)
    : m_httpDispatch(&HttpDispatch),
      m_websocketConnect(&WebsocketConnect),
      m_taskSection(TaskSection::FromMask(thread.WorkersUsed())),
      m_userData(this) {
    // Counted before the server starts and regardless of the outcome, which matches the
    // unconditional ShutdownSockets in the destructor.
    internal::InitSockets_();
    WebbyServerConfig config = {};
    config.bind_address = "127.0.0.1";
    config.listening_port = port;
    config.flags = WEBBY_SERVER_LOG_DEBUG | WEBBY_SERVER_WEBSOCKETS;
    config.connection_max = kMaxConnections;
    config.request_buffer_size = kRequestBufferSize;
    config.io_buffer_size = kIoBufferSize;
    config.user_data = this;
    config.log = &webby_log;
    config.dispatch = &webby_dispatch;
    config.ws_connect = &webby_ws_connect;
    config.ws_connected = &webby_ws_connected;
    config.ws_closed = &webby_ws_closed;
    config.ws_poll = &webby_ws_poll;
    config.ws_frame = &webby_ws_frame;
    // The server lives inside this scope block and the destructor does not free it, so the scope's
    // memory must outlast the host.
    void* memory = scope.Alloc(kServerMemory, 16);
    m_server = WebbyServerInit(&config, memory, kServerMemory);
    if (m_server)
        tqLogInfo(kChannel, "Developer web host on 127.0.0.1:%u", unsigned(WebbyServerPort(m_server)));
    else
        tqLogError(kChannel, "Developer web host not started on 127.0.0.1:%u", unsigned(port));
    // The pointer moves from one owner to the other and the caller's is left null; the host's
    // destructor then does the release.
    m_files = files.Get();
    files = nullptr;
}

// Closed callbacks triggered by the shutdown still receive this host, but by then its handler
// lists are empty and its pack is gone.
WebsocketHostImpl::~WebsocketHostImpl() {
    if (FilePack* pack = m_files.Get()) pack->Release();
    m_websocketHandlers.Free();
    m_webHandlers.Free();
    m_files = nullptr;
    // Open WebSockets hear of their close here.
    if (m_server) WebbyServerShutdown(m_server);
    m_server = nullptr;
    internal::ShutdownSockets();
}

// Tries the pack first, then the web handlers in registration order, then answers 404.
int WebsocketHostImpl::HttpDispatch(WebbyConnection* connection, void* userData) {
    auto* self = static_cast<WebsocketHostImpl*>(userData);
    const char* path = connection->request.uri;
    if (FilePack* pack = self->m_files.Get()) {
        // Pack names carry no leading slash: "/a.js" becomes "a.js", and "/" becomes empty and so
        // "index.html".
        const char* name = path[0] == '/' ? path + 1 : path;
        if (!name[0]) name = "index.html";
        // The local pack form reads loose files: nothing outside it is served.
        if (!IsSafeRelativeName(name)) {
            tqLogWarn(kChannel, "Refused the path %s", path);
            Answer404(connection);
            return 0;
        }
        const u8* bytes = nullptr;
        u32 size = 0;
        // A miss goes on to the handlers, as a poller's "/motion" does.
        if (void* file = pack->OpenRead(name, &bytes, &size, true, false)) {
            WebbyBeginResponse(connection, 200, int(size), nullptr, 0);
            if (size) WebbyWrite(connection, bytes, size);
            WebbyEndResponse(connection);
            // Closed after the response has been written, because bytes came from the open file.
            pack->Close(file);
            return 0;
        }
    }
    if (path[0] == '/') {
        for (u32 i = 0; i < self->m_webHandlers.count; ++i) {
            const WebHandlerType& h = self->m_webHandlers.data[i];
            // The first occurrence of the prefix must sit right behind the slash. With "motion",
            // "/motion/3" matches at path + 1, but "/x/motion" is found at path + 3 and passed
            // over. An empty prefix is found at path itself and so matches nothing.
            if (!h.prefix || strstr(path, h.prefix) != path + 1) continue;
            // A nonzero result means the handler declined, and the search goes on to the next
            // match.
            if (h.callback && h.callback(connection, h.userData) == 0) return 0;
        }
    }
    Answer404(connection);
    return 0;
}

// Needs the whole name after the slash, case included, unlike the prefix match for web handlers.
// Null refuses the connection.
WebsocketUserFunctions* WebsocketHostImpl::WebsocketConnect(WebbyConnection* connection, void* userData) {
    auto* self = static_cast<WebsocketHostImpl*>(userData);
    const char* path = connection->request.uri;
    if (path[0] != '/') return nullptr;
    for (u32 i = 0; i < self->m_websocketHandlers.count; ++i) {
        const WebsocketHandlerType& h = self->m_websocketHandlers.data[i];
        // The first entry with the name decides, even if its callback is null or refuses. The
        // entry pointer passed on holds until an Add moves the array.
        if (h.name && strcmp(path + 1, h.name) == 0)
            return h.callback ? h.callback(connection, self, h.userData, &h) : nullptr;
    }
    return nullptr;
}

namespace {
// The cast holds for hosts made by New, which constructs a WebsocketHostImpl.
WebsocketHostImpl& Impl(WebsocketHost* host) { return *static_cast<WebsocketHostImpl*>(host); }
const WebsocketHostImpl& Impl(const WebsocketHost* host) { return *static_cast<const WebsocketHostImpl*>(host); }
}  // namespace

// Another address in ip earns a warning and is otherwise ignored; the host is made all the same.
WebsocketHost* WebsocketHost::New(Scope& scope, const TaskSection& thread, const char* ip, u16 port,
                                  Owner<FilePack>& ois) {
    // Developer listeners stay on loopback.
    if (ip && ip[0] && strcmp(ip, "127.0.0.1") != 0 && strcmp(ip, "localhost") != 0)
        tqLogWarn(kChannel, "Developer web host binds to 127.0.0.1 only, not %s", ip);
    void* memory = scope.Alloc(sizeof(WebsocketHostImpl), alignof(WebsocketHostImpl));
    auto* host = new (memory) WebsocketHostImpl(scope, thread, port, ois);
    // Registered once construction is done, so the scope's unwinding runs the destructor and
    // callers do not delete the host.
    scope.OnUnwind(host, &Interface<WebsocketHost>::Instance_Destruct, sizeof(WebsocketHostImpl));
    return host;
}

void WebsocketHost::AddWebsocketHandler(const WebsocketHandlerType& handler) {
    Impl(this).m_websocketHandlers.Add(handler);
}
void WebsocketHost::AddWebHandler(const WebHandlerType& handler) { Impl(this).m_webHandlers.Add(handler); }
u32 WebsocketHost::NumWebsocketHandlers() const { return Impl(this).m_websocketHandlers.count; }
u32 WebsocketHost::NumWebHandlers() const { return Impl(this).m_webHandlers.count; }

// The result points into the handler array and is good until a registration makes it grow. With
// duplicate names the earliest entry is returned.
const WebsocketHandlerType* WebsocketHost::FindWebsocketHandler(const char* name) const {
    const WebsocketHostImpl& self = Impl(this);
    for (u32 i = 0; i < self.m_websocketHandlers.count; ++i)
        if (strcmp(self.m_websocketHandlers.data[i].name, name) == 0) return &self.m_websocketHandlers.data[i];
    return nullptr;
}

// The library's callbacks, and with them the registered handlers, run from this update inside the
// thread block, not on the threads that registered them. Without a server the block does nothing.
void WebsocketHost::Poll(internal::ThreadId& t) {
    WebsocketHostImpl& self = Impl(this);
    const TaskSection& thread = self.m_taskSection;
    tqTHREAD_BEGIN(PollDevConnection, thread, t)
        if (self.m_server) WebbyServerUpdate(self.m_server);
    tqTHREAD_END
}

u16 WebsocketHost::Port() const { return WebbyServerPort(Impl(this).m_server); }

}  // namespace tavik
