#pragma once
// Asset scopes: groups of assets requested, loaded, resolved and released
// together. A child scope reuses what its parents hold and loads only after
// them.
//
// Life of a scope: open (Load adds assets) -> Close (loading starts) ->
// Update by every user worker each frame until it returns 2 (all loads done,
// every resolve pass run by every user worker, externals met, loaded
// callbacks run) -> Release once by each user worker -> destruction.
//
// Threads: Load, Find and Close from any worker; Update and Release from each
// user worker (at most 16, all of one pool). Each resolve and release step of
// a factory runs on the first worker of its factoryThread that uses the
// scope; a load completes on one worker of factoryThread chosen by the name.
#include <atomic>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/core/hash_set.h"
#include "tavik/core/thread/futex.h"

namespace tavik {

// The worker (index) of mask that completes the load of an asset: with n set
// bits, skip the (value mod n) lowest and take the next. 0 for an empty mask.
u32 RandomSingleThread(u32 mask, u32 value);

// A scope's entry for one asset.
struct AssetHandle {
    // Set last, once the entry is complete: a Load that finds the name in the
    // table waits for it.
    std::atomic<AssetStorage*> asset;
    AssetHandle* next;  // the following handle of the same factory in this scope
    bool claimed;       // this scope loads the asset
    bool unqueued;      // claimed, but its request has not reached the loader yet
    bool loaded;        // its completion has been reported
    bool handedOver;    // cancelled in flight: the loader releases the asset
};

// A scope's entry for one factory.
struct ScopeFactoryData {
    std::atomic<AssetHandle*> handles;
    const AssetFactoryInfo* factory;  // the root's shared copy
    Atomic ready;                     // 1 once factory is set
};

// Work run once on each worker of `section` when a scope has loaded.
struct AssetsLoadedCallback {
    // workers: the mask of the workers that run it.
    AssetsLoadedCallback(const char* name, void (*fnTask)(void* userData), void* userData, u32 workers);
    ~AssetsLoadedCallback();
    AssetsLoadedCallback(const AssetsLoadedCallback&) = delete;
    AssetsLoadedCallback& operator=(const AssetsLoadedCallback&) = delete;

    void (*fnTask)(void* userData);
    void* userData;
    TaskSection section;  // counting: its done mask tells who has run it
    AssetsLoadedCallback* next = nullptr;
    const char* name;
    Atomic done{0};
};

class AssetScope {
public:
    static constexpr u32 s_loadingLock = 0x80000000u;
    static constexpr u32 kAllLoaded = 0xFFFFFFFFu;
    static constexpr u32 kTopCapacity = 1024;
    static constexpr u32 kTopFactoryCapacity = 16;
    static constexpr u32 kMaxUsers = 16;

    // Update results.
    static constexpr int kLoading = 0;
    static constexpr int kResolving = 1;
    static constexpr int kLoaded = 2;

    // A top scope. externals: conditions that must each read 1 before the
    // scope counts as loaded (the array is copied, the atomics are not).
    AssetScope(Scope& owner, const TaskSection& users, AssetRoot& root, const char* name,
               ArrayView<const Atomic* const> externals = {});
    // A child scope of capacity assets and factoryCapacity factories.
    AssetScope(Scope& owner, const TaskSection& users, u32 capacity, u32 factoryCapacity, AssetScope& parent,
               const char* name, ArrayView<const Atomic* const> externals = {});
    ~AssetScope();
    AssetScope(const AssetScope&) = delete;
    AssetScope& operator=(const AssetScope&) = delete;

    // The asset's storage: a parent's when a parent holds the name (borrowed:
    // nothing is added here), else this scope's. Null when a table is full.
    // dependencies, when given, receives the asset's manifest links.
    AssetStorage* Load(AssetName name, void* factory, const AssetFactoryInfo& info,
                       ArrayView<AssetLink>* dependencies = nullptr);
    // The storage of the name in the root-most scope of the chain holding it.
    AssetStorage* Find(AssetName name) const;
    // Claims and requests the loads; parents must be closed first.
    void Close();
    // t: the caller's own record. kLoading, kResolving (or waiting) or kLoaded.
    int Update(internal::ThreadId& t);
    void OnLoaded(AssetsLoadedCallback* cb);
    // Update reports loaded on a worker once that worker ran its share of the
    // callbacks; another worker may still be inside its own. True once every
    // worker of every callback has finished.
    bool LoadedCallbacksRun() const;
    // False while this scope's own loads are in flight: call again next frame.
    bool Release(internal::ThreadId& t);
    // For a scope whose owner goes while its loads are in flight: the loader
    // drops the requests not started and lets the running ones finish, then
    // releases each one's asset itself; the scope counts as loaded and
    // Release releases the rest. Waiting instead could deadlock: loads
    // complete in the loader's update of the frame the caller is in. False,
    // changing nothing, when the loader cannot take them over.
    bool CancelLoads();
    // A factory made the object of a claimed asset.
    bool OnBlobLoaded(AssetHandle* handle);
    bool IsLoading() const;

    const char* Name() const { return m_name; }
    u32 UserMask() const { return m_userThreads.WorkersUsed(); }
    AssetRoot& Root() const { return *m_root; }
    AssetScope* Parent() const { return m_parent; }
    // Claimed loads not yet reported, with s_loadingLock once closed;
    // kAllLoaded once all are done.
    u32 LoadsInProgress() const { return static_cast<u32>(static_cast<int>(m_loadsInProgress)); }

private:
    AssetScope(Scope& owner, const TaskSection& users, AssetRoot& root, AssetScope* parent, u32 capacity,
               u32 factoryCapacity, const char* name, ArrayView<const Atomic* const> externals);

    ScopeFactoryData* FindFactoryBucket(void* factory, const AssetFactoryInfo& info);
    AssetHandle* WaitForHandle(s32 index) const;
    // False when the loader's list is full: the request waits in the handle.
    bool PushRequest(void* factory, AssetHandle& handle, const ScopeFactoryData& data);
    void RetryUnqueued();
    bool IsLoadedNow() const;
    // True when it did work (at most one asset per call).
    bool ResolveFactory(void* factory, ScopeFactoryData& data, u32 pass, internal::ThreadId& t);
    void RunLoadedCallbacks(internal::ThreadId& t);
    // The worker that runs a factory's resolve and release steps here.
    bool IsFirstFactoryWorker(const ScopeFactoryData& data, internal::ThreadId& t) const;
    // Under the loader's items lock: marks the requests still in flight as
    // handed over and counts them.
    static u32 HandOverInFlight(void* scope);

    AssetRoot* m_root;
    AssetScope* m_parent;
    THashTableBase<AssetName, AssetHandle, 1> m_handles;
    THashTableBase<void*, ScopeFactoryData, 1> m_factories;
    u32 m_factoryCapacity;
    TaskSection m_userThreads;
    Atomic m_resolved{0};  // high 16 bits: the pass; low 16: users that finished it
    Atomic m_loadsInProgress{0};
    const Atomic* const* m_externals = nullptr;
    u32 m_numExternals = 0;
    std::atomic<AssetsLoadedCallback*> m_loadedCallbacks{nullptr};
    Atomic m_dbgReleased{0};
    const char* m_name;
    // Dependency arrays of Load; the lock lets several workers load at once.
    StackAlloc m_depsAlloc;
    Scope m_deps;
    Futex m_depsLock;
    Atomic m_loaded{0};
    u32 m_cancelToken;  // unique to this scope among the loader's requests
    // Requests a full pipe turned away, offered again by Update.
    Atomic m_unqueued{0};
    Futex m_retryLock;
};

}  // namespace tavik
