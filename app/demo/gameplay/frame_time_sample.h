#pragma once
// A frame's or a tick's time as the gameplay passes see it.
#include "tavik/core/types.h"

namespace tavik {

struct FrameTimeSample {
    double time = 0.0;          // seconds of game time
    float dt = 0.0f;            // the step; 0 while paused
    double previousTime = 0.0;  // time - dt
    u32 tick = 0;               // counts the ticks (the frames, in a frame's record)
};

}  // namespace tavik
