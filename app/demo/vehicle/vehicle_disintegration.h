#pragma once
// A vehicle's dissolve effect: two game-time stamps (materialise start and
// dissolve start, 0 = not running) and its constant buffer.
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/rendering/clipping_planes.h"

namespace tavik {

struct VehicleDisintegrationEffect {
    double startTime = 0.0;
    double endTime = 0.0;
    ConstantBufferId constantBuffer;
    bool enabled = false;  // vehicles dissolve only where they cannot collide

    // Zeroing both timers stops the effect.
    void Stop() { startTime = endTime = 0.0; }
};

// What the effect yields for one frame: whether it has finished, the
// shader's record and the buffer that receives it.
struct VehicleDisintegrationEffectVisual {
    bool finished = false;
    CB_ClippingPlanes clippingPlanes;
    ConstantBufferId constantBuffer;
};

// The frame's visual of an effect at game time now, for a vehicle at
// transform (row 2 its axis, row 3 its position). Stops the timers whose
// two seconds are over; finished once the dissolve has run out.
void UpdateDisintegration(VehicleDisintegrationEffect& effect, VehicleDisintegrationEffectVisual& out,
                          const Mat4& transform, double now);

}  // namespace tavik
