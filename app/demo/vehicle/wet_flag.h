#pragma once
// The process-wide wet flag: 0 after the script function "Dry", 1 after "Wet".
// The vehicle model job copies it at its start, so a script never changes the
// surface while a job runs; the force-feedback model reads it as the wetness.
#include "tavik/core/thread/atomic.h"

namespace tavik {

inline Atomic g_vehicleWetFlag;

inline float GlobalWetness() { return g_vehicleWetFlag != 0 ? 1.0f : 0.0f; }

}  // namespace tavik
