#pragma once
// The clock every render-side scene update of a frame sees.
#include "tavik/core/types.h"

namespace tavik {

struct RenderTime {
    double time = 0.0;          // the render data's visual time after this frame's advance
    double previousTime = 0.0;  // before it
    float deltaTime = 0.0f;     // the visual's frame delta
    u32 frame = 0;              // the frame timer's frame number
};

}  // namespace tavik
