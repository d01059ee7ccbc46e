#pragma once
// Servers, clients and a tampering relay of the yojimbo stand-in on
// 127.0.0.1, run on a simulated clock: loopback delivers a datagram before
// its send returns, so no test sleeps.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/os/os_socket.h"
#include "yojimbo/yojimbo.h"

namespace tavik::test {

// The kit initialised for one test.
struct YojimboKit {
    YojimboKit() { EXPECT_TRUE(yojimbo::InitializeYojimbo()); }
    ~YojimboKit() { yojimbo::ShutdownYojimbo(); }
};

inline yojimbo::Address Loopback(u16 port = 0) { return yojimbo::Address(127, 0, 0, 1, port); }

// Counts the server's connect and disconnect notices.
struct CountingAdapter : yojimbo::Adapter {
    int connected = 0;
    int disconnected = 0;
    void OnServerClientConnected(int) override { ++connected; }
    void OnServerClientDisconnected(int) override { ++disconnected; }
};

// Forwards datagrams between one client (at front) and a server (from
// back); filter may change a datagram or return false to drop it.
class YojimboRelay {
public:
    using Filter = std::function<bool(u8* data, int& bytes, bool toServer)>;

    explicit YojimboRelay(const yojimbo::Address& server) : m_server(server) {
        EXPECT_EQ(os::BindUdp(kLoopback, 0, &m_front), 0);
        EXPECT_EQ(os::BindUdp(kLoopback, 0, &m_back), 0);
    }
    ~YojimboRelay() {
        os::CloseSocket(&m_front);
        os::CloseSocket(&m_back);
    }
    yojimbo::Address Front() const { return Loopback(os::SocketPort(m_front)); }
    Filter filter;

    void Pump() {
        u8 data[2048];
        u8 from[4];
        u16 port = 0;
        for (int bytes; (bytes = os::ReceiveDatagram(m_front, data, sizeof data, from, &port)) > 0;) {
            m_clientPort = port;
            if (!filter || filter(data, bytes, true))
                os::SendDatagram(m_back, kLoopback, m_server.GetPort(), data, u32(bytes));
        }
        for (int bytes; (bytes = os::ReceiveDatagram(m_back, data, sizeof data, from, &port)) > 0;)
            if (m_clientPort && (!filter || filter(data, bytes, false)))
                os::SendDatagram(m_front, kLoopback, m_clientPort, data, u32(bytes));
    }

private:
    static constexpr u8 kLoopback[4] = {127, 0, 0, 1};
    yojimbo::Address m_server;
    os::Socket m_front, m_back;
    u16 m_clientPort = 0;
};

// Everything on one simulated clock, stepped 10 ms at a time.
struct YojimboNet {
    double time = 100.0;
    std::vector<yojimbo::Server*> servers;
    std::vector<yojimbo::Client*> clients;
    std::vector<YojimboRelay*> relays;

    void Step() {
        time += 0.01;
        for (yojimbo::Client* c : clients) c->AdvanceTime(time);
        for (YojimboRelay* r : relays) r->Pump();
        for (yojimbo::Server* s : servers) s->AdvanceTime(time);
        for (YojimboRelay* r : relays) r->Pump();
    }
    // Steps until done() holds or seconds pass; whether it held.
    bool RunUntil(double seconds, const std::function<bool()>& done) {
        const double end = time + seconds;
        while (time < end) {
            Step();
            if (done()) return true;
        }
        return done();
    }
    void Run(double seconds) {
        RunUntil(seconds, [] { return false; });
    }
};

}  // namespace tavik::test
