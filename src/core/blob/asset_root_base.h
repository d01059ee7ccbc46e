#pragma once
// The registry behind AssetRoot, as asset scopes use it.
#include <map>

#include "tavik/core/blob/asset_root.h"
#include "tavik/core/std_allocator.h"
#include "tavik/core/thread/futex.h"

namespace tavik {

struct ScopeFactoryData;

class AssetRootBase : public AssetRoot {
public:
    explicit AssetRootBase(BlobLoader* loader);
    // Every asset must have been released.
    ~AssetRootBase();

    // The root's one description of a factory, made from info on first use.
    const AssetFactoryInfo* FindFactoryBucket(void* factory, const AssetFactoryInfo& info);
    // The storage of name with one more reference, made when absent.
    AssetStorage* AddReference(AssetName name);
    // Claims the unclaimed assets of one factory's handles in a scope: the
    // first scope to close with an asset loads it. Under m_lock.
    void ClaimAssets_Locked(ScopeFactoryData& data);
    // Drops one reference; the last one destroys the object (through the
    // factory's onRelease, when it has one), frees the blob buffers and
    // erases the entry.
    void ReleaseAsset(AssetStorage* storage, void* factory, const AssetFactoryInfo& info);

    // Into the loader's request pipe; false when the calling worker's list
    // is full.
    bool PushRequest(const BlobLoader::QueueItem& item);
    // The loader's cancellation of a scope's requests; false without a loader.
    bool CancelRequests(u32 token, u32 (*countOutstanding)(void* user), void* user);
    // How a cancelled request ends: its reference to the asset is released.
    static void DropRequest(void* root, void* storage, void* factory);
    ArrayView<AssetLink> GetDependencies(Scope& scope, AssetName name);

    u32 NumAssetsNow() const;
    u32 MaxPass() const { return static_cast<u32>(static_cast<int>(m_maxResolvePass)); }

    Futex m_lock;
    const internal::AssetRequestSink* m_testSink = nullptr;

private:
    template <class K, class V>
    using Map = std::map<K, V, std::less<K>, StdHeapAllocator<std::pair<const K, V>>>;

    BlobLoader* m_loader;
    Map<void*, AssetFactoryInfo> m_factoryBuckets;
    Map<u32, AssetStorage> m_assets;
    Atomic m_maxResolvePass{0};
};

}  // namespace tavik
