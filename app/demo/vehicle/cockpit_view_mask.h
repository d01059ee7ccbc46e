#pragma once
// Which views of the frame look out of a vehicle's cockpit.
#include "vehicle/vehicle_physics.h"
#include "tavik/core/types.h"

namespace tavik {

struct CockpitViewMask {
    GameVehicleId vehicle;
    u8 cockpit = 0;  // bit j: view j sits in this vehicle's cockpit
};

}  // namespace tavik
