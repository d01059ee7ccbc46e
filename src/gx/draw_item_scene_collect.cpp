/*
 * Gathers the draw items of scene layers into queues for a set of cameras. DrawItemScene::Collect
 * checks the cameras, refreshes the bounds of its layers in parallel, tests those bounds against
 * the frusta, then lets the layers fill the queues one after another. CollectSceneLayer takes the
 * same path for a single layer, on the calling thread and without the lock. The parallel part
 * shares one BoundsJob: workers take layers by advancing its claim, and its remaining count tells
 * Collect when the bounds may be read.
 */
#include <cstring>

#include "gx/scene_collect.h"
#include "gx/scene_texts.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/gx/draw_item.h"

namespace tavik::gx {

namespace {

constexpr u32 kMaxCameras = 63;
// A worker's scratch scope is emptied once more than this is in use.
constexpr u64 kScratchHighWater = 12288;

void BoundsListItem(void* data, u32, ::tavik::internal::ThreadId* thread) {
    // Nothing of the record may be read before an item is claimed: a late
    // index runs while the next Collect fills it.
    if (thread) RunBoundsItems(*static_cast<DrawItemScene::BoundsJob*>(data), u32(thread->index));
}

// Only for a worker of another pool than the one the scratch scopes were made for.
__attribute__((noinline)) void UpdateBoundsOwnScratch(DrawLayer& layer) {
    LocalScope<16384> scratch;
    layer.UpdateBounds(scratch);
}

// Pairs with the increment Collect makes before pushing, so outstanding counts lists, not layers
// or helpers.
void BoundsListDone(void* data, ::tavik::internal::ThreadId*) {
    --static_cast<DrawItemScene::BoundsJob*>(data)->outstanding;
}

}  // namespace

// The claim holds the item count in its upper 32 bits and the next index in its lower 32, so one
// atomic add yields both. With 3 layers it starts at 3 << 32: three claims get items 0, 1 and 2,
// and the fourth gets 3, which is not below 3, and leaves.
void RunBoundsItems(DrawItemScene::BoundsJob& job, u32 worker) {
    for (;;) {
        const u64 v = u64(job.claim.value.fetch_add(1));
        const u32 item = u32(v);
        if (item >= u32(v >> 32)) return;
        if (worker < job.numScratch) {
            LocalScope<16384>& scratch = job.scratch[worker];
            job.layers[item]->UpdateBounds(scratch);
            if (u64(scratch.Allocator().Cursor() - scratch.Allocator().Begin()) > kScratchHighWater) scratch->Unwind();
        } else {
            UpdateBoundsOwnScratch(*job.layers[item]);
        }
        // Comes after the last use of the layer and its scratch, because Collect reads the bounds
        // once this reaches zero.
        --job.remaining;
    }
}

bool CheckSceneCameras(const char* caller, ArrayView<const SceneCamera> cameras, const PipelineCollection& pipelines) {
    // Camera k is bit k of 64-bit masks that also need room for their all-ones form.
    if (cameras.Size() > kMaxCameras) {
        tqLogError(tqSCENE_CHANNEL, tqSCENE_TOO_MANY_CAMERAS, caller, cameras.Size());
        return false;
    }
    for (u32 i = 0; i < cameras.Size(); ++i) {
        if (cameras[i].pipelineIdx >= pipelines.m_numPipelines) {
            tqLogError(tqSCENE_CHANNEL, tqSCENE_BAD_PIPELINE, caller, i, cameras[i].pipelineIdx,
                       pipelines.m_numPipelines);
            return false;
        }
    }
    return true;
}

// Marks pipelines in a bit mask first, so cameras that share one query it a single time: pipelines
// 2, 5 and 2 set just bits 2 and 5. The result is the union of their stages.
StageMask RenderedStagesOf(ArrayView<const SceneCamera> cameras, const PipelineCollection& pipelines) {
    u64 marked = 0;
    for (const SceneCamera& c : cameras) {
        tqAssertMsg(c.pipelineIdx < 64, "cameras[i].pipelineIdx < 64");
        if (c.pipelineIdx < 64) marked |= u64(1) << c.pipelineIdx;
    }
    StageMask rendered = 0;
    for (u32 i = 0; i < pipelines.m_numPipelines && i < 64; ++i)
        if ((marked >> i) & 1 && pipelines.m_pipelines[i]) rendered |= pipelines.m_pipelines[i]->RenderedStages();
    return rendered;
}

SceneQueues* QueuesWithoutCameras(Scope& scope) {
    SceneQueues* q = scope.Alloc<SceneQueues>();
    *q = SceneQueues{nullptr, 0, 0};
    return q;
}

SceneQueues* DrawItemScene::Collect(Scope& scope, ArrayView<const SceneCamera> cameras, const FrustumSet& frustra,
                                    u32* count) {
    tqPROFILE_ZONE("DrawItemScene_Collect");
    if (count) *count = 0;
    if (!CheckSceneCameras("Collect", cameras, m_pipelines)) return QueuesWithoutCameras(scope);
    if (cameras.Empty()) return QueuesWithoutCameras(scope);

    // Held until return. The slots are walked four times below and the walks must see the same
    // layers: the first sizes the array that the second fills.
    FutexLock lock(m_layerLock);
    ::tavik::internal::ThreadId* t = GetCurrentThreadInfo();
    tqAssertMsg(t, "t");
    // Outside a pool the calling thread does all the items with one scope.
    const u32 numScratch = t ? u32(t->poolSize) : 1;
    const u32 self = t ? u32(t->index) : 0;
    LocalScope<16384>* scratch = scope.New<LocalScope<16384>[]>(numScratch);

    u32 numListed = 0;
    s32 maxSlot = -1;
    for (s32 i = m_scenes.Slots().First(); i >= 0; i = m_scenes.Slots().Next(i)) {
        if (!m_scenes[u32(i) + 1].layer) continue;
        ++numListed;
        if (i > maxSlot) maxSlot = i;
    }
    DrawLayer** listed = scope.Alloc<DrawLayer*>(numListed);
    u32 n = 0;
    for (s32 i = m_scenes.Slots().First(); i >= 0; i = m_scenes.Slots().Next(i))
        if (DrawLayer* layer = m_scenes[u32(i) + 1].layer) listed[n++] = layer;
    // Bounds and visibility are indexed by slot, not by position in listed, so they need room up
    // to the highest slot with a layer. Layers in slots 0 and 2 give numListed 2 but e 3; with no
    // layers maxSlot stays -1 and e is 0.
    const u32 e = u32(maxSlot + 1);

    BoundsJob& job = *m_boundsJob;
    job.layers = listed;
    job.scratch = scratch;
    job.numScratch = numScratch;
    job.remaining = s32(numListed);
    // Written last: it makes the items claimable, even to a late helper, so the fields above must
    // already hold this call's values.
    job.claim = s64(u64(numListed) << 32);
    // The other workers help through a list; this thread works the same
    // claims below rather than running pool jobs, one of which could wait
    // for the lock held here.
    if (t && t->pool && t->poolSize > 1 && numListed > 1) {
        // This thread takes items too, so one helper fewer than there are layers is enough: in a
        // pool of 8, 3 layers ask for 2 helpers and 20 layers for 7.
        const u32 helpers = numListed - 1 < u32(t->poolSize - 1) ? numListed - 1 : u32(t->poolSize - 1);
        // Raised before the push, as the list may finish before PushJob returns.
        ++job.outstanding;
        t->pool->PushJob(JobPool::JobList{&BoundsListItem, &BoundsListDone, &job, s32(helpers)}, t);
    }

    StageMask rendered;
    {
        tqPROFILE_ZONE("DrawItemScenes_Collect");
        rendered = RenderedStagesOf(cameras, m_pipelines);
    }
    CacheDrawItems();
    SceneQueues* queues = AllocateSceneQueues(scope, cameras, m_pipelines.Infos(), rendered, *m_boundsJob->queuePool);

    Scope temp(scope, "temp");
    {
        tqPROFILE_ZONE("WaitForBoundsJobs");
        RunBoundsItems(job, self < numScratch ? self : 0);
        // Running out of claims does not mean the updates are done: a helper may still be inside
        // its last layer.
        BusyWaitUntilZero(job.remaining, 0, false, false);
    }
    BoundsCollection* bounds = temp.Alloc<BoundsCollection>(e);
    {
        tqPROFILE_ZONE("FetchBounds");
        // The loop below skips slots without a layer, yet ComputeBoundsVisibility is given all e
        // entries, so the gaps must not hold leftover memory.
        if (e) std::memset(bounds, 0, sizeof(BoundsCollection) * e);
        for (s32 i = m_scenes.Slots().First(); i >= 0; i = m_scenes.Slots().Next(i))
            if (DrawLayer* layer = m_scenes[u32(i) + 1].layer) bounds[i] = layer->Bounds();
    }
    BoundsVisibility* visibility = AllocateVisibilityResults(temp, e, bounds, cameras, m_pipelines.Infos(), rendered);
    ComputeBoundsVisibility(e, bounds, visibility, cameras, frustra);
    u32 sum = 0;
    {
        tqPROFILE_ZONE("Collect");
        for (s32 i = m_scenes.Slots().First(); i >= 0; i = m_scenes.Slots().Next(i))
            if (DrawLayer* layer = m_scenes[u32(i) + 1].layer)
                sum += layer->Collect(*queues, visibility[i], m_pipelines.m_stages, rendered, nullptr);
    }
    if (count) *count = sum;
    return queues;
}

SceneQueues* CollectSceneLayer(Scope& scope, DrawLayer& layer, const PipelineCollection& pipelines,
                               ArrayView<const SceneCamera> cameras, const FrustumSet& frustra) {
    tqPROFILE_ZONE("CollectSceneLayer");
    if (!CheckSceneCameras("CollectSceneLayer", cameras, pipelines) || cameras.Empty())
        return QueuesWithoutCameras(scope);
    layer.UpdateBounds(scope);
    StageMask rendered;
    {
        tqPROFILE_ZONE("DrawItemScenes_Collect");
        rendered = RenderedStagesOf(cameras, pipelines);
    }
    SceneQueues* queues = AllocateSceneQueues(scope, cameras, pipelines.Infos(), rendered);
    Scope temp(scope, "temp");
    BoundsCollection bounds;
    {
        tqPROFILE_ZONE("FetchBounds");
        bounds = layer.Bounds();
    }
    // The single layer is passed as an array of one, so visibility points to one record.
    BoundsVisibility* visibility = AllocateVisibilityResults(temp, 1, &bounds, cameras, pipelines.Infos(), rendered);
    ComputeBoundsVisibility(1, &bounds, visibility, cameras, frustra);
    {
        tqPROFILE_ZONE("Collect");
        layer.Collect(*queues, *visibility, pipelines.m_stages, rendered, nullptr);
    }
    return queues;
}

}  // namespace tavik::gx
