// The packet layer of the yojimbo stand-in: acks, fragments, malformed
// pieces, and the round trip and loss it measures, between two endpoints
// wired back to back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tavik/core/types.h"
#include "yojimbo/reliable.h"

namespace tavik {
namespace {

using Datagram = std::vector<u8>;

// Takes the place of a socket: Transmit copies each datagram into the Wire passed as context.
// Nothing arrives until a test calls Deliver, so datagrams can be dropped, reordered or doubled in
// between.
struct Wire {
    std::vector<Datagram> sent;
    static void Transmit(void* context, const u8* data, int bytes) {
        static_cast<Wire*>(context)->sent.emplace_back(data, data + bytes);
    }
};

// Process copies the payload, since the pointer belongs to the endpoint, and returns true to
// accept the packet. Both vectors grow together, so one index names the same packet in each.
struct Inbox {
    std::vector<Datagram> payloads;
    std::vector<u16> sequences;
    static bool Process(void* context, u16 sequence, const u8* payload, int bytes) {
        auto* inbox = static_cast<Inbox*>(context);
        inbox->payloads.emplace_back(payload, payload + bytes);
        inbox->sequences.push_back(sequence);
        return true;
    }
};

// Byte i is seed + i * 31 cut to eight bits: Pattern(3, 7) gives 7, 38, 69. The same arguments
// give the same bytes, so a test can rebuild a payload instead of keeping it.
Datagram Pattern(int bytes, u8 seed) {
    Datagram d(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i) d[size_t(i)] = u8(seed + i * 31);
    return d;
}

struct PacketTest : ::testing::Test {
    yojimbo::ClientServerConfig config;
    yojimbo::reliable::Endpoint a, b;
    Wire aOut, bOut;
    Inbox aIn, bIn;

    void SetUp() override {
        ASSERT_TRUE(a.Init(yojimbo::GetDefaultAllocator(), config, 0.0));
        ASSERT_TRUE(b.Init(yojimbo::GetDefaultAllocator(), config, 0.0));
    }
    // Hands over the datagrams in the order they lie on the wire, then clears it; otherwise the
    // next call would deliver them again.
    void Deliver(Wire& wire, yojimbo::reliable::Endpoint& to, Inbox& inbox) {
        for (const Datagram& d : wire.sent) to.ReceivePacket(d.data(), int(d.size()), Inbox::Process, &inbox);
        wire.sent.clear();
    }
};

TEST_F(PacketTest, PacketsArriveWithTheirSequencesAndAreAcked) {
    double time = 0;
    for (int i = 0; i < 100; ++i) {
        const Datagram payload = Pattern(20 + i, u8(i));
        ASSERT_TRUE(a.SendPacket(payload.data(), int(payload.size()), Wire::Transmit, &aOut));
        time += 0.05;
        // The receiver's clock moves before the delivery, so the 50 ms on the way count as passed
        // when the packet lands. The same order for a below makes the round trip 0.05 + 0.05 s, or
        // 100 ms.
        b.Update(time);
        Deliver(aOut, b, bIn);
        // An empty payload is still a packet: b has nothing to say, but its header carries the
        // acks a waits for.
        ASSERT_TRUE(b.SendPacket(nullptr, 0, Wire::Transmit, &bOut));
        time += 0.05;
        a.Update(time);
        Deliver(bOut, a, aIn);
    }
    ASSERT_EQ(bIn.payloads.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(bIn.sequences[size_t(i)], u16(i));
        EXPECT_EQ(bIn.payloads[size_t(i)], Pattern(20 + i, u8(i)));
    }
    int count = 0;
    // Acks pile up across all rounds because nothing has cleared them yet, so the list holds
    // sequences 0 to 99 in order.
    const u16* acks = a.GetAcks(&count);
    ASSERT_EQ(count, 100);
    for (int i = 0; i < count; ++i) EXPECT_EQ(acks[i], u16(i));
    EXPECT_EQ(a.Stats().acked, 100u);
    // Sent at t, acked by the answer that left at t + 0.05 and landed then.
    EXPECT_NEAR(a.Stats().rtt, 100.0f, 1.0f);
    EXPECT_NEAR(a.Stats().packetLoss, 0.0f, 0.01f);
    EXPECT_GT(a.Stats().sentBandwidth, 0.0f);
    a.ClearAcks();
    a.GetAcks(&count);
    EXPECT_EQ(count, 0);
}

// Of 600 packets, those with i % 4 == 0 never arrive: 150 lost and 450 received, a loss of 25
// percent.
TEST_F(PacketTest, LostPacketsShowInTheLossAndAckBitsCoverTheRest) {
    double time = 0;
    for (int i = 0; i < 600; ++i) {
        const u8 byte = u8(i);
        // The packet is sent first and removed from the wire afterwards, so a counts it as sent
        // and can notice the loss.
        a.SendPacket(&byte, 1, Wire::Transmit, &aOut);
        if (i % 4 == 0) aOut.sent.clear();  // a quarter lost
        Deliver(aOut, b, bIn);
        // The answer goes back only every fourth packet: ack bits carry the rest.
        if (i % 4 == 3) {
            // The answer after packet 7, for example, has to ack 5, 6 and 7 and leave out 4, which
            // was lost.
            b.SendPacket(nullptr, 0, Wire::Transmit, &bOut);
            Deliver(bOut, a, aIn);
        }
        time += 0.01;
        a.Update(time);
    }
    EXPECT_EQ(bIn.payloads.size(), 450u);
    EXPECT_EQ(a.Stats().acked, 450u);
    EXPECT_NEAR(a.Stats().packetLoss, 25.0f, 2.0f);
}

TEST_F(PacketTest, LargePacketsTravelInFragmentsInAnyOrder) {
    const Datagram payload = Pattern(5000, 7);
    ASSERT_TRUE(a.SendPacket(payload.data(), int(payload.size()), Wire::Transmit, &aOut));
    // Pieces carry up to 1024 bytes: 5000 bytes fill four and leave the rest to a fifth. The 5
    // added below is the fragment header.
    ASSERT_EQ(aOut.sent.size(), 5u);
    for (const Datagram& d : aOut.sent) EXPECT_LE(int(d.size()), config.packetFragmentSize + 5);
    // Backwards, with every fragment twice.
    std::vector<Datagram> shuffled(aOut.sent.rbegin(), aOut.sent.rend());
    shuffled.insert(shuffled.end(), aOut.sent.begin(), aOut.sent.end());
    aOut.sent = shuffled;
    // The first five datagrams already complete the packet, so the other five are late copies. A
    // single payload shows that they do not build it a second time.
    Deliver(aOut, b, bIn);
    ASSERT_EQ(bIn.payloads.size(), 1u);
    EXPECT_EQ(bIn.payloads[0], payload);

    // Above the largest packet: refused whole.
    const Datagram huge = Pattern(config.maxPacketSize + 1, 1);
    EXPECT_FALSE(a.SendPacket(huge.data(), int(huge.size()), Wire::Transmit, &aOut));
    // The wire is checked too, because a false result alone would not show that no leading
    // fragments went out.
    EXPECT_TRUE(aOut.sent.empty());
}

TEST_F(PacketTest, MalformedPacketsAndFragmentsAreDroppedAndCounted) {
    const Datagram payload = Pattern(3000, 3);
    a.SendPacket(payload.data(), int(payload.size()), Wire::Transmit, &aOut);
    ASSERT_EQ(aOut.sent.size(), 3u);
    // As the cases below use them, byte 0 is 1 for a fragment, byte 3 is its index and byte 4 the
    // count less one, so 2 for these three pieces. The piece follows the five header bytes.
    const std::vector<Datagram> fragments = aOut.sent;
    aOut.sent.clear();
    struct Case {
        const char* name;
        Datagram datagram;
    };
    // Edits a copy, so the good fragments stay intact for the end of the test.
    auto changed = [&](int index, auto change) {
        Datagram d = fragments[size_t(index)];
        change(d);
        return d;
    };
    const Case cases[] = {
        {"empty", {}},
        {"an unknown prefix", {7, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a packet shorter than its header", {0, 1, 0, 0, 0}},
        {"a fragment without a piece", {1, 0, 0, 0, 2}},
        {"a fragment index past its count", changed(0, [](Datagram& d) { d[3] = 3; })},
        {"more fragments than allowed", changed(0, [](Datagram& d) { d[4] = 200; })},
        {"a short middle piece", changed(1, [](Datagram& d) { d.resize(d.size() - 1); })},
        {"a piece above the fragment size", changed(2, [](Datagram& d) { d.resize(1024 + 5 + 1); })},
        {"a first piece shorter than a header", changed(2,
                                                        [](Datagram& d) {
                                                            // Index 0 and count byte 0 make this the only piece
                                                            // of its packet. A last piece may be short, so it is
                                                            // refused because four bytes cannot hold the packet
                                                            // header.
                                                            d[3] = 0;
                                                            d[4] = 0;
                                                            d.resize(5 + 4);
                                                        })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, so each must add exactly one drop. The edited copies keep the
        // sequence of the good fragments, and whatever they left behind could spoil the reassembly
        // below.
        const u64 dropped = b.Stats().dropped;
        b.ReceivePacket(c.datagram.data(), int(c.datagram.size()), Inbox::Process, &bIn);
        EXPECT_EQ(b.Stats().dropped, dropped + 1);
        EXPECT_TRUE(bIn.payloads.empty());
    }
    // A fragment whose count disagrees with the first one seen for its sequence.
    b.ReceivePacket(fragments[0].data(), int(fragments[0].size()), Inbox::Process, &bIn);
    Datagram other = fragments[1];
    // Claims four pieces instead of three. With its full length and valid index the fragment would
    // pass alone; only the count remembered from fragment 0 rules it out.
    other[4] = 3;
    other.resize(1024 + 5);
    const u64 dropped = b.Stats().dropped;
    b.ReceivePacket(other.data(), int(other.size()), Inbox::Process, &bIn);
    EXPECT_EQ(b.Stats().dropped, dropped + 1);
    // The good pieces still make the packet.
    for (int i = 1; i < 3; ++i)
        b.ReceivePacket(fragments[size_t(i)].data(), int(fragments[size_t(i)].size()), Inbox::Process, &bIn);
    // The loop starts at 1 because piece 0 arrived before the mismatched one and must still be
    // held.
    ASSERT_EQ(bIn.payloads.size(), 1u);
    EXPECT_EQ(bIn.payloads[0], payload);
}

TEST(YojimboSequenceBuffer, ForgetsWhatFallsBehindItsRing) {
    yojimbo::reliable::SequenceBuffer<yojimbo::reliable::ReceivedPacket> buffer;
    ASSERT_TRUE(buffer.Init(yojimbo::GetDefaultAllocator(), 16));
    // Each jump is less than half the 16-bit range, so a wrapping comparison takes it as newer.
    for (u16 s : {30000, 60000, 65530}) ASSERT_NE(buffer.Insert(s), nullptr);
    EXPECT_EQ(buffer.NextSequence(), 65531);
    // 3 lies nine steps after 65530 across the wrap, so both fit in the 16 entries. 65535 lies
    // between them but was never inserted.
    ASSERT_NE(buffer.Insert(3), nullptr);  // wrapped
    EXPECT_EQ(buffer.NextSequence(), 4);
    EXPECT_TRUE(buffer.Exists(65530));
    EXPECT_TRUE(buffer.Exists(3));
    EXPECT_FALSE(buffer.Exists(65535));
    // The ring now covers 25 to 40, which leaves 65530 and 3 behind and makes 10 too old to
    // insert.
    ASSERT_NE(buffer.Insert(40), nullptr);
    EXPECT_FALSE(buffer.Exists(65530));
    EXPECT_FALSE(buffer.Exists(3));
    EXPECT_EQ(buffer.Insert(10), nullptr);  // older than the ring
    buffer.Free(yojimbo::GetDefaultAllocator());
}

}  // namespace
}  // namespace tavik
