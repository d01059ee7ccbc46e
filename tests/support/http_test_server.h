#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of the HTTP client: it
// listens on a free port, records every request, and answers from a script
// of replies (status, body, delay, redirect, early close). One connection
// per request ("Connection: close"); each connection has its own thread, so
// requests may overlap. Asked as a proxy, it records the absolute-form
// request line as it came.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tavik/core/types.h"

namespace tavik::test {

class HttpTestServer {
public:
    struct Reply {
        explicit Reply(int s = 200, std::string b = "") : status(s), body(std::move(b)) {}
        Reply& WithSize(u64 bytes) {
            bodySize = bytes;
            return *this;
        }
        Reply& WithDelay(u32 ms) {
            delayMs = ms;
            return *this;
        }
        Reply& WithLocation(std::string url) {
            location = std::move(url);
            return *this;
        }
        Reply& ClosingEarly() {
            closeEarly = true;
            return *this;
        }

        int status = 200;
        std::string body;
        // Above 0: a body of this many bytes ('a' to 'z' over and over) in
        // place of body.
        u64 bodySize = 0;
        u32 delayMs = 0;          // before the status line
        std::string location;     // sent as "Location" when not empty
        bool closeEarly = false;  // reads the request, then closes without a reply
    };
    struct Request {
        std::string method;
        std::string target;  // as on the request line
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // The first header of that name (case ignored); "" when none.
        std::string Header(const std::string& name) const;
        bool HasHeader(const std::string& name) const;
    };

    HttpTestServer();
    // Ends every connection, including delayed replies, and joins.
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    u16 Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path = "/") const;

    // Replies are used in the order queued, then the default one.
    void QueueReply(const Reply& reply);
    void SetDefaultReply(const Reply& reply);
    // Picks a request's reply before the queue and the default: true with
    // reply filled, false to leave it to them. Runs on the request's own
    // thread, outside the server's lock.
    using Responder = std::function<bool(const Request& request, Reply& reply)>;
    void SetResponder(Responder responder);

    std::vector<Request> Requests() const;
    size_t RequestCount() const;
    // True once n requests have arrived; false after timeoutMs.
    bool WaitForRequests(size_t n, u32 timeoutMs) const;

private:
    void AcceptLoop();
    void Serve(int connection);
    bool Pause(u32 ms);

    int m_listener = -1;
    u16 m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stop = false;
    std::vector<Reply> m_queue;
    Reply m_default;
    Responder m_responder;
    std::vector<Request> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

}  // namespace tavik::test
