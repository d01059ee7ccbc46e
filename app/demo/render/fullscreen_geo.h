#pragma once
// The pipeline's full-screen geometry: the state group (no vertex streams,
// no culling) and the draw description stages compile their
// screen-covering items with.
#include "render/sky_renderer.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/state_group.h"

namespace tavik {

struct FullscreenGeo {
    const gx::StateGroup* state = nullptr;
    gx::DrawDesc draw = FullscreenTriangle();
};

}  // namespace tavik
