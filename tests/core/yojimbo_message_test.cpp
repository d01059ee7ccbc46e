// Messages and channels of the yojimbo stand-in: streams, the factory, and
// reliable-ordered and unreliable channels with blocks, over loopback under
// the network simulator (loss, latency, jitter, duplicates).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "yojimbo_net_fixture.h"

namespace tavik {
namespace {

using test::Loopback;

// The last enumerator is the number of types, which the factory is given as its limit; it is not
// itself a type that can be made.
enum TestMessageType { TEST_MESSAGE, TEST_BLOCK_MESSAGE, NUM_TEST_MESSAGE_TYPES };

struct TestMessage : yojimbo::Message {
    uint32_t sequence = 0;
    int bytes = 0;
    uint8_t data[1024] = {};

    template <typename Stream>
    bool Serialize(Stream& stream) {
        // The same template writes, reads and measures, so the order of these lines is the format
        // on the wire. The count goes before the data because the reader needs it, and its range
        // keeps a received value from running past the 1024-byte array.
        serialize_bits(stream, sequence, 32);
        serialize_int(stream, bytes, 0, 1024);
        serialize_bytes(stream, data, bytes);
        return true;
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()
};

struct TestBlockMessage : yojimbo::BlockMessage {
    uint16_t sequence = 0;

    // Just the sequence is serialized here; the block is attached to the message separately and
    // has its own size.
    template <typename Stream>
    bool Serialize(Stream& stream) {
        serialize_uint16(stream, sequence);
        return true;
    }
    YOJIMBO_VIRTUAL_SERIALIZE_FUNCTIONS()
};

YOJIMBO_MESSAGE_FACTORY_START(TestMessageFactory, NUM_TEST_MESSAGE_TYPES);
YOJIMBO_DECLARE_MESSAGE_TYPE(TEST_MESSAGE, TestMessage);
YOJIMBO_DECLARE_MESSAGE_TYPE(TEST_BLOCK_MESSAGE, TestBlockMessage);
YOJIMBO_MESSAGE_FACTORY_FINISH();

struct TestAdapter : test::CountingAdapter {
    // Client and server use the same adapter, so both ends give a type number the same meaning.
    // The factory is built in the allocator it is handed, which it also receives for its messages.
    yojimbo::MessageFactory* CreateMessageFactory(yojimbo::Allocator& allocator) override {
        return YOJIMBO_NEW(allocator, TestMessageFactory, allocator);
    }
};

// Indices into config.channel, so they must stay below numChannels.
constexpr int kReliable = 0;
constexpr int kUnreliable = 1;

struct Values {
    uint32_t bits = 0x5A5;
    int number = -7;
    bool flag = true;
    uint64_t wide = 0x0123456789ABCDEFull;
    float real = 1.5f;
    uint8_t bytes[5] = {1, 2, 3, 4, 5};
    template <typename Stream>
    bool Serialize(Stream& stream) {
        // The value has to fit the width given: 0x5A5 is 1445, and 11 bits hold up to 2047.
        serialize_bits(stream, bits, 11);
        serialize_int(stream, number, -10, 10);
        serialize_bool(stream, flag);
        serialize_uint64(stream, wide);
        serialize_float(stream, real);
        serialize_bytes(stream, bytes, 5);
        return true;
    }
};

TEST(YojimboStream, ValuesRoundTripAndReadsNeverPassTheEnd) {
    Values in;
    uint8_t buffer[64] = {};
    yojimbo::WriteStream write(buffer, sizeof buffer);
    ASSERT_TRUE(in.Serialize(write));
    yojimbo::MeasureStream measure;
    ASSERT_TRUE(in.Serialize(measure));
    // The measure may come out larger, because padding depends on where a value lands in the
    // packet, but it must not be smaller, or something that was measured to fit might not.
    EXPECT_GE(measure.GetBitsProcessed(), write.GetBitsProcessed());

    Values out;
    // The defaults are the very values expected, so they are wiped first; otherwise a read that
    // did nothing would pass.
    out.bits = 0, out.number = 0, out.flag = false, out.wide = 0, out.real = 0;
    std::memset(out.bytes, 0, 5);
    yojimbo::ReadStream read(buffer, write.GetBytesProcessed());
    ASSERT_TRUE(out.Serialize(read));
    EXPECT_EQ(out.bits, in.bits);
    EXPECT_EQ(out.number, in.number);
    EXPECT_EQ(out.flag, in.flag);
    EXPECT_EQ(out.wide, in.wide);
    EXPECT_EQ(out.real, in.real);
    EXPECT_EQ(std::memcmp(out.bytes, in.bytes, 5), 0);

    // Cut short by one byte: the read fails, it does not run on.
    yojimbo::ReadStream cut(buffer, write.GetBytesProcessed() - 1);
    EXPECT_FALSE(out.Serialize(cut));
    // An integer outside its range does not write, nor read.
    yojimbo::WriteStream w2(buffer, sizeof buffer);
    EXPECT_FALSE(w2.SerializeInteger(11, -10, 10));
    uint8_t fifteen[1] = {15};
    // The range 0 to 10 takes four bits, and four bits can hold 15. The reader has to check the
    // value it decoded, not just the number of bits.
    yojimbo::ReadStream r2(fifteen, 1);
    int32_t value = 0;
    EXPECT_FALSE(r2.SerializeInteger(value, 0, 10));
}

TEST(YojimboFactory, MakesKnownTypesAndCountsReferences) {
    test::YojimboKit kit;
    TestMessageFactory factory(yojimbo::GetDefaultAllocator());
    EXPECT_EQ(factory.CreateMessage(NUM_TEST_MESSAGE_TYPES), nullptr);
    EXPECT_EQ(factory.CreateMessage(-1), nullptr);
    yojimbo::Message* block = factory.CreateMessage(TEST_BLOCK_MESSAGE);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->IsBlockMessage());
    EXPECT_EQ(block->GetType(), TEST_BLOCK_MESSAGE);
    // A new message starts with one reference, so this makes two and it takes two releases to free
    // it.
    factory.AcquireMessage(block);
    EXPECT_EQ(block->GetRefCount(), 2);
    factory.ReleaseMessage(block);
    EXPECT_EQ(block->GetRefCount(), 1);
    factory.ReleaseMessage(block);  // freed; ASan would see a leak otherwise
}

// The client and server are declared last and so destroyed first, while the adapter they refer to
// still exists.
struct MessageTest : ::testing::Test {
    test::YojimboKit kit;
    yojimbo::ClientServerConfig config;
    TestAdapter adapter;
    u8 key[yojimbo::KeyBytes] = {9, 8, 7};
    test::YojimboNet net;
    std::unique_ptr<yojimbo::Server> server;
    std::unique_ptr<yojimbo::Client> client;

    MessageTest() {
        config.protocolId = 0xABCD;
        // Longer than in the connection tests, which leaves room for the packets that the
        // simulated loss takes away.
        config.timeout = 10;
        config.numChannels = 2;
        config.channel[kReliable].type = yojimbo::CHANNEL_TYPE_RELIABLE_ORDERED;
        config.channel[kUnreliable].type = yojimbo::CHANNEL_TYPE_UNRELIABLE_UNORDERED;
    }
    void Connect() {
        // Each call replaces both ends. The net's lists must be emptied before a second call, or
        // they would still name the destroyed objects.
        server = std::make_unique<yojimbo::Server>(yojimbo::GetDefaultAllocator(), key, Loopback(), config, adapter,
                                                   net.time);
        server->Start(2);
        ASSERT_TRUE(server->IsRunning());
        client =
            std::make_unique<yojimbo::Client>(yojimbo::GetDefaultAllocator(), Loopback(), config, adapter, net.time);
        net.servers.push_back(server.get());
        net.clients.push_back(client.get());
        client->InsecureConnect(key, 42, server->GetAddress());
        // Both ends are checked, since they do not learn of the connection at the same moment.
        ASSERT_TRUE(net.RunUntil(2.0, [&] { return client->IsConnected() && server->IsClientConnected(0); }));
    }
    template <typename End>
    static void MakeBad(End& end) {
        // Loss and duplicates are percentages, latency and jitter milliseconds. BadNetwork applies
        // them to both ends, so each direction suffers, and since it needs existing objects it
        // comes after Connect, leaving the handshake undisturbed.
        end.SetPacketLoss(20);
        end.SetLatency(100);
        end.SetJitter(20);
        end.SetDuplicates(10);
    }
    void BadNetwork() {
        MakeBad(*client);
        MakeBad(*server);
    }
    // One frame: both ends send a packet, the clock moves, both read.
    void Frame() {
        client->SendPackets();
        // Needed even when just the client has messages: the server's packets carry the
        // acknowledgements that free places in the client's send queue.
        server->SendPackets();
        net.Step();
        client->ReceivePackets();
        server->ReceivePackets();
    }
};

TEST_F(MessageTest, ReliableMessagesArriveOnceEachAndInOrderOverABadNetwork) {
    Connect();
    BadNetwork();
    constexpr int kMessages = 1000;
    int sent = 0, received = 0;
    for (int frame = 0; frame < 6000 && received < kMessages; ++frame) {
        // Asking first matters, because a send into a full queue is a channel error that ends the
        // connection.
        while (sent < kMessages && client->CanSendMessage(kReliable)) {
            auto* m = static_cast<TestMessage*>(client->CreateMessage(TEST_MESSAGE));
            ASSERT_NE(m, nullptr);
            m->sequence = uint32_t(sent);
            // Lengths run from 0 to 49 and start over, so empty messages are covered too.
            m->bytes = sent % 50;
            for (int i = 0; i < m->bytes; ++i) m->data[i] = u8(sent + i);
            // The message is handed over here and not released by the sender; the receiving side
            // releases what it takes out.
            client->SendMessage(kReliable, m);
            ++sent;
        }
        Frame();
        while (yojimbo::Message* m = server->ReceiveMessage(0, kReliable)) {
            auto* t = static_cast<TestMessage*>(m);
            // The count so far is the sequence due next, so a lost, repeated or swapped message
            // fails here.
            EXPECT_EQ(t->sequence, uint32_t(received));
            EXPECT_EQ(t->GetId(), received % 65536);
            EXPECT_EQ(t->bytes, received % 50);
            for (int i = 0; i < t->bytes; ++i) EXPECT_EQ(t->data[i], u8(received + i));
            ++received;
            server->ReleaseMessage(0, m);
        }
    }
    EXPECT_EQ(received, kMessages);
    EXPECT_TRUE(client->IsConnected());

    // The round trip settles near twice the latency.
    for (int frame = 0; frame < 1000; ++frame) Frame();
    yojimbo::NetworkInfo info;
    client->GetNetworkInfo(info);
    // Twice 100 ms, with a margin of 20 ms of jitter each way.
    EXPECT_NEAR(info.RTT, 200.0f, 40.0f);
    EXPECT_GT(info.packetLoss, 5.0f);
}

TEST_F(MessageTest, ABlockArrivesWholeOverABadNetwork) {
    Connect();
    BadNetwork();
    constexpr int kBlockBytes = 60 * 1024;
    auto* m = static_cast<TestBlockMessage*>(server->CreateMessage(0, TEST_BLOCK_MESSAGE));
    ASSERT_NE(m, nullptr);
    m->sequence = 777;
    uint8_t* block = server->AllocateBlock(0, kBlockBytes);
    ASSERT_NE(block, nullptr);
    // i * 13 alone repeats every 256 bytes; adding i / 256 shifts each stretch, so byte 0 is 0 and
    // byte 256 is 1. A piece put in the wrong place would therefore show.
    for (int i = 0; i < kBlockBytes; ++i) block[i] = u8(i * 13 + i / 256);
    // From here the block belongs to the message, which is why the test does not free it.
    server->AttachBlockToMessage(0, m, block, kBlockBytes);
    server->SendMessage(0, kReliable, m);
    // A message after the block waits its turn.
    auto* after = static_cast<TestMessage*>(server->CreateMessage(0, TEST_MESSAGE));
    ASSERT_NE(after, nullptr);
    after->sequence = 778;
    server->SendMessage(0, kReliable, after);

    std::vector<yojimbo::Message*> got;
    for (int frame = 0; frame < 6000 && got.size() < 2; ++frame) {
        Frame();
        while (yojimbo::Message* r = client->ReceiveMessage(kReliable)) got.push_back(r);
    }
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0]->GetType(), TEST_BLOCK_MESSAGE);
    auto* b = static_cast<TestBlockMessage*>(got[0]);
    EXPECT_EQ(b->sequence, 777);
    ASSERT_EQ(b->GetBlockSize(), kBlockBytes);
    bool intact = true;
    for (int i = 0; i < kBlockBytes; ++i) intact = intact && b->GetBlockData()[i] == u8(i * 13 + i / 256);
    EXPECT_TRUE(intact);
    // Being second in the list shows that the small message did not overtake the large block.
    EXPECT_EQ(static_cast<TestMessage*>(got[1])->sequence, 778u);
    for (yojimbo::Message* r : got) client->ReleaseMessage(r);
}

TEST_F(MessageTest, UnreliableMessagesArriveAtMostOnceAndIntact) {
    Connect();
    BadNetwork();
    std::vector<int> seen(300);
    for (int frame = 0; frame < 300; ++frame) {
        auto* m = static_cast<TestMessage*>(client->CreateMessage(TEST_MESSAGE));
        ASSERT_NE(m, nullptr);
        m->sequence = uint32_t(frame);
        m->bytes = 16;
        for (int i = 0; i < 16; ++i) m->data[i] = u8(frame ^ i);
        client->SendMessage(kUnreliable, m);
        Frame();
        while (yojimbo::Message* r = server->ReceiveMessage(0, kUnreliable)) {
            auto* t = static_cast<TestMessage*>(r);
            // Guards the index into seen, since the value came over the network.
            ASSERT_LT(t->sequence, 300u);
            ++seen[t->sequence];
            for (int i = 0; i < 16; ++i) EXPECT_EQ(t->data[i], u8(int(t->sequence) ^ i));
            server->ReleaseMessage(0, r);
        }
    }
    net.Run(0.5);
    int arrived = 0;
    for (int count : seen) {
        EXPECT_LE(count, 1);
        arrived += count;
    }
    // About four in five cross a 20 % loss.
    EXPECT_GT(arrived, 150);
    EXPECT_LT(arrived, 300);
}

TEST_F(MessageTest, ATinyBudgetRunsOutAndGivesNull) {
    // Enough for the channels' queues, and a few hundred messages.
    config.clientMemory = 1024 * 1024;
    Connect();
    // One byte more than the whole budget gives null, and the client remains usable for what
    // follows.
    EXPECT_EQ(client->AllocateBlock(config.clientMemory + 1), nullptr);
    std::vector<yojimbo::Message*> made;
    // A message holds over 1 KiB of data, so 5000 would need about 5 MiB. A budget of 1 MiB must
    // run out before the thousandth.
    for (int i = 0; i < 5000; ++i) {
        yojimbo::Message* m = client->CreateMessage(TEST_MESSAGE);
        if (!m) break;
        made.push_back(m);
    }
    EXPECT_GT(made.size(), 10u);
    EXPECT_LT(made.size(), 1000u);
    for (yojimbo::Message* m : made) client->ReleaseMessage(m);
    // What was released can be had again.
    yojimbo::Message* again = client->CreateMessage(TEST_MESSAGE);
    EXPECT_NE(again, nullptr);
    client->ReleaseMessage(again);

    // A server whose own budget cannot hold its connections does not start.
    yojimbo::ClientServerConfig small = config;
    // Changed in a copy, and the server made from it is not added to the net; Start reports its
    // failure through IsRunning alone.
    small.serverGlobalMemory = 64 * 1024;
    yojimbo::Server starved(yojimbo::GetDefaultAllocator(), key, Loopback(), small, adapter, net.time);
    starved.Start(2);
    EXPECT_FALSE(starved.IsRunning());
}

TEST_F(MessageTest, AChannelErrorDisconnects) {
    struct Case {
        const char* name;
        std::function<void(MessageTest&)> fault;
    };
    const Case cases[] = {
        {"a block above the channel's largest",
         [](MessageTest& t) {
             // One byte over the channel's limit, while the allocation itself still succeeds, so
             // the fault is the channel's and not the memory's.
             const int bytes = t.config.channel[kReliable].maxBlockSize + 1;
             yojimbo::Message* m = t.server->CreateMessage(0, TEST_BLOCK_MESSAGE);
             uint8_t* block = t.server->AllocateBlock(0, bytes);
             ASSERT_NE(block, nullptr);
             t.server->AttachBlockToMessage(0, m, block, bytes);
             t.server->SendMessage(0, kReliable, m);
         }},
        {"a full send queue",
         [](MessageTest& t) {
             // Counting up to and including the size makes one message too many. No frame runs in
             // between, so nothing is acknowledged and no place becomes free.
             for (int i = 0; i <= t.config.channel[kReliable].messageSendQueueSize; ++i)
                 t.server->SendMessage(0, kReliable, t.server->CreateMessage(0, TEST_MESSAGE));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net.servers.clear();
        net.clients.clear();
        Connect();
        c.fault(*this);
        // The server drops the client before a step is made; the client needs the next step to
        // receive the disconnect.
        EXPECT_FALSE(server->IsClientConnected(0));
        net.Step();
        EXPECT_EQ(client->GetClientState(), yojimbo::CLIENT_STATE_DISCONNECTED);
    }
}

}  // namespace
}  // namespace tavik
