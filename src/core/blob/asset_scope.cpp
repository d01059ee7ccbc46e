/*
 * Carries a group of workers' assets from request through loading and resolving to release. Load
 * records a handle with one reference in the shared root; Close claims the assets no other scope
 * has claimed and sends their requests to the loader. Completions count m_loadsInProgress down,
 * after which Update resolves assets pass by pass, tracked in m_resolved. A child scope looks in
 * its parent first and waits for it. The order is Load, Close, Update until kLoaded, then Release
 * for every user worker before destruction.
 */
#include "tavik/core/blob/asset_scope.h"

#include "core/blob/asset_root_base.h"
#include "core/blob/asset_texts.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"

namespace tavik {

namespace {
AssetRootBase& Base(AssetRoot& root) { return static_cast<AssetRootBase&>(root); }

// Seven buckets for ten entries, rounded up: capacity 11 gives 86 / 10 = 8, and capacity 1 still
// gives 1.
constexpr u32 BucketsFor(u32 capacity) { return (7 * capacity + 9) / 10; }
// The first block of the dependency arrays; more comes from the heap.
constexpr u32 kDependencyBytes = 1024;

constinit Atomic s_lastCancelToken{0};

// Zero is skipped when the 32-bit counter wraps, so a scope's token is never zero.
u32 NextCancelToken() {
    for (;;) {
        const u32 token = static_cast<u32>(++s_lastCancelToken);
        if (token != 0) return token;
    }
}

u32 AsU32(const Atomic& a) { return static_cast<u32>(static_cast<int>(a)); }

// SetIfEqual takes the new value first, then the expected one. A failed exchange merges the bits
// into a fresh value, so no other worker's bit is lost.
void OrBits(Atomic& a, u32 bits) {
    for (;;) {
        const int v = a;
        if (a.SetIfEqual(static_cast<int>(static_cast<u32>(v) | bits), v)) return;
    }
}

template <class Ready>
void WaitUntil(Ready&& ready) {
    if (ready()) return;
    tqPROFILE_ZONE("Yield");
    BusyWait<0> wait(nullptr);
    while (!ready()) wait.Wait();
}
}  // namespace

// Picks a set bit of mask by value and returns its index. Mask 0b1011 with value 5 gives n = 3 and
// skip = 2: bits 0 and 1 are cleared and 3 is returned. An empty mask returns 0, just like a
// choice of worker 0.
u32 RandomSingleThread(u32 mask, u32 value) {
    const u32 n = static_cast<u32>(__builtin_popcount(mask));
    if (n == 0) return 0;
    for (u32 skip = value % n; skip; --skip) mask &= mask - 1;
    return static_cast<u32>(__builtin_ctz(mask));
}

AssetsLoadedCallback::AssetsLoadedCallback(const char* name_, void (*fnTask_)(void*), void* userData_, u32 workers)
    : fnTask(fnTask_), userData(userData_), section(workers, false, false), name(name_) {}

// The scope's list holds a bare pointer to the callback, so the object must live until its task
// has run.
AssetsLoadedCallback::~AssetsLoadedCallback() { tqAssertMsg(done, "done"); }

AssetScope::AssetScope(Scope& owner, const TaskSection& users, AssetRoot& root, const char* name,
                       ArrayView<const Atomic* const> externals)
    : AssetScope(owner, users, root, nullptr, kTopCapacity, kTopFactoryCapacity, name, externals) {}

// The child uses its parent's root and calls into the parent from Load, Find and Update, so the
// parent must outlive it.
AssetScope::AssetScope(Scope& owner, const TaskSection& users, u32 capacity, u32 factoryCapacity, AssetScope& parent,
                       const char* name, ArrayView<const Atomic* const> externals)
    : AssetScope(owner, users, parent.Root(), &parent, capacity, factoryCapacity, name, externals) {}

AssetScope::AssetScope(Scope& owner, const TaskSection& users, AssetRoot& root, AssetScope* parent, u32 capacity,
                       u32 factoryCapacity, const char* name, ArrayView<const Atomic* const> externals)
    : m_root(&root),
      m_parent(parent),
      m_factoryCapacity(factoryCapacity),
      m_userThreads(TaskSection::FromMask(users.WorkersUsed())),
      m_name(name),
      m_depsAlloc(owner.Alloc(kDependencyBytes), kDependencyBytes),
      m_deps(m_depsAlloc, name),
      m_cancelToken(NextCancelToken()) {
    const u32 userMask = users.WorkersUsed();
    tqAssertMsg(userMask != 0, "userMask");
    // m_resolved keeps worker bits in its low 16 bits and the pass number above them; a
    // seventeenth worker would run into the pass.
    tqAssertMsg((userMask & 0xFFFF) == userMask, "(userMask & 0xFFFF) == userMask");
    m_handles.Init(owner, capacity, BucketsFor(capacity));
    m_factories.Init(owner, factoryCapacity, BucketsFor(factoryCapacity));
    if (externals.Size()) {
        // The pointers are copied, so the caller's array may go after construction. The atomics
        // they point to must stay valid for as long as Update may read them.
        const Atomic** copy = owner.Alloc<const Atomic*>(externals.Size());
        for (u32 i = 0; i < externals.Size(); ++i) copy[i] = externals[i];
        m_externals = copy;
        m_numExternals = externals.Size();
    }
}

// Zero loads means the scope was never closed, kAllLoaded that none is outstanding. The second
// check holds only after Release has run for every user worker.
AssetScope::~AssetScope() {
    const u32 loads = LoadsInProgress();
    tqAssertMsg(loads == 0 || loads == kAllLoaded, "(s32)m_loadsInProgress == 0 || m_loadsInProgress == 0xFFFFFFFF");
    tqAssertMsg(m_dbgReleased == static_cast<int>(UserMask()), "(s32)m_dbgReleased == (s32)m_userThreads.GetMask()");
}

// Returns null for a closed scope, a factory that shares no worker with it, or a full table. A
// name already held here or by a parent yields the existing storage, with no new reference and an
// empty dependency list.
AssetStorage* AssetScope::Load(AssetName name, void* factory, const AssetFactoryInfo& info,
                               ArrayView<AssetLink>* dependencies) {
    const u32 loads = LoadsInProgress();
    // A closed scope would never load what it took now.
    if (!tqVerifyMsg(m_resolved == 0 && loads != kAllLoaded && (loads & s_loadingLock) == 0,
                     "m_resolved == 0 && m_loadsInProgress != -1 && (m_loadsInProgress & s_loadingLock)==0"))
        return nullptr;
    if (dependencies) *dependencies = {};
    // A borrowed asset gets no handle here: the parent's reference keeps it alive, and this scope
    // neither resolves nor releases it.
    if (m_parent) {
        if (AssetStorage* borrowed = m_parent->Find(name)) return borrowed;
    }
    // No worker of the scope would resolve or release the factory's assets.
    if (!tqVerifyMsg((info.factoryThread.WorkersUsed() & UserMask()) != 0,
                     "0!=(info.factoryThread.GetMask() & m_userThreads.GetMask())"))
        return nullptr;
    // The factory first: a name in the table always has a factory.
    ScopeFactoryData* data = FindFactoryBucket(factory, info);
    if (!data) return nullptr;

    s32 index;
    // Insert fails for a duplicate, with the existing index, and for a full table, with a negative
    // one. Another thread may still be filling in the duplicate, hence the wait.
    if (!m_handles.Insert(name, index)) {
        if (!tqVerifyMsg(index >= 0, "false")) return nullptr;
        return WaitForHandle(index)->asset.load();
    }
    AssetStorage* storage = Base(*m_root).AddReference(name);
    tqAssertMsg(m_resolved == 0, "m_resolved == 0");
    AssetHandle& handle = m_handles.At(index);
    handle.claimed = false;
    handle.unqueued = false;
    handle.loaded = false;
    handle.handedOver = false;
    AssetHandle* head = data->handles.load();
    do {
        handle.next = head;
    } while (!data->handles.compare_exchange_weak(head, &handle));
    // Stored last, because WaitForHandle takes a non-null asset as the sign that the handle is
    // ready. The handle is already in the list by now, and Close dereferences the asset of each
    // listed handle, so Load must not overlap Close.
    handle.asset.store(storage);

    if (dependencies) {
        FutexLock lock(m_depsLock);
        *dependencies = Base(*m_root).GetDependencies(m_deps, name);
    }
    return storage;
}

AssetHandle* AssetScope::WaitForHandle(s32 index) const {
    AssetHandle& handle = m_handles.At(index);
    WaitUntil([&] { return handle.asset.load() != nullptr; });
    return &handle;
}

ScopeFactoryData* AssetScope::FindFactoryBucket(void* factory, const AssetFactoryInfo& info) {
    s32 index;
    const bool added = m_factories.Insert(factory, index);
    if (index < 0) {
        tqLogError("AssetScope", tqASSET_TEXT_FACTORY_OVERFLOW, m_name, static_cast<int>(m_factoryCapacity),
                   info.typeName ? info.typeName : "?");
        return nullptr;
    }
    ScopeFactoryData& data = m_factories.At(index);
    if (!added) {
        WaitUntil([&] { return data.ready != 0; });
        // The same factory pointer must come with the same threads and callbacks each time, since
        // the description from its first use serves later calls.
        tqAssertMsg(info.factoryThread.WorkersUsed() == data.factory->factoryThread.WorkersUsed(),
                    "((SectionBlob*)&info.factoryThread)->bits == ((SectionBlob*)&data.factory->factoryThread)->bits");
        tqAssertMsg(info.onResolve == data.factory->onResolve, "info.onResolve == data.factory->onResolve");
        tqAssertMsg(info.onRelease == data.factory->onRelease, "info.onRelease == data.factory->onRelease");
        return &data;
    }
    data.factory = Base(*m_root).FindFactoryBucket(factory, info);
    // Set after factory, which waiting threads read as soon as this flag turns non-zero.
    data.ready = 1;
    return &data;
}

AssetStorage* AssetScope::Find(AssetName name) const {
    if (m_parent) {
        if (AssetStorage* found = m_parent->Find(name)) return found;
    }
    const s32 index = m_handles.Find(name);
    if (index < 0) return nullptr;
    AssetStorage* asset = WaitForHandle(index)->asset.load();
    tqAssertMsg(asset, "h.asset");
    return asset;
}

void AssetScope::Close() {
    // A second Close would claim nothing and mark this scope's own loads as
    // someone else's.
    if (!tqVerifyMsg((LoadsInProgress() & s_loadingLock) == 0, "(i & s_loadingLock) == 0")) return;
    tqAssetLog(tqASSET_TEXT_CLOSED, m_name);
    tqAssertMsg(!m_parent || m_parent->m_loadsInProgress != 0, tqASSET_TEXT_PARENT_CLOSED_FIRST);
    {
        AssetRootBase& root = Base(*m_root);
        // Held over the whole walk, so two scopes closing at once cannot both claim the same
        // asset.
        FutexLock lock(root.m_lock);
        m_factories.ForEach([&](void* const& factory, ScopeFactoryData& data) {
            root.ClaimAssets_Locked(data);
            for (AssetHandle* h = data.handles.load(); h; h = h->next) {
                tqAssertMsg(h->asset.load()->m_loadingStarted, "ptr->asset->m_loadingStarted");
                if (!h->claimed) continue;
                // Counted before the push, as the completion may arrive during this walk and
                // OnBlobLoaded rejects a report while the count is zero. A postponed request stays
                // counted and keeps the scope loading.
                ++m_loadsInProgress;
                if (!PushRequest(factory, *h, data)) {
                    const AssetName& n = h->asset.load()->name;
                    tqLogWarn("Asset", tqASSET_TEXT_REQUEST_POSTPONED, n.name, n.strName);
                    h->unqueued = true;
                    ++m_unqueued;
                }
            }
        });
    }
    // Adds the lock bit to the open loads while completions may be lowering the count. With two
    // loads, one finished during the walk, 1 becomes s_loadingLock + 1, and the last completion
    // turns that into kAllLoaded.
    for (;;) {
        const int value = m_loadsInProgress;
        const u32 i = static_cast<u32>(value);
        if (!tqVerifyMsg((i & s_loadingLock) == 0, "(i & s_loadingLock) == 0")) return;
        tqAssertMsg(((i + s_loadingLock) & (~s_loadingLock)) == i, "((i + s_loadingLock) & (~s_loadingLock)) == i");
        tqAssertMsg((i + s_loadingLock) == (i | s_loadingLock), "(i + s_loadingLock) == (i|s_loadingLock)");
        if (!m_loadsInProgress.SetIfEqual(static_cast<int>(i | s_loadingLock), value)) continue;
        // With no load left, no completion will come to write kAllLoaded, so it is done here, also
        // for a scope that claimed nothing.
        if (i == 0) m_loadsInProgress.SetIfEqual(static_cast<int>(kAllLoaded), static_cast<int>(s_loadingLock));
        return;
    }
}

bool AssetScope::PushRequest(void* factory, AssetHandle& handle, const ScopeFactoryData& data) {
    const AssetFactoryInfo& info = *data.factory;
    const AssetStorage& asset = *handle.asset.load();
    const u32 worker = RandomSingleThread(info.factoryThread.WorkersUsed(), asset.name.name);
    BlobLoader::QueueItem item;
    item.name = asset.name;
    item.request.onComplete = ValidateThreadMaskFromIndex(static_cast<s32>(worker));
    // The request carries raw pointers to this scope and its handle, which is why Release refuses
    // to run while loads are open.
    item.request.context = BlobLoadContext{this, &handle, factory, asset.name.strName};
    item.request.factoryName = info.typeName;
    item.request.pfnAllocate = info.onAllocate;
    item.request.pfnComplete = info.onBlobLoaded;
    item.request.cancelToken = m_cancelToken;
    // Through these fields a cancelled request gives back the asset's reference itself; Release
    // skips such handles by their handedOver flag.
    item.request.pfnDropped = &AssetRootBase::DropRequest;
    item.request.dropOwner = m_root;
    item.request.dropItem = handle.asset.load();
    if (!Base(*m_root).PushRequest(item)) return false;
    if (g_logBlobLoader)
        tqLogInfo("BlobLoader", tqASSET_TEXT_LOAD_REQUEST, asset.name.name, asset.name.strName,
                  info.typeName ? info.typeName : "?");
    return true;
}

// Offers postponed requests again from the worker calling Update, whose own list may have room.
// TryLock lets one worker walk while others carry on; two at once could push a handle twice.
void AssetScope::RetryUnqueued() {
    // Only once Close has walked every factory.
    if (m_unqueued == 0 || (LoadsInProgress() & s_loadingLock) == 0 || !m_retryLock.TryLock()) return;
    m_factories.ForEach([&](void* const& factory, ScopeFactoryData& data) {
        for (AssetHandle* h = data.handles.load(); h; h = h->next) {
            if (h->unqueued && PushRequest(factory, *h, data)) {
                h->unqueued = false;
                --m_unqueued;
            }
        }
    });
    m_retryLock.Unlock();
}

bool AssetScope::OnBlobLoaded(AssetHandle* handle) {
    if (!tqVerifyMsg(handle && handle->asset.load(), "asset.asset")) return false;
    const AssetStorage& asset = *handle->asset.load();
    // Set before the count drops, so that HandOverInFlight does not hand over the reference of a
    // completed request.
    handle->loaded = true;
    tqAssertMsg(handle->claimed, "asset.claimed");
    tqAssertMsg(asset.m_refCount > 0, "asset.asset->m_refCount > 0");
    tqAssertMsg(asset.m_loadingStarted == 1, "asset.asset->m_loadingStarted == 1");
    tqAssertMsg(asset.m_resolved == 0, "asset.asset->m_resolved == 0");
    for (;;) {
        // Before Close sets the lock bit, the last open load goes from 1 to 0 and not to
        // kAllLoaded, since the walk may still add more.
        const int value = m_loadsInProgress;
        const u32 loading = static_cast<u32>(value);
        if (!tqVerifyMsg(loading != kAllLoaded, "loading != 0xFFFFFFFF") ||
            !tqVerifyMsg((loading & ~s_loadingLock) != 0, "loading & ~s_loadingLock"))
            return false;
        // The last report of a closed scope: every load is done.
        const u32 next = loading == s_loadingLock + 1 ? kAllLoaded : loading - 1;
        if (m_loadsInProgress.SetIfEqual(static_cast<int>(next), value)) return true;
    }
}

bool AssetScope::IsLoading() const {
    if (m_parent && m_parent->IsLoading()) return true;
    bool loading = LoadsInProgress() != kAllLoaded;
    if (!loading) {
        // Assets another scope loads must be resolved before this scope
        // resolves anything.
        m_handles.ForEachBreak([&](const AssetName&, const AssetHandle& h, bool& stop) {
            const AssetStorage* asset = h.asset.load();
            // A claimed asset is skipped even when unresolved: resolving it is this scope's own
            // job in Update, which would never get there if it waited here.
            if (h.claimed || !asset || asset->m_resolved) return;
            if (asset->m_refCount < 1)
                tqLogError("Asset", tqASSET_TEXT_NOT_REFERENCED);
            else if (asset->m_loadingStarted == 0)
                tqLogError("Asset", tqASSET_TEXT_NOT_STARTED);
            loading = true;
            stop = true;
        });
    }
    if (loading && m_loaded) tqLogError("Asset", tqASSET_TEXT_LOADING_LIES);
    return loading;
}

// With users 0x3, an m_resolved of 0x00010003 means both workers have finished pass 1, which is
// enough when MaxPass is 0 or 1. Externals are not asked here; Update tests them itself.
bool AssetScope::IsLoadedNow() const {
    if (IsLoading()) return false;
    const u32 r = AsU32(m_resolved);
    return (r & 0xFFFF) == UserMask() && (r >> 16) >= Base(*m_root).MaxPass();
}

// mask & (~mask + 1) keeps the lowest set bit: 0b0110 gives 0b0010, so worker 1 alone acts for
// that factory, both in resolving and in releasing.
bool AssetScope::IsFirstFactoryWorker(const ScopeFactoryData& data, internal::ThreadId& t) const {
    // Among the scope's own users: a factory worker that never updates this
    // scope would leave its assets unresolved and unreleased.
    const u32 mask = data.factory->factoryThread.WorkersUsed() & UserMask();
    if (!tqVerifyMsg(mask != 0, "0!=(info.factoryThread.GetMask() & m_userThreads.GetMask())")) return false;
    // The lowest of them, read from t alone: a scene ended without its
    // shutdown releases on its other workers' behalf from one thread.
    return (t.mask & (mask & (~mask + 1))) != 0;
}

// Returns true if it tried an asset, even when onResolve refused. A refused asset is tried again
// on the next call, and unresolved ones behind it in the list wait. False means this worker has
// nothing left to do for the factory in this pass.
bool AssetScope::ResolveFactory(void* factory, ScopeFactoryData& data, u32 pass, internal::ThreadId& t) {
    const AssetFactoryInfo* info = data.factory;
    if (!tqVerifyMsg(info, "factory")) return false;
    if (info->resolvePass != pass || !IsFirstFactoryWorker(data, t)) return false;
    tqPROFILE_ZONE("Thread:  (data.factory->factoryThread)");
    for (AssetHandle* h = data.handles.load(); h; h = h->next) {
        AssetStorage* asset = h->asset.load();
        if (!h->claimed) {
            tqAssertMsg(asset->m_resolved, "asset->asset->m_resolved");
            if (asset->m_resolved == 0) tqLogError("Asset", tqASSET_TEXT_BORROWED_NOT_RESOLVED);
            continue;
        }
        if (asset->m_resolved) continue;
        // At most one asset per factory and call spreads the work over frames.
        if (!info->onResolve || info->onResolve(factory, asset->Data())) {
            asset->m_resolved = 1;
            tqAssetLog(tqASSET_TEXT_RESOLVED, asset->name.name, asset->name.strName);
        }
        return true;
    }
    return false;
}

int AssetScope::Update(internal::ThreadId& t) {
    if (m_parent && m_parent->Update(t) != kLoaded) return kLoading;
    const internal::ThreadId* self = GetCurrentThreadInfo();
    tqAssertMsg(self && self->index == t.index, "GetThreadId()->ThreadIndex() == t.ThreadIndex()");
    RetryUnqueued();
    if (IsLoading()) return kLoading;

    const u32 thisMask = t.mask;
    const u32 users = UserMask();
    // A worker outside the scope would add its bit to the pass mask and
    // stop the passes.
    if (!tqVerifyMsg(users & thisMask, "userMask & thisMask")) return kResolving;
    tqAssertMsg((users & 0xFFFF) == users, "(userMask & 0xFFFF) == userMask");
    const u32 r = AsU32(m_resolved);
    const u32 pass = r >> 16;

    // Every worker has finished the pass. With users 0x3 and MaxPass 1, 0x00000003 advances to
    // 0x00010000, which clears both worker bits; 0x00010003 then ends the resolving.
    if ((r & 0xFFFF) == users) {
        if (Base(*m_root).MaxPass() <= pass) {
            // Externals hold back only the loaded state, as resolving is over by now.
            for (u32 i = 0; i < m_numExternals; ++i) {
                if (*m_externals[i] != 1) {
                    tqAssetLog(tqASSET_TEXT_WAITING_FOR_EXTERNAL, m_name);
                    return kResolving;
                }
            }
            if (m_loaded.SetIfEqual(1, 0)) tqAssetLog(tqASSET_TEXT_LOADED, m_name);
            RunLoadedCallbacks(t);
            return kLoaded;
        }
        // Fails only when another worker advanced first.
        m_resolved.SetIfEqual(static_cast<int>((pass + 1) << 16), static_cast<int>(r));
        return kResolving;
    }
    if ((r & thisMask) == 0) {
        tqAssetLog(tqASSET_TEXT_RESOLVE, m_name, static_cast<int>(pass));
        bool didWork = false;
        m_factories.ForEach(
            [&](void* const& factory, ScopeFactoryData& data) { didWork |= ResolveFactory(factory, data, pass, t); });
        // The bit is set only by a call that found no work. Three assets of one factory, each
        // resolved at the first try, take three calls, and the fourth sets it.
        if (!didWork) OrBits(m_resolved, thisMask);
    }
    return kResolving;
}

// Called on each Update of a loaded scope, so a callback that EnterTaskSection did not let in is
// tried again. workersDone keeps a worker from repeating a finished one.
void AssetScope::RunLoadedCallbacks(internal::ThreadId& t) {
    for (AssetsLoadedCallback* c = m_loadedCallbacks.load(); c; c = c->next) {
        TaskSection& task = c->section;
        tqAssertMsg(task.IsTaskList() == false && task.IsMask() == false,
                    "task.IsTaskList() == false && task.IsMask() == false");
        if ((task.WorkersUsed() & t.mask) == 0 || (AsU32(task.workersDone) & t.mask) != 0) continue;
        bool entered = false;
        const TaskDistribution work = internal::EnterTaskSection(task, t, entered);
        if (!entered) continue;
        {
            tqPROFILE_ZONE("Task:  (c->fnTask)");
            c->fnTask(c->userData);
        }
        c->done = 1;
        internal::ExitTaskSection(task, work, t);
    }
}

void AssetScope::OnLoaded(AssetsLoadedCallback* cb) {
    if (!tqVerifyMsg(cb, "cb")) return;
    const bool loaded = IsLoadedNow();
    if (loaded != (m_loaded != 0)) tqLogError("Asset", tqASSET_TEXT_LOADED_LIES);
    tqAssertMsg(!loaded, "false");
    tqAssertMsg(!cb->next, "!cb.next");
    AssetsLoadedCallback* head = m_loadedCallbacks.load();
    cb->next = head;
    // A failed exchange writes the current front of the list into head, so the loop must set next
    // again before each further try.
    if (m_loadedCallbacks.compare_exchange_strong(head, cb)) return;
    tqPROFILE_ZONE("Yield");
    BusyWait<0> wait(nullptr);
    for (;;) {
        cb->next = head;
        if (m_loadedCallbacks.compare_exchange_strong(head, cb)) return;
        wait.Wait();
    }
}

// Each callback needs the done bits of all its section's workers; an empty list counts as run.
bool AssetScope::LoadedCallbacksRun() const {
    for (const AssetsLoadedCallback* c = m_loadedCallbacks.load(); c; c = c->next) {
        const u32 used = c->section.WorkersUsed();
        if ((AsU32(c->section.workersDone) & used) != used) return false;
    }
    return true;
}

bool AssetScope::Release(internal::ThreadId& t) {
    // Completions still to come would reach handles that are gone; the
    // caller tries again next frame (waiting here could deadlock: the
    // completions run inside the loader's update on a worker that would be
    // waiting).
    const u32 loads = LoadsInProgress();
    if (loads != 0 && loads != kAllLoaded) return false;
    const u32 users = UserMask();
    const u32 thisMask = t.mask;
    if (!tqVerifyMsg(users & thisMask, "userMask & thisMask")) return true;
    // The worker's bit is claimed before any reference is dropped, so a second call for the same
    // worker stops here instead of releasing twice.
    for (;;) {
        const int released = m_dbgReleased;
        if (!tqVerifyMsg((static_cast<u32>(released) & thisMask) == 0, "(released & thisMask) == 0")) return true;
        if (m_dbgReleased.SetIfEqual(static_cast<int>(static_cast<u32>(released) | thisMask), released)) break;
    }
    AssetRootBase& root = Base(*m_root);
    m_factories.ForEach([&](void* const& factory, ScopeFactoryData& data) {
        if (!data.factory || !IsFirstFactoryWorker(data, t)) return;
        tqPROFILE_ZONE("Thread:  (data.factory->factoryThread)");
        for (AssetHandle* h = data.handles.load(); h; h = h->next) {
            AssetStorage* asset = h->asset.load();
            // A handed-over reference belongs to the cancelled request, and dropping it here too
            // would count it twice. Unclaimed handles are released as well, since each took its
            // own reference in Load.
            if (asset && !h->handedOver) root.ReleaseAsset(asset, factory, *data.factory);
        }
    });
    return true;
}

bool AssetScope::CancelLoads() {
    const u32 loads = LoadsInProgress();
    if (loads == 0 || loads == kAllLoaded) return true;
    if (!Base(*m_root).CancelRequests(m_cancelToken, &HandOverInFlight, this)) return false;
    tqAssetLog(tqASSET_TEXT_CANCELLED, m_name);
    // Here kAllLoaded means that no more completions are expected, not that the data arrived. It
    // lets Release go ahead.
    m_loadsInProgress = static_cast<int>(kAllLoaded);
    return true;
}

// Marks handles as well as counting them: of five claimed, with two loaded and one unqueued, it
// hands over two and returns 2. Release still drops the references of the other three.
u32 AssetScope::HandOverInFlight(void* scope) {
    u32 count = 0;
    static_cast<AssetScope*>(scope)->m_factories.ForEach([&](void* const&, ScopeFactoryData& data) {
        for (AssetHandle* h = data.handles.load(); h; h = h->next) {
            // An unqueued request never reached the loader: the scope keeps it.
            if (!h->claimed || h->unqueued || h->loaded) continue;
            h->handedOver = true;
            ++count;
        }
    });
    return count;
}

}  // namespace tavik
