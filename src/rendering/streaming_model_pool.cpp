/*
 * Takes groups of models from opening through loading, building and release, while the workers of
 * a job pool share the work. SPMD_Update drives this: the calling worker does its part of loading
 * and releasing, and a worker in m_thread also frees, disposes and builds groups. Progress is kept
 * in two bit sets indexed by slot, m_toBuild and m_done. A released group's id moves from
 * m_releaseRequests to m_releasing and then to m_toFree. One lock guards the slots, the bit sets
 * and these lists during an update, and the steps inside it rely on the caller holding that lock.
 */
#include "tavik/rendering/streaming_model_pool.h"

#include <algorithm>
#include <new>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_group.h"

namespace tavik {

namespace {

constexpr const char* kPoolChannel = "StreamingModelPool";
// An asset table holds at most this many entries; a car's group of 510
// models would ask for more and then load nothing.
constexpr u32 kMaxGroupAssets = 32768;

// The workers of the calling pool; 1 outside a pool.
u32 CallerWorkers() { return ValidateThreadMask(TaskSection::kWorkerBits); }

// Compares indices, not addresses, and gives false on a thread that has no thread info.
bool IsCallingWorker(const internal::ThreadId& thread) {
    const internal::ThreadId* self = GetCurrentThreadInfo();
    return self && self->index == thread.index;
}

// Returns the mask after adding bits.
u32 OrBits(Atomic& word, u32 bits) {
    // Another worker may change the word between the read and the swap, so a failed swap starts
    // again from a fresh value. The result is the mask this call itself produced: if workers 1 and
    // 2 add their bits to 0, one gets its own bit back and the other gets 3, so just one of them
    // sees the mask completed.
    for (;;) {
        const int old = word;
        const int next = static_cast<int>(static_cast<u32>(old) | bits);
        if (word.SetIfEqual(next, old)) return static_cast<u32>(next);
    }
}

}  // namespace

// --- Group -------------------------------------------------------------------

StreamingModelGroup::StreamingModelGroup(StreamingModelPool& pool, const char* name, u32 layerId, u32 numModels,
                                         u32 flags)
    : m_scope(name),
      m_pool(&pool),
      m_name(name),
      // An asset table needs room for one entry, also in a group without models.
      m_assets(m_scope.Get(), TaskSection::FromMask(CallerWorkers()),
               std::min(kAssetsPerModel * (numModels ? numModels : 1), kMaxGroupAssets), kFactories,
               pool.m_parentAssets, name),
      m_models(layerId, numModels),
      m_flags(flags),
      m_releaseTask(CallerWorkers(), false, false) {}

StreamingModelGroup::~StreamingModelGroup() {
    // The model list's storage, then the asset scope (members, in reverse),
    // then the local scope with the model group built in it.
}

u32 StreamingModelGroup::Request(const AssetName& name) {
    return Request(name, gx::NodeInitializer{}, ArrayView<const gx::MeshInitializer>{});
}

u32 StreamingModelGroup::Request(const AssetName& name, const gx::NodeInitializer& node,
                                 ArrayView<const gx::MeshInitializer> meshes) {
    // A closed group takes no more models. Zero is the failure result, both here and when the
    // factory cannot load the asset.
    if (!tqVerifyMsg(!Closed(), "!m_closed")) return 0;
    const gx::ModelAsset* asset = m_pool->m_factory.Load(name, m_assets);
    if (!asset) return 0;
    return m_models.Add(asset, node, meshes);
}

// For callers that must not close twice. StreamingModelPool::Release uses CloseOnce instead,
// because the group may or may not be closed by then.
void StreamingModelGroup::Close() {
    tqAssertMsg(!Closed(), "!m_closed");
    CloseOnce();
}

bool StreamingModelGroup::CloseOnce() {
    // Swap returns the previous value, so of several racing callers a single one reads 0 and goes
    // on to close the asset scope.
    if (m_closed.Swap(1) != 0) return false;
    m_assets.Close();
    return true;
}

// Releases the calling worker's share of the assets and tells whether the shares of the whole
// group are done. It is meant to be called repeatedly: with users 5 (workers 1 and 4), worker 1
// finishes and gets false, then worker 4 completes the mask, fires the wake event and gets true.
bool StreamingModelGroup::SPMD_Release(internal::ThreadId& thread) {
    tqAssertMsg(IsCallingWorker(thread), "thread == GetThreadId()");
    const u32 users = m_releaseTask.WorkersUsed();
    // Skips a worker that has no share in this group or has already set its done bit, so a share
    // is not released twice.
    if ((users & thread.mask) && !(static_cast<u32>(static_cast<int>(m_releaseTask.workersDone)) & thread.mask)) {
        tqPROFILE_ZONE("Task:  (m_releaseTask)");
        // Refused while loads are in flight: this worker tries again next frame.
        if (m_assets.Release(thread) && OrBits(m_releaseTask.workersDone, thread.mask) == users && thread.pool)
            thread.pool->FireWakeEvent(&thread);
    }
    // Read afresh instead of reusing the result above, so a worker with nothing left to do still
    // learns that the others have finished.
    return static_cast<u32>(static_cast<int>(m_releaseTask.workersDone)) == users;
}

// Builds the model group inside the local scope, which also ends its life. The result is returned
// but not yet visible through Group(): BuildGroups stores it after the scene has taken the models.
gx::ModelGroup* StreamingModelGroup::OnLoaded(gx::GpuDevice& gpu) {
    if (!tqVerifyMsg(Closed() && !Group(), "m_closed && !m_group")) return nullptr;
    return m_scope->New<gx::ModelGroup>(m_scope.Get(), m_name, gpu, m_models, &m_pool->m_scene.Pipelines().Stages(),
                                        m_flags, m_stageMask);
}

// --- Pool --------------------------------------------------------------------

StreamingModelPool::StreamingModelPool(Scope& scope, const TaskSection& thread, gx::DrawItemScene& scene,
                                       AssetScope& parentAssets, ModelFactory& models)
    : m_scene(scene),
      m_parentAssets(parentAssets),
      m_factory(models),
      m_slots(scope, kMaxGroups),
      m_groups(scope.Alloc<StreamingModelGroup>(kMaxGroups)),
      m_thread(TaskSection::FromMask(thread.WorkersUsed())),
      m_toBuild(scope.Alloc<u64>(kBitWords)),
      m_done(scope.Alloc<u64>(kBitWords)),
      m_releaseRequests(scope, kMaxGroups),
      m_releasing(scope, kMaxGroups),
      m_toFree(scope, kMaxGroups) {
    for (u32 w = 0; w < kBitWords; ++w) m_toBuild[w] = m_done[w] = 0;
}

// Groups are constructed by hand in raw slot storage, so the pool's own destruction does not run
// their destructors. They must have gone through FreeGroups or FreeGroup before this point.
StreamingModelPool::~StreamingModelPool() {
    tqAssert(!m_lock.dbg_IsLocked());
    tqAssertMsg(m_slots.Count() == 0, "every streaming model group freed");
}

// Takes a slot and a scene layer, and returns an invalid id when either runs out. The slot goes
// back if no layer is left.
StreamingModelId StreamingModelPool::Open(const char* name, u32 numModels, u32 flags) {
    FutexLock lock(m_lock);
    const s32 slot = m_slots.Alloc();
    if (slot < 0) return StreamingModelId();
    // A group without a layer could never enter the scene nor leave it.
    const u32 layerId = m_scene.AllocLayer();
    if (layerId == 0) {
        tqLogError(kPoolChannel, "No scene layer left for group \"%s\"\n", name ? name : "");
        m_slots.Release(slot);
        return StreamingModelId();
    }
    // Placement new into storage allocated once by the constructor; the matching destructor calls
    // are in FreeGroups and FreeGroup.
    new (&m_groups[slot]) StreamingModelGroup(*this, name, layerId, numModels, flags);
    // A stale m_done bit would make LoadGroups skip the new group, and a stale m_toBuild bit would
    // have it built before its assets are loaded.
    ClearBit(m_toBuild, u32(slot));
    ClearBit(m_done, u32(slot));
    return StreamingModelId::FromIndex(u32(slot));
}

// Queues the group and returns at once; the actual teardown happens in later updates. False means
// an unknown id or a repeated request, which would otherwise put the same id in the list twice.
bool StreamingModelPool::Release(StreamingModelId id) {
    FutexLock lock(m_lock);
    if (!id.IsValid() || id.Index() >= kMaxGroups || !m_slots.IsIndexValid(id.Index())) {
        tqLogError(kPoolChannel, "Release of group %u refused: no such group\n", id.Value());
        return false;
    }
    StreamingModelGroup& group = m_groups[id.Index()];
    if (group.m_releaseRequested) {
        tqLogError(kPoolChannel, "Release of group %u (\"%s\") refused: already requested\n", id.Value(),
                   group.m_name ? group.m_name : "");
        return false;
    }
    group.m_releaseRequested = true;
    // Released groups wait until their assets have loaded, which needs a close.
    group.CloseOnce();
    m_releaseRequests.PushBack(id);
    return true;
}

// The pointer leads into the pool's slot storage and is good until the group in that slot is
// freed.
StreamingModelGroup* StreamingModelPool::operator[](StreamingModelId id) {
    if (!tqVerifyMsg(id.IsValid() && id.Index() < kMaxGroups && m_slots.IsIndexValid(id.Index()),
                     "m_pool.IsIndexValid(id - 1)"))
        return nullptr;
    return &m_groups[id.Index()];
}

u32 StreamingModelPool::NumGroups() const {
    FutexLock lock(m_lock);
    return m_slots.Count();
}

// Run by a worker with its own thread info. Loading and releasing come first because their results
// feed the builder steps: a group whose last share is released here can be freed in the same call,
// and one that finishes loading can be built in it.
void StreamingModelPool::SPMD_Update(internal::ThreadId& thread, gx::GpuDevice* gpu) {
    tqAssertMsg(gpu, "gpu");
    tqAssertMsg(IsCallingWorker(thread), "thread == GetThreadId()");
    FutexLock lock(m_lock);
    const bool builder = (m_thread.WorkersUsed() & thread.mask) != 0;
    LoadGroups(thread, builder);
    ReleaseGroups(thread);
    if (!builder) return;
    FreeGroups();
    // Without a device nothing can be disposed or built.
    if (!gpu) return;
    TakeReleaseRequests(*gpu);
    BuildGroups(*gpu);
}

// Lets the calling worker do its share of loading in the unfinished groups. A builder alone
// records the outcome, since the steps that act on the bits run on builders.
void StreamingModelPool::LoadGroups(internal::ThreadId& thread, bool builder) {
    for (s32 i = m_slots.First(); i >= 0; i = m_slots.Next(i)) {
        if (TestBit(m_done, u32(i))) continue;
        StreamingModelGroup& group = m_groups[i];
        // A worker outside the group's pool has no share of its loading.
        if (!(group.m_assets.UserMask() & thread.mask)) continue;
        if (group.m_assets.Update(thread) != AssetScope::kLoaded || !builder) continue;
        // A group released before it was built goes straight to done. DisposeGroup later finds no
        // model group and just gives the layer back.
        if (group.m_releaseRequested)
            SetBit(m_done, u32(i));  // never built
        else
            SetBit(m_toBuild, u32(i));
    }
}

// Moves a group on once its last share is released. Erasing the id under the lock keeps another
// worker from queueing it for freeing again.
void StreamingModelPool::ReleaseGroups(internal::ThreadId& thread) {
    for (u32 k = 0; k < m_releasing.Size();) {
        const StreamingModelId id = m_releasing[k];
        if (m_groups[id.Index()].SPMD_Release(thread)) {
            m_toFree.PushBack(id);
            m_releasing.EraseUnordered(&m_releasing[k]);
        } else {
            // Advances only when nothing was erased, because after EraseUnordered another id may
            // stand at k.
            ++k;
        }
    }
}

// Destroys the group first and returns its slot last, so a slot counts as free only when nothing
// lives in it.
void StreamingModelPool::FreeGroups() {
    for (const StreamingModelId id : m_toFree) {
        const u32 i = id.Index();
        m_groups[i].~StreamingModelGroup();
        ClearBit(m_toBuild, i);
        ClearBit(m_done, i);
        m_slots.Release(s32(i));
    }
    m_toFree.Clear();
}

// Frees a group directly for SPMD_ReleaseAll, whatever stage its release had reached. Its id may
// still wait in one of the lists, where a later update would use it on an empty slot, so it is
// erased from them first.
void StreamingModelPool::FreeGroup(u32 index) {
    const StreamingModelId id = StreamingModelId::FromIndex(index);
    EraseId(m_releaseRequests, id);
    EraseId(m_releasing, id);
    EraseId(m_toFree, id);
    m_groups[index].~StreamingModelGroup();
    ClearBit(m_toBuild, index);
    ClearBit(m_done, index);
    m_slots.Release(s32(index));
}

// Removes the first match and stops; an id that is not in the list is no error.
void StreamingModelPool::EraseId(Vector<StreamingModelId>& ids, StreamingModelId id) {
    for (u32 k = 0; k < ids.Size(); ++k) {
        if (ids[k] == id) {
            ids.EraseUnordered(&ids[k]);
            return;
        }
    }
}

// Takes the group out of the scene before its layer is released and its graphics are disposed, so
// the scene does not hold on to something already torn down. A group that was never built still
// owns the layer taken in Open. Callers test m_disposed first, since a second pass would release
// that layer again.
void StreamingModelPool::DisposeGroup(StreamingModelGroup& group, gx::GpuDevice& gpu) {
    gx::ModelGroup* built = group.Group();
    if (built) {
        gx::DrawLayer* layer = built;
        m_scene.RemoveScenes(1, &layer);
    }
    m_scene.ReleaseLayer(group.LayerId());
    if (built) built->DisposeGraphics(gpu);
    group.m_disposed = true;
}

// Done covers groups that were built and groups released unbuilt, so this turns true after a
// builder's update has handled the loaded groups. It is true for an empty pool.
bool StreamingModelPool::LoadsFinished() const {
    FutexLock lock(m_lock);
    for (s32 i = m_slots.First(); i >= 0; i = m_slots.Next(i)) {
        if (!TestBit(m_done, u32(i))) return false;
    }
    return true;
}

// Disposes the finished groups but frees no slots; that is left to SPMD_ReleaseAll, which needs
// m_disposed set before it frees a group.
void StreamingModelPool::DisposeGraphics(gx::GpuDevice& gpu) {
    FutexLock lock(m_lock);
    for (s32 i = m_slots.First(); i >= 0; i = m_slots.Next(i)) {
        StreamingModelGroup& group = m_groups[i];
        if (!TestBit(m_done, u32(i))) {
            tqLogError(kPoolChannel, "StreamingModelPool is being disposed while loading is still in progress!");
            continue;
        }
        if (!group.m_disposed) DisposeGroup(group, gpu);
    }
}

// Called by the workers in turn after DisposeGraphics. The worker whose share is the last one gets
// true from SPMD_Release and frees the slot; earlier callers leave it in place.
void StreamingModelPool::SPMD_ReleaseAll(internal::ThreadId& thread) {
    FutexLock lock(m_lock);
    for (s32 i = m_slots.First(); i >= 0;) {
        // Fetched before the body runs, because FreeGroup may give slot i back and Next could not
        // be asked about it afterwards.
        const s32 next = m_slots.Next(i);
        StreamingModelGroup& group = m_groups[i];
        group.m_releaseRequested = true;
        // A group still in the scene stays (DisposeGraphics reported it):
        // freeing it would leave the scene a dangling layer.
        if (group.SPMD_Release(thread) && group.m_disposed) FreeGroup(u32(i));
        i = next;
    }
}

// Disposes requested groups whose loading is over and hands them to ReleaseGroups. Assets are
// released only after this step, so the model group does not lose them while it is still in the
// scene.
void StreamingModelPool::TakeReleaseRequests(gx::GpuDevice& gpu) {
    for (u32 k = 0; k < m_releaseRequests.Size();) {
        const StreamingModelId id = m_releaseRequests[k];
        tqAssertMsg(id.IsValid(), "*it");
        if (!TestBit(m_done, id.Index())) {
            ++k;  // still loading
            continue;
        }
        StreamingModelGroup& group = m_groups[id.Index()];
        if (!group.m_disposed) DisposeGroup(group, gpu);
        m_releasing.PushBack(id);
        m_releaseRequests.EraseUnordered(&m_releaseRequests[k]);
    }
}

void StreamingModelPool::BuildGroups(gx::GpuDevice& gpu) {
    gx::DrawLayer* batch[kBatch];
    StreamingModelGroup* owners[kBatch];
    u32 count = 0;
    // A group is published only once its models are in the scene: AddScenes
    // runs the mesh and node initializers, which fill state (materials, rig)
    // that readers of Group() use from other threads.
    auto addBatch = [&] {
        // The scene gets the models in batches of up to kBatch. The downcast reverses the
        // conversion made when the group was put in the batch.
        m_scene.AddScenes(count, batch);
        for (u32 k = 0; k < count; ++k) owners[k]->m_group.store(static_cast<gx::ModelGroup*>(batch[k]));
        count = 0;
    };
    for (u32 w = 0; w < kBitWords; ++w) {
        // The word is taken and cleared at once, then walked from its lowest set bit; bits &= bits
        // - 1 drops the bit just handled. With w = 1 and word = 5 the slots are 64 and 66.
        const u64 word = m_toBuild[w];
        m_toBuild[w] = 0;
        for (u64 bits = word; bits; bits &= bits - 1) {
            StreamingModelGroup& group = m_groups[w * 64 + u32(__builtin_ctzll(bits))];
            gx::ModelGroup* built = group.OnLoaded(gpu);
            // A group that OnLoaded refuses still gets its done bit below, so it is not tried
            // again and its Group() stays null.
            if (!built) continue;
            batch[count] = built;
            owners[count++] = &group;
            if (count == kBatch) addBatch();
        }
        // This may come before the last partial batch is added. The lock is held until that is
        // finished, so LoadsFinished cannot report a group whose models are not in the scene yet.
        m_done[w] |= word;
    }
    // Adds the remainder when the number of built groups is not a multiple of kBatch.
    if (count) addBatch();
}

}  // namespace tavik
