// Node and mesh initializer sets: their dispatchers and the per-entry cache
// of mesh-initializer results.
#include <new>

#include "tavik/gx/model_list.h"

namespace tavik::gx {

MeshInitializerCache::MeshInitializerCache(MeshInitializerCache&& rhs) noexcept {
    m_impl = rhs.m_impl.Get();
    rhs.m_impl = nullptr;
}

MeshInitializerCache& MeshInitializerCache::operator=(const MeshInitializerCache& rhs) {
    if (this != &rhs) Release();
    return *this;
}

MeshInitializerCache& MeshInitializerCache::operator=(MeshInitializerCache&& rhs) noexcept {
    if (this != &rhs) {
        Release();
        m_impl = rhs.m_impl.Get();
        rhs.m_impl = nullptr;
    }
    return *this;
}

const StateGroup* MeshInitializerCache::Find(const MeshCacheKey& key) const {
    if (!m_impl) return nullptr;
    auto it = m_impl->results.find(key);
    return it == m_impl->results.end() ? nullptr : it->second;
}

void MeshInitializerCache::Insert(const MeshCacheKey& key, const StateGroup* value) {
    if (!m_impl) {
        void* block = rde::allocator().allocate(sizeof(MeshInitializerCacheImpl));
        m_impl = new (block) MeshInitializerCacheImpl();
    }
    m_impl->results[key] = value;
}

void MeshInitializerCache::Release() {
    MeshInitializerCacheImpl* impl = m_impl.Get();
    if (!impl) return;
    m_impl = nullptr;
    impl->~MeshInitializerCacheImpl();
    rde::allocator().deallocate(impl, sizeof(MeshInitializerCacheImpl));
}

u8 MultiNodeInitializer(Scope& scope, const ModelAsset* asset, const MdlNode* node, StateGroupWriter* writer,
                        CB_Object* objectConstants, void* set, u32 nodeId) {
    if (!tqVerifyMsg(set, "set")) return 0;
    u8 hide = 0;
    for (const auto& e : static_cast<NodeInitializerSet*>(set)->Entries()) {
        if (!e.function || !FilterApplies(e.filter, nodeId)) continue;
        hide |= e.function(scope, asset, node, writer, objectConstants, e.userData, nodeId);
    }
    return hide;
}

namespace {

// One entry's answer: from its cache on a rerun when it keeps one, otherwise
// from its function (the result then kept when it caches).
const StateGroup* RunMeshEntry(MeshInitializerSet::Entry& e, Scope& scope, GpuDevice& device, const ModelAsset* asset,
                               const MdlNode* node, const MdlSubmesh* submesh, u32 nodeId, bool rerun) {
    const MeshCacheKey key{submesh, nodeId, 0};
    if (e.cached && rerun) return e.cache.Find(key);
    const StateGroup* result = e.function(scope, device, asset, node, submesh, e.userData, nodeId, rerun);
    if (e.cached) e.cache.Insert(key, result);
    return result;
}

}  // namespace

const StateGroup* MultiMeshInitializer(Scope& scope, GpuDevice& device, const ModelAsset* asset, const MdlNode* node,
                                       const MdlSubmesh* submesh, void* set, u32 nodeId, bool rerun) {
    if (!tqVerifyMsg(set, "set")) return nullptr;
    auto& s = *static_cast<MeshInitializerSet*>(set);
    const ArrayView<MeshInitializerSet::Entry> entries = s.Entries();
    if (entries.Size() == 1) {
        auto& e = entries[0];
        if (!e.function || !FilterApplies(e.filter, nodeId)) return nullptr;
        return RunMeshEntry(e, scope, device, asset, node, submesh, nodeId, rerun);
    }
    if (entries.Empty()) return nullptr;

    rde::vector<const StateGroup*>& results = s.Scratch();
    results.clear();
    results.reserve(entries.Size());
    for (auto& e : entries) {
        if (!e.function || !FilterApplies(e.filter, nodeId)) continue;
        if (const StateGroup* r = RunMeshEntry(e, scope, device, asset, node, submesh, nodeId, rerun))
            results.push_back(r);
    }
    if (results.empty()) return nullptr;
    if (results.size() == 1) return results[0];
    return CompileMergedStateGroup(device, &scope, results.size(), results.data());
}

}  // namespace tavik::gx
