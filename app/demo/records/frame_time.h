#pragma once
// A frame's time stamp: the loop measures it, every layer reads it.
#include "tavik/core/types.h"

namespace tavik {

struct FrameTime {
    double time = 0.0;  // seconds since the game systems' timer started
    double prevTime = 0.0;
    float delta = 0.0f;
    u32 frameIndex = 0;
};

}  // namespace tavik
