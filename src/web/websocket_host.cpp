#include "tavik/web/websocket_host.h"

#include <cstdio>
#include <cstring>

#include "core/os/os_socket.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/blob/asset_path.h"
#include "tavik/core/blob/file_pack.h"
#include "tavik/core/log.h"

namespace tavik {

namespace {
constexpr const char* kChannel = "WebHost";
constexpr u32 kRequestBytes = 2048;
constexpr u32 kHeaderBytes = 256;
// Polls a connection may wait for its whole request.
constexpr u32 kRequestPolls = 600;

struct Connection {
    os::Socket socket;
    u32 received = 0;
    u32 polls = 0;
    bool responding = false;
    // The response: header, then the body from a pack file or a handler.
    char header[kHeaderBytes];
    u32 headerSize = 0;
    u32 headerSent = 0;
    const u8* body = nullptr;
    u32 bodySize = 0;
    u32 bodySent = 0;
    void* file = nullptr;
    char request[kRequestBytes];
};

bool HasPrefix(const char* path, const char* prefix) {
    const size_t n = strlen(prefix);
    return strncmp(path, prefix, n) == 0 && (path[n] == 0 || path[n] == '/' || path[n] == '?');
}

const char* ContentType(const char* path) {
    const char* dot = strrchr(path, '.');
    if (!dot) return "application/octet-stream";
    if (strcmp(dot, ".html") == 0) return "text/html";
    if (strcmp(dot, ".js") == 0) return "application/javascript";
    if (strcmp(dot, ".css") == 0) return "text/css";
    if (strcmp(dot, ".json") == 0) return "application/json";
    if (strcmp(dot, ".png") == 0) return "image/png";
    return "application/octet-stream";
}
}  // namespace

class WebsocketHostImpl : public WebsocketHost {
public:
    WebsocketHostImpl(const TaskSection& thread, os::Socket listener, FilePack* pack)
        : m_thread(thread.WorkersUsed(), false, true), m_listener(listener), m_pack(pack) {}
    ~WebsocketHostImpl() {
        for (Connection& c : m_connections) Close(c);
        os::CloseSocket(&m_listener);
        if (m_pack) m_pack->Release();
    }

    void Poll(internal::ThreadId& t) {
        if (!(t.mask & m_thread.WorkersUsed())) return;
        Accept();
        for (Connection& c : m_connections) {
            if (!c.socket.IsOpen()) continue;
            if (c.responding)
                Send(c);
            else
                Receive(c);
        }
    }

    void Accept() {
        for (Connection& c : m_connections) {
            if (c.socket.IsOpen()) continue;
            os::Socket accepted;
            if (os::AcceptConnection(m_listener, 0, &accepted) != os::AcceptResult::Accepted) return;
            c.socket = accepted;
            c.received = c.polls = c.headerSize = c.headerSent = c.bodySize = c.bodySent = 0;
            c.responding = false;
            c.body = nullptr;
        }
    }

    void Receive(Connection& c) {
        if (++c.polls > kRequestPolls) return Close(c);
        const s32 n = os::ReadSocket(c.socket, c.request + c.received, kRequestBytes - 1 - c.received);
        if (n < 0) return Close(c);
        c.received += u32(n);
        c.request[c.received] = 0;
        if (strstr(c.request, "\r\n\r\n")) return Respond(c);
        if (c.received == kRequestBytes - 1) {
            tqLogError(kChannel, "Request refused: longer than %u bytes", kRequestBytes - 1);
            Reply(c, 431, "text/plain", nullptr, 0);
        }
    }

    // Only "GET <path> HTTP/1.x" with a path inside the host is answered.
    void Respond(Connection& c) {
        char path[kRequestBytes];
        if (sscanf(c.request, "GET %2047s HTTP/1.", path) != 1 || path[0] != '/') {
            tqLogError(kChannel, "Request refused: not a GET request");
            return Reply(c, 400, "text/plain", nullptr, 0);
        }
        if (char* query = strchr(path, '?')) *query = 0;
        const char* name = path + 1;
        if (name[0] && !IsSafeRelativeName(name)) {
            tqLogError(kChannel, "Request refused: path outside the host");
            return Reply(c, 403, "text/plain", nullptr, 0);
        }
        for (u32 i = 0; i < m_numWebHandlers; ++i) {
            const WebHandler& h = m_webHandlers[i];
            if (!HasPrefix(name, h.prefix)) continue;
            WebResponse response;
            if (h.callback && h.callback(h.user, path, response))
                return Reply(c, response.status, response.contentType, response.body, response.size);
        }
        if (!name[0]) name = "index.html";
        const u8* bytes = nullptr;
        u32 size = 0;
        void* file = m_pack ? m_pack->OpenRead(name, &bytes, &size, true) : nullptr;
        if (!file) return Reply(c, 404, "text/plain", nullptr, 0);
        c.file = file;
        Reply(c, 200, ContentType(name), bytes, size);
    }

    void Reply(Connection& c, u32 status, const char* type, const void* body, u32 size) {
        const int n = snprintf(c.header, kHeaderBytes,
                               "HTTP/1.1 %u %s\r\nContent-Type: %s\r\nContent-Length: %u\r\nConnection: close\r\n\r\n",
                               status, status == 200 ? "OK" : "Error", type, size);
        c.headerSize = n > 0 && u32(n) < kHeaderBytes ? u32(n) : 0;
        c.body = static_cast<const u8*>(body);
        c.bodySize = body ? size : 0;
        c.responding = true;
        Send(c);
    }

    void Send(Connection& c) {
        while (c.headerSent < c.headerSize) {
            const s32 n = os::WriteSocket(c.socket, c.header + c.headerSent, c.headerSize - c.headerSent);
            if (n < 0) return Close(c);
            if (n == 0) return;
            c.headerSent += u32(n);
        }
        while (c.bodySent < c.bodySize) {
            const s32 n = os::WriteSocket(c.socket, c.body + c.bodySent, c.bodySize - c.bodySent);
            if (n < 0) return Close(c);
            if (n == 0) return;
            c.bodySent += u32(n);
        }
        Close(c);
    }

    void Close(Connection& c) {
        if (c.file && m_pack) m_pack->Close(c.file);
        c.file = nullptr;
        os::CloseSocket(&c.socket);
        c.responding = false;
    }

    TaskSection m_thread;
    os::Socket m_listener;
    FilePack* m_pack;
    WebHandler m_webHandlers[kMaxHandlers] = {};
    u32 m_numWebHandlers = 0;
    WebsocketHandler m_websocketHandlers[kMaxHandlers] = {};
    u32 m_numWebsocketHandlers = 0;
    Connection m_connections[kMaxConnections];
};

namespace {
WebsocketHostImpl& Impl(WebsocketHost* host) { return *static_cast<WebsocketHostImpl*>(host); }
const WebsocketHostImpl& Impl(const WebsocketHost* host) { return *static_cast<const WebsocketHostImpl*>(host); }
}  // namespace

WebsocketHost* WebsocketHost::New(Scope& scope, const TaskSection& thread, const char* ip, u16 port,
                                  Owner<FilePack>& ois) {
    if (ip && strcmp(ip, "127.0.0.1") != 0 && strcmp(ip, "localhost") != 0)
        tqLogWarn(kChannel, "Developer web host binds to 127.0.0.1 only, not %s", ip);
    os::Socket listener;
    if (const int error = os::ListenLoopback(port, &listener)) {
        tqLogError(kChannel, "Developer web host not started on 127.0.0.1:%u: %s", unsigned(port), strerror(error));
        return nullptr;
    }
    tqLogInfo(kChannel, "Developer web host on 127.0.0.1:%u", unsigned(os::SocketPort(listener)));
    FilePack* pack = ois.Get();
    ois = nullptr;
    return scope.New<WebsocketHostImpl>(thread, listener, pack);
}

bool WebsocketHost::AddWebsocketHandler(const WebsocketHandler& handler) {
    WebsocketHostImpl& self = Impl(this);
    if (!tqVerifyMsg(self.m_numWebsocketHandlers < kMaxHandlers, "handlers < kMaxHandlers")) return false;
    self.m_websocketHandlers[self.m_numWebsocketHandlers++] = handler;
    return true;
}

bool WebsocketHost::AddWebHandler(const WebHandler& handler) {
    WebsocketHostImpl& self = Impl(this);
    if (!tqVerifyMsg(self.m_numWebHandlers < kMaxHandlers, "handlers < kMaxHandlers")) return false;
    self.m_webHandlers[self.m_numWebHandlers++] = handler;
    return true;
}

u32 WebsocketHost::NumWebsocketHandlers() const { return Impl(this).m_numWebsocketHandlers; }
u32 WebsocketHost::NumWebHandlers() const { return Impl(this).m_numWebHandlers; }

const WebsocketHandler* WebsocketHost::FindWebsocketHandler(const char* prefix) const {
    const WebsocketHostImpl& self = Impl(this);
    for (u32 i = 0; i < self.m_numWebsocketHandlers; ++i)
        if (strcmp(self.m_websocketHandlers[i].prefix, prefix) == 0) return &self.m_websocketHandlers[i];
    return nullptr;
}

void WebsocketHost::Poll(internal::ThreadId& t) { Impl(this).Poll(t); }
u16 WebsocketHost::Port() const { return os::SocketPort(Impl(this).m_listener); }

}  // namespace tavik
