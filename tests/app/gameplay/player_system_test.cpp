// The player table built from a scene configuration, row by row; how the
// queries classify the players of two clients; the AI drivers' names under a
// scripted generator; the limits on what a configuration from outside can
// ask for; the frame's export and the row's stream image.
#include "gameplay/player_system.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/table_replication.h"
#include "net/game_client.h"
#include "net/net_config.h"
#include "support/harness.h"
#include "tavik/core/replication/serialize.h"
#include "tavik/platform/tarvel.h"
#include "vehicle/game_vehicle.h"

namespace tavik {
namespace {

// Replays its draws, then walks the nicknames in order.
struct ScriptedNameRandom {
    // Once these run out, Draw walks the nicknames from 0, counting from the first call after the
    // script and wrapping after 22.
    std::vector<u32> draws;
    u32 calls = 0;

    // The draw that lands exactly on a nickname: the full 32-bit range is spread over 21 steps
    // between 22 names, so nickname 0 sits at 0 and nickname 21 at 0xFFFFFFFF. The product needs
    // 64 bits before the division.
    static u32 Centre(u32 nickname) { return static_cast<u32>(u64(nickname) * 0xFFFFFFFFull / 21); }
    static u32 Draw(void* user) {
        auto& self = *static_cast<ScriptedNameRandom*>(user);
        const u32 i = self.calls++;
        return i < self.draws.size() ? self.draws[i] : Centre((i - u32(self.draws.size())) % 22);
    }
    // Hands out a pointer to this object, so it must stay in place while names are drawn.
    // Resetting it by assignment keeps that address.
    PlayerRandom Source() { return {&Draw, this}; }
};

struct SeatSpec {
    s32 controller;
    bool spectator;
};

// One client entry per list of players.
GameSceneConfig PlayersConfig(std::vector<std::vector<SeatSpec>> clients, u32 numRacers,
                              GameRules win = GameRules::FreeForAll, bool humansVersusAi = false) {
    // The lists are copied without a clamp and must fit the configuration's arrays. A test that
    // wants counts beyond them overwrites numPlayers and numClients afterwards.
    GameSceneConfig cfg;
    cfg.numClients = u32(clients.size());
    for (u32 c = 0; c < clients.size(); ++c) {
        // Ids run 100, 101 and so on, never 0, so without a network client these rows do not count
        // as this machine's.
        cfg.clients[c].clientId = 100 + c;
        cfg.clients[c].numPlayers = u32(clients[c].size());
        for (u32 p = 0; p < clients[c].size(); ++p)
            cfg.clients[c].players[p] = {clients[c][p].controller, clients[c][p].spectator};
    }
    cfg.raceRules.numRacers = numRacers;
    cfg.raceRules.winCondition = win;
    cfg.raceRules.isCoop = humansVersusAi;
    return cfg;
}

class PlayerSystemTest : public ::testing::Test {
protected:
    PlayerSystem& Build(const GameSceneConfig& cfg, u32 vehicleCapacity = 40) {
        // Each call makes a fresh vehicle table, so vehicle ids start at 1 again. The earlier
        // tables stay in m_scope, and the name generator goes on from where the last build left it
        // unless the test resets it.
        m_vehicles = m_scope.New<GameVehicleSystem>(m_scope, vehicleCapacity, nullptr, nullptr, false);
        m_players = m_scope.New<PlayerSystem>(m_scope, m_data, cfg, m_client, *m_vehicles, m_random.Source());
        return *m_players;
    }
    // A network client of this machine, whose id the configuration's first
    // client entry takes.
    void Connect(GameSceneConfig& cfg) {
        // Has to run before Build, which passes m_client on and reads the client ids while it
        // makes the rows.
        NetConfig net;
        m_client = m_scope.New<GameClient>(m_scope, net, 0.0);
        cfg.clients[0].clientId = m_client->GetClientId();
    }

    std::vector<u8> m_block = std::vector<u8>(16u << 20);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "scene"};
    GameplayData m_data;
    GameClient* m_client = nullptr;
    ScriptedNameRandom m_random;
    GameVehicleSystem* m_vehicles = nullptr;
    PlayerSystem* m_players = nullptr;
};

// What one row should hold. A spectator has team -1 and vehicle 0, meaning none; an AI driver has
// viewport -1 and client 0.
struct PlayerRowExpect {
    const char* name;
    s32 team;
    u16 vehicle;
    s32 viewport;
    u64 client;
};

TEST_F(PlayerSystemTest, ConfigurationsBuildTheirRowsInOrder) {
    // Has to outlive the builds below: its persona name is the one the platform user's rows take.
    Tarvel platform;
    platform.m_personaName = "Ada";
    const SeatSpec d0{0, false}, d1{1, false}, s1{1, true};
    // The AI count is numRacers less the human drivers and never below zero: 8 - 1 = 7, but 1 - 2
    // gives 0. In the team match the AI drivers sit in rows 3 and 4, and the row number modulo 2
    // gives them teams 1 and 0.
    const struct {
        const char* what;
        GameSceneConfig cfg;
        std::vector<PlayerRowExpect> rows;
        u32 localPlayers, localDrivers, humans, ai;
    } cases[] = {
        {"one human, numRacers 8",
         PlayersConfig({{d0}}, 8),
         {{"Ada", 0, 1, 0, 100},
          {"LapRecap [BOT]", 1, 2, -1, 0},
          {"PolePhobic [BOT]", 2, 3, -1, 0},
          {"PositionPole [BOT]", 3, 4, -1, 0},
          {"Javelin [BOT]", 4, 5, -1, 0},
          {"SecondSector [BOT]", 5, 6, -1, 0},
          {"Fiend [BOT]", 6, 7, -1, 0},
          {"WinlessWitch [BOT]", 7, 8, -1, 0}},
         1,
         1,
         1,
         7},
        // Humans count by racer, AI drivers by row: the spectator shifts them.
        {"team match 2 + 2 with a spectator",
         PlayersConfig({{d0, s1}, {d0}}, 4, GameRules::TeamRace),
         {{"Ada", 0, 1, 0, 100},
          {"SPECTATOR", -1, 0, 1, 100},
          {"PLAYER 2", 1, 2, 0, 101},
          {"LapRecap [BOT]", 1, 3, -1, 0},
          {"PolePhobic [BOT]", 0, 4, -1, 0}},
         2,
         1,
         2,
         2},
        {"humansVersusAi outranks the team match",
         PlayersConfig({{d0, d1}}, 4, GameRules::TeamSectorsCaptured, true),
         {{"Ada", 0, 1, 0, 100},
          {"PLAYER 2", 0, 2, 1, 100},
          {"LapRecap [BOT]", 1, 3, -1, 0},
          {"PolePhobic [BOT]", 1, 4, -1, 0}},
         2,
         2,
         2,
         2},
        {"spectator after a driver",
         PlayersConfig({{d0, s1}}, 1),
         {{"Ada", 0, 1, 0, 100}, {"SPECTATOR", -1, 0, 1, 100}},
         2,
         1,
         1,
         0},
        // A spectator ahead of every driver is the platform user.
        {"spectator first, numRacers below the humans",
         PlayersConfig({{s1, d0, d1}}, 1),
         {{"Ada", -1, 0, 0, 100}, {"Ada", 0, 1, 1, 100}, {"PLAYER 2", 1, 2, 2, 100}},
         3,
         2,
         2,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the generator back to its first call, so the AI names of each case begin with
        // nickname 0.
        m_random = ScriptedNameRandom();
        GameSceneConfig cfg = c.cfg;
        const PlayerSystem& players = Build(cfg);
        ASSERT_EQ(PlayerSystem::GetPlayerCapacity(cfg), c.rows.size());
        ASSERT_EQ(players.NumPlayers(), c.rows.size());
        for (u32 i = 0; i < c.rows.size(); ++i) {
            SCOPED_TRACE(i);
            const PlayerRowExpect& e = c.rows[i];
            const Player& p = *players.GetPlayer(int(i));
            EXPECT_STREQ(p.name.c_str(), e.name);
            EXPECT_EQ(p.teamId, e.team);
            EXPECT_EQ(p.vehicle.Value(), e.vehicle);
            EXPECT_EQ(p.viewportIndex, e.viewport);
            EXPECT_EQ(p.clientId, e.client);
            EXPECT_EQ(p.inputIndex, s32(i));
            if (p.viewportIndex == -1) {
                EXPECT_EQ(p.localController, -1) << "an AI driver holds no controller";
            }
            EXPECT_TRUE(p.active);
            EXPECT_FALSE(p.ready);
        }
        // Without a network client, rows of client 100 are not this machine's.
        EXPECT_EQ(players.m_numHumanPlayers, c.humans);
        EXPECT_EQ(players.m_numAiPlayers, c.ai);
        // This follows the number of client entries alone; no GameClient exists in this test.
        EXPECT_EQ(players.m_networked, cfg.numClients > 1);
        // Id 0 is what this machine goes by without a network client, so the rebuilt table counts
        // the first client's seats as local. Spectators add to the local players but not to the
        // local drivers.
        cfg.clients[0].clientId = 0;
        const PlayerSystem& own = Build(cfg);
        EXPECT_EQ(own.m_numLocalPlayers, c.localPlayers);
        EXPECT_EQ(own.m_numLocalDrivers, c.localDrivers);
    }
}

TEST_F(PlayerSystemTest, ThirtyAiDriversUseEveryNicknameOnceThenTheirRacerNumber) {
    // One vehicle for each of the 31 racers, so none is left out for want of a vehicle.
    m_vehicles = m_scope.New<GameVehicleSystem>(m_scope, 31, nullptr, nullptr, false);
    // No scripted source is passed, so the order of the names is unknown and only the set of them
    // can be compared.
    const PlayerSystem players(m_scope, m_data, PlayersConfig({{{0, false}}}, 31), m_client, *m_vehicles);
    ASSERT_EQ(players.NumPlayers(), 31u);
    std::set<std::string> drawn, all;
    for (const char* n : PlayerSystem::kBotNames) all.insert(std::string(n) + " [BOT]");
    // Rows 1 to 22 must yield all the nicknames between them; a repeat would leave the set one
    // short.
    for (int i = 1; i <= 22; ++i) drawn.insert(players.GetPlayer(i)->name.c_str());
    EXPECT_EQ(drawn, all);
    for (int i = 23; i <= 30; ++i)
        EXPECT_EQ(players.GetPlayer(i)->name.c_str(), "PLAYER " + std::to_string(i + 1) + " [BOT]");
}

TEST_F(PlayerSystemTest, BotNamesRoundTheDrawAndDrawAgainOnARepeat) {
    const u32 kMax = 0xFFFFFFFFu;
    // Halves between nicknames 0|1 and 20|21 lie at 2^32-1 / 42 from the ends.
    m_random.draws = {0, kMax, 102261126, 102261127, kMax - 102261126, kMax - 102261127};
    // No human seats, so all four rows are AI drivers and each takes a name from the script.
    const PlayerSystem& players = Build(PlayersConfig({{}}, 4));
    ASSERT_EQ(players.NumPlayers(), 4u);
    const char* expected[] = {"LapRecap [BOT]", "Born2Fast [BOT]", "PolePhobic [BOT]", "FasterCaster [BOT]"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(players.GetPlayer(i)->name.c_str(), expected[i]) << i;
    // Four names and two repeats.
    EXPECT_EQ(m_random.calls, 6u);
}

TEST_F(PlayerSystemTest, QueriesClassifyThePlayersOfTwoClients) {
    // This machine: a driver and a spectator; another client: one driver;
    // then two AI drivers.
    GameSceneConfig cfg = PlayersConfig({{{0, false}, {1, true}}, {{0, false}}}, 4);
    Connect(cfg);
    const PlayerSystem& players = Build(cfg);
    ASSERT_EQ(players.NumPlayers(), 5u);
    // Read the answers from these rows rather than from the query names: IsRemoteDriver holds here
    // for the two AI rows, and HasLocalController also holds for the other client's driver in row
    // 2. The spectator in row 1 is a local human, yet in a networked scene neither IsLocal nor
    // given a viewport.
    const struct {
        bool remoteDriver, localController, localDriver, localHumanOrSpectator, local;
        s32 viewport;
    } rows[] = {
        {false, true, true, true, true, 0},     {false, false, false, true, false, -1},
        {false, true, false, false, false, -1}, {true, false, false, false, false, -1},
        {true, false, false, false, false, -1},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(players.IsRemoteDriver(i), rows[i].remoteDriver);
        EXPECT_EQ(players.HasLocalController(i), rows[i].localController);
        EXPECT_EQ(players.IsLocalDriver(i), rows[i].localDriver);
        EXPECT_EQ(players.IsLocalHumanOrSpectator(i), rows[i].localHumanOrSpectator);
        EXPECT_EQ(players.IsLocal(i), rows[i].local);
        EXPECT_EQ(players.GetViewportIndex(i), rows[i].viewport);
    }
    EXPECT_EQ(players.m_numLocalPlayers, 2u);
    EXPECT_EQ(players.m_numLocalDrivers, 1u);

    const u64 local = m_client->GetClientId();
    // The second argument is the seat within that client, not the row: seat 0 of client 101 is row
    // 2, and that client has no seat 1.
    EXPECT_EQ(players.FindPlayerByClient(local, 1), 1);
    EXPECT_EQ(players.FindPlayerByClient(101, 0), 2);
    EXPECT_EQ(players.FindPlayerByClient(101, 1), -1);
    int index = -1;
    // The spectator in row 1 takes no vehicle, so vehicle 2 belongs to row 2.
    EXPECT_TRUE(players.FindPlayerByVehicle(GameVehicleId(2), index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(players.FindPlayerByVehicle(GameVehicleId(9), index));
    // Vehicle indices are ids minus one. A row without a vehicle answers 0xFFFFFFFF, so callers
    // must check before indexing with it; row 3 holds vehicle 3 and answers 2.
    EXPECT_EQ(players.GetVehicleIndex(1), 0xFFFFFFFFu);
    EXPECT_EQ(players.GetVehicleIndex(3), 2u);

    // Alone on one machine every viewport is local, the spectator's too.
    const PlayerSystem& alone = Build(PlayersConfig({{{0, false}, {1, true}}}, 3));
    // m_client is still set from above, but with a single client entry the scene does not count as
    // networked.
    EXPECT_FALSE(alone.m_networked);
    EXPECT_TRUE(alone.IsLocal(1));
    EXPECT_FALSE(alone.IsLocalDriver(1));
    EXPECT_EQ(alone.GetViewportIndex(1), 1);
    EXPECT_TRUE(alone.IsLocalDriver(0));
    EXPECT_FALSE(alone.IsLocalHumanOrSpectator(2));
    EXPECT_FALSE(alone.IsLocal(2));
}

TEST_F(PlayerSystemTest, AnIndexOutsideTheTableIsReportedAndAnswersNothing) {
    PlayerSystem& players = Build(PlayersConfig({{{0, false}}}, 1));
    // The table has one row: these are below it, just past it, and a value that would turn into
    // row 0 if it were cut to 16 bits.
    for (int index : {-1, 1, 0x10000}) {
        // Made anew for each index, so a report for one index cannot stand in for the next.
        test::ExpectAssertions expect;
        EXPECT_EQ(players.GetPlayer(index), nullptr);
        EXPECT_FALSE(players.IsLocalDriver(index));
        EXPECT_EQ(players.GetViewportIndex(index), -1);
        players.SetTeam(index, 3);
        EXPECT_TRUE(expect.Saw("i<base.Size()"));
    }
}

TEST_F(PlayerSystemTest, ConfigurationsFromOutsideStayWithinTheirArraysAndIds) {
    // A peer's counts: at most 4 players per client, 64 clients.
    GameSceneConfig many = PlayersConfig({{{0, false}}}, 0);
    // Only the first client entry has players, so of the claimed 1000 x 1000 four rows remain.
    // With numRacers 0 no AI driver is added.
    many.clients[0].numPlayers = 1000;
    many.numClients = 1000;
    EXPECT_EQ(PlayerSystem::GetPlayerCapacity(many), 4u);
    const PlayerSystem& players = Build(many);
    EXPECT_EQ(players.NumPlayers(), 4u);
    EXPECT_EQ(players.m_numHumanPlayers, 4u);
    EXPECT_TRUE(players.m_networked);

    // AI drivers stop where the ids do.
    const struct {
        // Humans come first and AI drivers fill up to 0xFFFF rows. One driver and 0xFFFE racers
        // fit uncut; 0x10000 racers with two spectators would need 0x10002 rows and are cut. The
        // largest count checks that adding the humans does not wrap around.
        std::vector<SeatSpec> humans;
        u32 numRacers;
        u32 capacity;
    } cases[] = {
        {{{0, false}}, 0xFFFFFFFFu, 0xFFFF}, {{{0, false}}, 0xFFFF, 0xFFFF},
        {{{0, false}}, 0x10000, 0xFFFF},     {{{0, false}, {1, true}, {2, true}}, 0x10000, 0xFFFF},
        {{{0, false}}, 0xFFFE, 0xFFFE},      {{}, 70000, 0xFFFF},
    };
    // Asks for the capacity alone, so no table of that size has to fit into the fixture's block.
    for (const auto& c : cases)
        EXPECT_EQ(PlayerSystem::GetPlayerCapacity(PlayersConfig({c.humans}, c.numRacers)), c.capacity) << c.numRacers;
}

TEST_F(PlayerSystemTest, RacersBeyondTheVehicleTableAreLeftOutWithOneWarning) {
    // Opened before Build, since the warning is logged while the table is constructed.
    test::LogCapture log;
    const PlayerSystem& players = Build(PlayersConfig({{{0, false}, {1, true}}}, 400), 320);
    // The spectator needs no vehicle: 319 AI drivers join the local driver.
    EXPECT_EQ(players.NumPlayers(), 321u);
    for (u32 i = 0; i < players.NumPlayers(); ++i)
        EXPECT_EQ(players.GetVehicle(int(i)).IsValid(), i != 1) << i;
    // One warning covers all 80 missing drivers, 400 - 320, instead of one for each.
    EXPECT_EQ(log.Count("WARN"), 1);
    EXPECT_EQ(log.Count("400 racers asked for; the vehicle table holds 320: 80 AI drivers left out"), 1);
}

TEST_F(PlayerSystemTest, ExportCopiesThePlayersAndReadsOnlyInputsThatExist) {
    GameSceneConfig cfg = PlayersConfig({{{0, false}, {1, true}}, {{0, false}}}, 4);
    Connect(cfg);
    PlayerSystem& players = Build(cfg);
    players.SetPlayerName(0, "Bo");
    UserInputs inputs;
    inputs.numUsers = 2;  // user 2 holds a stale record
    inputs.users[0].flags = 0xA;
    inputs.users[1].flags = 0xB;
    inputs.users[2].flags = 0xC;
    // The exported record and its arrays are allocated from this scope, so v may be read only
    // while it is open.
    Scope frame(m_scope, "frame");
    const PlayerVisual& v = *players.ExportVisual(frame, inputs);
    EXPECT_EQ(v.numLocalDrivers, 1);
    // Only the local driver gets an entry; in this networked scene the spectator beside it has no
    // viewport.
    ASSERT_EQ(v.viewports.Size(), 1u);
    EXPECT_EQ(v.viewports[0].playerIndex, 0u);
    EXPECT_EQ(v.viewports[0].viewportIndex, 0);
    EXPECT_EQ(v.viewports[0].vehicleIndex, 0);
    ASSERT_EQ(v.names.Size(), 5u);
    // Row 2 has input index 2, but numUsers is 2, so it reads 0 and not the stale 0xC. Rows 3 and
    // 4 lie past the users as well.
    const u32 words[] = {0xA, 0xB, 0, 0, 0};
    // Zero-based, so vehicle id 1 shows as 0; the spectator has -1.
    const s32 vehicles[] = {0, -1, 1, 2, 3};
    for (u32 j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(v.inputIndices[j], s32(j));
        EXPECT_EQ(v.inputWords[j], words[j]);
        EXPECT_EQ(v.names[j].vehicleIndex, vehicles[j]);
        EXPECT_STREQ(v.names[j].name.c_str(), players.GetPlayer(int(j))->name.c_str());
    }
    EXPECT_STREQ(v.names[0].name.c_str(), "Bo");

    // A negative index reads nothing either.
    players.GetPlayer(0)->inputIndex = -1;
    EXPECT_EQ(players.ExportVisual(frame, inputs)->inputWords[0], 0u);
}

// Only the ready flags travel: a receiver built from the same configuration
// keeps everything else of its rows.
TEST_F(PlayerSystemTest, TheTableStreamCarriesTheReadyFlagsAlone) {
    using Callbacks = TableReplicationCallbacks<Player, PlayerId, PlayerSystem>;
    const GameSceneConfig cfg = PlayersConfig({{{0, false}, {1, true}}}, 3);
    PlayerSystem& from = Build(cfg);
    // Two set rows between two clear ones: flags read one row too early or too late would show.
    from.GetPlayer(1)->ready = true;
    from.GetPlayer(2)->ready = true;
    std::array<u64, 16> words{};
    BitStream<1> out(words.data(), u32(words.size()));
    Callbacks::Serialize(out, &from);
    ASSERT_FALSE(out.error);

    // Starts with all flags clear, so those found set below came from the stream.
    PlayerSystem& to = Build(cfg);
    to.SetPlayerName(1, "kept");
    BitStream<0> in(words.data(), u32(words.size()));
    EXPECT_EQ(in.ReadBits(64), g_TableHeader);  // no system image ahead of the table
    in = BitStream<0>(words.data(), u32(words.size()));
    Callbacks::Deserialize(in, &to);
    EXPECT_FALSE(in.error);
    // The reader must stop exactly where the writer did; a difference would shift whatever follows
    // the table in a larger stream.
    EXPECT_EQ(in.BitPosition(), out.BitPosition());
    ASSERT_EQ(to.NumPlayers(), 4u);  // a driver, a spectator and two AI drivers
    for (int i = 0; i < 4; ++i) EXPECT_EQ(to.IsReady(i), i == 1 || i == 2) << i;
    EXPECT_STREQ(to.GetPlayer(1)->name.c_str(), "kept");
    EXPECT_EQ(to.GetPlayer(1)->teamId, -1);
}

TEST(PlayerImage, TheWriterMatchesTheMemberWalkAndReportsAStrayByte) {
    const bind::TypeBinding& type = bind::TypeOf<Player>();
    // The ready flag is the one member that replicates, which is why the other fields of a row
    // survive a read.
    ASSERT_EQ(type.members.Size(), 1u);
    EXPECT_EQ(type.members[0].format.word, 0x80301u);
    EXPECT_EQ(bind::TypeOf<PlayerSystem>().replicatedFieldCount + bind::TypeOf<PlayerSystem>().replicatedSubObjectCount,
              0u);
    for (u8 byte : {0, 1, 2}) {
        SCOPED_TRACE(int(byte));
        Player p;
        // Copied as a raw byte because assigning 2 to a bool would store 1.
        memcpy(&p.ready, &byte, 1);
        std::array<u64, 8> custom{}, walked{};
        test::LogCapture log;
        BitStream<1> w(custom.data(), 8);
        SerializeObjectFramed(w, &p, type);
        // A 64-bit marker, one bit for the flag and another 64-bit marker: 64 + 1 + 64 = 129.
        EXPECT_EQ(w.BitPosition(), 129u);
        EXPECT_EQ(log.Has("Member ready (2 - 2 bits) out of declared replication bit limit 1"), byte == 2);

        // Writes the same frame by hand around the generic member walk. Whole buffers are
        // compared, so a stray bit past the 129 would show too.
        BitStream<1> g(walked.data(), 8);
        g.WriteBits(kObjectBeginMarker, 64);
        SerializeObject(g, &p, type);
        g.WriteBits(kObjectEndMarker, 64);
        EXPECT_EQ(custom, walked);

        Player back;
        // Starts as the opposite of the value expected, so a read that leaves the flag alone
        // fails. Byte 2 is expected back as false.
        back.ready = byte != 1;
        BitStream<0> r(custom.data(), 8);
        DeserializeObjectFramed(r, &back, type);
        EXPECT_FALSE(r.error);
        EXPECT_EQ(back.ready, byte == 1);
    }
}

}  // namespace
}  // namespace tavik
