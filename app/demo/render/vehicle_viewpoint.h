#pragma once
// Where one view of the frame looks from, for the vehicle that owns it.
#include "vehicle/vehicle_physics.h"
#include "tavik/core/math/mat4.h"

namespace tavik {

struct VehicleViewpoint {
    GameVehicleId vehicle;    // vehicle index + 1
    TVec4<float> position;    // the view's world position row
    u8 viewMask = 0;          // the view's mask
    bool cockpit = false;     // the view is the cockpit view (mode 0)
};

}  // namespace tavik
