#include "support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace tavik::test {

namespace {

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

std::string HttpTestServer::Request::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return "";
}

bool HttpTestServer::Request::HasHeader(const std::string& name) const {
    for (const auto& header : headers)
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return true;
    return false;
}

HttpTestServer::HttpTestServer() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_listener, 64) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        abort();
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_acceptor.join();
    for (std::thread& t : m_connections) t.join();
    close(m_listener);
}

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void HttpTestServer::QueueReply(const Reply& reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(reply);
}

void HttpTestServer::SetDefaultReply(const Reply& reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_default = reply;
}

void HttpTestServer::SetResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<HttpTestServer::Request> HttpTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t HttpTestServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

bool HttpTestServer::WaitForRequests(size_t n, u32 timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= n; });
}

bool HttpTestServer::Pause(u32 ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return !m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_stop; });
}

void HttpTestServer::AcceptLoop() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
        }
        pollfd p = {m_listener, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.emplace_back([this, connection] { Serve(connection); });
    }
}

void HttpTestServer::Serve(int connection) {
    std::string data;
    Request request;
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    bool continued = false;
    char buffer[16384];
    // Reads until the head and the body have arrived, the peer closes, or the
    // server stops.
    for (;;) {
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const size_t lineEnd = data.find("\r\n");
                const std::string line = data.substr(0, lineEnd);
                const size_t a = line.find(' ');
                const size_t b = line.rfind(' ');
                request.method = line.substr(0, a);
                request.target = a != std::string::npos && b > a ? line.substr(a + 1, b - a - 1) : "";
                size_t at = lineEnd + 2;
                while (at < headerEnd) {
                    const size_t end = data.find("\r\n", at);
                    const std::string header = data.substr(at, end - at);
                    const size_t colon = header.find(':');
                    std::string value = colon == std::string::npos ? "" : header.substr(colon + 1);
                    value.erase(0, value.find_first_not_of(' '));
                    request.headers.emplace_back(header.substr(0, colon), value);
                    at = end + 2;
                }
                contentLength = size_t(strtoull(request.Header("Content-Length").c_str(), nullptr, 10));
            }
        }
        if (headerEnd != std::string::npos) {
            if (!continued && strcasecmp(request.Header("Expect").c_str(), "100-continue") == 0) {
                continued = true;
                SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n", 25);
            }
            if (data.size() >= headerEnd + 4 + contentLength) break;
        }
        pollfd p = {connection, POLLIN, 0};
        const int ready = poll(&p, 1, 20);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) {
                close(connection);
                return;
            }
        }
        if (ready <= 0) continue;
        const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            close(connection);
            return;
        }
        data.append(buffer, size_t(n));
    }
    request.body = data.substr(headerEnd + 4, contentLength);

    Reply reply;
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        responder = m_responder;
    }
    if (!responder || !responder(request, reply)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_queue.empty()) {
            reply = m_queue.front();
            m_queue.erase(m_queue.begin());
        } else {
            reply = m_default;
        }
    }
    m_changed.notify_all();

    if (reply.delayMs && !Pause(reply.delayMs)) {
        close(connection);
        return;
    }
    if (reply.closeEarly) {
        close(connection);
        return;
    }
    const u64 size = reply.bodySize ? reply.bodySize : reply.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
    head += "Content-Length: " + std::to_string(size) + "\r\nConnection: close\r\n";
    if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
    head += "\r\n";
    bool sent = SendAll(connection, head.data(), head.size());
    if (sent && !reply.bodySize) sent = SendAll(connection, reply.body.data(), reply.body.size());
    if (sent && reply.bodySize) {
        std::string chunk(1 << 20, 'a');
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = char('a' + i % 26);
        for (u64 at = 0; at < reply.bodySize && sent;) {
            const u64 n = std::min<u64>(chunk.size(), reply.bodySize - at);
            sent = SendAll(connection, chunk.data(), n);
            at += n;
        }
    }
    shutdown(connection, SHUT_WR);
    close(connection);
}

}  // namespace tavik::test
