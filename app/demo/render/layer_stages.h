#pragma once
// What the game's per-frame scene layers share: the stage-table check, the
// walk over every camera's queues and bounds that only name stages.
#include "tavik/core/assert.h"
#include "tavik/gx/draw_item_scene.h"

namespace tavik {

// Asserts that the table's stages are numbered 0 .. n - 1; in 64 bits, since
// a 32-bit shift by 32 stages or more is undefined.
inline void CheckStageTable(const gx::PipelineStages& pipe) {
    const u32 n = u32(pipe.stages.size());
    const gx::StageMask all = n >= 64 ? ~gx::StageMask(0) : (gx::StageMask(1) << n) - 1;
    tqAssertMsg(pipe.stageMask == all, "pipe.stageMask == StageMask((1U<<pipe.stages.size())-1)");
}

// f(camera, stage, queue) for every camera and every stage of stages that
// the camera renders. A stage the camera does not render has no queue of
// its own: counting the camera's lower stage bits would pick another's.
template <class F>
void ForEachCameraStage(gx::SceneQueues& queues, gx::StageMask stages, F&& f) {
    for (u32 c = 0; c < queues.numCameras; ++c) {
        const gx::SceneQueues::CameraStages& camera = queues.cameras[c];
        for (gx::StageMask left = stages; left; left &= left - 1) {
            const gx::StageIndex s = gx::StageIndex(__builtin_ctzll(left));
            if (rde::vector<gx::DrawItemKey>* queue = camera.Queue(s)) f(camera, s, *queue);
        }
    }
}

// A layer without spheres: drawn in stages, never culled.
inline gx::BoundsCollection StageBounds(gx::StageMask stages) {
    gx::BoundsCollection bounds{};
    bounds.stageMask = stages;
    return bounds;
}

}  // namespace tavik
