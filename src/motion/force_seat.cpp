#include "motion/force_seat.h"

#include "tavik/core/service_life.h"

namespace tavik {

// No SDK loader on this platform yet: the output stays inactive.
ForceSeat::ForceSeat() { internal::ReportServiceLife("ForceSeat", this, true); }

ForceSeat::~ForceSeat() { internal::ReportServiceLife("ForceSeat", this, false); }

void ForceSeat::Pause(double) {}

void ForceSeat::Push(const MotionOutputVehicleData&, const TVec3<float>&, double) {}

}  // namespace tavik
