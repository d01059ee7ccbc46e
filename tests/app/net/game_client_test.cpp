// The game client against a scripted server on 127.0.0.1: its way through
// the connection states, the inputs it queues and sends, and the replays it
// hands a reprediction.
#include "net/game_client.h"

#include <gtest/gtest.h>

#include <vector>

#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "app/net/net_peers.h"
#include "support/harness.h"
#include "tavik/phys/fixed_time_stepper.h"
#include "vehicle/game_vehicle.h"

namespace tavik {
namespace {

// A constant draw makes whatever the player system takes from it the same on each run.
u32 GameClientTestDraw(void*) { return 0; }

class GameClientTest : public ::testing::Test {
protected:
    GameClientTest() {
        // The callback gets no captures, so the list of accepted times travels as the user
        // pointer. Each accepted snapshot leaves its simulation time there, which is how the tests
        // see what was offered.
        m_accept.user = &m_accepted;
        m_accept.call = [](void* user, BitStream<0>&, double time) {
            static_cast<std::vector<double>*>(user)->push_back(time);
            return true;
        };
        GameClientConfig config;
        config.clientId = m_client->GetClientId();
        // Two local players on controllers 0 and 1. The configuration is set before any test
        // connects, because the client announces it to the server on its way in.
        config.numPlayers = 2;
        config.players[0] = {0, false};
        config.players[1] = {1, false};
        m_client->SetClientConfig(config);
    }

    void Step(double dt = 0.01) {
        m_time += dt;
        // The client updates before the server pumps, so whatever the server sends in a step
        // reaches the client in a later update at the earliest.
        m_client->Update(m_time, &m_clock, m_accept);
        m_server.Pump(m_time);
    }
    bool RunUntil(double seconds, const std::function<bool()>& done) {
        // Time is the test's own, not the wall clock: one second is about a hundred steps of 10
        // ms. A step is taken before the first check, so a condition that already holds still
        // costs one.
        for (const double end = m_time + seconds; m_time < end;) {
            Step();
            if (done()) return true;
        }
        return false;
    }
    // The default of 6 s leaves room for clock synchronisation: ten requests at least 0.35 s apart
    // take over 3.1 s by themselves.
    bool RunTo(GameClient::State state, double seconds = 6.0) {
        return RunUntil(seconds, [&] { return m_client->GetState() == state; });
    }
    void Connect() {
        ASSERT_TRUE(m_client->Connect("127.0.0.1", std::to_string(m_server.Address().GetPort()).c_str()));
    }
    void SendSceneConfig(const char* scene) {
        GameSceneConfig config;
        config.scene = scene;
        // The buffer has room for the largest reliable block, but the send below passes just the
        // bytes that were written.
        std::vector<u64> words(kReliableBlockBytes / 8);
        BitStream<1> out(words.data(), u32(words.size()));
        ASSERT_TRUE(WriteSceneConfigBlock(out, config));
        ASSERT_TRUE(m_server.SendBlock(NetMessage::SceneConfig, 1, words.data(), BitStreamBlockBytes(out)));
    }
    // On the reliable channel, as the initial state goes; a racing client's
    // come on the unreliable one.
    void SendSnapshot(double simulationTime, int channel = NetConfig::kReliableChannel) {
        const u64 word = 0;
        ASSERT_TRUE(m_server.SendBlock(NetMessage::FullGameSnapshot, channel, &word, 8, [&](yojimbo::Message& m) {
            SnapshotData& d = *GetMessageData<ImplFullGameSnapshotMessage>(&m);
            // The server stamps with the same m_time the client runs on. Several snapshots sent
            // without a step between them share a server time and differ in simulation time alone.
            d.serverTime = m_time;
            d.simulationTime = simulationTime;
        }));
    }
    void ToLoading() {
        Connect();
        ASSERT_TRUE(RunTo(GameClient::WaitingForSceneConfig));
        SendSceneConfig("ring");
        ASSERT_TRUE(RunTo(GameClient::LoadingScene, 1.0));
    }
    void ToWaitingForInitialState() {
        ToLoading();
        // Full progress is what lets the client leave LoadingScene. No scene is really loaded
        // here.
        m_client->SetLoadProgress(1.0f);
        ASSERT_TRUE(RunTo(GameClient::WaitingForInitialState, 1.0));
    }
    // Local player p's first vehicle field at value v this frame.
    void Press(UserInputs& inputs, u32 p, u32 v) {
        u64 image[3] = {};
        BitStream<1> out(image, 3);
        // The value goes through the same packed form a real input uses: eight bits written to a
        // zeroed image, then read back into the player's input. Values above 255 do not fit.
        out.WriteBits(v, 8);
        BitStream<0> in(image, 3);
        inputs.DeserializeUserInput(p, in, false);
    }
    std::vector<u32> QueuedFrames(u32 player) const {
        std::vector<u32> frames;
        const InputQueue& q = m_client->GetInputQueue(player);
        for (u32 i = 0; i < q.Size(); ++i) frames.push_back(q[i].frame);
        return frames;
    }

    std::vector<u8> m_block = std::vector<u8>(16u << 20);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "client"};
    NetConfig m_net = test::LoopbackNetConfig();
    // The client and the server both take the time, the scope and the net configuration as they
    // are built, so these must stay declared above them.
    double m_time = 100.0;
    GameClient* m_client = m_scope.New<GameClient>(m_scope, m_net, m_time);
    test::ScriptedServer m_server{m_scope, m_net, m_time};
    FixedTimeStepper m_clock{1.0 / 60.0, 0, 0.0};
    std::vector<double> m_accepted;
    GameClient::AcceptState m_accept;
};

TEST_F(GameClientTest, SynchronisesItsClockThenAnnouncesItsPlayersOnce) {
    // A port that is not a number is refused, and the real connection after it shows that the
    // refusal leaves the client usable.
    EXPECT_FALSE(m_client->Connect("127.0.0.1", "port"));
    Connect();
    ASSERT_TRUE(RunTo(GameClient::ClockSyncing, 1.0));
    ASSERT_TRUE(RunTo(GameClient::WaitingForSceneConfig));
    // Two more steps give a second announcement the chance to appear before the count of one is
    // checked.
    Step();
    Step();

    std::vector<u64> requests;
    for (const test::NetReceived& r : m_server.received)
        if (r.type == NetMessage::TimeRequest) requests.push_back(r.time.values[0]);
    ASSERT_GE(requests.size(), 10u);  // fewer samples never reach the goal
    // The stamps are in microseconds, so this asks for at least 0.35 s between requests.
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_GE(requests[i] - requests[i - 1], 350000u);
    ASSERT_EQ(m_server.Count(NetMessage::ClientConnected), 1);
    const GameClientConfig& announced = m_server.Last(NetMessage::ClientConnected)->config;
    EXPECT_EQ(announced.clientId, m_client->GetClientId());
    EXPECT_EQ(announced.numPlayers, 2u);
    EXPECT_EQ(announced.players[1].localController, 1);
}

TEST_F(GameClientTest, TakesASceneConfigurationOnlyWhileWaitingForIt) {
    Connect();
    // Without time answers the confidence cannot grow, which holds the client in ClockSyncing
    // while the configuration arrives.
    m_server.answerTime = false;  // stays ClockSyncing
    ASSERT_TRUE(RunTo(GameClient::ClockSyncing, 1.0));
    {
        test::LogCapture log;
        SendSceneConfig("ring");
        EXPECT_TRUE(RunUntil(1.0, [&] { return log.Has("state machine failure"); }));
        EXPECT_EQ(m_client->GetState(), GameClient::ClockSyncing);
        GameSceneConfig config;
        EXPECT_FALSE(m_client->GetSceneConfig(config));
    }
    m_server.answerTime = true;
    ASSERT_TRUE(RunTo(GameClient::WaitingForSceneConfig));
    // The configuration is sent again because the early one was dropped, not kept for later.
    SendSceneConfig("ring");
    ASSERT_TRUE(RunTo(GameClient::LoadingScene, 1.0));
    GameSceneConfig config;
    ASSERT_TRUE(m_client->GetSceneConfig(config));
    EXPECT_STREQ(config.scene.c_str(), "ring");
}

TEST_F(GameClientTest, AGarbageConfigurationDisconnects) {
    Connect();
    ASSERT_TRUE(RunTo(GameClient::WaitingForSceneConfig));
    test::LogCapture log;
    // Four words are the 32 bytes named in the log line. After the refusal both the state and the
    // transport must be disconnected, and no half-read configuration may be handed out.
    const u64 garbage[4] = {0x1234, 0x5678, ~0ull, 42};
    ASSERT_TRUE(m_server.SendBlock(NetMessage::SceneConfig, 1, garbage, sizeof garbage));
    EXPECT_TRUE(RunTo(GameClient::Disconnected, 1.0));
    EXPECT_TRUE(log.Has("Scene configuration of 32 bytes refused; disconnecting"));
    EXPECT_TRUE(m_client->Transport().IsDisconnected());
    GameSceneConfig config;
    EXPECT_FALSE(m_client->GetSceneConfig(config));
}

TEST_F(GameClientTest, SendsEachLoadingProgressOnceAndWaitsForTheStateAtOne) {
    ToLoading();
    {
        test::LogCapture log;
        SendSnapshot(1.0);  // too early
        EXPECT_TRUE(RunUntil(1.0, [&] { return log.Has("state machine failure"); }));
        EXPECT_TRUE(m_accepted.empty());
    }
    m_client->SetLoadProgress(0.5f);
    // Ten steps with unchanged progress must still give one message. The value is scaled to a byte
    // and cut: 0.5 * 255 = 127.5 becomes 127.
    for (int i = 0; i < 10; ++i) Step();
    ASSERT_EQ(m_server.Count(NetMessage::LoadingProgress), 1);
    EXPECT_EQ(m_server.Last(NetMessage::LoadingProgress)->progress, 127u);
    EXPECT_EQ(m_client->GetState(), GameClient::LoadingScene);

    m_client->SetLoadProgress(1.0f);
    ASSERT_TRUE(RunTo(GameClient::WaitingForInitialState, 1.0));
    // It leaves with a later packet: packets go out once a tick.
    EXPECT_TRUE(RunUntil(0.5, [&] { return m_server.Count(NetMessage::LoadingProgress) == 2; }));
    EXPECT_EQ(m_server.Count(NetMessage::LoadingProgress), 2);
    EXPECT_EQ(m_server.Last(NetMessage::LoadingProgress)->progress, 255u);

    // The first snapshot sets the clock ahead of the server's state.
    SendSnapshot(5.0);
    ASSERT_TRUE(RunTo(GameClient::Ready, 1.0));
    EXPECT_EQ(m_accepted, std::vector<double>{5.0});
    // The clock ends past 5.0 because it is set ahead by the prediction window, so that inputs
    // made now are in time for the server.
    EXPECT_GT(m_clock.m_time.simulatedTime, 5.0);
}

// A slow frame finds several snapshots waiting: each corrects the clock, and
// only the newest is repredicted; one out of order is dropped.
TEST_F(GameClientTest, OfSeveralWaitingSnapshotsOnlyTheNewestIsOffered) {
    ToWaitingForInitialState();
    SendSnapshot(5.0);
    ASSERT_TRUE(RunTo(GameClient::Ready, 1.0));
    m_accepted.clear();
    for (double t : {5.1, 5.3, 5.2, 5.4}) SendSnapshot(t, NetConfig::kUnreliableChannel);
    // The server is pumped without a client update, so all four snapshots are on their way before
    // the client reads. With Step here the client could take them in separate updates.
    m_server.Pump(m_time);
    // One update reads them all.
    ASSERT_TRUE(RunUntil(1.0, [&] { return !m_accepted.empty(); }));
    // 5.2 comes after 5.3 and is dropped as out of order. Of 5.1, 5.3 and 5.4, which remain, the
    // last is offered.
    EXPECT_EQ(m_accepted, std::vector<double>{5.4});
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_EQ(m_accepted, std::vector<double>{5.4});
}

TEST_F(GameClientTest, QueuesOnlyChangesAndTrimsThemAfterFifteenFrames) {
    struct Push {
        u32 frame, value;
    };
    struct Case {
        const char* name;
        std::vector<Push> pushes;
        std::vector<u32> queued;
    } cases[] = {
        {"unchanged, long after", {{20, 1}, {21, 1}, {40, 1}, {90, 1}}, {20}},
        {"a change trims what is 15 frames old", {{20, 1}, {30, 2}, {35, 3}, {45, 4}}, {35, 45}},
        {"15 frames exactly", {{20, 1}, {35, 2}}, {35}},
        {"below frame 15 only the newest stays", {{3, 1}, {5, 2}, {9, 3}}, {9}},
        {"a clock started again drops the old scene's", {{900, 1}, {901, 2}, {10, 2}}, {10}},
        {"and so when unchanged", {{900, 1}, {10, 1}, {11, 1}}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh client for each row, because queued inputs would otherwise carry over into the
        // next one.
        GameClient& client = *m_scope.New<GameClient>(m_scope, m_net, m_time);
        GameClientConfig config = m_client->GetClientConfig();
        client.SetClientConfig(config);
        for (const Push& p : c.pushes) {
            UserInputs inputs(2);
            Press(inputs, 0, p.value);
            client.SetUserInputs(inputs, p.frame);
        }
        std::vector<u32> frames;
        for (u32 i = 0; i < client.GetInputQueue(0).Size(); ++i) frames.push_back(client.GetInputQueue(0)[i].frame);
        EXPECT_EQ(frames, c.queued);
        EXPECT_EQ(client.GetInputQueue(1).Size(), 1u);  // never changed
    }
}

TEST_F(GameClientTest, EverySendRepeatsTheQueueAtMostSixtyTimesASecond) {
    ToWaitingForInitialState();
    // The client may already have sent inputs on its way here, so the checks count from this
    // point.
    const int before = m_server.Count(NetMessage::UserInput);
    UserInputs inputs(2);
    Press(inputs, 1, 7);
    m_client->SetUserInputs(inputs, 40);
    Press(inputs, 0, 3);
    m_client->SetUserInputs(inputs, 41);

    // The sends fall at 20, 40 and 60 ms. The step to 30 ms is 10 ms after the last send, less
    // than the 16.7 ms of a sixtieth, and sends nothing.
    Step(0.02);
    Step(0.01);  // within 1/60 s of the last send
    EXPECT_EQ(m_server.Count(NetMessage::UserInput), before + 1);
    Step(0.01);
    Step(0.02);
    EXPECT_EQ(m_server.Count(NetMessage::UserInput), before + 3);
    // Player 0's entries first, each player's oldest first.
    const std::vector<std::pair<u32, u32>> entries = {{40, 0}, {41, 0}, {40, 1}};
    EXPECT_EQ(m_server.Last(NetMessage::UserInput)->Entries(), entries);
    // Sending takes nothing out of the queue. Entries leave when a later change trims them, so
    // they are repeated until then.
    EXPECT_EQ(QueuedFrames(0), (std::vector<u32>{40, 41}));
}

TEST_F(GameClientTest, ReplaysBeginWithTheInputInEffectAtTheFirstFrame) {
    ToLoading();
    GameSceneConfig cfg;
    cfg.numClients = 2;
    // Another client's player comes first, so a local player's number need not equal its user
    // number in the race. The lookups below must translate it.
    cfg.clients[0].clientId = 77;
    cfg.clients[0].numPlayers = 1;
    cfg.clients[1] = m_client->GetClientConfig();
    cfg.raceRules.numRacers = 3;
    GameplayData data;
    GameVehicleSystem& vehicles = *m_scope.New<GameVehicleSystem>(m_scope, 8, nullptr, nullptr, false);
    const PlayerSystem& players = *m_scope.New<PlayerSystem>(m_scope, data, cfg, m_client, vehicles,
                                                             PlayerRandom{&GameClientTestDraw, nullptr});
    const s32 user0 = players.FindPlayerByClient(m_client->GetClientId(), 0);
    const s32 user1 = players.FindPlayerByClient(m_client->GetClientId(), 1);
    ASSERT_GE(user0, 0);
    ASSERT_GE(user1, 0);

    UserInputs inputs(2);
    u64 neutral = 0;
    {
        u64 words[3] = {};
        BitStream<1> out(words, 3);
        inputs.SerializeUserInput(1, out);
        // Player 1 is never pressed, so its expected value is read from an untouched input and not
        // assumed to be zero.
        neutral = words[0] & 0xFF;
    }
    // All four changes survive: at frame 120 the trim limit is 105, below the oldest entry at 110.
    // Player 1 gets a single entry, at 110.
    for (const auto& [frame, value] : std::vector<std::pair<u32, u32>>{{110, 1}, {113, 2}, {115, 3}, {120, 4}}) {
        Press(inputs, 0, value);
        m_client->SetUserInputs(inputs, frame);
    }
    struct Row {
        u32 frame;
        s32 user;
        u64 value;
        bool reset;
    };
    struct Case {
        u32 first, last;
        std::vector<Row> rows;
    } cases[] = {
        {112, 116, {{112, user0, 1, true}, {112, user1, neutral, true}, {113, user0, 2, false}, {115, user0, 3, false}}},
        {113, 114, {{113, user0, 2, false}, {113, user1, neutral, true}}},
        {109, 120, {}},  // both players' first entries are at 110
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        Scope frame(m_scope, "frame");
        const ArrayView<const ControllerFrame> frames = m_client->GetControllerReplays(frame, c.first, c.last, &players);
        std::vector<Row> rows;
        // The frames are flattened to one row per replay, which checks the order of ticks and of
        // users within a tick together.
        for (const ControllerFrame& f : frames)
            for (const ControllerReplay& r : f.replays) rows.push_back({f.tick, s32(r.user), r.input[0] & 0xFF, r.reset});
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].frame, c.rows[i].frame) << i;
            EXPECT_EQ(rows[i].user, c.rows[i].user) << i;
            EXPECT_EQ(rows[i].value, c.rows[i].value) << i;
            EXPECT_EQ(rows[i].reset, c.rows[i].reset) << i;
        }
    }
    Scope frame(m_scope, "frame");
    EXPECT_EQ(m_client->GetControllerReplays(frame, 12, 16, nullptr).Size(), 0u);
}

TEST_F(GameClientTest, HandedInStatesAreOfferedOnceInArrivalOrder) {
    std::vector<double> offered;
    GameClient::AcceptState accept;
    accept.user = &offered;
    accept.call = [](void* user, BitStream<0>& state, double time) {
        // The payload byte is added to the time, so one number shows that the right state came
        // with the right time: 5 + 0 to 5 + 3 gives 5, 6, 7 and 8.
        static_cast<std::vector<double>*>(user)->push_back(time + double(state.ReadBits(8)));
        // Even a refused state is not offered a second time, which the last update confirms.
        return false;
    };
    const u64 word[1] = {5};
    // Fills each slot, so that the next state has nowhere to go and is refused.
    for (u32 i = 0; i < GameClient::kStateSlots; ++i) EXPECT_TRUE(m_client->ReceiveState(word, 1, double(i)));
    {
        test::LogCapture log;
        EXPECT_FALSE(m_client->ReceiveState(word, 1, 9.0));
        std::vector<u64> tooLarge(GameClient::kStateWords + 1);
        // This update empties the slots. Without it the oversized state could be refused for lack
        // of a slot, and its size would go untested.
        m_client->Update(m_time, nullptr, accept);
        EXPECT_FALSE(m_client->ReceiveState(tooLarge.data(), u32(tooLarge.size()), 1.0));
        EXPECT_EQ(log.Count("dropped"), 2);
    }
    EXPECT_EQ(offered, (std::vector<double>{5, 6, 7, 8}));
    m_client->Update(m_time + 0.1, nullptr, accept);
    EXPECT_EQ(offered.size(), 4u);
}

}  // namespace
}  // namespace tavik
