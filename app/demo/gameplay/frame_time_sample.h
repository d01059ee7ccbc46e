#pragma once
// A frame's time as the gameplay passes see it.
#include "tavik/core/types.h"

namespace tavik {

struct FrameTimeSample {
    double time = 0.0;  // seconds of game time
    float dt = 0.0f;    // the frame's step; 0 while paused
};

}  // namespace tavik
