// A networked race on 127.0.0.1 under loss and latency: a game server and
// three game clients (one with two local players, one in a child process),
// each on its own fixed-step clock, from connection to a stream of snapshots, with every
// client's inputs applied on the server at the frames they were made for.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "net/clock_sync.h"
#include "net/game_client.h"
#include "net/game_server.h"
#include "app/net/net_peers.h"
#include "support/harness.h"
#include "tavik/phys/fixed_time_stepper.h"
#include "vehicle/game_vehicle.h"

namespace tavik {
namespace {

using ServerState = GameServer::ClientState;

// A frame is shorter than a tick: 0.01 s is 0.6 of a 1/60 s step. Some frames therefore run no
// step and see the same frame number as the one before.
constexpr double kFrame = 0.01;
constexpr double kTick = 1.0 / 60.0;

// A random source that yields 0 each time, so nothing drawn from it varies between runs.
u32 NetworkRaceDraw(void*) { return 0; }

// Every input record's first field carries its frame's low byte.
void PressFrame(UserInputs& inputs, u32 user, u32 frame) {
    // The buffer starts at zero, so the fields after the first byte are read back as zeros. Frame
    // 300 is stored as 300 & 0xFF = 44.
    u64 image[3] = {};
    BitStream<1> out(image, 3);
    out.WriteBits(frame & 0xFF, 8);
    BitStream<0> in(image, 3);
    inputs.DeserializeUserInput(user, in, false);
}
// The reverse of PressFrame: it serializes the user's input and reads the low byte back, so a
// value can be followed from the client that made it to the server that applied it.
u64 FirstField(const UserInputs& inputs, u32 user) {
    u64 words[4] = {};
    BitStream<1> out(words, 4);
    inputs.SerializeUserInput(user, out);
    return words[0] & 0xFF;
}

struct RaceClient {
    RaceClient(Scope& scope, const NetConfig& net, double time, u32 players) {
        client = scope.New<GameClient>(scope, net, time);
        GameClientConfig config;
        config.clientId = client->GetClientId();
        config.numPlayers = players;
        for (u32 i = 0; i < players; ++i) config.players[i] = {s32(i), false};
        client->SetClientConfig(config);
        // The callback gets this object's address, so a RaceClient must not be moved or copied
        // once it is built.
        accept.user = this;
        accept.call = [](void* user, BitStream<0>&, double) {
            ++static_cast<RaceClient*>(user)->snapshots;
            return true;
        };
        // Delay in milliseconds and loss in percent. The simulator acts on what an end sends, and
        // the server is set up alike, so both directions suffer and a round trip takes about 100
        // ms.
        yojimbo::Client& kit = client->Transport();
        kit.SetLatency(50.0f);
        kit.SetJitter(10.0f);
        kit.SetPacketLoss(10.0f);
    }
    void Frame(double time) {
        // A handshake lost to the simulator is tried again, as a player would.
        if (client->Transport().ConnectionFailed()) client->Connect("127.0.0.1", port.c_str());
        // Read before Update, which is handed the clock. Inputs are recorded for this step first,
        // then Update runs, and the clock moves on last.
        const u32 frame = clock.m_time.totalSteps;
        UserInputs inputs(client->GetClientConfig().numPlayers);
        // The second local player gets frame + 1, so two players on one client hold different
        // values: 44 and 45 at frame 300. CheckInputs adds the same offset.
        for (u32 p = 0; p < inputs.numUsers; ++p) PressFrame(inputs, p, frame + p);
        if (client->GetState() >= GameClient::WaitingForInitialState) client->SetUserInputs(inputs, frame);
        client->Update(time, &clock, accept);
        if (client->GetState() == GameClient::LoadingScene) client->SetLoadProgress(1.0f);
        // The client's clock runs at the rate the client asks for, not at the plain frame time,
        // which is how it can draw closer to the server's clock.
        test::StepClock(clock, kFrame * client->GetTimeScale());
    }

    GameClient* client = nullptr;
    FixedTimeStepper clock{kTick, 0, 0.0};
    GameClient::AcceptState accept;
    int snapshots = 0;
    std::string port;
};

// A client in a child process, stepped in lock step with this one: each
// frame it is sent the time and answers with its state and snapshot count.
class ChildClient {
public:
    // Sent through the pipe as raw bytes. The child is a fork of this program, so both sides agree
    // on the layout.
    struct Report {
        s32 state = GameClient::Disconnected;
        s32 snapshots = 0;
    };

    // If a pipe or the fork fails, m_pid stays at or becomes -1 and Started returns false.
    ChildClient(const NetConfig& net, double time, const std::string& port) {
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            // The child must drop its copy of the write end. While it held one, its read would not
            // see the end of the pipe when the parent closes its own.
            close(down[1]);
            close(up[0]);
            // _exit leaves without running the exit handlers or flushing the output buffers
            // inherited from the test process.
            _exit(Run(net, time, port, down[0], up[1]));
        }
        close(down[0]);
        close(up[1]);
        m_down = down[1];
        m_up = up[0];
    }
    ~ChildClient() { Stop(); }
    bool Started() const { return m_pid > 0; }

    // One frame at time; false when the child did not answer within 5 s.
    bool Frame(double time) {
        // The parent waits for the answer before it goes on, so the child can neither run ahead
        // nor fall behind, and report describes this same frame.
        if (m_pid <= 0 || write(m_down, &time, sizeof time) != sizeof time) return false;
        pollfd answer = {m_up, POLLIN, 0};
        return poll(&answer, 1, 5000) == 1 && read(m_up, &report, sizeof report) == sizeof report;
    }
    // The child's exit status: 0 when it ran to the end.
    int Stop() {
        if (m_pid <= 0) return m_status;
        // Closing the pipe has to come before waitpid: the child leaves its loop when read finds
        // no more data, and without that both processes would wait for each other.
        close(m_down);  // the child's read ends
        close(m_up);
        int status = 0;
        waitpid(m_pid, &status, 0);
        // Makes a second Stop harmless: the destructor then just returns the stored status. 100
        // stands for a child that did not exit normally, 101 for one that was never waited for, 3
        // for a failed connect and 4 for a failed write.
        m_pid = 0;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
        return m_status;
    }

    Report report;

private:
    static int Run(const NetConfig& net, double time, const std::string& port, int in, int out) {
        std::vector<u8> block(16u << 20);
        StackAlloc alloc(block.data(), block.size());
        Scope scope(alloc, "child client");
        {
            // The inner block ends c, which holds a client made in the scope, before the scope is
            // unwound. The exit status 0 is thus reached after the teardown as well.
            RaceClient c(scope, net, time, 1);
            c.port = port;
            if (!c.client->Connect("127.0.0.1", port.c_str())) return 3;
            for (double now; read(in, &now, sizeof now) == sizeof now;) {
                c.Frame(now);
                const Report r{c.client->GetState(), c.snapshots};
                if (write(out, &r, sizeof r) != sizeof r) return 4;
            }
        }
        scope.Unwind();
        return 0;
    }

    pid_t m_pid = -1;
    int m_down = -1, m_up = -1;
    int m_status = 101;
};

// Drives all ends from one loop on simulated time. Join adds clients, StartRace hands out the
// scene and creates the players, and from then on Frame also checks the inputs the server applies.
class NetworkRace : public ::testing::Test {
protected:
    NetworkRace() {
        // Reset here and again in the destructor, so that clock-sync state is carried neither in
        // from an earlier test nor out to a later one.
        ResetClockSyncGlobals();
        m_server->Start();
        yojimbo::Server& kit = m_server->Transport();
        kit.SetLatency(50.0f);
        kit.SetJitter(10.0f);
        kit.SetPacketLoss(10.0f);
    }
    ~NetworkRace() override { ResetClockSyncGlobals(); }

    RaceClient& Join(u32 players) {
        // Held by pointer so that the reference returned here, and the address stored in
        // accept.user, survive growth of the vector.
        m_clients.push_back(std::make_unique<RaceClient>(m_scope, m_net, m_time, players));
        RaceClient& c = *m_clients.back();
        c.port = std::to_string(m_server->GetAddress().GetPort());
        EXPECT_TRUE(c.client->Connect("127.0.0.1", c.port.c_str()));
        return c;
    }

    // One frame of every end; the server records each slot's states.
    void Frame() {
        m_time += kFrame;
        for (auto& c : m_clients) c->Frame(m_time);
        if (m_child) {
            EXPECT_TRUE(m_child->Frame(m_time));
        }
        const u32 frame = m_clock.m_time.totalSteps;
        m_server->Receive(m_time, frame, true);
        // States are noted after Receive and again after Send, since a slot may change in both and
        // a single look per frame could miss the one between.
        Note();
        // m_players is null until StartRace, so no inputs are checked or consumed before the race
        // exists.
        if (m_players) CheckInputs(frame);
        m_server->Send(m_time, m_inputs, &m_clock, &m_gameplay, true);
        Note();
        test::StepClock(m_clock, kFrame);
    }
    bool RunUntil(double seconds, const std::function<bool()>& done) {
        // The limit counts simulated time: 90 seconds are about 9000 frames, run without sleeping.
        for (const double end = m_time + seconds; m_time < end;) {
            Frame();
            if (done()) return true;
        }
        return false;
    }
    void Note() {
        for (int s = 0; s < GameServer::kMaxClients; ++s) {
            std::vector<ServerState>& seen = m_seen[s];
            const ServerState state = m_server->GetClientState(s);
            // A state is added when it differs from the last one, so the list is the slot's path
            // without repeats.
            if (seen.empty() || seen.back() != state) seen.push_back(state);
        }
    }
    // An entry queued for this frame is applied now: the user's input is
    // then one of the entries this call applies (several merge when earlier
    // ones arrived late), and exactly it when it is the only one.
    void CheckInputs(u32 frame) {
        struct Due {
            s32 user;
            u32 local;
            std::vector<u64> values;
        };
        // What should be applied is gathered before ConsumeInputs, while the queues and fences
        // still show the state it will work from.
        std::vector<Due> due;
        for (int s = 0; s < GameServer::kMaxClients; ++s) {
            if (m_server->GetClientState(s) != ServerState::Ready) continue;
            const GameClientConfig& config = m_server->GetClientConfig(s);
            for (u32 p = 0; p < config.PlayerCount(); ++p) {
                const s32 user = m_players->FindPlayerByClient(config.clientId, s32(p));
                const InputQueue& q = m_server->GetInputQueue(s, p);
                const u32 fence = m_server->GetFence(s, p);
                bool queued = false;
                std::vector<u64> values;
                for (u32 i = 0; i < q.Size(); ++i) {
                    queued |= q[i].frame == frame;
                    // Entries past the fence and up to this frame are candidates. With fence 40,
                    // frame 42 and entries 39, 41 and 42 for local player 1, the values are 42 and
                    // 43, and 39 is skipped.
                    if (q[i].frame > fence && q[i].frame <= frame) values.push_back((q[i].frame + p) & 0xFF);
                }
                // Applied already when the frame did not move since.
                if (user >= 0 && u32(user) < m_inputs.numUsers && queued && fence < frame)
                    due.push_back({user, p, values});
            }
        }
        m_server->ConsumeInputs(frame, m_inputs, *m_players);
        for (const Due& d : due) {
            ++m_applied;
            const u64 value = FirstField(m_inputs, u32(d.user));
            // values cannot be empty here: a queued entry for this frame with the fence below it
            // is itself a candidate. One candidate must match exactly; with several, any of their
            // values will do.
            if (d.values.size() == 1) {
                ++m_exact;
                EXPECT_EQ(value, (frame + d.local) & 0xFF) << "frame " << frame;
            } else {
                EXPECT_NE(std::find(d.values.begin(), d.values.end(), value), d.values.end()) << "frame " << frame;
            }
        }
    }
    void StartRace() {
        m_config.scene = "ring";
        m_config.raceRules.numRacers = 1;
        m_config.clients[0].numPlayers = 0;  // a host without players of its own: four input slots for the clients
        m_server->SetSceneConfig(m_config);
        m_vehicles = m_scope.New<GameVehicleSystem>(m_scope, 16, nullptr, nullptr, false);
        GameClient* noClient = nullptr;
        // Setting m_players also switches on the input checks in Frame.
        m_players = m_scope.New<PlayerSystem>(m_scope, m_gameplay, m_config, noClient, *m_vehicles,
                                              PlayerRandom{&NetworkRaceDraw, nullptr});
    }
    int SlotOf(RaceClient& c) { return c.client->Transport().GetClientIndex(); }

    std::vector<u8> m_block = std::vector<u8>(64u << 20);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "race"};
    NetConfig m_net = test::LoopbackNetConfig();
    double m_time = 100.0;
    GameServer* m_server = m_scope.New<GameServer>(m_scope, m_net, u16(0), m_time);
    FixedTimeStepper m_clock{kTick, 0, 0.0};
    // One slot for each player in the race: one from the first client, two from the second and one
    // from the child.
    UserInputs m_inputs{UserInputs(4)};
    GameplayData m_gameplay;
    GameSceneConfig m_config;
    GameVehicleSystem* m_vehicles = nullptr;
    PlayerSystem* m_players = nullptr;
    // Declared after m_scope and so destroyed before it. The child below goes first of all and is
    // stopped while the server still exists.
    std::vector<std::unique_ptr<RaceClient>> m_clients;
    std::unique_ptr<ChildClient> m_child;
    std::vector<ServerState> m_seen[GameServer::kMaxClients];
    int m_applied = 0;
    int m_exact = 0;
};

TEST_F(NetworkRace, ClientsJoinRaceAndLeaveUnderLossAndLatency) {
    RaceClient& a = Join(1);
    RaceClient& b = Join(2);
    m_child = std::make_unique<ChildClient>(m_net, m_time, std::to_string(m_server->GetAddress().GetPort()));
    ASSERT_TRUE(m_child->Started());
    auto all = [&](GameClient::State state) {
        return a.client->GetState() == state && b.client->GetState() == state && m_child->report.state == state;
    };
    // Each announcement has reached the server, under the loss too.
    auto announced = [&] {
        int n = 0;
        for (int slot = 0; slot < GameServer::kMaxClients; ++slot)
            n += m_server->GetClientState(slot) == ServerState::ReadyForSceneConfig;
        return n == 3;
    };
    // A client can reach WaitingForSceneConfig while its announcement is still on its way, so the
    // server's slots are awaited too before the race starts.
    ASSERT_TRUE(RunUntil(90.0, [&] { return all(GameClient::WaitingForSceneConfig) && announced(); }))
        << GameClient::StateName(a.client->GetState()) << " " << GameClient::StateName(b.client->GetState()) << " "
        << GameClient::StateName(m_child->report.state) << " at " << m_time;
    StartRace();
    // The host's own entry, which has no players, and the three clients.
    EXPECT_EQ(m_config.numClients, 4u);
    ASSERT_TRUE(RunUntil(10.0, [&] { return all(GameClient::Ready); }));

    const std::vector<ServerState> path = {ServerState::ReadyForSceneConfig, ServerState::LoadingScene,
                                           ServerState::ReadyForInitialState, ServerState::InitialStateSent,
                                           ServerState::Ready};
    int racing = 0;
    for (int slot = 0; slot < GameServer::kMaxClients; ++slot) {
        if (m_server->GetClientState(slot) == ServerState::Disconnected) continue;
        ++racing;
        const std::vector<ServerState>& seen = m_seen[slot];
        auto it = seen.begin();
        for (ServerState s : path) {
            // Each search starts where the last one ended, so the states must appear in this
            // order, though others may come before or between them. After a miss the iterator is
            // at the end, and the remaining states are reported missing too.
            it = std::find(it, seen.end(), s);
            EXPECT_NE(it, seen.end()) << "slot " << slot << " never " << GameServer::StateName(s);
        }
    }
    EXPECT_EQ(racing, 3);

    for (auto& rc : m_clients) rc->snapshots = 0;
    // The child's counter lives in another process and cannot be set to zero from here, so its
    // starting value is subtracted instead.
    const int childBefore = m_child->report.snapshots;
    m_applied = m_exact = 0;
    // 200 frames are 2 s, or about 120 ticks. Four players over that span give roughly 480 chances
    // for an input check, of which more than 200 must take place.
    for (int i = 0; i < 200; ++i) Frame();
    std::vector<int> snapshots = {a.snapshots, b.snapshots, m_child->report.snapshots - childBefore};
    for (int n : snapshots) {
        EXPECT_GE(n, 12);  // 20 sent, a tenth lost
        EXPECT_LE(n, 21);
    }
    EXPECT_GT(m_applied, 200);
    EXPECT_GT(m_exact, m_applied / 2);
    // A client that leaves frees its slot; the next one there starts clean.
    const int slot = SlotOf(a);
    // The slot was read while the client was still connected. It stays in m_clients and keeps
    // getting frames, but a chosen disconnect is not a failed connection, so its Frame does not
    // reconnect it.
    a.client->Disconnect();
    ASSERT_TRUE(RunUntil(2.0, [&] { return m_server->GetClientState(slot) == ServerState::Disconnected; }));
    for (u32 p = 0; p < 4; ++p) {
        EXPECT_EQ(m_server->GetInputQueue(slot, p).Size(), 0u);
        // A fence left over from the old client would make the newcomer's lower frames count as
        // already applied.
        EXPECT_EQ(m_server->GetFence(slot, p), 0u);
    }
    RaceClient& d = Join(1);
    ASSERT_TRUE(RunUntil(10.0, [&] { return SlotOf(d) == slot; }));
    EXPECT_EQ(m_server->GetInputQueue(slot, 0).Size(), 0u);
    ASSERT_TRUE(RunUntil(90.0, [&] { return d.client->GetState() == GameClient::Ready; }));
    EXPECT_EQ(m_server->GetClientConfig(slot).clientId, d.client->GetClientId());
    // The child has stayed in the race while another client left and a new one took its slot.
    EXPECT_EQ(m_child->report.state, GameClient::Ready);
    EXPECT_EQ(m_child->Stop(), 0);
}

}  // namespace
}  // namespace tavik
