#pragma once
// The vehicle model's side of physics materials: each physics material has
// the process's vehicle model make one surface material, configured from its
// description, and each scene's vehicle system a car manager to step. The
// game hands these hooks to the physics api at start-up.
#include "tavik/phys/vehicle_system.h"

namespace tavik {

const VehicleModelHooks& VehicleSurfaceHooks();

}  // namespace tavik
