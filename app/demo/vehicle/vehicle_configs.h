#pragma once
// Car configurations from the scripts: the pieces of the loader that the
// vehicle table's own operations share and that tests check on their own.
#include "tavik/core/types.h"
#include "vehicle/car_config.h"

namespace tavik {

// The configuration the scripts give a vehicle assembled from inventory
// parts; its part lists come from the parts themselves.
constexpr const char* kAssembledVehicleConfig = "assembled";
// What every loadout becomes under the option expoloadout, unless it is an
// exhibition loadout already.
constexpr const char* kExpoLoadout = "expomultiplayer";

// FNV-1a from 0 over the four part lists, entry by entry: the slot's low
// byte, then the value's four bytes, least significant first.
u32 CarConfigPartsHash(const CarConfig& config);

// An index into m entries drawn from a 32-bit random value, spread over
// 0..m-1 with halves rounded away from zero.
u32 RandomConfigIndex(u32 random, u32 m);

}  // namespace tavik
