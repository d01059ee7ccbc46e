#pragma once
// Latency, jitter, loss and duplicates on the datagrams a client or server
// sends, for tests and for trying a game on a bad network. Seeded: one run
// repeats the last. Not part of the kit's interface: the client and server
// offer its settings.
#include <cstdint>

#include "yojimbo/netcode.h"

namespace yojimbo {

class NetworkSimulator {
public:
    NetworkSimulator(Allocator& allocator, int maxPackets) : m_allocator(allocator), m_maxPackets(maxPackets) {}
    ~NetworkSimulator();
    NetworkSimulator(const NetworkSimulator&) = delete;
    NetworkSimulator& operator=(const NetworkSimulator&) = delete;

    void SetLatency(float milliseconds) { m_latency = milliseconds > 0 ? milliseconds : 0; }
    void SetJitter(float milliseconds) { m_jitter = milliseconds > 0 ? milliseconds : 0; }
    void SetPacketLoss(float percent) { m_loss = percent < 0 ? 0 : percent > 100 ? 100 : percent; }
    void SetDuplicates(float percent) { m_duplicates = percent < 0 ? 0 : percent > 100 ? 100 : percent; }
    bool IsActive() const { return m_latency > 0 || m_jitter > 0 || m_loss > 0 || m_duplicates > 0; }

    // Holds the datagram (and maybe a copy) until its time comes; a full
    // queue drops it, as a full router would.
    void SendPacket(int handle, const Address& to, const uint8_t* data, int bytes, double now);
    // Sends what is due by now.
    void Update(double now);
    // Forgets what is held.
    void Reset() { m_numPackets = 0; }

private:
    struct Held {
        Address to;
        double due = 0;
        int handle = -1;
        int bytes = 0;
        uint8_t data[netcode::kMaxPacketBytes];
    };
    float Random01();
    void Hold(int handle, const Address& to, const uint8_t* data, int bytes, double due);

    Allocator& m_allocator;
    Held* m_packets = nullptr;  // made when first needed
    int m_maxPackets;
    int m_numPackets = 0;
    uint64_t m_seed = 0x9E3779B97F4A7C15ull;
    float m_latency = 0, m_jitter = 0, m_loss = 0, m_duplicates = 0;
};

// simulator when the configuration lets it run, else null (logged).
NetworkSimulator* UsableSimulator(const ClientServerConfig& config, NetworkSimulator* simulator);

}  // namespace yojimbo
