#include "gameplay/player_system.h"

namespace tavik {

bool PlayerSystem::FindPlayerByVehicle(GameVehicleId vehicle, u32& outIndex) const {
    for (Iterator it = begin(); it != end(); ++it) {
        if (it->vehicle == vehicle) {
            outIndex = it.Index();
            return true;
        }
    }
    return false;
}

bool PlayerSystem::IsLocalDriver(u32 index) const {
    const Player* p = Find(PlayerId::FromIndex(index));
    if (!p || !p->vehicle.IsValid() || p->viewportIndex == -1) return false;
    return !m_networked || p->clientId == m_localClientId;
}

}  // namespace tavik
