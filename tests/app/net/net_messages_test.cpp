// The seven messages: their measured widths, round trips, cut and garbage
// reads, the factory's table and the typed accessors.
#include "net/net_messages.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/harness.h"

namespace tavik {
namespace {

// Whatever Make or a successful Read returns belongs to the caller and goes back to the same
// factory through Free.
struct Messages : ::testing::Test {
    NetMessageFactory factory{yojimbo::GetDefaultAllocator()};

    yojimbo::Message* Make(int type) { return factory.CreateMessage(type); }
    void Free(yojimbo::Message* m) { factory.ReleaseMessage(m); }
    // Runs the message's own serialize code on a stream that only counts bits, so the widths
    // cannot drift from what is really written.
    static int Measure(yojimbo::Message* m) {
        yojimbo::MeasureStream measure;
        EXPECT_TRUE(m->SerializeInternal(measure));
        return measure.GetBitsProcessed();
    }
    static std::vector<u8> Write(yojimbo::Message* m) {
        std::vector<u8> bytes(64);
        yojimbo::WriteStream out(bytes.data(), int(bytes.size()));
        EXPECT_TRUE(m->SerializeInternal(out));
        // The byte count is rounded up from bits: 78 bits give 10 bytes. Cutting to it lets a test
        // drop just one byte and reach into the message's fields.
        bytes.resize(size_t(out.GetBytesProcessed()));
        return bytes;
    }
    // A fresh message of type read from bytes; null when the read failed.
    yojimbo::Message* Read(int type, const std::vector<u8>& bytes, size_t size) {
        yojimbo::Message* m = Make(type);
        yojimbo::ReadStream in(bytes.data(), int(size));
        if (m->SerializeInternal(in)) return m;
        // Released here, so a caller that gets null has nothing to free.
        Free(m);
        return nullptr;
    }
    // The eight bytes of the id all differ, so a lost or swapped half would show. The list must
    // fit data.players.
    ImplClientConnectedMessage* Players(std::initializer_list<GameClientPlayer> players) {
        auto* m = static_cast<ImplClientConnectedMessage*>(Make(NetMessage::ClientConnected));
        m->data.clientId = 0x1122334455667788ull;
        m->data.numPlayers = u32(players.size());
        u32 i = 0;
        for (const GameClientPlayer& p : players) m->data.players[i++] = p;
        return m;
    }
};

TEST_F(Messages, FactoryMakesTheTableWithBlocksForTypesThreeToSix) {
    for (int type = 0; type < NetMessage::COUNT; ++type) {
        SCOPED_TRACE(type);
        yojimbo::Message* m = Make(type);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(NetMessage::GetType(*m), type);
        EXPECT_EQ(m->IsBlockMessage(), type >= 3);
        Free(m);
    }
    // The first number past the table gives null.
    EXPECT_EQ(Make(NetMessage::COUNT), nullptr);
    yojimbo::MessageFactory* made = GetNetAdapter().CreateMessageFactory(yojimbo::GetDefaultAllocator());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetNumTypes(), NetMessage::COUNT);
    // The adapter made this factory with the default allocator, so it is destroyed through the
    // same one.
    YOJIMBO_DELETE(yojimbo::GetDefaultAllocator(), MessageFactory, made);
}

TEST_F(Messages, MeasuredSizes) {
    // A client's announcement takes 64 bits of id, 2 of player count and 4 per player (3 for the
    // controller, 1 for the spectator flag): 70 bits for one player, 78 for three, 82 for four. A
    // block message counts only its own fields, so the scene configuration measures 0.
    struct Case {
        yojimbo::Message* message;
        int bits;
    } cases[] = {
        {Make(NetMessage::TimeRequest), 192},
        {Players({{0, false}}), 70},
        {Players({{-1, true}, {1, false}, {2, false}}), 78},
        {Players({{0, false}, {1, false}, {2, false}, {3, true}}), 82},
        {Make(NetMessage::LoadingProgress), 8},
        {Make(NetMessage::SceneConfig), 0},
        {Make(NetMessage::FullGameSnapshot), 128},
        {Make(NetMessage::UserInputSnapshot), 128},
        {Make(NetMessage::UserInput), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message->GetType());
        EXPECT_EQ(Measure(c.message), c.bits);
        Free(c.message);
    }
}

TEST_F(Messages, RoundTripsAndCutReadsFail) {
    auto* time = static_cast<ImplTimeRequestMessage*>(Make(NetMessage::TimeRequest));
    // The first value has different halves and the second has its top bits set, so swapped words
    // or a cut to 32 bits would be noticed.
    time->data = {{0x0123456789ABCDEFull, 0xFFFFFFFF00000001ull, 7}};
    auto* progress = static_cast<ImplLoadingProgressMessage*>(Make(NetMessage::LoadingProgress));
    progress->data.progress = 255;
    auto* snapshot = static_cast<ImplFullGameSnapshotMessage*>(Make(NetMessage::FullGameSnapshot));
    // Both numbers are exact in binary, and one is negative, so the doubles can be compared for
    // equality.
    snapshot->data = {12.5, -3.25};
    ImplClientConnectedMessage* players = Players({{-1, true}, {3, false}, {2, true}});

    {
        const std::vector<u8> bytes = Write(time);
        // Low word first.
        EXPECT_EQ(bytes[0], 0xEF);
        // The low half 0x89ABCDEF fills bytes 0 to 3, beginning with EF, and the high half
        // 0x01234567 starts at byte 4 with 67.
        EXPECT_EQ(bytes[4], 0x67);
        auto* back = static_cast<ImplTimeRequestMessage*>(Read(NetMessage::TimeRequest, bytes, bytes.size()));
        ASSERT_NE(back, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(back->data.values[i], time->data.values[i]);
        Free(back);
    }
    {
        const std::vector<u8> bytes = Write(progress);
        auto* back = static_cast<ImplLoadingProgressMessage*>(Read(NetMessage::LoadingProgress, bytes, bytes.size()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->data.progress, 255u);
        Free(back);
    }
    {
        const std::vector<u8> bytes = Write(snapshot);
        auto* back =
            static_cast<ImplFullGameSnapshotMessage*>(Read(NetMessage::FullGameSnapshot, bytes, bytes.size()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->data.serverTime, 12.5);
        EXPECT_EQ(back->data.simulationTime, -3.25);
        Free(back);
    }
    {
        const std::vector<u8> bytes = Write(players);
        auto* back =
            static_cast<ImplClientConnectedMessage*>(Read(NetMessage::ClientConnected, bytes, bytes.size()));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->data.clientId, players->data.clientId);
        ASSERT_EQ(back->data.numPlayers, 3u);
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(back->data.players[i].localController, players->data.players[i].localController);
            EXPECT_EQ(back->data.players[i].spectator, players->data.players[i].spectator);
        }
        Free(back);
    }
    // One byte short of every message with fields fails its read.
    for (yojimbo::Message* m : std::initializer_list<yojimbo::Message*>{time, progress, snapshot, players}) {
        SCOPED_TRACE(m->GetType());
        const std::vector<u8> bytes = Write(m);
        // For the three players, 78 bits need 10 bytes; the 9 left hold 72 bits, so the last
        // player no longer fits. For the progress message nothing is left at all.
        EXPECT_EQ(Read(m->GetType(), bytes, bytes.size() - 1), nullptr);
        // This loop is the last to use the four originals, so it also releases them.
        Free(m);
    }
}

TEST_F(Messages, ControllerCodesFiveToSevenFailTheRead) {
    for (u32 code = 0; code < 8; ++code) {
        SCOPED_TRACE(code);
        std::vector<u8> bytes(16);
        yojimbo::WriteStream out(bytes.data(), int(bytes.size()));
        // The fields are written one by one in the message's order: low and high half of the id,
        // the player count less one, the controller code and the spectator flag. This way codes
        // outside the valid range can be written too.
        ASSERT_TRUE(out.SerializeBits(9, 32));
        ASSERT_TRUE(out.SerializeBits(0, 32));
        ASSERT_TRUE(out.SerializeBits(0, 2));  // one player
        ASSERT_TRUE(out.SerializeBits(code, 3));
        ASSERT_TRUE(out.SerializeBits(1, 1));
        yojimbo::Message* m = Read(NetMessage::ClientConnected, bytes, bytes.size());
        // The code is the controller plus one, so 0 stands for -1 and 4 for 3. The codes 5 to 7
        // fit the 3 bits but not the range, and the read must fail.
        EXPECT_EQ(m != nullptr, code <= 4);
        if (!m) continue;
        EXPECT_EQ(static_cast<ImplClientConnectedMessage*>(m)->data.players[0].localController, s32(code) - 1);
        Free(m);
    }
}

TEST_F(Messages, TypedAccessOfAnotherTypeIsRefused) {
    yojimbo::Message* progress = Make(NetMessage::LoadingProgress);
    yojimbo::Message* config = Make(NetMessage::SceneConfig);
    EXPECT_NE(GetMessageData<ImplLoadingProgressMessage>(progress), nullptr);
    EXPECT_EQ(GetMessageBlock<ImplSceneConfigMessage>(config).data, nullptr);  // no block yet
    {
        // Collects the assertion reports of this block. Each of the two wrong accesses gives one
        // report and an empty result, null for the data and size 0 for the block, instead of a
        // view of the wrong type.
        test::ExpectAssertions expect;
        EXPECT_EQ(GetMessageData<ImplTimeRequestMessage>(progress), nullptr);
        EXPECT_EQ(GetMessageBlock<ImplUserInputMessage>(config).size, 0u);
        EXPECT_EQ(expect.Count(), 2);
        EXPECT_TRUE(expect.Saw("msg->GetType() == TypeId"));
    }
    Free(progress);
    Free(config);
}

}  // namespace
}  // namespace tavik
