// The replicated configuration records: their type records, the images their
// writers make (bit for bit what the readers expect) and what a reader does
// with damaged or oversized images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/game_scene_config.h"
#include "core/replication/replication_warnings.h"
#include "support/harness.h"
#include "support/replication_records.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/lua/lua_glue.h"
#include "app/config/fake_record.h"

namespace tavik {
namespace {

using test::Image;
using test::LogCapture;

// The record's writer, through the framed entry every caller uses.
Image Write(const void* object, const bind::TypeBinding& type, u32 words = 256) {
    // words is the size of the output buffer in 64-bit words; a record that does not fit sets the
    // image's error flag, which the message buffer test relies on.
    return test::SerializeFramed(object, type, words);
}
template <class T>
Image Write(const T& object, u32 words = 256) {
    return Write(&object, bind::TypeOf<T>(), words);
}

// The generic walk alone: what the readers are built on.
template <class T>
Image WriteByWalk(const T& object) {
    // SerializeObject is called between two hand-written markers, so the result lines up with the
    // framed image that Write makes.
    std::vector<u64> words(256);
    BitStream<1> out(words.data(), 256);
    out.WriteBits(kObjectBeginMarker, 64);
    SerializeObject(out, &object, bind::TypeOf<T>());
    out.WriteBits(kObjectEndMarker, 64);
    // Drops the unused tail, rounding up to whole words, so that the word vectors of both writers
    // can be compared directly: 3180 bits keep 50 words.
    words.resize((out.BitPosition() + 63) / 64);
    return {words, out.BitPosition(), out.error != 0};
}

// The stream is as long as the image's words, so a shortened image runs out while being read. The
// error flag stored in the image plays no part; the result is the reading stream's own flag.
template <class T>
bool ReadBack(const Image& image, T& out) {
    BitStream<0> in(image.words.data(), static_cast<u32>(image.words.size()));
    DeserializeObjectFramed(in, &out, bind::TypeOf<T>());
    return !in.error;
}

// Takes count bits, at most 64, lowest first, and may cross words. From bit 97, 64 bits are the
// upper 31 of word 1 followed by the lower 33 of word 2.
u64 Bits(const Image& image, u64 first, u32 count) {
    u64 value = 0;
    for (u32 i = 0; i < count; ++i) {
        const u64 at = first + i;
        value |= ((image.words[at / 64] >> (at % 64)) & 1) << i;
    }
    return value;
}

// Builds a machine whose controllers count up from 0 and whose fourth player, if there is one, is
// a spectator. players may be at most 4, the size of the array. Machine(4) therefore has three
// drivers and one watcher.
GameClientConfig Machine(u32 players) {
    GameClientConfig c;
    // The id needs more than 32 bits, so a writer or reader that cut it short would be noticed,
    // and it differs between machines of different player counts.
    c.clientId = 0x1234567890ull + players;
    c.numPlayers = players;
    for (u32 p = 0; p < players; ++p) c.players[p] = {s32(p), p == 3};
    return c;
}

TEST(SceneConfigRecords, CountsFlagsAndWriters) {
    const struct {
        const char* name;
        const bind::TypeBinding& type;
        u32 fields, values, objects, luaFlags;
    } cases[] = {
        {"RaceRules", LuaRecord<RaceRules>::Get(), 43, 49, 6, 10},
        {"RRCellCollection", LuaRecord<RRCellCollection>::Get(), 3, 3, 0, 10},
        {"RREnergyBonus", LuaRecord<RREnergyBonus>::Get(), 3, 3, 0, 10},
        {"RRSectorInGameUpgrade", LuaRecord<RRSectorInGameUpgrade>::Get(), 2, 2, 0, 10},
        {"GameSceneConfig", bind::TypeOf<GameSceneConfig>(), 3, 3, 2, 0},
        {"GameClientConfig", bind::TypeOf<GameClientConfig>(), 2, 2, 1, 0},
        {"GameClientPlayer", bind::TypeOf<GameClientPlayer>(), 2, 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.type.name, c.name);
        EXPECT_EQ(c.type.replicatedFieldCount, c.fields);
        EXPECT_EQ(c.type.replicatedElementCount, c.values);
        EXPECT_EQ(c.type.replicatedSubObjectCount, c.objects);
        EXPECT_EQ(c.type.luaFlags, c.luaFlags);
        // All seven records share one writer. WritersMatchTheWalkOnOddValues holds it to the
        // generic walk for RaceRules.
        EXPECT_EQ(c.type.serializeCustom, &WriteConfigRecord);
    }
    // Placements only, and the scene's texts and recording need their destructor.
    const bind::TypeBinding& scene = bind::TypeOf<GameSceneConfig>();
    // An assertion rather than an expectation, because the next lines index both entries.
    ASSERT_EQ(scene.constructors.Size(), 2u);
    EXPECT_STREQ(scene.constructors[0].name, "[default]");
    EXPECT_STREQ(scene.constructors[1].name, "[copy]");
    EXPECT_NE(scene.destroy, nullptr);
    EXPECT_EQ(scene.methods.Size() + scene.functions.Size() + scene.enumMembers.Size(), 0u);
    // The holders carry names only.
    for (const bind::TypeBinding* holder :
         {&bind::TypeOf<GameRules>(), &bind::TypeOf<TrackType::Type>(), &bind::TypeOf<SectorUpgradeType>()}) {
        EXPECT_EQ(holder->luaFlags, 0u) << holder->name;
        EXPECT_EQ(holder->members.Size(), 0u) << holder->name;
    }
    // winCondition declares the range 0 to 7, eight values, against seven names here.
    EXPECT_EQ(bind::TypeOf<GameRules>().enumMembers.Size(), 7u) << "Tutorial has no name";
}

// Gives null for a name that is not registered; the check on the hidden fields depends on that.
const bind::DataBinding* Find(const bind::TypeBinding& type, const char* name) {
    for (const bind::DataBinding& m : type.members)
        if (strcmp(m.name, name) == 0) return &m;
    return nullptr;
}

TEST(SceneConfigRecords, MemberKindsAndDeclaredRanges) {
    const bind::TypeBinding& rules = bind::TypeOf<RaceRules>();
    const bind::TypeBinding& scene = bind::TypeOf<GameSceneConfig>();
    const bind::TypeBinding& client = bind::TypeOf<GameClientConfig>();
    const struct {
        const bind::TypeBinding& type;
        const char* member;
        s32 primitive;
        const bind::TypeBinding* record;
        s32 min, max;
    } cases[] = {
        {rules, "numRacers", bind::DataBinding::U32, nullptr, 0, 256},
        {rules, "numLaps", bind::DataBinding::U32, nullptr, 0, 999},
        {rules, "difficulty", bind::DataBinding::U32, nullptr, 0, 2},
        {rules, "winCondition", bind::DataBinding::Structure, &bind::TypeOf<GameRules>(), 0, 7},
        {rules, "trackType", bind::DataBinding::Structure, &bind::TypeOf<TrackType::Type>(), 0, 4},
        {rules, "timeLimit", bind::DataBinding::U32, nullptr, 0, 3600},
        {rules, "vehicleTier", bind::DataBinding::U32, nullptr, 0, 3},
        {rules, "sectorUpgradeType", bind::DataBinding::Structure, &bind::TypeOf<SectorUpgradeType>(), 0, 5},
        {rules, "sectorEnergy", bind::DataBinding::U32, nullptr, 0, 1},
        {rules, "collision", bind::DataBinding::Bool, nullptr, 0, 1},
        {rules, "forcedLoadout", bind::DataBinding::Structure, nullptr, 0, 0},
        {bind::TypeOf<RRCellCollection>(), "barrier", bind::DataBinding::Structure, nullptr, 0, 2},
        {bind::TypeOf<RREnergyBonus>(), "lap", bind::DataBinding::U32, nullptr, 0, 400},
        {bind::TypeOf<RRSectorInGameUpgrade>(), "recaptureCountdown", bind::DataBinding::U32, nullptr, 0, 3600},
        {scene, "numClients", bind::DataBinding::U32, nullptr, 0, 64},
        {client, "numPlayers", bind::DataBinding::U32, nullptr, 0, 3},
        {bind::TypeOf<GameClientPlayer>(), "localController", bind::DataBinding::S32, nullptr, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        const bind::DataBinding* m = Find(c.type, c.member);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->primitive, c.primitive);
        // Being a Structure does not imply a type record: forcedLoadout and barrier are structures
        // whose type is null.
        EXPECT_EQ(m->type, c.record);
        EXPECT_TRUE(m->format.Replicate());
        // A string has no integer range to compare, so the zeros in the forcedLoadout row are not
        // looked at.
        if (!m->format.IsString()) {
            // The ranges are declarations, not limits on what travels: numPlayers declares 0 to 3,
            // while a machine with 4 players is written and read back whole further down.
            EXPECT_EQ(m->format.extra.irange.min, c.min);
            EXPECT_EQ(m->format.extra.irange.max, c.max);
        }
    }
    const bind::DataBinding* fov = Find(rules, "fixedThirdPersonFov");
    ASSERT_NE(fov, nullptr);
    EXPECT_EQ(fov->format.extra.frange.min, 10.0f);
    EXPECT_EQ(fov->format.extra.frange.max, 180.0f);
    EXPECT_FALSE(fov->format.IsQuantized());
    // The hub's own fields stay off the record.
    for (const char* hidden : {"vehicleTrails", "leaderboardName", "leaderboardWithoutSeason", "isCoop", "isTutorial"})
        EXPECT_EQ(Find(rules, hidden), nullptr) << hidden;
}

TEST(SceneConfigImages, GoldenSizesAndBits) {
    const Image player = Write(GameClientPlayer{1, true});
    // Begin marker 64, controller 32, spectator 1 and end marker 64 make 161. The offsets 64, 96
    // and 97 below follow from that.
    EXPECT_EQ(player.bits, 161u);
    EXPECT_EQ(player.words[0], kObjectBeginMarker);
    EXPECT_EQ(Bits(player, 64, 32), 1u);
    EXPECT_EQ(Bits(player, 96, 1), 1u);
    EXPECT_EQ(Bits(player, 97, 64), kObjectEndMarker);

    // -1 lies outside the declared 0 to 3, but the controller travels as all 32 bits and comes
    // back with its sign.
    const Image spectator = Write(GameClientPlayer{-1, true});
    EXPECT_EQ(Bits(spectator, 64, 32), 0xFFFFFFFFu);
    GameClientPlayer back;
    EXPECT_TRUE(ReadBack(spectator, back));
    EXPECT_EQ(back.localController, -1);
    EXPECT_TRUE(back.spectator);

    // A frame is 128 bits. An empty machine adds a 64-bit id and a 32-bit count, the next two
    // records three 32-bit values each, and the upgrade two: 224, 224, 224 and 192.
    EXPECT_EQ(Write(GameClientConfig{}).bits, 224u);
    EXPECT_EQ(Write(RRCellCollection{}).bits, 224u);
    EXPECT_EQ(Write(RREnergyBonus{}).bits, 224u);
    EXPECT_EQ(Write(RRSectorInGameUpgrade{}).bits, 192u);

    RaceRules rules;
    EXPECT_EQ(Write(rules).bits, 2595u);
    rules.forcedLoadout = "upgrades";
    rules.forcedVehicleSet = "abc";
    // A text costs 8 bits per character on top of its length byte, which the 2595 already include.
    // "upgrades" and "abc" have 8 + 3 = 11 characters.
    EXPECT_EQ(Write(rules).bits, 2595u + 8 * 11);

    const GameSceneConfig scene;
    const Image image = Write(scene);
    // Frame 128, an empty text 8, a three-letter text 8 + 24, the rules 2595, the machine count
    // 32, and one machine with one player 224 + 161 = 385: together 3180.
    EXPECT_EQ(image.bits, 3180u);
    EXPECT_EQ((image.bits + 63) / 64, 50u);
    // The empty scene name is its one length byte, right after the marker.
    EXPECT_EQ(Bits(image, 64, 8), 0u);
    // The empty first text takes no more than its length byte, so the second text's length follows
    // at 64 + 8 = 72.
    EXPECT_EQ(Bits(image, 72, 8), 3u);
    GameSceneConfig bigger;
    bigger.clients[1] = Machine(4);
    bigger.numClients = 2;
    // Nested records carry frames of their own: the second machine costs 224 and its four players
    // 4 * 161 = 644, together 868.
    EXPECT_EQ(Write(bigger).bits, 3180u + 868);
}

// Values no check may change, and values that break their bit widths: the
// record's writer and the plain walk agree on every bit and on the flag.
TEST(SceneConfigImages, WritersMatchTheWalkOnOddValues) {
    RaceRules rules;
    rules.winCondition = GameRules(1);
    rules.sectorStage1.top = RRCellAccess(5);
    rules.vehicleTier = 4;
    // 255 is the longest text that one length byte can describe.
    rules.forcedVehicle.assign(std::string(255, 'v').c_str(), 255);
    u8 two = 2;
    // Assigning 2 to a bool would store true, so the odd byte has to be copied in.
    memcpy(&rules.cheats, &two, 1);
    // The lengths lie on both sides of what a byte holds. 256 goes out as length 0 and 300 as 44,
    // with that many characters, and both raise the error flag.
    for (u32 length : {0u, 255u, 256u, 300u}) {
        SCOPED_TRACE(length);
        rules.forcedVehicleSet.assign(std::string(length, 's').c_str(), length);
        g_replicationWarnings.Reset();  // each length a run of its own: the flag is reported once in it
        LogCapture logs;
        const Image written = Write(rules);
        const Image walked = WriteByWalk(rules);
        EXPECT_EQ(written.words, walked.words);
        EXPECT_EQ(written.bits, walked.bits);
        EXPECT_EQ(written.error, walked.error);
        EXPECT_EQ(written.error, length >= 256);
        // For 300 characters this is 2595 + 8 * (255 + 44) = 4987 bits.
        EXPECT_EQ(written.bits, 2595u + 8 * (255 + (length & 0xFF)));
        EXPECT_TRUE(logs.Has("Member cheats (2 - 2 bits) out of declared replication bit limit 1"));

        RaceRules back;
        // The writer's error flag is not part of the image, so texts of 256 and 300 characters are
        // read as the shorter ones that were sent.
        ReadBack(written, back);
        EXPECT_EQ(u32(back.winCondition), 1u);
        EXPECT_EQ(u32(back.sectorStage1.top), 5u);
        EXPECT_EQ(back.vehicleTier, 4u) << "a declared range is not applied to a raw value";
        // One bit is sent for the flag, and the lowest bit of 2 is 0.
        EXPECT_FALSE(back.cheats);
        EXPECT_EQ(back.forcedVehicleSet.length(), length & 0xFF);
    }
}

TEST(SceneConfigImages, ASpectatorByteOfTwoGoesOutAsZero) {
    GameClientPlayer p{0, false};
    const u8 two = 2;
    memcpy(&p.spectator, &two, 1);
    LogCapture logs;
    const Image image = Write(p);
    EXPECT_TRUE(logs.Has("Member spectator (2 - 2 bits) out of declared replication bit limit 1"));
    EXPECT_EQ(Bits(image, 96, 1), 0u);
    // A value too wide for its bits is reported in the log but does not fail the image, unlike a
    // text too long for its length byte.
    EXPECT_FALSE(image.error);
}

TEST(SceneConfigImages, TheSceneMessageBufferHoldsSixFullMachinesOrFourteenSingleOnes) {
    // 1024 bytes are 8192 bits. A default scene without machines takes 2795; six machines of 868
    // make 8003 and a seventh 8871. With single players, fourteen of 385 make 8185 and a fifteenth
    // 8570.
    constexpr u32 kMessageWords = 1024 / 8;
    const struct {
        u32 players, machines;
    } cases[] = {{4, 6}, {1, 14}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players);
        GameSceneConfig scene;
        // One machine more than the first write counts is filled in, so raising numClients is the
        // sole change between the write that fits and the one that does not.
        for (u32 m = 0; m < c.machines + 1; ++m) scene.clients[m] = Machine(c.players);
        scene.numClients = c.machines;
        EXPECT_FALSE(Write(&scene, bind::TypeOf<GameSceneConfig>(), kMessageWords).error);
        scene.numClients = c.machines + 1;
        EXPECT_TRUE(Write(&scene, bind::TypeOf<GameSceneConfig>(), kMessageWords).error);
    }
}

TEST(SceneConfigImages, AFullConfigurationReadsBackAndLeavesTheLocalFields) {
    GameSceneConfig scene;
    scene.scene = "ring";
    scene.cars = "kestrel";
    scene.filter = "team";
    scene.alternateTeams = true;
    scene.raceRules.numLaps = 7;
    scene.raceRules.sectorStage3.barrier = RRCellAccess::AnyOne;
    scene.raceRules.fixedThirdPersonFrom = {1.0f, 2.0f, 3.0f, 4.0f};
    scene.raceRules.forcedLoadout = "upgrades";
    scene.raceRules.leaderboardName = "board";
    scene.raceRules.isCoop = true;
    scene.raceRules.vehicleTrails = false;
    // The machines get 2, 3 and 4 players, so the images of the three differ in length and a
    // reader that lost its place would show.
    for (u32 m = 0; m < 3; ++m) scene.clients[m] = Machine(m + 2);
    scene.numClients = 3;

    GameSceneConfig back;
    ASSERT_TRUE(ReadBack(Write(scene), back));
    EXPECT_STREQ(back.scene.c_str(), "ring");
    EXPECT_STREQ(back.cars.c_str(), "kestrel");
    EXPECT_EQ(back.raceRules.numLaps, 7u);
    EXPECT_EQ(back.raceRules.sectorStage3.barrier, RRCellAccess::AnyOne);
    EXPECT_EQ(back.raceRules.fixedThirdPersonFrom[3], 4.0f);
    EXPECT_STREQ(back.raceRules.forcedLoadout.c_str(), "upgrades");
    EXPECT_EQ(back.numClients, 3u);
    // This compares whole player arrays, so slots beyond a machine's numPlayers must still hold
    // their defaults on both sides.
    EXPECT_EQ(memcmp(back.clients, scene.clients, sizeof(GameClientConfig) * 3), 0);
    // Only the registered members travel.
    EXPECT_TRUE(back.filter.empty());
    EXPECT_FALSE(back.alternateTeams);
    EXPECT_TRUE(back.raceRules.leaderboardName.empty());
    EXPECT_FALSE(back.raceRules.isCoop);
    // The source set this to false; the reader's object keeps its own default of true.
    EXPECT_TRUE(back.raceRules.vehicleTrails);
}

// Counts above the arrays come from peers and record files: the read fails
// before any element is taken into the array.
TEST(SceneConfigImages, CountsAboveTheArraysFailTheRead) {
    GameSceneConfig many;
    // A reader that took elements before checking the count would leave these two players in its
    // second machine, which is empty by default.
    many.clients[1] = Machine(2);
    many.numClients = 65;
    // The 64 machines of the array come to 17614 bits, 276 words. The default 256 would overflow
    // and raise the error flag for the wrong reason.
    const Image tooManyMachines = Write(many, 512);
    EXPECT_TRUE(tooManyMachines.error) << "the writer sends at most the array";
    GameSceneConfig scene;
    EXPECT_FALSE(ReadBack(tooManyMachines, scene));
    EXPECT_EQ(scene.clients[1].numPlayers, 0u);
    EXPECT_EQ(scene.clients[1].clientId, 0u);

    GameClientConfig five = Machine(4);
    five.numPlayers = 5;
    GameClientConfig client;
    EXPECT_FALSE(ReadBack(Write(five), client));
    for (const GameClientPlayer& p : client.players) EXPECT_EQ(p.localController, 0);
    // The count of 5 was stored before the read failed; PlayerCount holds it to the four players
    // of the array.
    EXPECT_EQ(client.PlayerCount(), 4u);

    // Cut short, or with a wrong end marker.
    const Image whole = Write(GameSceneConfig{});
    Image cut = whole;
    // 3180 / 64 rounds down to 49 words, which loses the last 44 bits of the end marker.
    cut.words.resize(whole.bits / 64);
    GameSceneConfig back;
    EXPECT_FALSE(ReadBack(cut, back));
    Image marked = whole;
    // The end marker starts at bit 3180 - 64 = 3116, which is bit 44 of word 48. Flipping this one
    // bit is enough to make the marker wrong.
    marked.words[(whole.bits - 64) / 64] ^= u64(1) << ((whole.bits - 64) % 64);
    EXPECT_FALSE(ReadBack(marked, back));
}

using test::FakeRecord;

TEST(SceneConfigRecords, ACopyLeavesTheRecordingWithItsSource) {
    GameSceneConfig source;
    source.raceRules.leaderboardName = "board";
    source.raceRules.isTutorial = true;
    source.gameRecord = FakeRecord();
    GameSceneConfig copy(source);
    EXPECT_FALSE(copy.gameRecord);
    EXPECT_STREQ(copy.raceRules.leaderboardName.c_str(), "board");
    EXPECT_TRUE(copy.raceRules.isTutorial);
    GameSceneConfig assigned;
    assigned = source;
    EXPECT_FALSE(assigned.gameRecord);
    GameSceneConfig moved(std::move(source));
    // Reading a moved-from object is intended here: the recording must have left it. Finding it in
    // moved also proves that the two copies before had not taken it.
    EXPECT_FALSE(source.gameRecord);
    EXPECT_EQ(moved.gameRecord.Release(), FakeRecord());
}

TEST(SceneConfigRecords, ActivePlayersAreNonSpectatorsWithinBothCounts) {
    GameSceneConfig scene;
    scene.clients[0] = Machine(4);  // players 0-2 drive, 3 watches
    scene.clients[1] = Machine(2);
    scene.clients[1].players[2] = {2, false};  // beyond its count
    scene.clients[2] = Machine(1);             // beyond numClients
    scene.numClients = 2;
    EXPECT_EQ(scene.CountActivePlayers(), 3u + 2u);
    scene.clients[1].numPlayers = 9;  // damaged: no more than the array
    // 9 is held to the four slots. The two slots past the original count are not spectators, so
    // all four count.
    EXPECT_EQ(scene.CountActivePlayers(), 3u + 4u);
    scene.numClients = 200;
    // 200 is held to the array, which brings in the third machine with its one driver; the
    // machines after it have no players.
    EXPECT_EQ(scene.CountActivePlayers(), 3u + 4u + 1u);
}

}  // namespace
}  // namespace tavik
