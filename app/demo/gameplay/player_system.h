#pragma once
// The race's players: one row per human driver, spectator or AI driver, in
// creation order. A driver's row names its vehicle; the classification
// queries tell local, remote and AI drivers apart.
#include "game/physics/vehicle_physics.h"
#include "gameplay/table.h"
#include "tavik/core/primitive_wrap.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

struct tag_PlayerId;
using PlayerId = PrimitiveWrap<unsigned short, tag_PlayerId, 1>;

struct Player {
    u64 clientId = 0;         // network client; 0 for AI drivers
    s32 localController = 0;  // controller index on its client
    s32 inputIndex = 0;       // the player's record in the frame's user inputs
    rde::string name;
    s32 team = 0;  // -1 for spectators
    GameVehicleId vehicle;
    s32 viewportIndex = -1;  // 0..3 for humans, -1 for AI drivers
    bool active = true;
    bool ready = false;
};

class PlayerSystem : public Table<Player, PlayerId, PlayerSystem> {
public:
    PlayerSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}

    // The row of a player index; null (after the report) outside the table.
    Player* GetPlayer(u32 index) const { return At(index); }
    // The first player driving the vehicle.
    bool FindPlayerByVehicle(GameVehicleId vehicle, u32& outIndex) const;
    // A human driver of this machine.
    bool IsLocalDriver(u32 index) const;

    u64 m_localClientId = 0;  // this machine's client
    u32 m_numLocalPlayers = 0;
    u32 m_numAiPlayers = 0;
    u32 m_numHumanPlayers = 0;
    u32 m_numLocalDrivers = 0;
    bool m_networked = false;
};

}  // namespace tavik
