#pragma once
// What Collect and CollectSceneLayer share, and the state of the scene's
// bounds job.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/rde/vector.h"
#include "tavik/gx/draw_item_scene.h"

namespace tavik::gx {

// Queue storage kept across frames: each Collect leases a contiguous set
// of queues for its scope's life, and the set keeps its capacity for the
// next lease, so a warm frame takes nothing from the heap. Leases may end
// on any thread and after the scene: the pool goes with the last of them.
class SceneQueuePool {
public:
    SceneQueuePool() = default;
    SceneQueuePool(const SceneQueuePool&) = delete;
    SceneQueuePool& operator=(const SceneQueuePool&) = delete;

    // numQueues empty queues (null for none), back in the pool when scope
    // unwinds.
    rde::vector<DrawItemKey>* Lease(Scope& scope, u32 numQueues);
    // The owner is done with the pool: freed now, or by the last lease.
    void Release();

private:
    struct Set {
        rde::vector<DrawItemKey>* queues = nullptr;
        u32 count = 0;
        bool leased = false;
    };
    struct Held {
        SceneQueuePool* pool;
        u32 set;
        ~Held() { pool->Return(set); }
    };
    ~SceneQueuePool();
    void Return(u32 set);

    Futex m_lock;
    rde::vector<Set> m_sets;
    u32 m_leased = 0;
    bool m_released = false;
};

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
    SceneQueuePool* queuePool = new SceneQueuePool;  // released by the scene
};

// AllocateSceneQueues with the queues leased from pool.
SceneQueues* AllocateSceneQueues(Scope& scope, ArrayView<const SceneCamera> cameras,
                                 ArrayView<const PipelineInfo> infos, StageMask rendered, SceneQueuePool& pool);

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
