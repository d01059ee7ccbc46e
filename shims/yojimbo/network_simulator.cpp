/*
 * Puts datagrams in a fixed-size queue with a randomly drawn due time, and sends them over the
 * real socket once that time has passed. SendPacket decides on loss, delay and duplication and
 * only queues; nothing leaves until Update runs with a late enough now.
 */
#include "yojimbo/network_simulator.h"

#include <cstring>
#include <new>

namespace yojimbo {

NetworkSimulator::~NetworkSimulator() {
    if (m_packets) m_allocator.Free(m_packets, __FILE__, __LINE__);
}

float NetworkSimulator::Random01() {
    // xorshift64*: fixed seed, same sequence every run.
    m_seed ^= m_seed >> 12;
    m_seed ^= m_seed << 25;
    m_seed ^= m_seed >> 27;
    // The top 24 bits fit a float exactly, so the result is at least 0 and below 1: 0 percent loss
    // never drops and 100 percent always does.
    return float((m_seed * 0x2545F4914F6CDD1Dull) >> 40) / float(1 << 24);
}

void NetworkSimulator::Hold(int handle, const Address& to, const uint8_t* data, int bytes, double due) {
    if (!m_packets) {
        void* memory = m_allocator.Allocate(sizeof(Held) * size_t(m_maxPackets), __FILE__, __LINE__);
        if (!memory) {
            netcode_printf(NETCODE_LOG_LEVEL_ERROR, "network simulator: no memory; datagram lost");
            return;
        }
        m_packets = static_cast<Held*>(memory);
    }
    if (m_numPackets >= m_maxPackets || bytes > netcode::kMaxPacketBytes) return;
    Held& h = m_packets[m_numPackets++];
    h.to = to;
    h.due = due;
    // The handle is copied, so datagrams held when a socket closes keep its old number until
    // Reset.
    h.handle = handle;
    h.bytes = bytes;
    std::memcpy(h.data, data, size_t(bytes));
}

void NetworkSimulator::SendPacket(int handle, const Address& to, const uint8_t* data, int bytes, double now) {
    if (Random01() * 100.0f < m_loss) return;
    // Seconds. Latency 100, jitter 20 and a draw of 0.25 give 90 ms. A duplicate draws its own
    // delay, so it may overtake the first.
    const auto delay = [&] { return (m_latency + (Random01() * 2.0f - 1.0f) * m_jitter) / 1000.0; };
    Hold(handle, to, data, bytes, now + delay());
    if (Random01() * 100.0f < m_duplicates) Hold(handle, to, data, bytes, now + delay());
}

void NetworkSimulator::Update(double now) {
    int kept = 0;
    for (int i = 0; i < m_numPackets; ++i) {
        Held& h = m_packets[i];
        if (h.due <= now) {
            netcode::SendPacket(h.handle, h.to, h.data, h.bytes);
            continue;
        }
        // Closes gaps in place; kept never passes i, so no unread entry is overwritten. Due
        // datagrams go out in queue order, not by due time.
        if (kept != i) m_packets[kept] = h;
        ++kept;
    }
    m_numPackets = kept;
}

NetworkSimulator* UsableSimulator(const ClientServerConfig& config, NetworkSimulator* simulator) {
    const char* fault = !simulator                 ? "the server has not started"
                        : !config.networkSimulator ? "it is off in the configuration"
                                                   : nullptr;
    if (!fault) return simulator;
    yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "network simulator: %s", fault);
    return nullptr;
}

}  // namespace yojimbo
