#pragma once
// Placement requests for the vehicle table's commands (PlaceVehicles and its
// siblings are GameVehicleSystem's, vehicle_commands.cpp).
#include <cstddef>

#include "vehicle/vehicle_physics.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"

namespace tavik {

// One placement: moveOnly moves the body alone with this velocity; otherwise
// the vehicle is reset and teleported.
struct alignas(16) VehicleTeleport {
    GameVehicleId vehicle;
    u8 pad0[14] = {};
    Mat4 transform;
    TVec3<float> velocity;  // m/s
    bool moveOnly = false;
    u8 pad1[3] = {};
};
static_assert(sizeof(VehicleTeleport) == 96 && alignof(VehicleTeleport) == 16);
static_assert(offsetof(VehicleTeleport, transform) == 16 && offsetof(VehicleTeleport, velocity) == 80 &&
              offsetof(VehicleTeleport, moveOnly) == 92);

}  // namespace tavik
