#pragma once
// Requests to fire a vehicle's track ability. The fusion and the upgrade
// purchases make them; the pre-tick completes the vehicle's fields and hands
// them to the track abilities.
#include "game/physics/vehicle_physics.h"
#include "gameplay/component_ids.h"
#include "tavik/core/types.h"

namespace tavik {

struct TrackAbilityActivation {
    TrackAbilityComponentId ability;
    GameVehicleId vehicle;
    EnergyComponentId energy;
    u8 vehicleTeam = 0;  // below 8
    u32 sectorKeyMask = 0;  // the sector keys under the vehicle's wheels
    const VehiclePhysicsResult* vehicleState = nullptr;  // must be set before activation
};

}  // namespace tavik
