#pragma once
// The physics materials as the scripts describe them, by name.
#include "tavik/core/key_value_array.h"
#include "tavik/phys/vehicle_system.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

using PhysicsMaterialList = KeyValueArray<rde::string, PhysicsMaterialDesc>;

}  // namespace tavik
