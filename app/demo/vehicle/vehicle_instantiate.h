#pragma once
// The chassis shapes of a vehicle, as its instantiation builds them.
#include "vehicle/vehicle_config.h"
#include "tavik/phys/physics_actor.h"

namespace tavik {

// In scope: the body shape (a box, or a hull of 8 spheres rounding the box
// by the clamped smoothing) at the collision pose, then one sphere per wheel
// at its suspension top.
MovablePhysicsShapeGroup* MakeVehicleShapes(Scope& scope, const VehicleConfig& config);

}  // namespace tavik
