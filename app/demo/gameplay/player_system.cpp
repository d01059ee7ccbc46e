#include "gameplay/player_system.h"

namespace tavik {

Player* PlayerSystem::GetPlayer(u32 index) { return index < m_players.size() ? &m_players[index] : nullptr; }

const Player* PlayerSystem::GetPlayer(u32 index) const {
    return index < m_players.size() ? &m_players[index] : nullptr;
}

bool PlayerSystem::FindPlayerByVehicle(GameVehicleId vehicle, u32& outIndex) const {
    for (u32 i = 0; i < m_players.size(); ++i) {
        if (m_players[i].vehicle == vehicle) {
            outIndex = i;
            return true;
        }
    }
    return false;
}

bool PlayerSystem::IsLocalDriver(u32 index) const {
    const Player* p = GetPlayer(index);
    if (!p || !p->vehicle.IsValid() || p->controllerId < 0) return false;
    return !m_networkGame || p->clientId == m_localClientId;
}

}  // namespace tavik
