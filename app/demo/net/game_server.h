#pragma once
// The host's side of a network race. So far its transport server, bound and
// started at construction, and its panel.
#include "tavik/core/types.h"
#include "yojimbo/yojimbo.h"

namespace tavik {

class Scope;
struct NetConfig;

class GameServer {
public:
    static constexpr int kMaxClients = 64;

    // A server for kMaxClients clients on address (IPv4 text) and port (0: a
    // free one). One that cannot bind is made but does not run (logged).
    GameServer(Scope& scope, const NetConfig& config, u16 port, double time, const char* address);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    bool IsRunning() const { return m_server->IsRunning(); }
    const yojimbo::Address& GetAddress() const { return m_server->GetAddress(); }

    // Inside an open ImGui window: the "Network Server" panel, and the
    // server's per-frame work.
    void DrawPanel(double time, float dt);

private:
    yojimbo::Adapter m_adapter;
    yojimbo::Server* m_server;  // in the scope given at construction
};

}  // namespace tavik
