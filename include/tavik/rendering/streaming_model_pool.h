#pragma once
// Models loaded while the game runs. A caller opens a group, requests the
// models it needs into it, closes it and keeps its id; the group's assets
// load in the background in its own asset scope, and once all of them have
// loaded the pool builds one model group from them in the group's own layer
// of the draw-item scene. When the caller is done it asks for the group's
// release: the pool takes the group out of the scene, releases its GPU
// objects and (on every worker) its assets, then frees the slot.
//
// Threads: Open and Release from any thread, under the pool lock; Request
// and Close from the thread that opened the group, before Close. Every
// worker of the main pool runs SPMD_Update each frame; the lock serialises
// them, and only the workers of the pool's build section build and free
// groups. A group's model group is published once built: callers poll it.
#include <atomic>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/primitive_wrap.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/gx/gpu_pool.h"
#include "tavik/gx/model_list.h"

namespace tavik {

class ModelFactory;

namespace gx {
class DrawItemScene;
class GpuDevice;
class ModelGroup;
}  // namespace gx

struct tag_StreamingModelId;
// Slot index + 1; 0 is no group.
using StreamingModelId = PrimitiveWrap<u32, tag_StreamingModelId, 1>;

class StreamingModelPool;

// One slot of the pool, constructed by Open and destroyed when freed.
class StreamingModelGroup {
public:
    // Asset-scope room per reserved model, and factories per group.
    static constexpr u32 kAssetsPerModel = 68;
    static constexpr u32 kFactories = 4;

    // layerId: the group's own layer of the pool's scene.
    StreamingModelGroup(StreamingModelPool& pool, const char* name, u32 layerId, u32 numModels, u32 flags);
    ~StreamingModelGroup();
    StreamingModelGroup(const StreamingModelGroup&) = delete;
    StreamingModelGroup& operator=(const StreamingModelGroup&) = delete;

    // The model's id in the group's model list; 0 when it could not be
    // requested (no such asset, or the group is closed).
    u32 Request(const AssetName& name);
    u32 Request(const AssetName& name, const gx::NodeInitializer& node, ArrayView<const gx::MeshInitializer> meshes);
    // No more requests: the group's assets start loading.
    void Close();

    // The part of a release each worker of the group's release section does
    // once; true when all of them have.
    bool SPMD_Release(internal::ThreadId& thread);

    // Null until the pool has built the group and its models have entered
    // the scene (their mesh and node initializers have run).
    gx::ModelGroup* Group() const { return m_group.load(); }
    bool Closed() const { return m_closed != 0; }
    const char* Name() const { return m_name; }
    u32 LayerId() const { return m_models.m_layerId; }

private:
    friend class StreamingModelPool;

    // Builds the model group in the group's scope (under the pool lock);
    // Group() stays null until the pool publishes it after AddScenes.
    gx::ModelGroup* OnLoaded(gx::GpuDevice& gpu);
    // Marks the group closed and closes its asset scope; false (nothing
    // done) when it was closed already.
    bool CloseOnce();

    // What the group builds; unwinds last, after the asset scope.
    LocalScope<1024> m_scope;
    StreamingModelPool* m_pool;
    const char* m_name;
    AssetScope m_assets;
    gx::ModelList m_models;
    std::atomic<gx::ModelGroup*> m_group{nullptr};
    u64 m_stageMask = ~u64(0);
    u32 m_flags;
    Atomic m_closed{0};
    // Set under the pool lock once a release was asked for.
    bool m_releaseRequested = false;
    // Set under the pool lock once the group left the scene and its GPU
    // objects were released.
    bool m_disposed = false;
    TaskSection m_releaseTask;
};

class StreamingModelPool {
public:
    static constexpr u32 kMaxGroups = 2048;
    static constexpr u32 kBitWords = kMaxGroups / 64;
    static constexpr u32 kBatch = 64;

    // thread: the workers that build and free groups. Records for every
    // slot come from scope, which must outlive the pool.
    StreamingModelPool(Scope& scope, const TaskSection& thread, gx::DrawItemScene& scene, AssetScope& parentAssets,
                       ModelFactory& models);
    ~StreamingModelPool();
    StreamingModelPool(const StreamingModelPool&) = delete;
    StreamingModelPool& operator=(const StreamingModelPool&) = delete;

    // A new group of room for numModels models; 0 when the pool or the
    // scene's layers are full. flags go to the model group unchanged.
    StreamingModelId Open(const char* name, u32 numModels, u32 flags);
    // Asks for the group's release; an open group is closed so it can finish
    // loading. Refused (logged, false) for id 0, an id out of range or free,
    // or one whose release was already asked for.
    bool Release(StreamingModelId id);

    // The group of a live id; null (reported) for any other.
    StreamingModelGroup* operator[](StreamingModelId id);

    // Every worker of the main pool, each frame.
    void SPMD_Update(internal::ThreadId& thread, gx::GpuDevice* gpu);

    // Groups open, loading, built or being released.
    u32 NumGroups() const;

    // --- The owner's end ---
    // No group is open or still loading.
    bool LoadsFinished() const;
    // Takes every loaded group out of the scene and releases its GPU
    // objects; a group still loading is reported and left as it is. Groups
    // already disposed are skipped, so a second call releases nothing.
    void DisposeGraphics(gx::GpuDevice& gpu);
    // Every worker of the groups' pool once, after DisposeGraphics: this
    // worker's share of every group's release. The worker that completes a
    // group frees it and its slot under the lock, so no later walk sees it.
    void SPMD_ReleaseAll(internal::ThreadId& thread);

private:
    friend class StreamingModelGroup;

    static bool TestBit(const u64* bits, u32 index) { return (bits[index >> 6] >> (index & 63)) & 1; }
    static void SetBit(u64* bits, u32 index) { bits[index >> 6] |= u64(1) << (index & 63); }
    static void ClearBit(u64* bits, u32 index) { bits[index >> 6] &= ~(u64(1) << (index & 63)); }

    void LoadGroups(internal::ThreadId& thread, bool builder);
    void ReleaseGroups(internal::ThreadId& thread);
    void FreeGroups();
    void TakeReleaseRequests(gx::GpuDevice& gpu);
    void BuildGroups(gx::GpuDevice& gpu);
    // Under the lock: out of the scene, its layer and GPU objects released.
    void DisposeGroup(StreamingModelGroup& group, gx::GpuDevice& gpu);
    // Under the lock: destroys the group and frees its slot and its ids.
    void FreeGroup(u32 index);
    static void EraseId(Vector<StreamingModelId>& ids, StreamingModelId id);

    gx::DrawItemScene& m_scene;
    AssetScope& m_parentAssets;
    ModelFactory& m_factory;
    gx::PoolBase<1> m_slots;
    StreamingModelGroup* m_groups;  // raw records, one per slot
    mutable Futex m_lock;
    TaskSection m_thread;
    u64* m_toBuild;
    u64* m_done;
    Vector<StreamingModelId> m_releaseRequests;
    Vector<StreamingModelId> m_releasing;
    Vector<StreamingModelId> m_toFree;
};

}  // namespace tavik
