#pragma once
// The host's side of a network race: its transport server, bound and
// started by the panel's "Start", its panel, and the frame's receive, input hand-
// over and send.
#include "tavik/core/types.h"
#include "yojimbo/yojimbo.h"

namespace tavik {

class GameplayData;
class NetServer;
class PhysicsScene;
class PlayerSystem;
class Scope;
struct GameSceneConfig;
struct NetConfig;
struct UserInputs;

class GameServer {
public:
    static constexpr int kMaxClients = 64;  // the slots "Start" opens

    // A server for kMaxClients clients on the configuration's address and
    // port (0: a free one), not yet running.
    GameServer(Scope& scope, const NetConfig& config, u16 port, double time);
    ~GameServer() = default;
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Binds and runs; one that cannot bind does not run (logged).
    void Start();
    bool IsRunning() const { return m_server->IsRunning(); }
    const yojimbo::Address& GetAddress() const { return m_server->GetAddress(); }

    // Inside an open ImGui window: the "Network Server" panel, and the
    // server's per-frame work.
    void DrawPanel(double time, float dt);

    // The frame's receive at the scene's tick; matches: the clients run the
    // scene this server has loaded.
    void Receive(double time, u32 tick, bool matches);
    // The received inputs of the players' clients for tick into inputs, at
    // each remote player's controller slot. Slots outside inputs are skipped.
    void ConsumeInputs(u32 tick, UserInputs& inputs, const PlayerSystem& players);
    // The frame's state and inputs to the clients.
    void Send(double time, const UserInputs& inputs, PhysicsScene* physics, const GameplayData* gameplay,
              bool matches);
    // The scene configuration the server hands its clients; null before one
    // was set.
    const GameSceneConfig* GetSceneConfig() const { return m_sceneConfig; }
    void SetSceneConfig(const GameSceneConfig* config) { m_sceneConfig = config; }
    u32 LastTick() const { return m_tick; }

private:
    NetServer* m_net;           // in the scope given at construction
    yojimbo::Server* m_server;  // its kit server
    const GameSceneConfig* m_sceneConfig = nullptr;
    u32 m_tick = 0;
    bool m_matches = false;
};

}  // namespace tavik
