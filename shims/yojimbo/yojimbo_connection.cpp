// Channels: unreliable-unordered and reliable-ordered, with blocks.
#include "yojimbo/yojimbo_connection.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace yojimbo {

namespace {

using reliable::FreeArray;

template <typename T>
T* NewArray(Allocator& allocator, int count) {
    return reliable::AllocateArray<T>(allocator, count);
}

// GeneratePacket stops adding channels once this many bits or fewer remain.
constexpr int kConservativeMessageHeaderBits = 32;

// Bits a message's fields and block take, measured.
int MeasureMessage(Message& message, int numTypes, const ChannelConfig& config, bool withBlock) {
    // Makes the same serialize calls in the same order as Channel::WriteMessage, on a stream that
    // only counts. The two must change together, or messages would be picked for space they do not
    // fit. The 16-bit id of reliable messages is not included.
    MeasureStream stream;
    // The width depends on the range and not the value, so 0 can stand in for the type: 5 types
    // give the range 0 to 4, which takes 3 bits.
    stream.SerializeInteger(0, 0, numTypes - 1);
    if (withBlock && message.IsBlockMessage()) {
        const int size = static_cast<BlockMessage&>(message).GetBlockSize();
        stream.SerializeInteger(0, 0, config.maxBlockSize);
        stream.SerializeBytes(nullptr, size);
    }
    if (!message.SerializeInternal(stream)) return -1;
    return stream.GetBitsProcessed();
}

}  // namespace

// One channel's queues and packet data.
class Channel {
public:
    // The config is copied, but the allocator and factory are held by reference and must outlive
    // the channel.
    Channel(Allocator& allocator, MessageFactory& factory, const ChannelConfig& config, int index)
        : m_allocator(allocator), m_factory(factory), m_config(config), m_index(index) {}
    virtual ~Channel() = default;
    virtual bool Init() = 0;
    virtual void Reset() = 0;
    virtual bool CanSendMessage() const = 0;
    virtual bool HasMessagesToSend() const = 0;
    virtual void SendMessage(Message* message) = 0;
    virtual Message* ReceiveMessage() = 0;
    // Returning false makes GeneratePacket rewind the stream, so a channel may give up halfway
    // through.
    virtual bool WriteData(WriteStream& stream, uint16_t packetSequence, int availableBits) = 0;
    // Returning false fails the whole packet and puts the connection in error, so ordinary events
    // such as duplicates must return true.
    virtual bool ReadData(ReadStream& stream, uint16_t packetSequence) = 0;
    virtual void ProcessAck(uint16_t) {}
    // Releases messages and arrays. The destructor does not do this, so Connection::Shutdown calls
    // Free first.
    virtual void Free() = 0;
    void AdvanceTime(double time) { m_time = time; }
    bool HasError() const { return m_error; }

protected:
    void Error(const char* why) {
        yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "channel %d: %s", m_index, why);
        // Stays set until Reset. Connection copies it into its own error in SendMessage and
        // AdvanceTime.
        m_error = true;
    }
    // A message whose block breaks the channel's rules; logged.
    bool BlockRefused(Message* message) {
        if (!message->IsBlockMessage()) return false;
        const int size = static_cast<BlockMessage*>(message)->GetBlockSize();
        // A block message with no block attached still passes on a channel without blocks, since
        // its size is 0.
        if (m_config.disableBlocks && size > 0) {
            Error("block message on a channel without blocks");
            return true;
        }
        if (size > m_config.maxBlockSize) {
            Error("block larger than the channel's largest");
            return true;
        }
        return false;
    }
    bool ReadMessage(ReadStream& stream, Message** out, bool withBlock);
    bool WriteMessage(WriteStream& stream, Message& message, bool withBlock);

    Allocator& m_allocator;
    MessageFactory& m_factory;
    ChannelConfig m_config;
    int m_index;
    double m_time = 0;
    bool m_error = false;
};

// The order on the wire is type, then block size and bytes if asked for, then the message's own
// fields; ReadMessage mirrors it. The reliable channel passes withBlock as false because its
// blocks travel in fragments.
bool Channel::WriteMessage(WriteStream& stream, Message& message, bool withBlock) {
    if (!stream.SerializeInteger(message.GetType(), 0, m_factory.GetNumTypes() - 1)) return false;
    if (withBlock && message.IsBlockMessage()) {
        BlockMessage& block = static_cast<BlockMessage&>(message);
        if (!stream.SerializeInteger(block.GetBlockSize(), 0, m_config.maxBlockSize)) return false;
        if (!stream.SerializeBytes(block.GetBlockData(), block.GetBlockSize())) return false;
    }
    return message.SerializeInternal(stream);
}

// On success the caller owns the message. On failure *out stays null and whatever was created here
// has been released.
bool Channel::ReadMessage(ReadStream& stream, Message** out, bool withBlock) {
    *out = nullptr;
    int32_t type = 0;
    if (!stream.SerializeInteger(type, 0, m_factory.GetNumTypes() - 1)) return false;
    Message* message = m_factory.CreateMessage(type);
    if (!message) return false;
    if (withBlock && message->IsBlockMessage()) {
        int32_t size = 0;
        if (!stream.SerializeInteger(size, 0, m_config.maxBlockSize)) {
            m_factory.ReleaseMessage(message);
            return false;
        }
        // A size of 0 allocates and attaches nothing. The range given above already holds size to
        // maxBlockSize before memory is asked for.
        if (size > 0) {
            auto* data = static_cast<uint8_t*>(m_allocator.Allocate(size_t(size), __FILE__, __LINE__));
            if (!data || !stream.SerializeBytes(data, size)) {
                if (data) m_allocator.Free(data, __FILE__, __LINE__);
                m_factory.ReleaseMessage(message);
                return false;
            }
            // Once attached, the data belongs with the message, so the failure path below releases
            // the message alone.
            static_cast<BlockMessage*>(message)->AttachBlock(m_allocator, data, size);
        }
    }
    if (!message->SerializeInternal(stream)) {
        m_factory.ReleaseMessage(message);
        return false;
    }
    *out = message;
    return true;
}

// ---------------------------------------------------------------------------
// Unreliable, unordered: what fits the next packet goes, the rest is dropped.

class UnreliableChannel final : public Channel {
public:
    using Channel::Channel;

    bool Init() override {
        m_send = NewArray<Message*>(m_allocator, m_config.messageSendQueueSize);
        m_receive = NewArray<Message*>(m_allocator, m_config.messageReceiveQueueSize);
        return m_send && m_receive;
    }
    void Free() override {
        Reset();
        FreeArray(m_allocator, m_send);
        FreeArray(m_allocator, m_receive);
    }
    // Empties both rings but keeps their arrays, so the channel can be used again at once. The
    // heads may stop anywhere, as the counts alone decide what is held.
    void Reset() override {
        while (m_numSend > 0) m_factory.ReleaseMessage(PopSend());
        while (Message* m = ReceiveMessage()) m_factory.ReleaseMessage(m);
        m_error = false;
    }
    bool CanSendMessage() const override { return m_numSend < m_config.messageSendQueueSize; }
    bool HasMessagesToSend() const override { return m_numSend > 0; }
    // Takes the message in every case and releases it when refused. A full queue is an error here,
    // so callers should ask CanSendMessage first.
    void SendMessage(Message* message) override {
        if (BlockRefused(message) || !CanSendMessage()) {
            // BlockRefused has already logged its own reason and set m_error; the test keeps a
            // second, wrong one from following it.
            if (!m_error) Error("send queue full");
            m_factory.ReleaseMessage(message);
            return;
        }
        // The first free slot lies m_numSend past the head, wrapping round: with 8 slots, head 6
        // and 3 queued, it is (6 + 3) % 8 = 1.
        m_send[(m_sendHead + m_numSend++) % m_config.messageSendQueueSize] = message;
    }
    Message* ReceiveMessage() override {
        if (m_numReceive == 0) return nullptr;
        Message* m = m_receive[m_receiveHead];
        m_receiveHead = (m_receiveHead + 1) % m_config.messageReceiveQueueSize;
        --m_numReceive;
        return m;
    }

    // Each call empties the send queue: messages that fit are written, the others are released,
    // and none is kept for a later packet.
    bool WriteData(WriteStream& stream, uint16_t packetSequence, int availableBits) override {
        if (m_numSend == 0) return false;
        // The budget is in bytes and the room in bits, so a budget of 100 caps the channel at 800
        // bits. Zero means no cap of its own.
        if (m_config.packetBudget > 0 && m_config.packetBudget * 8 < availableBits)
            availableBits = m_config.packetBudget * 8;
        // The count field is paid for up front. With at most 64 messages the range 1 to 64 takes 6
        // bits.
        const int countBits = BitsRequired(1, uint32_t(m_config.maxMessagesPerPacket));
        int used = countBits;
        Message* chosen[256];
        int count = 0;
        // Bounded by the chosen array as well as by the config.
        const int limit = m_config.maxMessagesPerPacket < 256 ? m_config.maxMessagesPerPacket : 256;
        while (m_numSend > 0 && count < limit) {
            Message* m = PopSend();
            const int bits = MeasureMessage(*m, m_factory.GetNumTypes(), m_config, true);
            // The search goes on after a message that is too big: with 100 bits left, one of 150
            // is dropped and a following one of 40 still goes.
            if (bits < 0 || used + bits > availableBits) {
                m_factory.ReleaseMessage(m);  // what does not fit is dropped
                continue;
            }
            used += bits;
            // Messages in one packet share its sequence as their id; ReadData sets the same on the
            // other side.
            m->SetId(packetSequence);
            chosen[count++] = m;
        }
        // Unreliable messages live for one packet.
        while (m_numSend > 0) m_factory.ReleaseMessage(PopSend());
        bool ok = count > 0 && stream.SerializeInteger(count, 1, m_config.maxMessagesPerPacket);
        // The loop runs to the end even after a failed write, because each chosen message must
        // still be released.
        for (int i = 0; i < count; ++i) {
            ok = ok && WriteMessage(stream, *chosen[i], true);
            m_factory.ReleaseMessage(chosen[i]);
        }
        return ok;
    }

    bool ReadData(ReadStream& stream, uint16_t packetSequence) override {
        int32_t count = 0;
        if (!stream.SerializeInteger(count, 1, m_config.maxMessagesPerPacket)) return false;
        for (int i = 0; i < count; ++i) {
            Message* m = nullptr;
            if (!ReadMessage(stream, &m, true)) return false;
            m->SetId(packetSequence);
            // The message has to be read in full before it is dropped, or the next one would start
            // at the wrong bit.
            if (m_numReceive == m_config.messageReceiveQueueSize) {
                m_factory.ReleaseMessage(m);  // no room: dropped, as on the wire
                continue;
            }
            m_receive[(m_receiveHead + m_numReceive++) % m_config.messageReceiveQueueSize] = m;
        }
        return true;
    }

private:
    // The caller must know that m_numSend is above zero, and becomes the owner of the message.
    Message* PopSend() {
        Message* m = m_send[m_sendHead];
        m_sendHead = (m_sendHead + 1) % m_config.messageSendQueueSize;
        --m_numSend;
        return m;
    }

    Message** m_send = nullptr;
    Message** m_receive = nullptr;
    int m_sendHead = 0, m_numSend = 0;
    int m_receiveHead = 0, m_numReceive = 0;
};

// ---------------------------------------------------------------------------
// Reliable, ordered: ids, resends until acked, delivery in id order, and one
// block at a time in fragments.

class ReliableChannel final : public Channel {
public:
    using Channel::Channel;

    // One unacked message. The early timeLastSent makes a new entry due at once, and measuredBits
    // includes the 16-bit id.
    struct SendEntry {
        Message* message = nullptr;
        double timeLastSent = -1e9;
        int measuredBits = 0;
        bool block = false;
    };
    struct ReceiveEntry {
        Message* message = nullptr;
    };
    // What one sent packet carried, so that an ack for the packet can be traced back to its
    // messages or its block fragment. numIds and idsOffset serve message packets; blockId and
    // fragmentId serve fragments.
    struct SentPacketEntry {
        int numIds = 0;
        int idsOffset = 0;
        bool acked = false;
        bool block = false;
        uint16_t blockId = 0;
        int fragmentId = 0;
    };

    bool Init() override {
        // Division rounding up: a largest block of 2500 bytes in fragments of 1000 gives (2500 +
        // 999) / 1000 = 3. Zero marks a channel without blocks.
        m_maxFragments = m_config.disableBlocks
                             ? 0
                             : (m_config.maxBlockSize + m_config.blockFragmentSize - 1) / m_config.blockFragmentSize;
        bool ok = m_send.Init(m_allocator, m_config.messageSendQueueSize) &&
                  m_receive.Init(m_allocator, m_config.messageReceiveQueueSize) &&
                  m_sentPackets.Init(m_allocator, m_config.sentPacketBufferSize);
        // One flat array with maxMessagesPerPacket places for each packet slot: with 64 per
        // packet, slot 3 starts at 192.
        m_sentIds = NewArray<uint16_t>(m_allocator, m_config.sentPacketBufferSize * m_config.maxMessagesPerPacket);
        ok = ok && m_sentIds;
        if (m_maxFragments > 0) {
            m_fragmentAcked = NewArray<bool>(m_allocator, m_maxFragments);
            m_fragmentSent = NewArray<double>(m_allocator, m_maxFragments);
            m_fragmentReceived = NewArray<bool>(m_allocator, m_maxFragments);
            m_piece = NewArray<uint8_t>(m_allocator, m_config.blockFragmentSize);
            ok = ok && m_fragmentAcked && m_fragmentSent && m_fragmentReceived && m_piece;
        }
        Reset();
        return ok;
    }
    void Free() override {
        Reset();
        m_send.Free(m_allocator);
        m_receive.Free(m_allocator);
        m_sentPackets.Free(m_allocator);
        FreeArray(m_allocator, m_sentIds);
        FreeArray(m_allocator, m_fragmentAcked);
        FreeArray(m_allocator, m_fragmentSent);
        FreeArray(m_allocator, m_fragmentReceived);
        FreeArray(m_allocator, m_piece);
    }
    // Messages are released while the buffers can still find them; clearing the buffers first
    // would lose the pointers.
    void Reset() override {
        // The loop compares with != and lets the id wrap, so a range from 65534 to 2 is walked as
        // 65534, 65535, 0, 1.
        for (uint16_t id = m_oldestUnacked; id != m_sendId; ++id)
            if (SendEntry* e = m_send.Find(id)) m_factory.ReleaseMessage(e->message);
        for (int i = 0; i < m_receive.Size(); ++i)
            if (ReceiveEntry* e = m_receive.Find(uint16_t(m_receiveId + i))) m_factory.ReleaseMessage(e->message);
        ResetReceiveBlock();
        m_send.Reset();
        m_receive.Reset();
        m_sentPackets.Reset();
        // Numbering starts again at 0, so the peer's channel must start again too; otherwise it
        // would take the new low ids for resends and discard them.
        m_sendId = m_oldestUnacked = m_receiveId = 0;
        m_sendingBlock = false;
        m_error = false;
    }
    bool CanSendMessage() const override {
        // Unsigned 16-bit subtraction gives the ids in flight across the wrap: m_sendId 2 with
        // m_oldestUnacked 65534 is 4.
        return uint16_t(m_sendId - m_oldestUnacked) < uint16_t(m_config.messageSendQueueSize);
    }
    bool HasMessagesToSend() const override { return m_oldestUnacked != m_sendId; }

    void SendMessage(Message* message) override {
        if (BlockRefused(message) || !CanSendMessage()) {
            if (!m_error) Error("send queue full");
            m_factory.ReleaseMessage(message);
            return;
        }
        const bool block = message->IsBlockMessage() && static_cast<BlockMessage*>(message)->GetBlockSize() > 0;
        // A block is not measured here, since it leaves in fragments whose size WriteBlockFragment
        // works out.
        const int bits = block ? 0 : MeasureMessage(*message, m_factory.GetNumTypes(), m_config, false);
        if (bits < 0) {
            Error("message does not measure");
            m_factory.ReleaseMessage(message);
            return;
        }
        message->SetId(m_sendId);
        SendEntry* e = m_send.Insert(m_sendId);
        e->message = message;
        // The extra 16 bits are the id that WriteData puts in front of each message.
        e->measuredBits = bits + 16;
        e->block = block;
        ++m_sendId;
    }

    // Delivers just the next id in order. If 5 is missing while 6 and 7 have arrived, this returns
    // null until 5 comes, then hands out all three in turn. The caller owns the result.
    Message* ReceiveMessage() override {
        ReceiveEntry* e = m_receive.Find(m_receiveId);
        if (!e) return nullptr;
        Message* m = e->message;
        m_receive.Remove(m_receiveId);
        ++m_receiveId;
        return m;
    }

    // A packet carries either a batch of messages or one block fragment from this channel, told
    // apart by the first bit. Messages stay queued after being written and leave only through
    // ProcessAck.
    bool WriteData(WriteStream& stream, uint16_t packetSequence, int availableBits) override {
        if (!HasMessagesToSend()) return false;
        if (m_config.packetBudget > 0 && m_config.packetBudget * 8 < availableBits)
            availableBits = m_config.packetBudget * 8;
        SendEntry* oldest = m_send.Find(m_oldestUnacked);
        if (oldest && oldest->block) return WriteBlockFragment(stream, packetSequence, *oldest, availableBits);
        uint16_t ids[256];
        int count = 0;
        // The block flag bit plus the count field.
        int used = 1 + BitsRequired(1, uint32_t(m_config.maxMessagesPerPacket));
        const int limit = m_config.maxMessagesPerPacket < 256 ? m_config.maxMessagesPerPacket : 256;
        // The peer reports an error for an id outside its receive window, so the sender looks no
        // further than the smaller queue: with 1024 to send and 256 to receive, it stops 255 ids
        // past the oldest. This relies on both sides sharing the config.
        const int window = m_config.messageSendQueueSize < m_config.messageReceiveQueueSize
                               ? m_config.messageSendQueueSize
                               : m_config.messageReceiveQueueSize;
        for (int i = 0; i < window && count < limit; ++i) {
            const uint16_t id = uint16_t(m_oldestUnacked + i);
            if (id == m_sendId) break;
            SendEntry* e = m_send.Find(id);
            // Gaps are normal here, because a later message can be acked before an earlier one.
            if (!e) continue;
            if (e->block) break;  // a block goes alone, once everything before it is acked
            // Not due again yet: sent at 10.0 with a resend time of 0.5, it is skipped until 10.5.
            if (e->timeLastSent + m_config.messageResendTime > m_time) continue;
            // Skipped rather than ending the search, as a smaller message further on may fit. It
            // stays queued for another packet.
            if (used + e->measuredBits > availableBits) continue;
            used += e->measuredBits;
            ids[count++] = id;
        }
        // Nothing has been recorded yet, so the caller can rewind as if the channel had not been
        // asked.
        if (count == 0) return false;
        SentPacketEntry* sent = m_sentPackets.Insert(packetSequence);
        if (!sent) return false;
        sent->numIds = count;
        sent->idsOffset = m_sentPackets.IndexOf(packetSequence) * m_config.maxMessagesPerPacket;
        bool ok = stream.SerializeBits(0, 1) && stream.SerializeInteger(count, 1, m_config.maxMessagesPerPacket);
        for (int i = 0; i < count; ++i) {
            SendEntry* e = m_send.Find(ids[i]);
            e->timeLastSent = m_time;
            // Remembered by packet, so the ack for this packet finds exactly these ids.
            m_sentIds[sent->idsOffset + i] = ids[i];
            ok = ok && stream.SerializeBits(ids[i], 16) && WriteMessage(stream, *e->message, false);
        }
        return ok;
    }

    bool ReadData(ReadStream& stream, uint16_t) override {
        uint32_t block = 0;
        if (!stream.SerializeBits(block, 1)) return false;
        if (block) return ReadBlockFragment(stream);
        int32_t count = 0;
        if (!stream.SerializeInteger(count, 1, m_config.maxMessagesPerPacket)) return false;
        for (int i = 0; i < count; ++i) {
            uint32_t id = 0;
            if (!stream.SerializeBits(id, 16)) return false;
            Message* m = nullptr;
            if (!ReadMessage(stream, &m, false)) return false;
            m->SetId(uint16_t(id));
            // Accept takes over the message whether it keeps it or not, so there is nothing to
            // release on this path.
            if (!Accept(uint16_t(id), m)) return false;
        }
        return true;
    }

    // Acks name packets, not messages. A message resent in several packets is removed by the first
    // ack that covers it, and later acks for it find nothing.
    void ProcessAck(uint16_t packetSequence) override {
        SentPacketEntry* sent = m_sentPackets.Find(packetSequence);
        if (!sent || sent->acked) return;
        sent->acked = true;
        if (sent->block) {
            // Ignores acks for an earlier block and for a fragment already acked through another
            // packet. Counting one twice would end the block before the peer had all of it.
            if (!m_sendingBlock || sent->blockId != m_blockId || m_fragmentAcked[sent->fragmentId]) return;
            m_fragmentAcked[sent->fragmentId] = true;
            // The last ack releases the whole block message, which lets the messages queued behind
            // it go.
            if (++m_numFragmentsAcked == m_blockFragments) {
                m_sendingBlock = false;
                RemoveSent(m_blockId);
            }
            return;
        }
        for (int i = 0; i < sent->numIds; ++i) RemoveSent(m_sentIds[sent->idsOffset + i]);
    }

private:
    // The oldest id moves on over gaps left by earlier acks: with 5, 6 and 7 in flight, an ack of
    // 6 leaves it at 5, and an ack of 5 then takes it to 7.
    void RemoveSent(uint16_t id) {
        SendEntry* e = m_send.Find(id);
        if (!e) return;
        m_factory.ReleaseMessage(e->message);
        m_send.Remove(id);
        while (m_oldestUnacked != m_sendId && !m_send.Find(m_oldestUnacked)) ++m_oldestUnacked;
    }

    // A message with an id the receive window holds, kept once.
    bool Accept(uint16_t id, Message* m) {
        // Resends are expected when an ack is lost, so they count as success.
        if (SequenceLess(id, m_receiveId) || m_receive.Find(id)) {
            m_factory.ReleaseMessage(m);  // a resend of what we have
            return true;
        }
        // With m_receiveId 10 and room for 256, ids 10 to 265 are held and 266 is an error. The
        // SequenceLess test above must come first, as an old id would also look far ahead in this
        // unsigned distance.
        if (uint16_t(id - m_receiveId) >= uint16_t(m_config.messageReceiveQueueSize)) {
            m_factory.ReleaseMessage(m);
            Error("message id beyond the receive window");
            return false;
        }
        ReceiveEntry* e = m_receive.Insert(id);
        if (!e) {
            m_factory.ReleaseMessage(m);
            return false;
        }
        e->message = m;
        return true;
    }

    // Compares with wrap-around, so 65535 comes before 0.
    static bool SequenceLess(uint16_t a, uint16_t b) { return reliable::SequenceLessThan(a, b); }

    // Sends the lowest fragment that is unacked and due. Stamping it as sent makes the next packet
    // move on to the one after it, so the block goes out in order and then repeats what is still
    // unacked.
    bool WriteBlockFragment(WriteStream& stream, uint16_t packetSequence, SendEntry& entry, int availableBits) {
        BlockMessage& message = *static_cast<BlockMessage*>(entry.message);
        // A new block at the head of the queue clears the tables of the one before, with times
        // early enough to make each fragment due at once.
        if (!m_sendingBlock || m_blockId != message.GetId()) {
            m_sendingBlock = true;
            m_blockId = uint16_t(message.GetId());
            m_blockFragments = (message.GetBlockSize() + m_config.blockFragmentSize - 1) / m_config.blockFragmentSize;
            m_numFragmentsAcked = 0;
            for (int i = 0; i < m_blockFragments; ++i) {
                m_fragmentAcked[i] = false;
                m_fragmentSent[i] = -1e9;
            }
        }
        int fragment = -1;
        for (int i = 0; i < m_blockFragments && fragment < 0; ++i)
            if (!m_fragmentAcked[i] && m_fragmentSent[i] + m_config.blockFragmentResendTime <= m_time) fragment = i;
        if (fragment < 0) return false;
        const int offset = fragment * m_config.blockFragmentSize;
        // The last fragment takes what remains: for 2500 bytes in pieces of 1000, fragment 2
        // starts at 2000 and holds 500.
        const int size = message.GetBlockSize() - offset < m_config.blockFragmentSize ? message.GetBlockSize() - offset
                                                                                      : m_config.blockFragmentSize;
        // A generous estimate: the flag, the id, two fragment numbers, 32 bits for the size, 7 for
        // aligning to a byte, then the data.
        int bits = 1 + 16 + 2 * BitsRequired(0, uint32_t(m_maxFragments)) + 32 + 7 + size * 8;
        if (fragment == 0) bits += MeasureMessage(message, m_factory.GetNumTypes(), m_config, false);
        // Returns before the fragment is stamped, so it is still due for the next packet.
        if (bits > availableBits) return false;
        SentPacketEntry* sent = m_sentPackets.Insert(packetSequence);
        if (!sent) return false;
        sent->block = true;
        sent->blockId = m_blockId;
        sent->fragmentId = fragment;
        m_fragmentSent[fragment] = m_time;
        return stream.SerializeBits(1, 1) && stream.SerializeBits(m_blockId, 16) &&
               stream.SerializeInteger(m_blockFragments, 1, m_maxFragments) &&
               stream.SerializeInteger(fragment, 0, m_maxFragments - 1) &&
               stream.SerializeInteger(size, 1, m_config.blockFragmentSize) &&
               stream.SerializeBytes(message.GetBlockData() + offset, size) &&
               (fragment != 0 || WriteMessage(stream, message, false));
    }

    // Reads the fragment to its end before deciding whether it is wanted, since another channel's
    // data may follow in the same packet.
    bool ReadBlockFragment(ReadStream& stream) {
        if (m_maxFragments == 0) {
            Error("block fragment on a channel without blocks");
            return false;
        }
        uint32_t id = 0;
        int32_t numFragments = 0, fragment = 0, size = 0;
        if (!stream.SerializeBits(id, 16) || !stream.SerializeInteger(numFragments, 1, m_maxFragments) ||
            !stream.SerializeInteger(fragment, 0, m_maxFragments - 1) ||
            !stream.SerializeInteger(size, 1, m_config.blockFragmentSize))
            return false;
        // Every piece but the last is whole.
        if (fragment >= numFragments || (fragment < numFragments - 1 && size != m_config.blockFragmentSize))
            return false;
        // Read into scratch space first, because the bytes must be consumed even when the fragment
        // turns out to be a duplicate. The range check on size keeps it within m_piece.
        uint8_t* piece = m_piece;
        if (!stream.SerializeBytes(piece, size)) return false;
        Message* message = nullptr;
        if (fragment == 0 && !ReadMessage(stream, &message, false)) return false;
        // Fragment 0 brings the message itself, which is later cast to BlockMessage, so another
        // kind is refused here.
        if (message && !message->IsBlockMessage()) {
            m_factory.ReleaseMessage(message);
            return false;
        }
        const uint16_t messageId = uint16_t(id);
        const bool have = SequenceLess(messageId, m_receiveId) || m_receive.Find(messageId);
        if (have || (m_receivingBlock && messageId != m_receiveBlockId)) {
            if (message) m_factory.ReleaseMessage(message);
            return true;  // a resend, or the next block before this one ends
        }
        if (uint16_t(messageId - m_receiveId) >= uint16_t(m_config.messageReceiveQueueSize)) {
            if (message) m_factory.ReleaseMessage(message);
            Error("block id beyond the receive window");
            return false;
        }
        // Whichever fragment arrives first opens the block. The true size is known only once the
        // last one is in, so the buffer holds whole fragments: 3 of 1000 give 3000 bytes for a
        // block of 2500.
        if (!m_receivingBlock) {
            m_receiveData = static_cast<uint8_t*>(
                m_allocator.Allocate(size_t(numFragments) * size_t(m_config.blockFragmentSize), __FILE__, __LINE__));
            if (!m_receiveData) {
                if (message) m_factory.ReleaseMessage(message);
                Error("no memory for a block");
                return false;
            }
            m_receivingBlock = true;
            m_receiveBlockId = messageId;
            m_receiveFragments = numFragments;
            m_numReceivedFragments = 0;
            m_receiveBlockSize = 0;
            for (int i = 0; i < m_maxFragments; ++i) m_fragmentReceived[i] = false;
        }
        // The buffer was sized from the first count seen, so a fragment that claims another count
        // is refused.
        if (numFragments != m_receiveFragments) {
            if (message) m_factory.ReleaseMessage(message);
            return false;
        }
        if (m_fragmentReceived[fragment]) {
            if (message) m_factory.ReleaseMessage(message);
            return true;
        }
        std::memcpy(m_receiveData + fragment * m_config.blockFragmentSize, piece, size_t(size));
        m_fragmentReceived[fragment] = true;
        ++m_numReceivedFragments;
        // Only the last fragment reveals the size: index 2 with 500 bytes gives 2 * 1000 + 500 =
        // 2500.
        if (fragment == numFragments - 1) m_receiveBlockSize = fragment * m_config.blockFragmentSize + size;
        if (message) m_receiveMessage = message;
        if (m_numReceivedFragments < m_receiveFragments) return true;
        // Set by now: the count is reached only when each fragment has arrived once, fragment 0
        // with the message among them.
        Message* whole = m_receiveMessage;
        static_cast<BlockMessage*>(whole)->AttachBlock(m_allocator, m_receiveData, m_receiveBlockSize);
        whole->SetId(messageId);
        // The data and message have been handed on, so these are cleared to keep ResetReceiveBlock
        // from freeing them a second time.
        m_receiveData = nullptr;
        m_receiveMessage = nullptr;
        m_receivingBlock = false;
        // A finished block joins the same window as plain messages, so it waits for earlier ids
        // before it is delivered.
        return Accept(messageId, whole);
    }

    // Drops a block that is only partly received; the fragment flags are cleared when the next one
    // opens.
    void ResetReceiveBlock() {
        if (m_receiveData) m_allocator.Free(m_receiveData, __FILE__, __LINE__);
        if (m_receiveMessage) m_factory.ReleaseMessage(m_receiveMessage);
        m_receiveData = nullptr;
        m_receiveMessage = nullptr;
        m_receivingBlock = false;
    }

    reliable::SequenceBuffer<SendEntry> m_send;
    reliable::SequenceBuffer<ReceiveEntry> m_receive;
    reliable::SequenceBuffer<SentPacketEntry> m_sentPackets;
    uint16_t* m_sentIds = nullptr;
    // Ids from m_oldestUnacked up to but not including m_sendId are in flight, and equal values
    // mean nothing is waiting. m_receiveId is the next id to deliver.
    uint16_t m_sendId = 0, m_oldestUnacked = 0, m_receiveId = 0;
    int m_maxFragments = 0;
    // The block being sent.
    bool m_sendingBlock = false;
    uint16_t m_blockId = 0;
    int m_blockFragments = 0, m_numFragmentsAcked = 0;
    bool* m_fragmentAcked = nullptr;
    double* m_fragmentSent = nullptr;
    // The block being received.
    bool m_receivingBlock = false;
    uint16_t m_receiveBlockId = 0;
    int m_receiveFragments = 0, m_numReceivedFragments = 0, m_receiveBlockSize = 0;
    bool* m_fragmentReceived = nullptr;
    uint8_t* m_piece = nullptr;  // one fragment as it is read
    uint8_t* m_receiveData = nullptr;
    Message* m_receiveMessage = nullptr;
};

// ---------------------------------------------------------------------------
// Connection

Connection::~Connection() { Shutdown(); }

// Undoes Init and may be called twice. Null entries are skipped because Init can fail partway
// through the list.
void Connection::Shutdown() {
    for (int i = 0; i < m_numChannels; ++i) {
        if (!m_channels[i]) continue;
        m_channels[i]->Free();
        m_channels[i]->~Channel();
        m_allocator->Free(m_channels[i], __FILE__, __LINE__);
        m_channels[i] = nullptr;
    }
    m_numChannels = 0;
}

bool Connection::Init(Allocator& allocator, MessageFactory& factory, const ConnectionConfig& config, double time) {
    // Must run before m_allocator is replaced, since the old channels go back to the allocator
    // they came from.
    Shutdown();
    m_allocator = &allocator;
    m_factory = &factory;
    m_error = CONNECTION_ERROR_NONE;
    // Set before the loop so that, on failure, Shutdown reaches the channels already built.
    m_numChannels = config.numChannels;
    for (int i = 0; i < m_numChannels; ++i) {
        const ChannelConfig& c = config.channel[i];
        // The size chosen here must match the class constructed below it.
        void* memory = allocator.Allocate(
            c.type == CHANNEL_TYPE_RELIABLE_ORDERED ? sizeof(ReliableChannel) : sizeof(UnreliableChannel), __FILE__,
            __LINE__);
        if (memory) {
            if (c.type == CHANNEL_TYPE_RELIABLE_ORDERED)
                m_channels[i] = new (memory) ReliableChannel(allocator, factory, c, i);
            else
                m_channels[i] = new (memory) UnreliableChannel(allocator, factory, c, i);
        }
        if (!m_channels[i] || !m_channels[i]->Init()) {
            yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "connection: out of memory for channel %d", i);
            Shutdown();
            m_error = CONNECTION_ERROR_ALLOCATOR;
            return false;
        }
        m_channels[i]->AdvanceTime(time);
    }
    return true;
}

void Connection::Reset() {
    m_error = CONNECTION_ERROR_NONE;
    for (int i = 0; i < m_numChannels; ++i) m_channels[i]->Reset();
}

bool Connection::CanSendMessage(int channelIndex) const {
    return channelIndex >= 0 && channelIndex < m_numChannels && m_channels[channelIndex]->CanSendMessage();
}

bool Connection::HasMessagesToSend(int channelIndex) const {
    return channelIndex >= 0 && channelIndex < m_numChannels && m_channels[channelIndex]->HasMessagesToSend();
}

void Connection::SendMessage(int channelIndex, Message* message) {
    if (!message) return;
    // The connection has taken the message, so a bad index releases it, and it also puts the
    // connection in error.
    if (channelIndex < 0 || channelIndex >= m_numChannels) {
        yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "SendMessage: no channel %d", channelIndex);
        if (m_factory) m_factory->ReleaseMessage(message);
        m_error = CONNECTION_ERROR_CHANNEL;
        return;
    }
    m_channels[channelIndex]->SendMessage(message);
    if (m_channels[channelIndex]->HasError()) m_error = CONNECTION_ERROR_CHANNEL;
}

Message* Connection::ReceiveMessage(int channelIndex) {
    if (channelIndex < 0 || channelIndex >= m_numChannels) return nullptr;
    return m_channels[channelIndex]->ReceiveMessage();
}

// The packet is a run of entries, each a 1 bit, a channel index and that channel's data, closed by
// a 0 bit and padding to a whole byte. With nothing to send it is a single byte.
int Connection::GeneratePacket(uint16_t packetSequence, uint8_t* buffer, int maxBytes) {
    WriteStream stream(buffer, maxBytes);
    for (int i = 0; i < m_numChannels; ++i) {
        if (!m_channels[i]->HasMessagesToSend()) continue;
        // Room for this entry's "more" bit and index, and the final "more".
        const int overhead = 2 + BitsRequired(0, uint32_t(m_numChannels - 1));
        // The further 8 bits leave room for the closing alignment, which takes at most 7.
        const int available = stream.GetBitsAvailable() - overhead - 8;
        if (available <= kConservativeMessageHeaderBits) break;
        // The flag and index are written before it is known whether the channel has anything due;
        // the mark lets Rewind take them back.
        const int mark = stream.GetBitsProcessed();
        stream.SerializeBits(1, 1);
        stream.SerializeInteger(i, 0, m_numChannels - 1);
        if (!m_channels[i]->WriteData(stream, packetSequence, available)) stream.Rewind(mark);
    }
    stream.SerializeBits(0, 1);
    stream.SerializeAlign();
    return stream.GetBytesProcessed();
}

bool Connection::ProcessPacket(uint16_t packetSequence, const uint8_t* data, int bytes) {
    // Errors stick: after one unreadable packet, later ones are refused until Reset or Init.
    if (m_error != CONNECTION_ERROR_NONE || m_numChannels == 0) return false;
    if (bytes == 0) return true;  // a peer without messages
    ReadStream stream(data, bytes);
    // One pass more than there are channels, to read the closing 0 bit: with 2 channels, passes 0
    // and 1 take the entries and pass 2 the end. A third entry runs out of passes and is an error.
    for (int entries = 0; entries <= m_numChannels; ++entries) {
        uint32_t more = 0;
        if (!stream.SerializeBits(more, 1)) break;
        if (!more) return true;
        int32_t index = 0;
        if (!stream.SerializeInteger(index, 0, m_numChannels - 1) ||
            !m_channels[index]->ReadData(stream, packetSequence))
            break;
    }
    yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "connection: packet %u does not read", unsigned(packetSequence));
    m_error = CONNECTION_ERROR_READ_PACKET_FAILED;
    return false;
}

// One packet may carry data from several channels, so each ack goes to each channel, which looks
// it up in its own records.
void Connection::ProcessAcks(const uint16_t* acks, int numAcks) {
    for (int i = 0; i < numAcks; ++i)
        for (int c = 0; c < m_numChannels; ++c) m_channels[c]->ProcessAck(acks[i]);
}

void Connection::AdvanceTime(double time) {
    for (int i = 0; i < m_numChannels; ++i) {
        m_channels[i]->AdvanceTime(time);
        // The first error is kept, so a channel fault does not hide a failed read.
        if (m_channels[i]->HasError() && m_error == CONNECTION_ERROR_NONE) m_error = CONNECTION_ERROR_CHANNEL;
    }
}

// ---------------------------------------------------------------------------
// BudgetAllocator

namespace {
// Each block carries its size in front, kept aligned for any type.
constexpr size_t kBudgetHeader = alignof(std::max_align_t);
}  // namespace

void* BudgetAllocator::Allocate(size_t size, const char* file, int line) {
    // The first test catches a size so large that adding the header would wrap round to a small
    // number. The header counts too: with 100 bytes left and a header of 16, a request for 84
    // passes and one for 85 does not.
    if (size > m_budget - m_used || size + kBudgetHeader > m_budget - m_used) return nullptr;
    auto* block = static_cast<uint8_t*>(m_parent.Allocate(size + kBudgetHeader, file, line));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    m_used += size + kBudgetHeader;
    // The caller gets the address past the header; Free steps back by the same amount.
    return block + kBudgetHeader;
}

// The size comes from the header, so p must be a pointer that this allocator's Allocate returned.
void BudgetAllocator::Free(void* p, const char* file, int line) {
    if (!p) return;
    uint8_t* block = static_cast<uint8_t*>(p) - kBudgetHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    m_used -= size + kBudgetHeader;
    m_parent.Free(block, file, line);
}

}  // namespace yojimbo

namespace yojimbo {

Allocator* Adapter::CreateAllocator(Allocator& allocator, size_t budget) {
    return YOJIMBO_NEW(allocator, BudgetAllocator, allocator, budget);
}

// Built in order of need: allocator, factory, packet buffer, connection. After a failure the
// finished parts stay until Destroy.
bool MessageLink::Create(Adapter& adapter, Allocator& parent, size_t budget, const ClientServerConfig& config,
                         double time) {
    Destroy(parent);
    allocator = adapter.CreateAllocator(parent, budget);
    if (!allocator) {
        yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "connection: no allocator");
        return false;
    }
    factory = adapter.CreateMessageFactory(*allocator);
    // Having no factory is not a failure: the link then carries no messages, Generate gives 0
    // bytes and Process accepts what arrives unread.
    if (!factory) return true;
    packet = static_cast<uint8_t*>(allocator->Allocate(size_t(config.maxPacketSize), __FILE__, __LINE__));
    packetBytes = packet ? config.maxPacketSize : 0;
    return packet && connection.Init(*allocator, *factory, config, time);
}

void MessageLink::Destroy(Allocator& parent) {
    // The reverse of Create: channels release their messages through the factory, and the factory
    // and packet live in the allocator, so the allocator goes last, back to parent.
    connection.Shutdown();
    if (packet) allocator->Free(packet, __FILE__, __LINE__);
    packet = nullptr;
    packetBytes = 0;
    if (allocator) YOJIMBO_DELETE(*allocator, MessageFactory, factory);
    YOJIMBO_DELETE(parent, Allocator, allocator);
}

Message* MessageLink::CreateMessage(int type) { return factory ? factory->CreateMessage(type) : nullptr; }

uint8_t* MessageLink::AllocateBlock(int bytes) {
    if (!allocator || bytes <= 0) return nullptr;
    // Taken from the link's own allocator, the one AttachBlock names to the message, so blocks
    // count against the same budget.
    return static_cast<uint8_t*>(allocator->Allocate(size_t(bytes), __FILE__, __LINE__));
}

void MessageLink::AttachBlock(Message* message, uint8_t* block, int bytes) {
    if (!message || !allocator) return;
    // The block is left untouched on this path and stays with the caller.
    if (!message->IsBlockMessage()) {
        yojimbo_printf(YOJIMBO_LOG_LEVEL_ERROR, "AttachBlockToMessage: message type %d takes no block",
                       message->GetType());
        return;
    }
    static_cast<BlockMessage*>(message)->AttachBlock(*allocator, block, bytes);
}

void MessageLink::FreeBlock(uint8_t* block) {
    if (allocator && block) allocator->Free(block, __FILE__, __LINE__);
}

void MessageLink::ReleaseMessage(Message* message) {
    if (factory) factory->ReleaseMessage(message);
}

int MessageLink::Generate(uint16_t sequence) {
    return connection.IsReady() ? connection.GeneratePacket(sequence, packet, packetBytes) : 0;
}

bool MessageLink::Process(uint16_t sequence, const uint8_t* data, int bytes) {
    // Without a factory the peer's messages have nowhere to go: unread.
    return !connection.IsReady() || connection.ProcessPacket(sequence, data, bytes);
}

}  // namespace yojimbo
