#pragma once
// A loopback HTTP and WebSocket client for tests of servers that run on the
// test's own thread: every wait turns the server's crank (pump) between
// looks at the socket, and gives up after a few seconds.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "core/os/os_timer.h"
#include "support/loopback.h"
#include "tavik/core/types.h"

namespace tavik::test {

// The body of an HTTP response, after its head.
inline std::string Body(const std::string& response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "<no head>" : response.substr(end + 4);
}

struct WsFrame {
    bool fin = false;
    int opcode = -1;
    std::string payload;
};

// The process clock, which the server's deadlines read, held by the test
// from before the server starts; the real clock again at the end.
class HeldClock {
public:
    HeldClock() { os::SetProcessClock(m_ticks); }
    ~HeldClock() { os::SetProcessClock(0); }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;
    void Advance(u32 ms) {
        m_ticks += u64(ms) * 10000;
        os::SetProcessClock(m_ticks);
    }

private:
    u64 m_ticks = 1000000000000ull;
};

class WebPeer {
public:
    WebPeer(u16 port, std::function<void()> pump) : m_fd(ConnectLoopback(port)), m_pump(std::move(pump)) {}
    ~WebPeer() { Close(); }
    WebPeer(const WebPeer&) = delete;
    WebPeer& operator=(const WebPeer&) = delete;

    bool Connected() const { return m_fd >= 0; }
    // The socket, for a sender on a thread of its own.
    int Handle() const { return m_fd; }
    void Close() {
        if (m_fd >= 0) CloseHandle(m_fd);
        m_fd = -1;
    }

    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN) return false;
            m_pump();  // the server reads while the socket is full
        }
        return true;
    }

    // Pumps until at least `bytes` bytes have arrived, the server closed, or
    // the time is up; returns what arrived and takes it out.
    std::string Receive(size_t bytes, int ms = 5000) {
        Wait([&] { return m_in.size() >= bytes; }, ms);
        const std::string out = m_in.substr(0, bytes < m_in.size() ? bytes : m_in.size());
        m_in.erase(0, out.size());
        return out;
    }
    // Pumps until the server closes; everything that came before it.
    bool WaitClosed(std::string* rest = nullptr, int ms = 5000) {
        Wait([] { return false; }, ms);
        if (rest) *rest = m_in;
        m_in.clear();
        return m_closed;
    }
    // Pumps for ms milliseconds, collecting what arrives.
    std::string DrainFor(int ms) {
        Wait([] { return false; }, ms);
        std::string out;
        out.swap(m_in);
        return out;
    }
    // Pumps until done() or the time is up; whether done() came true.
    bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
        Wait([&] { return done(); }, ms);
        return done();
    }
    bool Closed() const { return m_closed; }
    // Whether the server has closed, by a look at the socket without pumping.
    bool ClosedNow() {
        Collect(0);
        return m_closed;
    }

    // A whole HTTP exchange: the response as the server sent it before
    // closing.
    std::string Request(const std::string& request) {
        EXPECT_TRUE(Send(request));
        std::string response;
        EXPECT_TRUE(WaitClosed(&response)) << request;
        return response;
    }
    static std::string Get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

    // The upgrade with RFC 6455's sample key; the response head.
    std::string Upgrade(const std::string& path) {
        EXPECT_TRUE(Send("GET " + path +
                         " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
        Wait([&] { return m_in.find("\r\n\r\n") != std::string::npos; }, 5000);
        const size_t end = m_in.find("\r\n\r\n");
        const std::string head = end == std::string::npos ? m_in : m_in.substr(0, end + 4);
        m_in.erase(0, head.size());
        return head;
    }

    static std::string Frame(int opcode, bool fin, const std::string& payload, bool masked = true) {
        std::string f;
        f += char((fin ? 0x80 : 0) | opcode);
        const u8 maskBit = masked ? 0x80 : 0;
        if (payload.size() < 126) {
            f += char(maskBit | payload.size());
        } else if (payload.size() <= 0xFFFF) {
            f += char(maskBit | 126);
            f += char(payload.size() >> 8);
            f += char(payload.size() & 0xFF);
        } else {
            f += char(maskBit | 127);
            for (int i = 7; i >= 0; --i) f += char((u64(payload.size()) >> (8 * i)) & 0xFF);
        }
        const u8 mask[4] = {0x37, 0xFA, 0x21, 0x3D};
        if (masked) f.append(reinterpret_cast<const char*>(mask), 4);
        for (size_t i = 0; i < payload.size(); ++i) f += masked ? char(payload[i] ^ mask[i & 3]) : payload[i];
        return f;
    }
    bool SendFrame(int opcode, bool fin, const std::string& payload, bool masked = true) {
        return Send(Frame(opcode, fin, payload, masked));
    }

    // The next server frame (unmasked, short or 16-bit lengths), or opcode -1
    // when none came in time.
    WsFrame ReadFrame(int ms = 5000) {
        WsFrame frame;
        size_t need = 0;
        Wait(
            [&] {
                if (m_in.size() < 2) return false;
                const size_t len7 = u8(m_in[1]) & 0x7F;
                const size_t head = len7 == 126 ? 4 : 2;
                if (m_in.size() < head) return false;
                const size_t len = len7 == 126 ? (size_t(u8(m_in[2])) << 8 | u8(m_in[3])) : len7;
                need = head + len;
                return m_in.size() >= need;
            },
            ms);
        if (need == 0 || m_in.size() < need) return frame;
        const size_t head = need - ((u8(m_in[1]) & 0x7F) == 126 ? (size_t(u8(m_in[2])) << 8 | u8(m_in[3]))
                                                                : size_t(u8(m_in[1]) & 0x7F));
        frame.fin = (u8(m_in[0]) & 0x80) != 0;
        frame.opcode = u8(m_in[0]) & 0x0F;
        frame.payload = m_in.substr(head, need - head);
        m_in.erase(0, need);
        return frame;
    }

private:
    template <class Done>
    void Wait(Done done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && !m_closed && std::chrono::steady_clock::now() < end) {
            m_pump();
            Collect(2);
        }
    }
    void Collect(int ms) {
        if (m_fd < 0 || m_closed) return;
        pollfd entry = {m_fd, POLLIN, 0};
        if (poll(&entry, 1, ms) <= 0) return;
        char buffer[65536];
        for (;;) {
            const ssize_t n = recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0) {
                m_in.append(buffer, size_t(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) m_closed = true;
            return;
        }
    }

    int m_fd;
    std::function<void()> m_pump;
    std::string m_in;
    bool m_closed = false;
};

}  // namespace tavik::test
