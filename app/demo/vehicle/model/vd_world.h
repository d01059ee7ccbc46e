#pragma once
// The process-wide frame of reference of the vehicle model: its axes, their
// handedness and the extended-model switch. Every class of the model reads
// these; any manager's SetAxes and SetExtendedModel write them.
#include "vehicle/model/vd_math.h"

namespace tavik {

struct VdWorldFrame {
    VdVec3 right{1.0f, 0.0f, 0.0f};
    VdVec3 up{0.0f, 0.0f, 1.0f};
    VdVec3 forward{0.0f, 1.0f, 0.0f};
    s32 handedness = 1;  // +1 when up . (right x forward) > 0
    u8 extendedModel = 1;
};

extern constinit VdWorldFrame g_vdWorld;

}  // namespace tavik
