#pragma once
// What Collect and CollectSceneLayer share, and the state of the scene's
// bounds job.
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/draw_item_scene.h"

namespace tavik::gx {

// Lives as long as the scene: a pool list may still hand its last indices
// to workers after Collect returned, so they must find this record. Items
// are claimed from `claim` (count in the high word, next item in the low
// word, set in one store per Collect), never from the list's own indices:
// an index the pool runs late then finds nothing, or helps the next Collect.
struct DrawItemScene::BoundsJob {
    Atomic64 claim{0};
    Atomic remaining{0};    // items of this Collect not finished
    Atomic outstanding{0};  // pool lists not completed
    DrawLayer** layers = nullptr;
    LocalScope<16384>* scratch = nullptr;  // one per worker of the pool
    u32 numScratch = 0;
};

// Runs claimed items until none is left; the worker's scratch scope is theirs.
void RunBoundsItems(DrawItemScene::BoundsJob& job, u32 worker);

// Reports cameras the collection cannot serve: more than 63, or a pipeline
// index it lacks. False for those.
bool CheckSceneCameras(const char* caller, ArrayView<const SceneCamera> cameras, const PipelineCollection& pipelines);
// OR of RenderedStages over the cameras' pipelines.
StageMask RenderedStagesOf(ArrayView<const SceneCamera> cameras, const PipelineCollection& pipelines);
// Queues of no camera, in scope.
SceneQueues* QueuesWithoutCameras(Scope& scope);

}  // namespace tavik::gx
