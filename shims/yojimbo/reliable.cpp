/*
 * Numbers outgoing packets, attaches acknowledgements to them, splits the large ones, and undoes
 * all of this on arrival. SendPacket builds header and payload in m_scratch and passes one
 * datagram or several fragments to the transmit callback. ReceivePacket branches on the first
 * byte; fragments gather in a reassembly slot until complete and then take the same ProcessWhole
 * path as an unsplit packet. The two directions meet in the rings: m_received supplies the ack
 * bits sent out, and incoming ack bits mark entries in m_sent. Init must succeed before traffic
 * flows, and Update moves the clock that every timestamp and measure depends on.
 */
#include "yojimbo/reliable.h"

#include <cmath>
#include <cstring>
#include <new>

namespace yojimbo::reliable {

namespace {

// Low byte first whatever the host's byte order: 0x1234 is stored as 0x34, 0x12.
void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

Endpoint::~Endpoint() {
    // Null until Init has run, so there is nothing to give back.
    if (!m_allocator) return;
    m_sent.Free(*m_allocator);
    m_received.Free(*m_allocator);
    // The per-slot buffers go first: the loop needs both the pointer array and
    // m_reassembly.Size(), which Free sets to zero.
    for (int i = 0; m_reassemblyData && i < m_reassembly.Size(); ++i) FreeArray(*m_allocator, m_reassemblyData[i]);
    FreeArray(*m_allocator, m_reassemblyData);
    m_reassembly.Free(*m_allocator);
    FreeArray(*m_allocator, m_reassemblyFlags);
    FreeArray(*m_allocator, m_scratch);
    FreeArray(*m_allocator, m_acks);
}

bool Endpoint::Init(Allocator& allocator, const ClientServerConfig& config, double time) {
    // Stored before anything can fail, so the destructor can release whatever a failed Init had
    // already allocated.
    m_allocator = &allocator;
    m_config = config;
    m_time = time;
    const int entries = config.packetReassemblyBufferSize;
    const int fragments = config.maxPacketFragments;
    // Fragment id and count minus one each travel in a single byte, hence the limit of 256.
    bool ok = config.maxPacketFragments <= kMaxFragments && m_sent.Init(allocator, config.acksBufferSize) &&
              m_received.Init(allocator, config.receivedPacketsBufferSize) && m_reassembly.Init(allocator, entries);
    if (ok) {
        m_reassemblyData = AllocateArray<uint8_t*>(allocator, entries);
        // One row of maxPacketFragments flags per reassembly slot; with the defaults, 64 slots of
        // 16 make 1024 flags.
        m_reassemblyFlags = AllocateArray<bool>(allocator, entries * fragments);
        m_scratch = AllocateArray<uint8_t>(allocator, kPacketHeaderBytes + config.maxPacketSize);
        m_acks = AllocateArray<uint16_t>(allocator, config.acksBufferSize);
        ok = m_reassemblyData && m_reassemblyFlags && m_scratch && m_acks;
    }
    if (!ok) reliable_printf(RELIABLE_LOG_LEVEL_ERROR, "endpoint: out of memory for its packet buffers");
    Reset();
    return ok;
}

// Starts the numbering and statistics over but keeps the memory and the clock. Reassembly buffers
// and flags may hold old contents, because a slot's flags are cleared when a new sequence claims
// it.
void Endpoint::Reset() {
    m_sequence = 0;
    m_sent.Reset();
    m_received.Reset();
    m_reassembly.Reset();
    m_numAcks = 0;
    m_stats = EndpointStats();
}

void Endpoint::Drop(const char* why) {
    ++m_stats.dropped;
    reliable_printf(RELIABLE_LOG_LEVEL_DEBUG, "endpoint: packet dropped: %s", why);
}

// The packet is assembled in m_scratch, which the next send overwrites, so transmit must be
// finished with the bytes by then. A null m_scratch means Init has not succeeded.
bool Endpoint::SendPacket(const uint8_t* payload, int bytes, Transmit transmit, void* context) {
    if (!m_scratch || bytes < 0 || bytes > m_config.maxPacketSize) {
        reliable_printf(RELIABLE_LOG_LEVEL_ERROR, "endpoint: packet of %d bytes not sent (largest %d)", bytes,
                        m_config.maxPacketSize);
        return false;
    }
    const uint16_t sequence = m_sequence++;
    // The newest sequence received. Before anything arrives this wraps to 65535, but no ack bit is
    // set then, so the peer acknowledges nothing from it.
    const uint16_t ack = uint16_t(m_received.NextSequence() - 1);
    // Bit i stands for sequence ack - i, with bit 0 for ack itself. If 7 is the newest and 5 also
    // arrived but 6 did not, bits 0 and 2 are set, giving 5.
    uint32_t ackBits = 0;
    for (int i = 0; i < 32; ++i)
        if (m_received.Exists(uint16_t(ack - i))) ackBits |= 1u << i;
    uint8_t* packet = m_scratch;
    packet[0] = 0;
    WriteU16(packet + 1, sequence);
    WriteU16(packet + 3, ack);
    for (int i = 0; i < 4; ++i) packet[5 + i] = uint8_t(ackBits >> (8 * i));
    if (bytes > 0) std::memcpy(packet + kPacketHeaderBytes, payload, size_t(bytes));
    const int total = kPacketHeaderBytes + bytes;
    // The ack handler later takes the round trip from this time. The size covers header and
    // payload, not the extra header on each fragment.
    if (SentPacket* sent = m_sent.Insert(sequence)) {
        sent->time = m_time;
        sent->bytes = total;
    }
    ++m_stats.sent;
    if (total <= m_config.fragmentPacketsAbove) {
        transmit(context, packet, total);
        return true;
    }
    const int pieceBytes = m_config.packetFragmentSize;
    // Rounds up. A 3000-byte payload makes 3009 bytes with its header; with 1024-byte pieces that
    // is three fragments, carrying 1024, 1024 and 961 bytes.
    const int numFragments = (total + pieceBytes - 1) / pieceBytes;
    if (numFragments > m_config.maxPacketFragments) {
        reliable_printf(RELIABLE_LOG_LEVEL_ERROR, "endpoint: packet of %d bytes needs %d fragments", total,
                        numFragments);
        return false;
    }
    uint8_t fragment[kFragmentHeaderBytes + 65536];
    for (int id = 0; id < numFragments; ++id) {
        const int offset = id * pieceBytes;
        const int piece = total - offset < pieceBytes ? total - offset : pieceBytes;
        fragment[0] = 1;
        WriteU16(fragment + 1, sequence);
        fragment[3] = uint8_t(id);
        fragment[4] = uint8_t(numFragments - 1);
        std::memcpy(fragment + kFragmentHeaderBytes, packet + offset, size_t(piece));
        transmit(context, fragment, kFragmentHeaderBytes + piece);
    }
    return true;
}

void Endpoint::ReceivePacket(const uint8_t* data, int bytes, Process process, void* context) {
    // The length test comes first because the prefix byte is read next.
    if (!m_scratch || bytes < 1) return Drop("empty");
    if (data[0] == 0) return ProcessWhole(data, bytes, process, context);
    if (data[0] == 1) return ReceiveFragment(data, bytes, process, context);
    Drop("unknown prefix");
}

void Endpoint::ProcessWhole(const uint8_t* data, int bytes, Process process, void* context) {
    if (bytes < kPacketHeaderBytes || bytes > kPacketHeaderBytes + m_config.maxPacketSize)
        return Drop("packet size out of range");
    const uint16_t sequence = ReadU16(data + 1);
    const uint16_t ack = ReadU16(data + 3);
    uint32_t ackBits = 0;
    for (int i = 0; i < 4; ++i) ackBits |= uint32_t(data[5 + i]) << (8 * i);
    // Too old to record: its acks could not be sent either.
    if (SequenceLessThan(sequence, uint16_t(m_received.NextSequence() - m_received.Size())))
        return Drop("sequence too old");
    // A refused payload is neither recorded in m_received nor allowed to acknowledge anything, so
    // the peer never sees an ack for it.
    if (!process(context, sequence, data + kPacketHeaderBytes, bytes - kPacketHeaderBytes))
        return Drop("payload refused");
    ++m_stats.received;
    if (ReceivedPacket* received = m_received.Insert(sequence)) {
        received->time = m_time;
        received->bytes = bytes;
    }
    // Each packet repeats the acks of up to 32 sequences, so one lost datagram rarely loses an
    // ack. The subtraction wraps: with ack 2, bit 5 means 65533.
    for (int i = 0; i < 32; ++i) {
        if (!(ackBits & (1u << i))) continue;
        const uint16_t acked = uint16_t(ack - i);
        SentPacket* sent = m_sent.Find(acked);
        // Null when the ring has moved past that sequence. The acked flag makes repeated acks
        // count once and yield a single round-trip sample.
        if (!sent || sent->acked) continue;
        sent->acked = true;
        ++m_stats.acked;
        if (m_numAcks < m_config.acksBufferSize) m_acks[m_numAcks++] = acked;
        // Both times come from m_time, so the sample is only as fine as the interval between
        // Update calls.
        const float rtt = float((m_time - sent->time) * 1000.0);
        if (rtt < 0) continue;
        // Zero means no estimate yet, so the first sample is taken whole. Later ones nudge it: at
        // 100 ms, a 140 ms sample with factor 0.0025 gives 100.1.
        if (m_stats.rtt == 0.0f)
            m_stats.rtt = rtt;
        else
            m_stats.rtt += (rtt - m_stats.rtt) * m_config.rttSmoothingFactor;
    }
}

void Endpoint::ReceiveFragment(const uint8_t* data, int bytes, Process process, void* context) {
    if (bytes <= kFragmentHeaderBytes) return Drop("fragment without a piece");
    const uint16_t sequence = ReadU16(data + 1);
    const int id = data[3];
    const int numFragments = data[4] + 1;
    const int pieceBytes = bytes - kFragmentHeaderBytes;
    const int fragmentSize = m_config.packetFragmentSize;
    if (numFragments > m_config.maxPacketFragments || id >= numFragments) return Drop("fragment index out of range");
    // Every piece but the last is full; the first holds at least a header.
    if (pieceBytes > fragmentSize || (id < numFragments - 1 && pieceBytes != fragmentSize) ||
        (id == 0 && pieceBytes < kPacketHeaderBytes))
        return Drop("fragment size out of range");
    // Without this, a late copy of a fragment would open a new reassembly for a packet already
    // delivered.
    if (m_received.Exists(sequence)) return Drop("fragment of a packet already received");
    Reassembly* entry = m_reassembly.Find(sequence);
    if (!entry) {
        entry = m_reassembly.Insert(sequence);
        if (!entry) return Drop("fragment too old");
        entry->numFragments = numFragments;
        // The row may still carry flags from the sequence that used this slot before; left set,
        // they would make new pieces look like duplicates.
        std::memset(m_reassemblyFlags + m_reassembly.IndexOf(sequence) * m_config.maxPacketFragments, 0,
                    size_t(m_config.maxPacketFragments));
    }
    // The first fragment to arrive fixes the count. A different one would change which piece is
    // last and so the packet's length.
    if (entry->numFragments != numFragments) return Drop("fragment count changed");
    bool* flags = m_reassemblyFlags + m_reassembly.IndexOf(sequence) * m_config.maxPacketFragments;
    if (flags[id]) return;  // a duplicate
    // A reference, so a new buffer is stored in the slot and reused by later sequences landing
    // there. It has room for the largest allowed number of full pieces.
    uint8_t*& whole = m_reassemblyData[m_reassembly.IndexOf(sequence)];
    if (!whole) whole = AllocateArray<uint8_t>(*m_allocator, m_config.maxPacketFragments * fragmentSize);
    if (!whole) return Drop("out of memory for reassembly");
    std::memcpy(whole + id * fragmentSize, data + kFragmentHeaderBytes, size_t(pieceBytes));
    flags[id] = true;
    ++entry->receivedFragments;
    // Only the last piece may be short, so it alone reveals the length: two full 1024-byte pieces
    // plus 961 make 3009. Pieces may arrive in any order.
    if (id == numFragments - 1) entry->packetBytes = (numFragments - 1) * fragmentSize + pieceBytes;
    if (entry->receivedFragments < numFragments) return;
    const int packetBytes = entry->packetBytes;
    // Frees the slot's entry, not its buffer, so the bytes remain readable for the call below.
    m_reassembly.Remove(sequence);
    // The joined bytes must themselves begin with a whole packet's prefix and the sequence the
    // fragments claimed. The first piece was required to hold a full header, so these reads stay
    // within received data.
    if (whole[0] != 0 || ReadU16(whole + 1) != sequence) return Drop("reassembled packet of another sequence");
    ProcessWhole(whole, packetBytes, process, context);
}

// Copies the latest measures. Loss and bandwidth change only in Update, while the counters and
// round trip move with traffic.
void Endpoint::GetNetworkInfo(NetworkInfo& info) const {
    info.RTT = m_stats.rtt;
    info.packetLoss = m_stats.packetLoss;
    info.sentBandwidth = m_stats.sentBandwidth;
    info.receivedBandwidth = m_stats.receivedBandwidth;
    info.ackedBandwidth = m_stats.ackedBandwidth;
    info.numPacketsSent = m_stats.sent;
    info.numPacketsReceived = m_stats.received;
    info.numPacketsAcked = m_stats.acked;
}

void Endpoint::Update(double time) {
    const double elapsed = time - m_time;
    m_time = time;
    (void)elapsed;
    // Loss over the older half of the sent ring: the newer half may still be
    // on its way.
    const int window = m_sent.Size() / 2;
    int sent = 0, lost = 0, sentBytes = 0, ackedBytes = 0;
    double oldest = time, ackedOldest = time;
    // With 1000 as the next sequence and a ring of 256, base is 745 and the loss window covers 745
    // to 872. Sequences never sent are not found and are skipped.
    const uint16_t base = uint16_t(m_sequence - m_sent.Size() + 1);
    for (int i = 0; i < window; ++i) {
        SentPacket* p = m_sent.Find(uint16_t(base + i));
        if (!p) continue;
        ++sent;
        if (!p->acked) ++lost;
    }
    for (int i = 0; i < m_sent.Size(); ++i) {
        SentPacket* p = m_sent.Find(uint16_t(base + i));
        if (!p) continue;
        sentBytes += p->bytes;
        if (p->time < oldest) oldest = p->time;
        if (p->acked) {
            ackedBytes += p->bytes;
            if (p->time < ackedOldest) ackedOldest = p->time;
        }
    }
    // Moves value a fraction of the way to the sample: from 0, a loss sample of 12.5 with factor
    // 0.1 gives 1.25. Differences too small to matter leave it alone.
    const auto smooth = [](float& value, float sample, float factor) {
        if (std::fabs(value - sample) > 0.00001f) value += (sample - value) * factor;
    };
    if (sent > 0) smooth(m_stats.packetLoss, 100.0f * float(lost) / float(sent), m_config.packetLossSmoothingFactor);
    const float factor = m_config.bandwidthSmoothingFactor;
    // Bytes to kilobits per second: 25000 bytes over 2 seconds is 100. With no entries, oldest
    // still equals time, so the division is skipped and the previous figure stays.
    if (time - oldest > 0) smooth(m_stats.sentBandwidth, float(sentBytes * 8 / 1000.0 / (time - oldest)), factor);
    if (time - ackedOldest > 0)
        smooth(m_stats.ackedBandwidth, float(ackedBytes * 8 / 1000.0 / (time - ackedOldest)), factor);
    int receivedBytes = 0;
    double receivedOldest = time;
    // The oldest sequence the receive ring can still hold; the loop walks from there to the
    // newest.
    const uint16_t receivedBase = uint16_t(m_received.NextSequence() - m_received.Size());
    for (int i = 0; i < m_received.Size(); ++i) {
        ReceivedPacket* p = m_received.Find(uint16_t(receivedBase + i));
        if (!p) continue;
        receivedBytes += p->bytes;
        if (p->time < receivedOldest) receivedOldest = p->time;
    }
    if (time - receivedOldest > 0)
        smooth(m_stats.receivedBandwidth, float(receivedBytes * 8 / 1000.0 / (time - receivedOldest)), factor);
}

}  // namespace yojimbo::reliable
