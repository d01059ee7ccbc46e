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

// What a render-side scene update last saw. The HUD and menu objects whose
// drawing comes with their own work keep just this, so a frame's calls to
// them can be followed.
struct SceneUpdateRecord {
    u32 count = 0;
    RenderTime time;
    u8 viewMask = 0;  // of the view it was given
    void Note(const RenderTime& t, u8 mask) {
        ++count;
        time = t;
        viewMask = mask;
    }
};

}  // namespace tavik
