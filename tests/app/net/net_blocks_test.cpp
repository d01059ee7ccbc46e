// The three data blocks: scene configuration and snapshot round trips, the
// user-input entries' grouping, and readers and the walker on damaged blocks.
#include "net/net_blocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"

namespace tavik {
namespace {

// The tests write their blocks into words, since the bit streams work on whole 64-bit words, and
// hand them to the readers as bytes or words. memory comes before alloc and scope because both use
// it.
struct Blocks : ::testing::Test {
    std::vector<u8> memory = std::vector<u8>(4u << 20);
    StackAlloc alloc{memory.data(), memory.size()};
    Scope scope{alloc, "blocks"};
    std::vector<u64> words = std::vector<u64>(kReliableBlockBytes / 8);

    // The largest session the format allows, with every client and every player in use, so its
    // block shows the greatest size needed.
    static GameSceneConfig FullSession() {
        GameSceneConfig config;
        config.scene = "ring";
        config.numClients = GameSceneConfig::kMaxClients;
        for (u32 c = 0; c < config.numClients; ++c) {
            config.clients[c].clientId = 1000 + c;
            config.clients[c].numPlayers = GameClientConfig::kMaxPlayers;
            // Player 0 gets controller -1 and spectates, player 1 gets controller 0 and drives,
            // and so on. Both the negative value and the flag thus go through the round trip.
            for (u32 p = 0; p < GameClientConfig::kMaxPlayers; ++p) config.clients[c].players[p] = {s32(p) - 1, p == 0};
        }
        return config;
    }
    // Slot 0 of inputs with its first field at v.
    static void Press(UserInputs& inputs, u32 v) {
        // Builds a record image with v in its low 8 bits and the rest zero, then loads it the way
        // a received record is loaded. v must fit in 8 bits.
        u64 image[3] = {};
        BitStream<1> out(image, 3);
        out.WriteBits(v, 8);
        BitStream<0> in(image, 3);
        ASSERT_TRUE(inputs.DeserializeUserInput(0, in, false));
    }
};

TEST_F(Blocks, SceneConfigurationRoundTripAndItsSize) {
    const GameSceneConfig config = FullSession();
    BitStream<1> out(words.data(), u32(words.size()));
    ASSERT_TRUE(WriteSceneConfigBlock(out, config));
    const u32 bytes = BitStreamBlockBytes(out);
    // 64 clients do not fit the 1,024 bytes the block once had.
    EXPECT_GT(bytes, 1024u);
    EXPECT_LE(bytes, kReliableBlockBytes);
    EXPECT_EQ(bytes % 8, 0u);

    GameSceneConfig back;
    ASSERT_TRUE(ReadSceneConfigBlock(scope, reinterpret_cast<const u8*>(words.data()), bytes, back));
    EXPECT_EQ(std::string(back.scene.c_str()), "ring");
    ASSERT_EQ(back.numClients, config.numClients);
    // The last client is checked, id 1000 + 63, because a block cut or shifted anywhere would show
    // there.
    EXPECT_EQ(back.clients[63].clientId, 1063u);
    EXPECT_EQ(back.clients[63].players[0].localController, -1);
    EXPECT_TRUE(back.clients[63].players[0].spectator);

    // A buffer too small reports it rather than leaving a cut block.
    BitStream<1> small(words.data(), 128);
    // 128 words are 1,024 bytes, which the size check above has shown to be too few.
    EXPECT_FALSE(WriteSceneConfigBlock(small, config));
}

TEST_F(Blocks, DamagedSceneConfigurationsAreRefused) {
    BitStream<1> out(words.data(), u32(words.size()));
    ASSERT_TRUE(WriteSceneConfigBlock(out, GameSceneConfig()));
    const u32 bytes = BitStreamBlockBytes(out);
    std::vector<u8> copy(reinterpret_cast<const u8*>(words.data()), reinterpret_cast<const u8*>(words.data()) + bytes);
    // bytes is a multiple of 8, so bytes - 3 is not whole words and bytes - 8 is exactly one word
    // short. The flip at bytes - 9 hits the last byte of the word before the final one.
    struct Case {
        const char* name;
        u32 size;
        u32 flip;  // byte to damage, or ~0u
    } cases[] = {
        {"not whole words", bytes - 3, ~0u},
        {"cut by a word", bytes - 8, ~0u},
        {"first guard", bytes, 0},
        {"end guard", bytes, bytes - 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> block = copy;
        // XOR with a value other than zero changes the byte whatever it held, so the damage is
        // always real.
        if (c.flip != ~0u) block[c.flip] ^= 0x5A;
        GameSceneConfig config;
        // Marks the target, to show that a refused read leaves the caller's configuration as it
        // was.
        config.scene = "kept";
        test::LogCapture log;
        EXPECT_FALSE(ReadSceneConfigBlock(scope, block.data(), c.size, config));
        EXPECT_EQ(std::string(config.scene.c_str()), "kept");
        EXPECT_TRUE(log.Has("Damaged"));
    }
}

TEST_F(Blocks, SnapshotWithoutAPlayerTableCarriesOneRecord) {
    UserInputs inputs(2);
    Press(inputs, 0x5C);
    GameplayData gameplay;
    BitStream<1> out(words.data(), u32(words.size()));
    ASSERT_TRUE(WriteSnapshotBlock(out, inputs, gameplay));

    BitStream<0> count(words.data(), u32(words.size()));
    // The block begins with its record count in 8 bits. It is 1 here although inputs has two
    // users.
    EXPECT_EQ(count.ReadBits(8), 1u);

    UserInputs back(2);
    GameplayData backGameplay;
    // The stream is sized in words, hence the byte count divided by 8.
    BitStream<0> in(words.data(), BitStreamBlockBytes(out) / 8);
    ASSERT_TRUE(ReadSnapshotBlock(in, back, backGameplay));
    u64 a[3] = {}, b[3] = {};
    BitStream<1> wa(a, 3), wb(b, 3);
    // The inputs are compared in serialized form: first the whole leading word, then the 8 bits
    // that Press set.
    inputs.SerializeUserInput(0, wa);
    back.SerializeUserInput(0, wb);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[0] & 0xFF, 0x5Cu);

    // Cut anywhere before its end, the snapshot is refused.
    for (u32 cut : {1u, BitStreamBlockBytes(out) / 8 - 1}) {
        SCOPED_TRACE(cut);
        // Tries both ends: only the first word present, and only the last word absent.
        BitStream<0> part(words.data(), cut);
        test::LogCapture log;
        EXPECT_FALSE(ReadSnapshotBlock(part, back, backGameplay));
    }
}

TEST_F(Blocks, UserInputEntriesGroupByPlayerOldestFirst) {
    const u8 r[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    // The players alternate here, while each player's own frames already run from old to new.
    const UserInputEntry entries[] = {
        {100, 1, 3, r[0]}, {100, 0, 3, r[1]}, {101, 1, 2, r[2]}, {101, 0, 3, r[3]},
    };
    const u32 size = MeasureUserInputBlock(entries, 4);
    // Four headers and records of 3 + 3 + 2 + 3 = 11 bytes. A header is a 4-byte frame, a player
    // byte and a length byte, so 4 * 6 + 11 = 35.
    EXPECT_EQ(size, 4 * kUserInputEntryHeader + 11);
    std::vector<u8> block(size);
    ASSERT_TRUE(WriteUserInputBlock(entries, 4, block.data(), size));
    // The first entry's header: frame 100 little-endian, player 0, 3 bytes.
    EXPECT_EQ(std::vector<u8>(block.begin(), block.begin() + 9), (std::vector<u8>{100, 0, 0, 0, 0, 3, 4, 5, 6}));

    std::vector<std::pair<u32, u32>> seen;  // (player, frame)
    EXPECT_TRUE(WalkUserInputBlock(block.data(), size, [&](const UserInputEntry& e) {
        seen.push_back({e.player, e.frame});
    }));
    // All of player 0's entries come before player 1's, and within a player the order given is
    // kept.
    EXPECT_EQ(seen, (std::vector<std::pair<u32, u32>>{{0, 100}, {0, 101}, {1, 100}, {1, 101}}));

    {
        test::ExpectAssertions expect;
        // The size must equal the measured one exactly. One byte less is reported as an assertion
        // and refused.
        EXPECT_FALSE(WriteUserInputBlock(entries, 4, block.data(), size - 1));
        EXPECT_TRUE(expect.Saw("blockSize == measure"));
    }
}

TEST_F(Blocks, TheWalkerStopsAtAnEntryPastTheBlock) {
    const u8 record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const UserInputEntry entries[] = {{5, 0, 8, record}, {6, 0, 8, record}};
    const u32 size = MeasureUserInputBlock(entries, 2);
    std::vector<u8> good(size);
    ASSERT_TRUE(WriteUserInputBlock(entries, 2, good.data(), size));
    // Each entry is 6 header bytes and an 8-byte record, so the second one starts at byte 14 of
    // 28, with its player at 14 + 4 and its length at 14 + 5. A size of 14 + 3 cuts its header in
    // half, and a length of 9 asks for one byte more than the 8 left.
    struct Case {
        const char* name;
        u32 size;
        u32 at;  // byte set to value, or ~0u
        u8 value;
    } cases[] = {
        {"cut record", size - 1, ~0u, 0},
        {"cut header", 14 + 3, ~0u, 0},
        {"overlong length", size, 14 + 5, 9},
        {"player above 3", size, 14 + 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> block = good;
        if (c.at != ~0u) block[c.at] = c.value;
        u32 visited = 0;
        test::LogCapture log;
        // The callback runs while the block is still being checked, so a false result can follow
        // entries already handed out.
        EXPECT_FALSE(WalkUserInputBlock(block.data(), c.size, [&](const UserInputEntry&) { ++visited; }));
        EXPECT_EQ(visited, 1u);  // the first entry stands
        EXPECT_TRUE(log.Has("Damaged user-input block"));
    }
}

}  // namespace
}  // namespace tavik
