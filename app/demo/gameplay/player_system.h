#pragma once
// The players of a scene: who drives which vehicle, from which controller and
// on which machine. The player table grows its own passes around these rows.
#include "game/physics/vehicle_physics.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct Player {
    rde::string name;
    s32 teamId = 0;
    s32 controllerId = -1;  // the local controller; -1: none on this machine
    GameVehicleId vehicle;
    u32 clientId = 0;  // the machine the player belongs to
};

class PlayerSystem {
public:
    u32 NumPlayers() const { return u32(m_players.size()); }
    // Null for an index beyond the players.
    Player* GetPlayer(u32 index);
    const Player* GetPlayer(u32 index) const;
    // The first player driving vehicle.
    bool FindPlayerByVehicle(GameVehicleId vehicle, u32& outIndex) const;
    // Has a vehicle and a local controller and, in a network game, belongs
    // to this machine.
    bool IsLocalDriver(u32 index) const;

    rde::vector<Player> m_players;
    s32 m_driverCount = 0;
    bool m_networkGame = false;
    u32 m_localClientId = 0;
};

}  // namespace tavik
