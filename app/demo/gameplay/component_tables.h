#pragma once
// The component tables that hold a vehicle's gameplay rows. Each row names
// its vehicle; each system lives in its own header, gathered here.
#include "game/physics/vehicle_physics.h"
#include "gameplay/ability_config.h"
#include "gameplay/booster_system.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/component_ids.h"
#include "gameplay/deathzone_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/fusion_system.h"
#include "gameplay/glider_system.h"
#include "gameplay/kers_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/sector_cells_system.h"
#include "gameplay/sector_pad_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/table.h"
#include "gameplay/track_ability_system.h"
#include "gameplay/track_effect_description.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/wind_system.h"
#include "gameplay/wrong_way_system.h"

namespace tavik {

class PlayerSystem;

// Reset requests of a vehicle; reset is the flag the trails read.
struct ResetComponent {
    GameVehicleId vehicle;
    bool resetRequested = false;       // the control is held this frame
    bool resetJustRequested = false;   // a reset was asked for this tick
    float resetRequestedTimer = 0.0f;  // seconds held; -1 after a rollback until released
    bool reset = false;                // the vehicle is being reset this frame
    bool cameraCut = false;
    bool rollbackRequested = false;
};

class ResetSystem : public Table<ResetComponent, ResetComponentId, ResetSystem> {
public:
    ResetSystem(Scope& scope, u32 capacity) : Table(scope, capacity) {}
    ResetSystem(Scope& scope, u32 capacity, bool restartLapAllowed, PlayerSystem* players)
        : Table(scope, capacity), m_restartLapAllowed(restartLapAllowed), m_players(players) {}

    // Respawn speeds in m/s, from the scene script's "GetResetSpeeds".
    ArrayData<float> m_resetSpeeds;
    bool m_restartLapAllowed = true;  // fixed at construction: no sector capture
    float m_restartLapHoldTime = 0.0f;  // "uidata"."RestartLapHoldTime", seconds
    PlayerSystem* m_players = nullptr;
};

}  // namespace tavik
