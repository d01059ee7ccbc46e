#include "core/blob/asset_root_base.h"

#include "core/blob/asset_texts.h"
#include "tavik/core/blob/asset_scope.h"

namespace tavik {

constinit Atomic g_logAsset{0};

AssetRoot* AssetRoot::New(Scope& scope, BlobLoader* loader, u32, u32) { return scope.New<AssetRootBase>(loader); }

u32 AssetRoot::NumAssets() const { return static_cast<const AssetRootBase*>(this)->NumAssetsNow(); }
u32 AssetRoot::MaxResolvePass() const { return static_cast<const AssetRootBase*>(this)->MaxPass(); }

void internal::SetAssetRequestSinkForTest(AssetRoot& root, const AssetRequestSink* sink) {
    static_cast<AssetRootBase&>(root).m_testSink = sink;
}

AssetRootBase::AssetRootBase(BlobLoader* loader) : m_loader(loader) {}

AssetRootBase::~AssetRootBase() { tqAssertMsg(m_assets.empty(), "m_assets.empty()"); }

u32 AssetRootBase::NumAssetsNow() const {
    FutexLock lock(const_cast<Futex&>(m_lock));
    return static_cast<u32>(m_assets.size());
}

const AssetFactoryInfo* AssetRootBase::FindFactoryBucket(void* factory, const AssetFactoryInfo& info) {
    FutexLock lock(m_lock);
    auto [it, added] = m_factoryBuckets.try_emplace(factory, info);
    const AssetFactoryInfo* result = &it->second;
    if (added) {
        for (;;) {
            const int pass = m_maxResolvePass;
            if (static_cast<u32>(pass) >= info.resolvePass) break;
            if (m_maxResolvePass.SetIfEqual(static_cast<int>(info.resolvePass), pass)) break;
        }
    }
    tqAssertMsg(info.factoryThread.WorkersUsed() == result->factoryThread.WorkersUsed(),
                "((SectionBlob*)&info.factoryThread)->bits == ((SectionBlob*)&result->factoryThread)->bits");
    tqAssertMsg(info.onResolve == result->onResolve, "info.onResolve == result->onResolve");
    tqAssertMsg(info.onRelease == result->onRelease, "info.onRelease == result->onRelease");
    return result;
}

AssetStorage* AssetRootBase::AddReference(AssetName name) {
    FutexLock lock(m_lock);
    auto [it, added] = m_assets.try_emplace(name.name);
    AssetStorage& storage = it->second;
    if (!added) {
        tqAssetLog(tqASSET_TEXT_ALREADY_LOADED, name.name, name.strName);
        const int newCount = ++storage.m_refCount;
        tqAssertMsg(newCount >= 1, "newCount >= 1");
        return &storage;
    }
    tqAssetLog(tqASSET_TEXT_NEEDS_LOADING, name.name, name.strName);
    storage.name = name;
    storage.m_refCount = 1;
    tqAssertMsg(storage.m_resolved == 0 && storage.m_loadingStarted == 0 && storage.m_refCount == 1,
                "m_resolved == 0 && m_loadingStarted == 0 && m_refCount == 1");
    return &storage;
}

void AssetRootBase::ClaimAssets_Locked(ScopeFactoryData& data) {
    tqAssertMsg(m_lock.dbg_IsLocked(), "m_lock.dbg_IsLocked()");
    for (AssetHandle* ptr = data.handles.load(); ptr; ptr = ptr->next) {
        AssetStorage* asset = ptr->asset.load();
        if (!tqVerifyMsg(asset, "h.asset")) continue;
        ptr->claimed = asset->m_loadingStarted.SetIfEqual(1, 0);
        tqAssertMsg(asset->m_refCount >= 1, "ptr->asset->m_refCount >= 1");
        tqAssertMsg(!ptr->claimed || asset->m_resolved == 0, "!ptr->claimed || ptr->asset->m_resolved == 0");
    }
}

void AssetRootBase::ReleaseAsset(AssetStorage* storage, void* factory, const AssetFactoryInfo& info) {
    // Above one reference nothing can be freed, so the count drops without
    // the lock; the last step is taken under the lock, where Load revives
    // entries, so an entry is never freed under a new owner.
    for (;;) {
        const int count = storage->m_refCount;
        if (!tqVerifyMsg(count >= 1, "afterDecrement >= 0")) return;
        if (count == 1) break;
        if (storage->m_refCount.SetIfEqual(count - 1, count)) return;
    }
    FutexLock lock(m_lock);
    const int doubleCheck = --storage->m_refCount;
    tqAssertMsg(doubleCheck >= 0, "doubleCheck >= 0");
    if (doubleCheck != 0) return;
    auto it = m_assets.find(storage->name.name);
    if (!tqVerifyMsg(it != m_assets.end(), "it != m_assets.end()") ||
        !tqVerifyMsg(&it->second == storage, "(void*)&it->second == (void*)storage"))
        return;
    if (info.onRelease) info.onRelease(factory, storage->Data());
    tqAssertMsg(storage->m_refCount == 0, "m_refCount == 0");
    for (void* block = storage->m_allocations; block;) {
        void* next = *static_cast<void**>(block);
        AlignedFree(block);
        block = next;
    }
    m_assets.erase(it);
}

bool AssetRootBase::PushRequest(const BlobLoader::QueueItem& item) {
    if (m_testSink) return m_testSink->push(m_testSink->user, item);
    if (!tqVerifyMsg(m_loader, "m_loader")) return false;
    return m_loader->PushRequest(item);
}

bool AssetRootBase::CancelRequests(u32 token, u32 (*countOutstanding)(void*), void* user) {
    if (m_testSink || !m_loader) return false;
    return m_loader->CancelRequests(token, countOutstanding, user);
}

void AssetRootBase::DropRequest(void* root, void* storage, void* factory) {
    auto& self = *static_cast<AssetRootBase*>(root);
    const AssetFactoryInfo* info = nullptr;
    {
        FutexLock lock(self.m_lock);
        auto it = self.m_factoryBuckets.find(factory);
        if (it != self.m_factoryBuckets.end()) info = &it->second;
    }
    if (!tqVerifyMsg(info, "a dropped request's factory is known")) return;
    self.ReleaseAsset(static_cast<AssetStorage*>(storage), factory, *info);
}

ArrayView<AssetLink> AssetRootBase::GetDependencies(Scope& scope, AssetName name) {
    if (m_testSink) return m_testSink->dependencies(m_testSink->user, scope, name);
    if (!tqVerifyMsg(m_loader, "m_loader")) return {};
    return m_loader->GetDependencies(scope, name);
}

}  // namespace tavik
