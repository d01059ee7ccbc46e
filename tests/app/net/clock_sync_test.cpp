// The clock estimate, the ping filter and the snapshot clock correction,
// alone and over the kit's simulator on loopback.
#include "net/clock_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/yojimbo_net_fixture.h"
#include "net/game_client.h"
#include "net/net_config.h"
#include "net/net_messages.h"
#include "net/net_transport.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/phys/fixed_time_stepper.h"

namespace tavik {
namespace {

// Rounds to the nearest microsecond, because truncating could lose one when a decimal time has no
// exact double. The time must not be negative, as the result is unsigned.
u64 Micros(double s) { return u64(std::llround(s * 1e6)); }

NetConfig SyncLoopbackConfig() {
    NetConfig config;
    std::snprintf(config.bindAddress, sizeof config.bindAddress, "127.0.0.1");
    return config;
}

struct ClockSync : ::testing::Test {
    // The correction counter is global, not a member of the objects under test, so it is reset on
    // both sides of a test: before, to drop what an earlier test left, and after, so that nothing
    // leaks into tests outside this fixture.
    ClockSync() { ResetClockSyncGlobals(); }
    ~ClockSync() override { ResetClockSyncGlobals(); }
    ClockSyncClient sync;
    PingFilter ping;
};

TEST_F(ClockSync, TwoSamplesOneAndThreeMilliseconds) {
    EXPECT_TRUE(sync.AddSample(0.001f, 0));
    EXPECT_TRUE(sync.AddSample(0.003f, 0));
    // Both inliers (median 2 ms, spread sqrt 2 ms): the three means of 1 and 3 ms.
    const double geometric = std::sqrt(0.001 * 0.003);
    // The geometric mean is 1.732 ms and counts twice, so the estimate is (2 + 2 * 1.732) / 3 =
    // 1.821 ms, clearly apart from the plain mean of 2 ms.
    EXPECT_NEAR(sync.offsetEstimate, (0.002 + 2 * geometric) / 3, 1e-7);
    EXPECT_NEAR(sync.confidence, (0.2f + 1) * 0.35f + 0.3f, 1e-6);
    // A third sample far out is no inlier.
    sync.AddSample(0.5f, 0);
    // The 0.2 stands for two inliers at a tenth each and does not grow with the outlier, while the
    // share of inliers falls from 1 to 2/3. Confidence drops from 0.72 to about 0.603.
    EXPECT_NEAR(sync.confidence, (0.2f + 2.0f / 3) * 0.35f + 0.3f, 1e-6);
}

TEST_F(ClockSync, FirstAnswerConfidence) {
    // The error term loses its full 0.3 by 10 ms: an error of 0 gives 0.685, 2 ms gives 0.625, and
    // 20 ms or 0.999 s both give 0.385. From one second on, in either direction, confidence is
    // zero, yet the offset is still taken.
    const float errors[] = {0, 0.002f, -0.005f, 0.02f, 0.999f, 1.0f, -3.0f};
    for (float e : errors) {
        SCOPED_TRACE(e);
        // Without the reset the earlier samples would stay in the window and the 0.1 for a single
        // sample would no longer hold.
        sync.Reset();
        sync.AddSample(0.25f, e);
        const float expected =
            std::fabs(e) < 1 ? (0.1f + 1) * 0.35f + (1 - std::fmin(std::fabs(e) * 100, 1.0f)) * 0.3f : 0.0f;
        EXPECT_NEAR(sync.confidence, expected, 1e-6);
        EXPECT_NEAR(sync.offsetEstimate, 0.25f, 1e-6);
    }
}

TEST_F(ClockSync, AnswersRestartTheWindowAndLowerTheGoal) {
    double now = 50.0;
    auto answer = [&] {
        now += 0.35;
        TimeRequestData a;
        // Value 0 is the server's time, value 1 the client's own send time and value 2 the error
        // of the client's guess. The send time lies 80 ms back, which makes the round trip 0.08 s.
        a.values[0] = Micros(now + 0.2);
        a.values[1] = Micros(now - 0.08);
        a.values[2] = 0;
        sync.Receive(a, now, ping);
    };
    for (int i = 0; i < 20; ++i) answer();
    EXPECT_EQ(sync.numOffsets, 20u);
    EXPECT_FLOAT_EQ(sync.confidenceGoal, 0.98f);
    EXPECT_GE(sync.confidence, 0.98f);
    EXPECT_NEAR(sync.lastRoundTrip, 0.08f, 1e-6);
    EXPECT_NEAR(sync.offsetEstimate, 0.24f, 1e-5);  // 0.2 ahead, 0.04 back each way
    // Twenty samples fill the window, so the twenty-first starts it again with itself as the first
    // sample and lowers the goal by 0.05.
    answer();
    EXPECT_EQ(sync.numOffsets, 1u);
    EXPECT_NEAR(sync.confidenceGoal, 0.93f, 1e-6);
    for (int i = 0; i < 20 * 20; ++i) answer();
    // After 421 answers the window has restarted 21 times. Steps of 0.05 from 0.98 would pass
    // below zero, so this checks the floor of 0.1.
    EXPECT_NEAR(sync.confidenceGoal, 0.1f, 1e-6);
    EXPECT_EQ(ping.count, PingFilter::kMaxSamples);
    EXPECT_NEAR(ping.filteredPing, 0.08f, 1e-6);
}

TEST_F(ClockSync, AnAnswerNotSentBeforeNowIsDropped) {
    // A send time equal to now counts as wrong too, since it would mean a round trip of zero.
    // Neither filter may take a sample from such an answer.
    for (double sentAfter : {0.0, 0.5}) {
        SCOPED_TRACE(sentAfter);
        TimeRequestData a;
        a.values[1] = Micros(10.0 + sentAfter);
        test::LogCapture log;
        sync.Receive(a, 10.0, ping);
        EXPECT_TRUE(log.Has("Time answer"));
        EXPECT_EQ(sync.numOffsets, 0u);
        EXPECT_EQ(ping.count, 0u);
    }
}

TEST_F(ClockSync, RequestValues) {
    sync.offsetEstimate = 0.25f;
    sync.lastRoundTrip = 0.08f;
    TimeRequestData r;
    sync.MakeRequest(3.0, r);
    EXPECT_EQ(r.values[0], 3000000u);
    // The second value is the client's guess of the server's clock when the request arrives: now,
    // plus the offset, plus half the round trip. Here that is 3.0 + 0.25 + 0.04 = 3.29 s.
    EXPECT_EQ(r.values[1], 3000000u + 250000u + 40000u);
    EXPECT_EQ(r.values[2], 0u);
    EXPECT_EQ(sync.lastRequestTime, 3.0);
}

TEST_F(ClockSync, ThePingWindowTrimsItsEndsInTurn) {
    // The window is kept sorted, so index 0 is the smallest sample and index 120 the largest.
    // These 121 samples fill it without trimming.
    for (int i = 1; i <= 121; ++i) ping.AddSample(float(i));
    EXPECT_EQ(ping.count, 121u);
    EXPECT_FLOAT_EQ(ping.window[0], 1);
    ping.AddSample(0.5f);  // the largest goes
    EXPECT_EQ(ping.count, 121u);
    EXPECT_FLOAT_EQ(ping.window[0], 0.5f);
    EXPECT_FLOAT_EQ(ping.window[120], 120);
    // The window held 0.5 and 1 to 120. Adding 500 now costs the smallest, 0.5, so 1 is back in
    // front. Taking the ends in turn keeps a run of high or low samples from being cut from one
    // side alone.
    ping.AddSample(500);  // then the smallest
    EXPECT_FLOAT_EQ(ping.window[0], 1);
    EXPECT_FLOAT_EQ(ping.window[120], 500);
    ping.AddSample(0.25f);  // the largest again
    EXPECT_FLOAT_EQ(ping.window[0], 0.25f);
    EXPECT_FLOAT_EQ(ping.window[120], 120);
}

// A client in its snapshot states, with a 1/60 s clock.
struct Snapshots : ClockSync {
    std::vector<u8> memory = std::vector<u8>(16u << 20);
    // The members depend on each other in declaration order: the allocator points into the memory,
    // the scope draws on the allocator, and the client is built in the scope. Moving one above
    // what it uses would read an unbuilt member.
    StackAlloc alloc{memory.data(), memory.size()};
    Scope scope{alloc, "client"};
    NetConfig config = SyncLoopbackConfig();
    GameClient* client = scope.New<GameClient>(scope, config, 0.0);
    FixedTimeStepper clock{1.0 / 60, 0, 0};
    u64 word = 0;
    BitStream<0> block{&word, 1};
    std::vector<double> accepted;
    // The callback is a plain function with a user pointer, so the lambda captures nothing and
    // reaches the fixture through the pointer given first. Returning true accepts the state.
    GameClient::AcceptState accept{this, [](void* u, BitStream<0>&, double s) {
                                       static_cast<Snapshots*>(u)->accepted.push_back(s);
                                       return true;
                                   }};

    bool Snapshot(double serverTime, double simulationTime, double now) {
        return sync.FixDeltaError(*client, SnapshotData{serverTime, simulationTime}, block, now, clock, accept);
    }
    // Ready with a 50 ms window (a ping of 50 ms, no deviation).
    void MakeReady() {
        client->AddPingSample(0.05f);
        client->m_state = GameClient::WaitingForInitialState;
        // The first snapshot takes the client from waiting to Ready and sets the clock. Its server
        // time equals now, so it asks for no sync correction, and the record is then cleared so
        // that tests see their own snapshots alone.
        ASSERT_TRUE(Snapshot(10.0, 5.0, 10.0));
        accepted.clear();
    }
};

TEST_F(Snapshots, OnlyWaitingOrReadyClientsTakeThem) {
    client->m_state = GameClient::ClockSyncing;
    test::LogCapture log;
    EXPECT_FALSE(Snapshot(1.0, 1.0, 1.0));
    EXPECT_TRUE(log.Has("state machine failure"));
    EXPECT_TRUE(accepted.empty());
}

TEST_F(Snapshots, TheFirstSetsTheClockAWindowAhead) {
    MakeReady();
    EXPECT_EQ(client->m_state, GameClient::Ready);
    EXPECT_FLOAT_EQ(client->m_predictionWindow, 0.05f);
    // round(0.05 * 60) = 3 ticks ahead of 5 s.
    EXPECT_DOUBLE_EQ(clock.m_time.simulatedTime, 3.0 / 60 + 5.0);
    // The step count is set to match the time, 5.05 s * 60 = 303, and not just advanced by the
    // three ticks of lead.
    EXPECT_EQ(clock.m_time.totalSteps, 303u);
    EXPECT_EQ(clock.m_time.accumulator, 0);
    EXPECT_FLOAT_EQ(client->GetTimeScale(), 1.0f);
}

TEST_F(Snapshots, OrderAndFasterThanLight) {
    MakeReady();
    EXPECT_TRUE(Snapshot(10.1, 5.0, 10.1));  // the same simulation time is taken
    {
        test::LogCapture log;
        EXPECT_FALSE(Snapshot(10.2, 4.9, 10.2));
        EXPECT_TRUE(log.Has("Dropping out of order packet!"));
    }
    EXPECT_EQ(accepted, (std::vector<double>{5.0}));
    test::LogCapture log;
    const float before = sync.offsetEstimate;
    // The server time is 0.2 s later than local time plus offset, which no real delay can give, so
    // the whole 0.2 s goes to the offset. The snapshot itself is still accepted.
    EXPECT_TRUE(Snapshot(10.5, 5.1, 10.3));  // sent 0.2 s after it arrived
    EXPECT_TRUE(log.Has("Faster than light packet, correcting clock sync by 200.00ms"));
    EXPECT_NEAR(sync.offsetEstimate, before + 0.2f, 1e-5);
}

TEST_F(Snapshots, LeadsAndResets) {
    struct Case {
        const char* name;
        // The target lead is the 50 ms window, and the logged figure is the distance from it: a
        // lead of -0.4 s is 450 ms short, a lead of 1.0 s is 950 ms over.
        double lead;  // clock minus simulation time
        s32 counterBefore;
        bool reset;
        float rate;
        const char* line;
    } cases[] = {
        {"in the window", 0.05, 0, false, 1.0f, nullptr},
        {"behind by 0.4 s", -0.4, 0, false, 1.1f, "We've dropped 450ms worth of time!"},
        {"behind by 0.6 s", -0.6, 0, true, 1.0f, "Resetting local clock"},
        {"far ahead", 1.0, 0, false, 1.0f, "We've added 950ms worth of time!?"},
        {"far ahead past 12 corrections", 1.0, 12, true, 1.0f, "Resetting local clock"},
        {"counter above 6, a little ahead", 0.05, 8, false, 1.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The globals are cleared first and the row's counter is set below. In the other order the
        // counter would be lost.
        ResetClockSyncGlobals();
        client->m_state = GameClient::Ready;
        client->m_predictionWindow = 0;
        client->m_lastSnapshotTime = 0;
        client->m_ping = PingFilter();
        client->AddPingSample(0.05f);
        GetClockSyncGlobals().corrections = c.counterBefore;
        clock.m_time.simulatedTime = 20.0 + c.lead;
        test::LogCapture log;
        ASSERT_TRUE(Snapshot(30.0, 20.0, 30.0));
        if (c.line) {
            EXPECT_TRUE(log.Has(c.line));
        }
        EXPECT_EQ(log.Has("Resetting local clock"), c.reset);
        if (c.reset) {
            // A reset puts the clock three ticks ahead of the snapshot, at 20.05 s, and clears the
            // counter. Otherwise the clock is left alone and only the rate may change.
            EXPECT_DOUBLE_EQ(clock.m_time.simulatedTime, 20.0 + 3.0 / 60);
            EXPECT_EQ(GetClockSyncGlobals().corrections, 0);
        } else {
            EXPECT_DOUBLE_EQ(clock.m_time.simulatedTime, 20.0 + c.lead);
        }
        EXPECT_NEAR(client->GetTimeScale(), c.rate, 1e-6);
        EXPECT_LE(client->GetTimeScale(), 1.1f + 1e-6f);
    }
    // The counter above 6 with a lead right at the bound: the rate stays near 1.
    EXPECT_EQ(GetClockSyncGlobals().corrections, 7);
}

// A server answering time requests with a clock 250 ms ahead, over the
// kit's simulator.
struct OverTheKit : ClockSync {
    test::YojimboNet net;
    NetConfig config = SyncLoopbackConfig();
    std::vector<u8> memory = std::vector<u8>(1u << 20);
    StackAlloc alloc{memory.data(), memory.size()};
    Scope scope{alloc, "net"};
    NetServer* server = NetServer::New(scope, config, 0, net.time);
    NetClient* client = NetClient::New(scope, config, net.time);
    static constexpr double kAhead = 0.25;

    void Connect(float latency, float jitter) {
        net.servers.push_back(&server->Kit());
        net.clients.push_back(&client->Kit());
        server->Start();
        client->Connect(server->Kit().GetAddress());
        // Delay and jitter are set after the connection stands, so the handshake runs without
        // them. Both ends get the delay, which makes 40 ms a round trip of about 80 ms.
        ASSERT_TRUE(net.RunUntil(2.0, [&] { return client->Kit().IsConnected(); }));
        for (yojimbo::Client* c : net.clients) c->SetLatency(latency), c->SetJitter(jitter);
        server->Kit().SetLatency(latency);
        server->Kit().SetJitter(jitter);
    }
    void Answer() {
        yojimbo::Server& kit = server->Kit();
        while (yojimbo::Message* m = kit.ReceiveMessage(0, NetConfig::kUnreliableChannel)) {
            const TimeRequestData* request = GetMessageData<ImplTimeRequestMessage>(m);
            NetMessageHandle out;
            if (request && server->AllocateMessage(0, out, NetMessage::TimeRequest, 0)) {
                TimeRequestData& a = *GetMessageData<ImplTimeRequestMessage>(out.Get());
                a.values[0] = Micros(net.time + kAhead);
                // The client's stamp goes back unchanged, so the round trip is measured on the
                // client's clock alone. The error below needs the server time set first.
                a.values[1] = request->values[0];
                a.values[2] = a.values[0] - request->values[1];
                kit.SendMessage(0, NetConfig::kUnreliableChannel, out.Get());
                out = nullptr;
            }
            // The request data points into the message, so the release comes after its last use
            // and also runs when no answer could be allocated.
            kit.ReleaseMessage(0, m);
        }
    }
    // Requests every 0.1 s until count answers arrived or done holds.
    u32 Run(u32 count, bool stopAtGoal) {
        u32 answers = 0;
        double next = net.time;
        // The step limit ends the loop when answers stop coming, so a lost link fails the caller's
        // checks and does not hang.
        for (int steps = 0; steps < 20000 && answers < count; ++steps) {
            yojimbo::Client& kit = client->Kit();
            if (net.time >= next) {
                next = net.time + 0.1;
                NetMessageHandle out;
                if (client->AllocateMessage(out, NetMessage::TimeRequest, 0)) {
                    sync.MakeRequest(net.time, *GetMessageData<ImplTimeRequestMessage>(out.Get()));
                    kit.SendMessage(NetConfig::kUnreliableChannel, out.Get());
                    out = nullptr;
                }
            }
            // Both ends send before the step and receive after it. An answer queued by the server
            // therefore leaves with the next pass, which adds a little to the simulated delay.
            kit.SendPackets();
            server->Kit().SendPackets();
            net.Step();
            kit.ReceivePackets();
            server->Kit().ReceivePackets();
            Answer();
            while (yojimbo::Message* m = kit.ReceiveMessage(NetConfig::kUnreliableChannel)) {
                if (const TimeRequestData* a = GetMessageData<ImplTimeRequestMessage>(m)) {
                    sync.Receive(*a, net.time, ping);
                    ++answers;
                }
                kit.ReleaseMessage(m);
            }
            if (stopAtGoal && sync.confidence >= sync.confidenceGoal) break;
        }
        return answers;
    }
};

TEST_F(OverTheKit, TenAnswersOnASteadyLink) {
    Connect(40, 0);
    EXPECT_EQ(Run(10, false), 10u);
    // Ten inliers give 2 * 0.35 = 0.7, so the error term must supply 0.28 of its 0.3. That allows
    // an error of about 0.67 ms.
    EXPECT_GE(sync.confidence, 0.98f);
    EXPECT_NEAR(sync.offsetEstimate, kAhead, 0.001);
    EXPECT_NEAR(ping.filteredPing, 0.08f, 0.021f);
}

TEST_F(OverTheKit, AJitteryLinkStillEndsSynchronising) {
    Connect(40, 10);
    // A hundred answers are five windows of twenty, and four restarts bring the goal down from
    // 0.98 to 0.78, so a link too uneven for the first goal can still finish.
    const u32 answers = Run(100, true);
    EXPECT_LE(answers, 100u);
    EXPECT_GE(sync.confidence, sync.confidenceGoal);
    EXPECT_NEAR(sync.offsetEstimate, kAhead, 0.005);
}

}  // namespace
}  // namespace tavik
