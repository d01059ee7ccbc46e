#pragma once
// The driver's cockpit animation state of one vehicle: indicator and head
// pan. Made by the cockpit code; the vehicle row only resets it.
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"

namespace tavik {

struct DriverHeadPan {
    float headPan = 0.0f;
};

struct VehicleDriverWidgets {
    s32 indicator = 0;  // -1 left, 0 off, +1 right
    s32 lastIndicatorSign = 0;
    s32 mode = 0;  // 0, 1 or 2
    s32 previousModeButton = 0;
    s32 heldButton = 0;
    s32 armedIndicator = 0;  // the indicator once the steering has turned far enough
    Ptr<DriverHeadPan> headPan;
    float steering = 0.0f;  // the car's steering angle over its maximum
};

}  // namespace tavik
