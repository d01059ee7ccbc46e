#pragma once
// The player's side of a network race. So far what the player table needs
// (the id this machine is known by, which the scene configuration's client
// entries carry), its transport client with its socket, and its panel.
#include "tavik/core/types.h"
#include "yojimbo/yojimbo.h"

namespace tavik {

class Scope;
struct NetConfig;

class GameClient {
public:
    // Draws the client id, as the transport client does when it is built, and
    // binds the transport client's socket (any local port).
    GameClient(Scope& scope, const NetConfig& config, double time);
    ~GameClient();
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // Never 0: 0 marks the AI drivers' rows.
    u64 GetClientId() const { return m_clientId; }
    const yojimbo::Client& Transport() const { return *m_client; }

    // Inside an open ImGui window: the server's address and port fields and
    // the connection's state, and the client's per-frame work.
    void DrawPanel(double time, float dt, char* addressText, u32 addressSize, char* portText, u32 portSize);

private:
    u64 m_clientId;
    yojimbo::Adapter m_adapter;
    yojimbo::Client* m_client;  // in the scope given at construction
};

}  // namespace tavik
