// The game server with scripted clients on 127.0.0.1: the slots' states and
// what each sends, the completed scene configuration, and the clients'
// inputs queued by frame and applied at those frames.
#include "net/game_server.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "app/net/net_peers.h"
#include "support/harness.h"
#include "thread/support.h"
#include "tavik/phys/fixed_time_stepper.h"
#include "vehicle/game_vehicle.h"

namespace tavik {
namespace {

using State = GameServer::ClientState;

// The constant 0 keeps whatever PlayerSystem draws the same on every run.
u32 GameServerTestDraw(void*) { return 0; }

// Local player i gets controller i and does not spectate, so Players(2) holds controllers 0 and 1.
// The client id keeps its default, and n must fit the players array.
GameClientConfig Players(u32 n) {
    GameClientConfig config;
    config.numPlayers = n;
    for (u32 i = 0; i < n; ++i) config.players[i] = {s32(i), false};
    return config;
}

// Time and frame are plain members that the tests set: m_time moves only through Step, and m_frame
// stays put until a test changes it. The clients and the server live in m_scope, so the raw
// pointers here own nothing.
class GameServerTest : public ::testing::Test {
protected:
    GameServerTest() {
        m_server->Start();
        m_config.scene = "ring";
    }

    // The clients are pumped before the server runs, so what Send puts out here reaches a client
    // in the next Step at the earliest. Tests therefore wait with RunUntil rather than check an
    // answer right after one Step.
    void Step(double dt = 0.01) {
        m_time += dt;
        for (test::ScriptedClient* c : m_clients) c->Pump(m_time);
        m_server->Receive(m_time, m_frame, m_parse);
        m_server->Send(m_time, m_inputs, &m_clock, &m_gameplay, true);
    }
    // The seconds are those of m_time, so 0.5 is about 50 steps. The condition is tested after
    // each step, so one step is taken even if it held before.
    bool RunUntil(double seconds, const std::function<bool()>& done) {
        for (const double end = m_time + seconds; m_time < end;) {
            Step();
            if (done()) return true;
        }
        return false;
    }
    // Waits for exactly this state. A slot that passes through it within a single Step is missed,
    // and Reach is the one to use there.
    bool RunTo(int slot, State state, double seconds = 1.0) {
        return RunUntil(seconds, [&] { return m_server->GetClientState(slot) == state; });
    }
    // The client stays in m_clients for the rest of the test, so Step goes on pumping it even
    // after it has disconnected. Connecting is awaited here, so the caller can read its client
    // index at once.
    test::ScriptedClient& Join() {
        test::ScriptedClient& c = *m_scope.New<test::ScriptedClient>(m_scope, m_net, m_time);
        c.Connect(m_server->GetAddress());
        m_clients.push_back(&c);
        EXPECT_TRUE(RunUntil(2.0, [&] { return c.Kit().IsConnected(); }));
        return c;
    }
    // Drives slot's client through the states up to target.
    // At or past state: a held configuration moves a slot on at once.
    bool Reach(int slot, State state) {
        // The comparison relies on ClientState being declared in the order a slot passes through
        // it.
        return RunUntil(1.0, [&] { return m_server->GetClientState(slot) >= state; });
    }
    // Always begins with the time request and runs every stage up to target, each one awaited
    // before the next is sent. The ASSERT macros return only from Drive, so after a failure the
    // calling test still runs on.
    void Drive(test::ScriptedClient& c, int slot, State target, const GameClientConfig& players = Players(1)) {
        if (target >= State::ClockSyncing) {
            ASSERT_TRUE(c.TimeRequest(m_time));
            ASSERT_TRUE(Reach(slot, State::ClockSyncing));
        }
        if (target >= State::ReadyForSceneConfig) {
            ASSERT_TRUE(c.Announce(players));
            ASSERT_TRUE(Reach(slot, State::ReadyForSceneConfig));
        }
        // The configuration is set only for targets from here on, so a test that stops at
        // ReadyForSceneConfig can still set one of its own.
        if (target >= State::LoadingScene) {
            m_server->SetSceneConfig(m_config);
            ASSERT_TRUE(Reach(slot, State::LoadingScene));
        }
        if (target >= State::ReadyForInitialState) {
            ASSERT_TRUE(c.Progress(255));
            ASSERT_TRUE(Reach(slot, State::ReadyForInitialState));
        }
        // The client sends nothing for this stage. The server moves the slot on with its next
        // snapshot, so stepping is enough.
        if (target >= State::InitialStateSent) {
            ASSERT_TRUE(Reach(slot, State::InitialStateSent));
        }
        if (target >= State::Ready) {
            // A message without entries is enough to make the slot Ready, and it leaves the input
            // queues empty for the test.
            ASSERT_TRUE(c.Inputs({}));
            ASSERT_TRUE(Reach(slot, State::Ready));
        }
    }
    // Entries of local player at frames, each a record whose first byte is
    // value.
    std::vector<UserInputEntry> Entries(u32 player, const std::vector<u32>& frames, u8 value = 0) {
        std::vector<UserInputEntry> out;
        // The entries only point at their record, so its bytes are kept in m_records for the whole
        // test. When m_records grows, the inner vectors are moved and their buffers stay where
        // they are, so earlier entries remain valid.
        m_records.push_back(std::vector<u8>(24, 0));
        m_records.back()[0] = value;
        for (u32 f : frames) out.push_back({f, player, 24, m_records.back().data()});
        return out;
    }
    std::vector<u32> Queued(int slot, u32 player) const {
        std::vector<u32> frames;
        const InputQueue& q = m_server->GetInputQueue(slot, player);
        for (u32 i = 0; i < q.Size(); ++i) frames.push_back(q[i].frame);
        return frames;
    }

    // Declared before the allocator and the scope that use it, so it is built first and destroyed
    // last.
    std::vector<u8> m_block = std::vector<u8>(32u << 20);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "server"};
    NetConfig m_net = test::LoopbackNetConfig();
    double m_time = 100.0;
    // Built from m_scope, m_net and m_time, so it has to be declared after them.
    GameServer* m_server = m_scope.New<GameServer>(m_scope, m_net, u16(0), m_time);
    std::vector<test::ScriptedClient*> m_clients;
    std::vector<std::vector<u8>> m_records;
    GameSceneConfig m_config;
    UserInputs m_inputs{UserInputs(4)};
    GameplayData m_gameplay;
    FixedTimeStepper m_clock{1.0 / 60.0, 0, 0.0};
    // The server's frame as given to Receive. How far ahead an input lies is judged from it: with
    // 1000, an entry for 1300 is 300 frames ahead.
    u32 m_frame = 1000;
    bool m_parse = true;
};

TEST_F(GameServerTest, ASlotPassesEveryStateAndGetsWhatEachOneSends) {
    test::ScriptedClient& c = Join();
    const int slot = c.Kit().GetClientIndex();
    // A connection alone does not move the slot; it stays Disconnected until the first time
    // request arrives.
    EXPECT_EQ(m_server->GetClientState(slot), State::Disconnected);

    // Lies 2 ms behind m_time, so the check on values[1] can tell the request's own time from the
    // time at which it was sent.
    const double asked = m_time - 0.002;
    ASSERT_TRUE(c.TimeRequest(asked));
    ASSERT_TRUE(RunTo(slot, State::ClockSyncing));
    ASSERT_TRUE(RunUntil(0.5, [&] { return c.Count(NetMessage::TimeRequest) == 1; }));
    EXPECT_EQ(c.received.back().time.values[1], test::NetMicroseconds(asked));

    GameClientConfig players = Players(2);
    players.clientId = 1234;  // not the id the kit connected it with
    {
        test::LogCapture log;
        ASSERT_TRUE(c.Send(NetMessage::ClientConnected, 1, 0, [&](yojimbo::Message& m) {
            *GetMessageData<ImplClientConnectedMessage>(&m) = players;
        }));
        ASSERT_TRUE(RunTo(slot, State::ReadyForSceneConfig));
        EXPECT_FALSE(log.Has("state machine error"));
    }
    // The id comes from the connection and the 1234 in the message is dropped, while the player
    // count is taken from the message.
    EXPECT_EQ(m_server->GetClientConfig(slot).clientId, c.Id());
    EXPECT_EQ(m_server->GetClientConfig(slot).numPlayers, 2u);
    Step();
    EXPECT_EQ(m_server->GetClientState(slot), State::ReadyForSceneConfig);  // no configuration held yet

    m_server->SetSceneConfig(m_config);
    ASSERT_TRUE(RunTo(slot, State::LoadingScene));
    ASSERT_TRUE(RunUntil(0.5, [&] { return c.Count(NetMessage::SceneConfig) == 1; }));
    test::HeapScope read(1u << 16);
    GameSceneConfig sent;
    const std::vector<u8>& block = c.received.back().block;
    ASSERT_TRUE(ReadSceneConfigBlock(read.Get(), block.data(), u32(block.size()), sent));
    EXPECT_STREQ(sent.scene.c_str(), "ring");
    EXPECT_EQ(sent.numClients, 2u);

    // Loading: no time answers, and only the last progress byte counts.
    ASSERT_TRUE(c.TimeRequest(m_time));
    ASSERT_TRUE(c.Progress(254));
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(c.Count(NetMessage::TimeRequest), 1);
    EXPECT_EQ(m_server->GetClientState(slot), State::LoadingScene);

    // Ready between two snapshots: the initial state waits for the next one.
    Step(0.1);  // a snapshot now
    ASSERT_GT(m_server->LastSnapshotBytes(), 0u);
    ASSERT_TRUE(c.Progress(255));
    // The last snapshot was just sent and the interval is 0.1 s. These steps bring the time since
    // then to 0.03 and 0.06 s, so none is due; the 0.05 after them makes 0.11 and sends the
    // initial state.
    for (double dt : {0.03, 0.03}) {
        Step(dt);
        EXPECT_EQ(m_server->GetClientState(slot), State::ReadyForInitialState);
    }
    Step(0.05);
    EXPECT_EQ(m_server->GetClientState(slot), State::InitialStateSent);
    ASSERT_TRUE(RunUntil(0.5, [&] { return c.Count(NetMessage::FullGameSnapshot) == 1; }));
    // The initial state goes out on channel 1, and the regular snapshots of a Ready slot on
    // channel 0, as the last check of this test shows.
    EXPECT_EQ(c.received.back().channel, 1);
    EXPECT_EQ(c.received.back().block.size(), m_server->LastSnapshotBytes());

    ASSERT_TRUE(c.Inputs({}));
    ASSERT_TRUE(RunTo(slot, State::Ready));
    const int before = c.Count(NetMessage::FullGameSnapshot);
    // 200 steps of 0.01 are 2 s, so 20 snapshots at 0.1 s each. If each came a step late, at 0.11
    // s, there would still be 18.
    for (int i = 0; i < 200; ++i) Step();
    const int later = c.Count(NetMessage::FullGameSnapshot) - before;
    EXPECT_GE(later, 18);  // one each 0.1 s, or the step after
    EXPECT_LE(later, 21);
    EXPECT_EQ(c.received.back().channel, 0);
}

TEST_F(GameServerTest, TheSceneConfigurationTakesTheConnectedSlotsInOrder) {
    std::vector<test::ScriptedClient*> clients;
    for (int i = 0; i < 8; ++i) {
        clients.push_back(&Join());
        // The lines below use one index for both the client and its slot, so the slots must be
        // given out in joining order.
        ASSERT_EQ(clients.back()->Kit().GetClientIndex(), i);
    }
    // Leaves gaps, with only slots 3, 5 and 7 still connected.
    for (int i : {0, 1, 2, 4, 6}) clients[i]->Kit().Disconnect();
    Drive(*clients[3], 3, State::ReadyForSceneConfig, Players(2));
    Drive(*clients[7], 7, State::ReadyForSceneConfig, Players(1));
    // Still setting its clock, it has not said who drives: it is not placed.
    Drive(*clients[5], 5, State::ClockSyncing);

    GameSceneConfig config;
    config.scene = "ring";
    config.clients[5].numPlayers = 3;  // whatever was there goes
    const GameSceneConfig& done = m_server->SetSceneConfig(config);
    // The caller's configuration is completed in place and handed back by reference. The loop
    // below checks it and the one the server holds alike.
    EXPECT_EQ(&done, &config);
    for (const GameSceneConfig* c : {static_cast<const GameSceneConfig*>(&config), m_server->GetSceneConfig()}) {
        // Entry 0 with its one player stays, and the announced slots follow without gaps: slot 3
        // becomes entry 1 and slot 7 entry 2, which makes 3.
        ASSERT_EQ(c->numClients, 3u);
        EXPECT_EQ(c->clients[0].numPlayers, 1u);
        EXPECT_EQ(c->clients[1].clientId, clients[3]->Id());
        EXPECT_EQ(c->clients[1].numPlayers, 2u);
        EXPECT_EQ(c->clients[2].clientId, clients[7]->Id());
        EXPECT_EQ(c->clients[2].numPlayers, 1u);
    }
}

TEST_F(GameServerTest, InputsAreQueuedOnceAndAppliedAtTheirFrames) {
    test::ScriptedClient& c = Join();
    const int slot = c.Kit().GetClientIndex();
    // Four local players, one for each part below. Each has its own queue and fence, so the parts
    // do not disturb one another.
    Drive(c, slot, State::Ready, Players(4));
    GameVehicleSystem& vehicles = *m_scope.New<GameVehicleSystem>(m_scope, 8, nullptr, nullptr, false);
    GameClient* noClient = nullptr;
    GameSceneConfig cfg = *m_server->GetSceneConfig();
    // Matches the players in cfg: one in entry 0 and the four of this client.
    cfg.raceRules.numRacers = 5;
    const PlayerSystem& players = *m_scope.New<PlayerSystem>(m_scope, m_gameplay, cfg, noClient, vehicles,
                                                             PlayerRandom{&GameServerTestDraw, nullptr});
    const s32 user0 = players.FindPlayerByClient(c.Id(), 0);
    ASSERT_GE(user0, 0);
    ASSERT_LT(u32(user0), m_inputs.numUsers);

    // Two steps let the message go out and be taken in before the queue is looked at.
    auto send = [&](const std::vector<UserInputEntry>& entries) {
        ASSERT_TRUE(c.Inputs(entries));
        Step();
        Step();
    };
    // Reads back the low byte of the user's serialized input, the same byte that Entries sets to
    // its value. This shows what was really applied, not just what was queued.
    auto first = [&](s32 user) {
        u64 words[4] = {};
        BitStream<1> out(words, 4);
        m_inputs.SerializeUserInput(u32(user), out);
        return words[0] & 0xFF;
    };
    // Taken before any entry is applied, as the value to expect at a frame for which nothing is
    // due.
    const u64 neutral = first(user0);
    test::LogCapture log;

    // Player 0: repeats are queued once; each entry is applied at its frame.
    std::vector<UserInputEntry> entries = Entries(0, {1005}, 9);
    const std::vector<UserInputEntry> later = Entries(0, {1006, 1007}, 4);
    send(entries);
    entries.insert(entries.end(), later.begin(), later.end());
    // With the first send, seven entries go out in all (1, 3 and 3) and only the three distinct
    // frames are kept.
    send(entries);
    send(entries);
    EXPECT_EQ(Queued(slot, 0), (std::vector<u32>{1005, 1006, 1007}));
    struct Apply {
        u32 frame;
        u64 value;
    } applies[] = {{1004, neutral}, {1005, 9}, {1006, 4}};
    // Nothing is due at 1004, so the input stays neutral, yet the fence moves to 1004. While
    // entries wait, it follows the consumed frame and not the last applied entry.
    for (const Apply& a : applies) {
        m_server->ConsumeInputs(a.frame, m_inputs, players);
        EXPECT_EQ(first(user0), a.value) << a.frame;
        EXPECT_EQ(m_server->GetFence(slot, 0), a.frame);
    }
    EXPECT_EQ(Queued(slot, 0), (std::vector<u32>{1006, 1007}));  // applied ones wait for the next call

    // Player 1: at or below the fence is already applied.
    send(Entries(1, {1001, 1002}));
    m_server->ConsumeInputs(1002, m_inputs, players);
    // The entry for 1002 stays queued after it is applied, and this second call removes it.
    m_server->ConsumeInputs(1003, m_inputs, players);
    EXPECT_TRUE(Queued(slot, 1).empty());
    send(Entries(1, {1002, 1003}));
    // 1003 is still accepted although ConsumeInputs has run for that frame: the call found nothing
    // left to apply for this player, so the fence stayed at 1002.
    EXPECT_EQ(Queued(slot, 1), (std::vector<u32>{1003}));

    // Player 2: more than 300 frames ahead is never queued nor applied.
    send(Entries(2, {1300, 1301}));
    // m_frame is 1000, so 1300 is exactly 300 ahead and kept, while 1301 is one too many.
    EXPECT_EQ(Queued(slot, 2), (std::vector<u32>{1300}));
    EXPECT_EQ(log.Count("Ignoring massively future-scheduled inputs"), 1);
    // The limit is checked again when applying, against the frame given here: 1300 - 990 = 310, so
    // the queued entry is dropped.
    m_server->ConsumeInputs(990, m_inputs, players);
    EXPECT_TRUE(Queued(slot, 2).empty());
    EXPECT_EQ(log.Count("Dropping massively future-scheduled inputs"), 1);

    // Player 3: a fence far ahead of the server's frame starts over.
    m_frame = 2000;
    send(Entries(3, {1990}));
    m_server->ConsumeInputs(2000, m_inputs, players);
    // As for player 1, the second call clears the applied entry, so the queue checked at the end
    // can hold only the new one.
    m_server->ConsumeInputs(2001, m_inputs, players);
    m_frame = 1000;
    // 1001 lies far below the fence left by frame 2000 and would count as already applied. It gets
    // in only because the fence is reset first.
    send(Entries(3, {1001}));
    EXPECT_TRUE(log.Has("Resetting consumed input fence!"));
    EXPECT_EQ(Queued(slot, 3), (std::vector<u32>{1001}));
}

TEST_F(GameServerTest, WithoutParsingInputsStillMakeASlotReady) {
    // Set before the client joins, so no Step of this test parses inputs.
    m_parse = false;
    test::ScriptedClient& c = Join();
    const int slot = c.Kit().GetClientIndex();
    // Stops one state short, so that the message with the entry below is the one that makes the
    // slot Ready.
    Drive(c, slot, State::InitialStateSent);
    ASSERT_TRUE(c.Inputs(Entries(0, {1001})));
    ASSERT_TRUE(RunTo(slot, State::Ready));
    EXPECT_TRUE(Queued(slot, 0).empty());
}

TEST_F(GameServerTest, ALeavingClientLeavesNothingToTheNextInItsSlot) {
    test::ScriptedClient& c = Join();
    const int slot = c.Kit().GetClientIndex();
    Drive(c, slot, State::Ready);
    ASSERT_TRUE(c.Inputs(Entries(0, {1001, 1002})));
    // The entries are never consumed, so both are still waiting when the client leaves.
    ASSERT_TRUE(RunUntil(0.5, [&] { return Queued(slot, 0).size() == 2; }));

    c.Kit().Disconnect();
    ASSERT_TRUE(RunTo(slot, State::Disconnected));
    EXPECT_TRUE(Queued(slot, 0).empty());
    EXPECT_EQ(m_server->GetClientConfig(slot).numPlayers, 0u);

    test::ScriptedClient& next = Join();
    // The checks below mean something only if the new client gets the same slot.
    ASSERT_EQ(next.Kit().GetClientIndex(), slot);
    Drive(next, slot, State::Ready);
    ASSERT_TRUE(next.Inputs(Entries(0, {1001})));
    // Frame 1001 was also queued for the client before. A size of 1 shows that it is accepted anew
    // and that nothing older is left beside it.
    ASSERT_TRUE(RunUntil(0.5, [&] { return Queued(slot, 0).size() == 1; }));
    EXPECT_EQ(m_server->GetFence(slot, 0), 0u);
}

TEST_F(GameServerTest, ASnapshotTooLargeForItsChannelIsNotSentAndWarnedOnce) {
    // 64 clients of four spectators: a player table of 256 rows.
    GameSceneConfig crowd;
    crowd.numClients = GameSceneConfig::kMaxClients;
    for (u32 c = 0; c < crowd.numClients; ++c) {
        crowd.clients[c] = Players(4);
        crowd.clients[c].clientId = 1000 + c;
        for (GameClientPlayer& p : crowd.clients[c].players) p.spectator = true;
    }
    GameVehicleSystem& vehicles = *m_scope.New<GameVehicleSystem>(m_scope, 8, nullptr, nullptr, false);
    GameClient* noClient = nullptr;
    // Step hands m_gameplay to Send, so setting the table here is enough to make each following
    // snapshot large.
    m_gameplay.m_playerSystem = m_scope.New<PlayerSystem>(m_scope, m_gameplay, crowd, noClient, vehicles,
                                                          PlayerRandom{&GameServerTestDraw, nullptr});
    test::ScriptedClient& c = Join();
    const int slot = c.Kit().GetClientIndex();
    test::LogCapture log;
    Drive(c, slot, State::Ready);
    const u32 bytes = m_server->LastSnapshotBytes();
    // The size must lie between the two limits: too large for the regular snapshots' channel, but
    // small enough for the initial state's.
    ASSERT_GT(bytes, kUnreliableBlockBytes);
    ASSERT_LE(bytes, kReliableBlockBytes);
    ASSERT_TRUE(RunUntil(1.0, [&] { return c.Count(NetMessage::FullGameSnapshot) == 1; }));
    EXPECT_EQ(c.received.back().channel, 1);  // the initial state fits its channel

    // 50 steps are 0.5 s, in which about five snapshots fall due. None arrives, and the warning
    // still appears only once.
    for (int i = 0; i < 50; ++i) Step();
    EXPECT_EQ(c.Count(NetMessage::FullGameSnapshot), 1);
    EXPECT_EQ(log.Count("Snapshot of " + std::to_string(bytes) + " bytes not sent to client 0"), 1);
    // The player system belongs to m_scope, so the pointer is taken back before the members are
    // destroyed.
    m_gameplay.m_playerSystem = nullptr;
}

}  // namespace
}  // namespace tavik
