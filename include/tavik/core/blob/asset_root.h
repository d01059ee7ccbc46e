#pragma once
// The asset registry: one storage record per asset name in the whole program,
// shared by every asset scope that loads the name and counted by the scopes'
// handles, and one shared description per factory. Scopes (asset_scope.h)
// request, load, resolve and release groups of assets against it.
//
// Threads: every member is safe from any main worker. The maps and the
// claiming of loads are under the root's lock; the counters of a storage
// record are atomics.
#include <atomic>

#include "tavik/core/array.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/blob/blob_loader.h"
#include "tavik/core/interface.h"

namespace tavik {

// One asset, kept by the root from the first Load of its name until the last
// scope holding it is released.
struct AssetStorage {
    void* Data() const { return m_data.load(); }

    std::atomic<void*> m_data{nullptr};  // the factory's object, null until loaded
    void* m_allocations = nullptr;       // the blob buffers, linked through their first word
    AssetName name;
    Atomic m_resolved{0};        // 1 once its factory resolved it
    Atomic m_loadingStarted{0};  // 1 once a scope claimed its loading
    Atomic m_refCount{0};        // handles that refer to it
};

// What a factory tells scopes and the loader about itself. One factory
// address has one description everywhere.
struct AssetFactoryInfo {
    TaskSection factoryThread;  // workers that complete, resolve and release its assets
    BlobAllocateFn onAllocate;
    BlobCompleteFn onBlobLoaded;
    bool (*onResolve)(void* factory, void* data);  // optional; false: ask again later
    void (*onRelease)(void* factory, void* data);  // optional; destroys the object
    u32 resolvePass;
    const char* typeName;  // TypeName<factory>::Get()
};

class AssetRoot : public Interface<AssetRoot> {
public:
    // The capacities are hints: the maps grow as needed.
    static AssetRoot* New(Scope& scope, BlobLoader* loader, u32 assetCapacity, u32 factoryCapacity);

    // Live assets.
    u32 NumAssets() const;
    // The highest resolve pass of any factory seen so far.
    u32 MaxResolvePass() const;

protected:
    AssetRoot() = default;
    ~AssetRoot() = default;
};

class AssetRootBase;
template <>
struct Implementation<AssetRoot> {
    using Type = AssetRootBase;
};

namespace internal {
// Stands in for the loader's request pipe and manifest in tests.
struct AssetRequestSink {
    // False: the request was not taken (a full pipe); it is offered again.
    bool (*push)(void* user, const BlobLoader::QueueItem& item);
    ArrayView<AssetLink> (*dependencies)(void* user, Scope& scope, AssetName name);
    void* user;
};
void SetAssetRequestSinkForTest(AssetRoot& root, const AssetRequestSink* sink);
}  // namespace internal

}  // namespace tavik
