// One server frame of a full session: Receive, ConsumeInputs and Send with
// 64 clients on 127.0.0.1, each sending its 15 queued input entries every
// frame, and a snapshot due every frame. Beside the 60 Hz budget (16.7 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/net/net_peers.h"
#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "net/game_server.h"
#include "tavik/phys/fixed_time_stepper.h"
#include "vehicle/game_vehicle.h"

namespace tavik {
namespace {

// A constant draw keeps the player system's random choices the same from run to run.
u32 GameServerBenchDraw(void*) { return 0; }

// A server and its scripted clients in one process, on one simulated clock. The constructor walks
// them through the states up to Ready, waiting in Run after each step, because the next step needs
// the whole group to have arrived.
struct Session {
    static constexpr int kClients = GameServer::kMaxClients;

    Session() {
        server = scope.New<GameServer>(scope, net, u16(0), time);
        server->Start();
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(scope.New<test::ScriptedClient>(scope, net, time));
            clients.back()->Connect(server->GetAddress());
        }
        Run([&] {
            // Both ends are asked, since a client may see its connection at a different time than
            // the server counts it.
            for (test::ScriptedClient* c : clients)
                if (!c->Kit().IsConnected()) return false;
            return server->Transport().GetNumConnectedClients() == kClients;
        });
        GameClientConfig players;
        players.numPlayers = 1;
        for (test::ScriptedClient* c : clients) {
            c->TimeRequest(time);
            c->Announce(players);
        }
        Run([&] { return AllAt(GameServer::ReadyForSceneConfig); });
        config.scene = "ring";
        config.clients[0].numPlayers = 0;
        config.raceRules.numRacers = 1;
        server->SetSceneConfig(config);
        Run([&] { return AllAt(GameServer::LoadingScene); });
        for (test::ScriptedClient* c : clients) c->Progress(255);
        Run([&] { return AllAt(GameServer::InitialStateSent); });
        // A row for every client's player.
        vehicles = scope.New<GameVehicleSystem>(scope, kClients, nullptr, nullptr, false);
        GameClient* noClient = nullptr;
        playerSystem = scope.New<PlayerSystem>(scope, gameplay, config, noClient, *vehicles,
                                               PlayerRandom{&GameServerBenchDraw, nullptr});
        // The snapshot carries the session's player table.
        gameplay.m_playerSystem = playerSystem;
        // The record must be filled before SendInputs, whose entries point into it and state a
        // length of 24.
        record.assign(24, 0);
        SendInputs();
        Run([&] { return AllAt(GameServer::Ready); });
    }

    // Cuts the link before members are destroyed. They go in reverse order, so gameplay is
    // destroyed while the scope holding the player system still exists.
    ~Session() { gameplay.m_playerSystem = nullptr; }

    bool AllAt(GameServer::ClientState state) const {
        // A client further along also passes, so this relies on the states being declared in the
        // order they are reached.
        for (int s = 0; s < kClients; ++s)
            if (server->GetClientState(s) < state) return false;
        return true;
    }
    // Client frames and server frames until done, at most 10 s.
    template <class F>
    void Run(F&& done) {
        // The time is simulated, so nothing sleeps. Running out of passes is not reported; whoever
        // needs the state has to check it again afterwards.
        for (int i = 0; i < 1000 && !done(); ++i) {
            time += 0.01;
            for (test::ScriptedClient* c : clients) c->Pump(time);
            Frame(false);
        }
    }
    // Each client's 15 newest entries, as a client with changing inputs sends.
    void SendInputs() {
        for (test::ScriptedClient* c : clients) {
            std::vector<UserInputEntry> entries;
            // At frame 1000 this sends 1001 to 1015, and at 1001 it sends 1002 to 1016, so 14 of
            // the 15 repeat the previous send.
            for (u32 f = frame + 1; f <= frame + 15; ++f) entries.push_back({f, 0, 24, record.data()});
            c->Inputs(entries);
            c->Pump(time);
        }
    }
    void Frame(bool consume) {
        server->Receive(time, frame, true);
        // Setup passes false because Run already calls this before playerSystem exists. Inputs are
        // consumed after Receive, so those just arrived count, and before Send.
        if (consume) server->ConsumeInputs(frame, inputs, *playerSystem);
        server->Send(time, inputs, &clock, &gameplay, true);
    }

    // The storage is declared before the allocator and the scope that use it, so it is built first
    // and destroyed last.
    std::vector<u8> block = std::vector<u8>(64u << 20);
    StackAlloc alloc{block.data(), block.size()};
    Scope scope{alloc, "session"};
    NetConfig net = test::LoopbackNetConfig();
    double time = 100.0;
    GameServer* server = nullptr;
    std::vector<test::ScriptedClient*> clients;
    GameSceneConfig config;
    GameplayData gameplay;
    GameVehicleSystem* vehicles = nullptr;
    PlayerSystem* playerSystem = nullptr;
    UserInputs inputs{UserInputs(4)};
    FixedTimeStepper clock{1.0 / 60.0, 0, 0.0};
    std::vector<u8> record;
    u32 frame = 1000;
};

void GameServer_Frame64Clients(benchmark::State& state) {
    Session session;
    // Catches any wait in the constructor that ran out, so that a partly connected session is
    // never timed.
    if (!session.AllAt(GameServer::Ready)) {
        state.SkipWithError("the clients did not all become Ready");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        session.time += 0.1;  // a snapshot every frame
        ++session.frame;
        // The clients' own work stays outside the timing; 64 times 15, or 960, entries are sent
        // before the clock resumes. The first timed frame is 1001, whose entry was already sent
        // during setup.
        session.SendInputs();
        state.ResumeTiming();
        session.Frame(true);
    }
    state.counters["snapshot_bytes"] = double(session.server->LastSnapshotBytes());
    state.counters["budget_ms"] = 1000.0 / 60.0;
}
BENCHMARK(GameServer_Frame64Clients)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavik
