#pragma once
// The packet layer under the stand-in's connections: 16-bit sequences, acks
// with 32 ack bits, fragmentation and reassembly of large packets, and the
// round-trip time, loss and bandwidth of a connection. Not part of the kit's
// interface.
//
// Wire forms (little endian):
//   packet     prefix 0 | sequence u16 | ack u16 | ack bits u32 | payload
//   fragment   prefix 1 | sequence u16 | fragment id u8 | fragments - 1 u8 | piece
// A fragmented packet's pieces join into one whole packet, header included.
#include <cstdint>
#include <new>

#include "yojimbo/yojimbo.h"

namespace yojimbo::reliable {

constexpr int kPacketHeaderBytes = 9;
constexpr int kFragmentHeaderBytes = 5;
constexpr int kMaxFragments = 256;

// Entries by 16-bit sequence, in a ring of fixed size: a sequence more than
// the ring behind the newest is gone.
template <typename T>
class SequenceBuffer {
public:
    bool Init(Allocator& allocator, int size);
    void Free(Allocator& allocator);
    void Reset();
    // The entry for sequence, cleared; null when sequence is too old.
    T* Insert(uint16_t sequence);
    T* Find(uint16_t sequence);
    bool Exists(uint16_t sequence) const;
    void Remove(uint16_t sequence);
    // One past the newest sequence inserted.
    uint16_t NextSequence() const { return m_sequence; }
    int Size() const { return m_size; }
    int IndexOf(uint16_t sequence) const { return sequence % m_size; }

private:
    uint32_t* m_sequences = nullptr;
    T* m_entries = nullptr;
    int m_size = 0;
    uint16_t m_sequence = 0;
};

inline bool SequenceGreaterThan(uint16_t a, uint16_t b) {
    return (a > b && a - b <= 32768) || (a < b && b - a > 32768);
}
inline bool SequenceLessThan(uint16_t a, uint16_t b) { return SequenceGreaterThan(b, a); }

// Arrays in an allocator's memory; null when it has none.
template <typename T>
inline T* AllocateArray(Allocator& allocator, int count) {
    if (count <= 0) return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * size_t(count), __FILE__, __LINE__);
    if (!memory) return nullptr;
    T* items = static_cast<T*>(memory);
    for (int i = 0; i < count; ++i) new (&items[i]) T();
    return items;
}

template <typename T>
inline void FreeArray(Allocator& allocator, T*& items) {
    if (items) allocator.Free(items, __FILE__, __LINE__);
    items = nullptr;
}

constexpr uint32_t kEmptySequence = 0xFFFFFFFFu;

template <typename T>
inline bool SequenceBuffer<T>::Init(Allocator& allocator, int size) {
    m_size = size;
    m_sequences = AllocateArray<uint32_t>(allocator, size);
    m_entries = AllocateArray<T>(allocator, size);
    Reset();
    return m_sequences && m_entries;
}

template <typename T>
inline void SequenceBuffer<T>::Free(Allocator& allocator) {
    FreeArray(allocator, m_sequences);
    FreeArray(allocator, m_entries);
    m_size = 0;
}

template <typename T>
inline void SequenceBuffer<T>::Reset() {
    m_sequence = 0;
    if (m_sequences)
        for (int i = 0; i < m_size; ++i) m_sequences[i] = kEmptySequence;
}

template <typename T>
inline T* SequenceBuffer<T>::Insert(uint16_t sequence) {
    if (!m_sequences || !m_entries) return nullptr;
    if (SequenceLessThan(sequence, uint16_t(m_sequence - m_size))) return nullptr;
    if (SequenceGreaterThan(uint16_t(sequence + 1), m_sequence)) {
        // The entries skipped over are stale: forget them.
        const int gap = uint16_t(sequence - m_sequence);
        if (gap >= m_size) {
            for (int i = 0; i < m_size; ++i) m_sequences[i] = kEmptySequence;
        } else {
            for (int i = 0; i < gap; ++i) m_sequences[IndexOf(uint16_t(m_sequence + i))] = kEmptySequence;
        }
        m_sequence = uint16_t(sequence + 1);
    }
    const int index = IndexOf(sequence);
    m_sequences[index] = sequence;
    m_entries[index] = T();
    return &m_entries[index];
}

template <typename T>
inline T* SequenceBuffer<T>::Find(uint16_t sequence) {
    if (!m_sequences) return nullptr;
    const int index = IndexOf(sequence);
    return m_sequences[index] == uint32_t(sequence) ? &m_entries[index] : nullptr;
}

template <typename T>
inline bool SequenceBuffer<T>::Exists(uint16_t sequence) const {
    return m_sequences && m_sequences[IndexOf(sequence)] == uint32_t(sequence);
}

template <typename T>
inline void SequenceBuffer<T>::Remove(uint16_t sequence) {
    if (m_sequences) m_sequences[IndexOf(sequence)] = kEmptySequence;
}

struct SentPacket {
    double time = 0;
    int bytes = 0;
    bool acked = false;
};
struct ReceivedPacket {
    double time = 0;
    int bytes = 0;
};
struct Reassembly {
    int numFragments = 0;
    int receivedFragments = 0;
    int packetBytes = 0;
};

struct EndpointStats {
    float rtt = 0;         // ms
    float packetLoss = 0;  // percent
    float sentBandwidth = 0;
    float receivedBandwidth = 0;
    float ackedBandwidth = 0;  // kbps
    uint64_t sent = 0;
    uint64_t received = 0;
    uint64_t acked = 0;
    uint64_t dropped = 0;  // malformed packets and fragments
};

// One end of a connection. Sends go through transmit; whole packets that
// arrive go to process, which returns whether the payload was good (only good
// packets are acked).
class Endpoint {
public:
    using Transmit = void (*)(void* context, const uint8_t* data, int bytes);
    using Process = bool (*)(void* context, uint16_t sequence, const uint8_t* payload, int bytes);

    Endpoint() = default;
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // False (logged) when the buffers do not fit the allocator.
    bool Init(Allocator& allocator, const ClientServerConfig& config, double time);
    void Reset();

    uint16_t NextSequence() const { return m_sequence; }
    // Sends one packet of payload, fragmented above the configured size;
    // false (logged) when it is larger than the largest packet.
    bool SendPacket(const uint8_t* payload, int bytes, Transmit transmit, void* context);
    void ReceivePacket(const uint8_t* data, int bytes, Process process, void* context);
    // Sequences of our packets the peer acknowledged since ClearAcks.
    const uint16_t* GetAcks(int* count) const {
        *count = m_numAcks;
        return m_acks;
    }
    void ClearAcks() { m_numAcks = 0; }
    void Update(double time);
    const EndpointStats& Stats() const { return m_stats; }
    void GetNetworkInfo(NetworkInfo& info) const;

private:
    void Drop(const char* why);
    void ProcessWhole(const uint8_t* data, int bytes, Process process, void* context);
    void ReceiveFragment(const uint8_t* data, int bytes, Process process, void* context);

    Allocator* m_allocator = nullptr;
    ClientServerConfig m_config;
    double m_time = 0;
    uint16_t m_sequence = 0;
    SequenceBuffer<SentPacket> m_sent;
    SequenceBuffer<ReceivedPacket> m_received;
    SequenceBuffer<Reassembly> m_reassembly;
    // Per ring entry, made when a fragment first lands there and kept.
    uint8_t** m_reassemblyData = nullptr;
    bool* m_reassemblyFlags = nullptr;
    uint8_t* m_scratch = nullptr;  // one whole packet
    uint16_t* m_acks = nullptr;
    int m_numAcks = 0;
    EndpointStats m_stats;
};

}  // namespace yojimbo::reliable
