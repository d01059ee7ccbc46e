#pragma once
// A frame time record of the menus' tests: only the step is read.
#include "gameplay/frame_time_sample.h"

namespace tavik::test {

inline FrameTimeSample MenuDt(float dt) {
    FrameTimeSample t;
    t.dt = dt;
    return t;
}

}  // namespace tavik::test
