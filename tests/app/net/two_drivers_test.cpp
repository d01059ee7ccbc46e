// A host with a driver of its own and a remote driver, each steering the
// other way: on both machines the scene's inputs give each car its own
// driver's steering, through the scene's input mapping, the server's input
// queues and the server's states. Both machines in this process on
// 127.0.0.1, or one each, on a LAN that lan_race.sh makes of two network
// namespaces.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/game_scene_config.h"
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "net/clock_sync.h"
#include "net/game_client.h"
#include "net/game_server.h"
#include "net/net_blocks.h"
#include "app/net/net_peers.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "tavik/phys/fixed_time_stepper.h"
#include "thread/support.h"
#include "vehicle/game_vehicle.h"

namespace tavik {
namespace {

constexpr double kDriverFrame = 0.01;
constexpr double kDriverTick = 1.0 / 60.0;
constexpr float kHostSteer = 1.0f;
constexpr float kRemoteSteer = -1.0f;

u32 NoDriverNames(void*) { return 0; }

// One machine's scene: its players, its scene inputs and its gameplay.
struct DriverMachine {
    void Build(Scope& scope, const GameSceneConfig& config, GameClient* const& client) {
        vehicles = scope.New<GameVehicleSystem>(scope, 4, nullptr, nullptr, false);
        players = scope.New<PlayerSystem>(scope, gameplay, config, client, *vehicles, PlayerRandom{&NoDriverNames, nullptr});
        gameplay.m_playerSystem = players;
        inputs.numUsers = players->NumPlayers();
    }
    // The frame's device inputs into the scene's, as the physics task maps
    // them; the frame's inputs back.
    UserInputs Map(float steer) {
        UserInputs frame(1);
        frame.users[0].vehicle.steer.value = steer;
        GameScene::MapUserInputs(inputs, frame, players, reported);
        return frame;
    }
    float Steer(s32 row) const { return inputs.users[row].vehicle.steer.value; }
    void EndFrame() {
        for (u32 i = 0; i < inputs.Count(); ++i) inputs.ResetUserInput(i);
    }

    GameVehicleSystem* vehicles = nullptr;
    PlayerSystem* players = nullptr;
    GameplayData gameplay;
    UserInputs inputs{UserInputs(UserInputs::kDefaultUsers)};
    FixedTimeStepper clock{kDriverTick, 0, 0.0};
    bool reported = false;
};

// The hosting machine: its server and its own driver, row 0.
class HostSide {
public:
    HostSide(Scope& scope, const NetConfig& net, double time)
        : m_scope(scope), m_server(scope.New<GameServer>(scope, net, u16(0), time)) {
        m_server->Start();
    }
    GameServer& Server() { return *m_server; }
    int Slot() const {
        for (int s = 0; s < GameServer::kMaxClients; ++s)
            if (m_server->GetClientState(s) != GameServer::Disconnected) return s;
        return -1;
    }

    void Frame(double time) {
        const int slot = Slot();
        if (!m_host.players && slot >= 0 && m_server->GetClientState(slot) == GameServer::ReadyForSceneConfig)
            StartRace();
        const u32 frame = m_host.clock.m_time.totalSteps;
        m_server->Receive(time, frame, m_host.players != nullptr);
        if (m_host.players) {
            m_server->ConsumeInputs(frame, m_host.inputs, *m_host.players);
            m_host.Map(kHostSteer);
        }
        m_server->Send(time, m_host.inputs, &m_host.clock, &m_host.gameplay, m_host.players != nullptr);
        test::StepClock(m_host.clock, kDriverFrame);
    }
    // Both cars take their own drivers' steering here.
    bool Steered() const {
        const int slot = Slot();
        return m_host.players && slot >= 0 && m_server->GetClientState(slot) == GameServer::Ready &&
               m_host.Steer(0) > 0.9f && m_host.Steer(1) < -0.9f;
    }
    void EndFrame() { m_host.EndFrame(); }

    // The race on "ring" with the host's driver and the one client's.
    void StartRace() {
        GameSceneConfig config;
        config.scene = "ring";
        config.raceRules.numRacers = 2;  // the two drivers, no AI
        config.clients[0].numPlayers = 1;
        config.clients[0].players[0] = {0, false};
        m_server->SetSceneConfig(config);
        EXPECT_EQ(config.numClients, 2u);
        m_host.Build(m_scope, config, m_noClient);
        EXPECT_EQ(m_host.players->FindPlayerByClient(0, 0), 0);
        EXPECT_EQ(m_host.players->FindPlayerByClient(config.clients[1].clientId, 0), 1);
    }

    DriverMachine m_host;

private:
    Scope& m_scope;
    GameServer* m_server;
    GameClient* const m_noClient = nullptr;
};

// The remote driver's machine: its client and its driver, row 1.
class RemoteSide {
public:
    RemoteSide(Scope& scope, const NetConfig& net, double time)
        : m_scope(scope), m_client(scope.New<GameClient>(scope, net, time)), m_clientSlot(m_client) {
        GameClientConfig own;
        own.clientId = m_client->GetClientId();
        own.numPlayers = 1;
        own.players[0] = {0, false};
        m_client->SetClientConfig(own);
        m_accept.user = this;
        m_accept.call = [](void* user, BitStream<0>& in, double) {
            RemoteSide& self = *static_cast<RemoteSide*>(user);
            const bool taken = ReadSnapshotBlock(in, self.m_remote.inputs, self.m_remote.gameplay);
            self.states += taken;
            return taken;
        };
    }
    GameClient& Client() { return *m_client; }

    void Frame(double time) {
        if (m_remote.players) m_client->SetUserInputs(m_remote.Map(kRemoteSteer), m_remote.clock.m_time.totalSteps);
        m_client->Update(time, &m_remote.clock, m_accept);
        if (m_client->GetState() == GameClient::LoadingScene && !m_remote.players) {
            GameSceneConfig config;
            if (m_client->GetSceneConfig(config)) {
                m_remote.Build(m_scope, config, m_clientSlot);
                EXPECT_EQ(m_remote.players->FindPlayerByClient(m_client->GetClientId(), 0), 1);
                m_client->SetLoadProgress(1.0f);
            }
        }
        test::StepClock(m_remote.clock, kDriverFrame * m_client->GetTimeScale());
    }
    bool Steered() const {
        return m_remote.players && m_client->GetState() == GameClient::Ready && m_remote.Steer(1) < -0.9f &&
               m_remote.Steer(0) > 0.9f;
    }
    void EndFrame() {
        if (m_remote.players) m_remote.EndFrame();
    }

    DriverMachine m_remote;
    int states = 0;

private:
    Scope& m_scope;
    GameClient* m_client;
    GameClient* const m_clientSlot;
    GameClient::AcceptState m_accept;
};

// A scope for one machine or two.
struct DriverArena {
    std::vector<u8> block = std::vector<u8>(64u << 20);
    StackAlloc alloc{block.data(), block.size()};
    Scope scope{alloc, "two drivers"};
};

class TwoDrivers : public ::testing::Test {
protected:
    TwoDrivers() { ResetClockSyncGlobals(); }
    ~TwoDrivers() override { ResetClockSyncGlobals(); }

    // Both machines in this process on 127.0.0.1, until each car takes its
    // own driver's steering on both.
    void JoinOnLoopback() {
        const NetConfig net = test::LoopbackNetConfig();
        m_host = std::make_unique<HostSide>(m_arena.scope, net, m_time);
        m_remote = std::make_unique<RemoteSide>(m_arena.scope, net, m_time);
        const std::string port = std::to_string(m_host->Server().GetAddress().GetPort());
        ASSERT_TRUE(m_remote->Client().Connect("127.0.0.1", port.c_str()));
        for (int i = 0; i < 10000 && !Steered(); ++i) {
            Frame(kDriverFrame);
            EndFrame();
        }
        ASSERT_TRUE(Steered()) << GameClient::StateName(m_remote->Client().GetState());
    }
    bool Steered() const { return m_host->Steered() && m_remote->Steered(); }
    void Frame(double dt) {
        m_time += dt;
        m_remote->Frame(m_time);
        m_host->Frame(m_time);
    }
    void EndFrame() {
        m_host->EndFrame();
        m_remote->EndFrame();
    }
    // Packets sent so far: the client's, the server's to it.
    std::pair<u64, u64> PacketsSent() {
        yojimbo::NetworkInfo client, server;
        m_remote->Client().Transport().GetNetworkInfo(client);
        m_host->Server().Transport().GetNetworkInfo(m_host->Slot(), server);
        return {client.numPacketsSent, server.numPacketsSent};
    }

    DriverArena m_arena;
    double m_time = 100.0;
    std::unique_ptr<HostSide> m_host;
    std::unique_ptr<RemoteSide> m_remote;
};

TEST_F(TwoDrivers, EachCarTakesItsOwnDriversSteeringOnBothMachines) {
    test::Watchdog watchdog(120);
    JoinOnLoopback();
    // From then on, every frame on both machines.
    m_remote->states = 0;
    for (int i = 0; i < 300; ++i) {
        Frame(kDriverFrame);
        SCOPED_TRACE(i);
        ASSERT_GT(m_host->m_host.Steer(0), 0.9f) << "the host's car on the host";
        ASSERT_LT(m_host->m_host.Steer(1), -0.9f) << "the remote car on the host";
        ASSERT_LT(m_remote->m_remote.Steer(1), -0.9f) << "the remote car on its own machine";
        ASSERT_GT(m_remote->m_remote.Steer(0), 0.9f) << "the host's car on the remote machine";
        EndFrame();
    }
    EXPECT_GE(m_remote->states, 20) << "the host's states reached the remote machine";
    m_remote->Client().Disconnect();
}

// A frame every 2 ms: the client and the server send a packet at most once
// a tick.
TEST_F(TwoDrivers, PacketsGoOutOnceATickWhateverTheFrameRate) {
    test::Watchdog watchdog(120);
    JoinOnLoopback();
    const std::pair<u64, u64> before = PacketsSent();
    for (int i = 0; i < 1000; ++i) {  // 2 s at 500 frames a second
        Frame(0.002);
        EndFrame();
    }
    const std::pair<u64, u64> after = PacketsSent();
    EXPECT_LE(after.first - before.first, 121u) << "the client's packets";
    EXPECT_GE(after.first - before.first, 100u) << "the client's packets";
    EXPECT_LE(after.second - before.second, 121u) << "the server's packets";
    EXPECT_GE(after.second - before.second, 100u) << "the server's packets";
    EXPECT_TRUE(Steered());
    m_remote->Client().Disconnect();
}

// One machine of a LAN race, run by lan_race.sh in a network namespace of
// its own: TAVIK_LAN_ROLE "host" (bound to every interface, its port into
// TAVIK_LAN_PORT_FILE) or "remote" (dials TAVIK_LAN_SERVER at that port).
TEST(TwoDriversOnALan, OneMachine) {
    const char* role = std::getenv("TAVIK_LAN_ROLE");
    const char* portFile = std::getenv("TAVIK_LAN_PORT_FILE");
    if (!role || !portFile) GTEST_SKIP() << "run by lan_race.sh";
    test::Watchdog watchdog(100);
    ResetClockSyncGlobals();
    DriverArena arena;
    const NetConfig net;  // the game's own: the server on "0.0.0.0"
    const auto start = std::chrono::steady_clock::now();
    auto now = [&] { return 100.0 + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); };
    constexpr int kSteeredFrames = 200;
    // The host's word that it has seen both cars steered that long.
    const std::string seenFile = std::string(portFile) + ".seen";

    if (std::string(role) == "host") {
        HostSide host(arena.scope, net, now());
        ASSERT_TRUE(host.Server().IsRunning());
        const u8* bound = host.Server().GetAddress().GetAddress4();
        EXPECT_EQ(bound[0] | bound[1] | bound[2] | bound[3], 0) << "bound to every interface";
        const std::string partial = std::string(portFile) + ".part";
        {
            std::ofstream out(partial);
            out << host.Server().GetAddress().GetPort() << "\n";
        }
        ASSERT_EQ(std::rename(partial.c_str(), portFile), 0);
        int steered = 0;
        bool left = false;
        while (now() < 160.0 && !left) {
            host.Frame(now());
            steered = host.Steered() ? steered + 1 : steered;
            // The remote machine leaves only once told: on a loaded machine
            // its frames may run ahead of these.
            if (steered == kSteeredFrames) std::ofstream(seenFile) << "seen\n";
            left = steered >= kSteeredFrames && host.Slot() < 0;
            host.EndFrame();
            pause();
        }
        EXPECT_GE(steered, kSteeredFrames) << "frames with both cars steered on the host";
        EXPECT_TRUE(left) << "the remote machine left";
        return;
    }
    ASSERT_EQ(std::string(role), "remote");
    const char* server = std::getenv("TAVIK_LAN_SERVER");
    ASSERT_NE(server, nullptr);
    std::string port;
    while (now() < 130.0 && port.empty()) {
        std::ifstream in(portFile);
        std::getline(in, port);
        if (port.empty()) pause();
    }
    ASSERT_FALSE(port.empty()) << "no port from the host";
    RemoteSide remote(arena.scope, net, now());
    ASSERT_TRUE(remote.Client().Connect(server, port.c_str()));
    int steered = 0;
    auto seen = [&] { return std::ifstream(seenFile).good(); };
    while (now() < 150.0 && (steered < kSteeredFrames || !seen())) {
        remote.Frame(now());
        // Consecutive frames: once steered, every frame stays so.
        steered = remote.Steered() ? steered + 1 : 0;
        remote.EndFrame();
        pause();
    }
    EXPECT_GE(steered, kSteeredFrames) << GameClient::StateName(remote.Client().GetState());
    EXPECT_TRUE(seen()) << "the host did not see both cars steered";
    EXPECT_GT(remote.states, 10);
    remote.Client().Disconnect();
    // The disconnect goes out with the next packets.
    for (int i = 0; i < 10; ++i) {
        remote.Frame(now());
        pause();
    }
}

}  // namespace
}  // namespace tavik
