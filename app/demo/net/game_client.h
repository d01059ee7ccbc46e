#pragma once
// The player's side of a network race. So far what the player table needs:
// the id this machine is known by, which the scene configuration's client
// entries carry.
#include "tavik/core/types.h"

namespace tavik {

class Scope;
struct NetConfig;

class GameClient {
public:
    // Draws the client id, as the transport client does when it is built.
    GameClient(Scope& scope, const NetConfig& config, double time);
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;

    // Never 0: 0 marks the AI drivers' rows.
    u64 GetClientId() const { return m_clientId; }

private:
    u64 m_clientId;
};

}  // namespace tavik
