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

// Both dispatchers walk their set by index and take what they need of an
// entry before calling it: a script listener may append to the very set it
// runs from, which moves the entries. What is appended runs from the next
// node or submesh on.

u8 MultiNodeInitializer(Scope& scope, const ModelAsset* asset, const MdlNode* node, StateGroupWriter* writer,
                        CB_Object* objectConstants, void* set, u32 nodeId) {
    if (!tqVerifyMsg(set, "set")) return 0;
    auto& s = *static_cast<NodeInitializerSet*>(set);
    u8 hide = 0;
    for (u32 i = 0, n = s.Size(); i < n; ++i) {
        const NodeInitializerSet::Entry e = s.Entries()[i];
        if (!e.function || !FilterApplies(e.filter, nodeId)) continue;
        hide |= e.function(scope, asset, node, writer, objectConstants, e.userData, nodeId);
    }
    return hide;
}

namespace {

// Entry i's answer: from its cache on a rerun when it keeps one, otherwise
// from its function (the result then kept when it caches); null for an entry
// that does not apply.
const StateGroup* RunMeshEntry(MeshInitializerSet& s, u32 i, Scope& scope, GpuDevice& device, const ModelAsset* asset,
                               const MdlNode* node, const MdlSubmesh* submesh, u32 nodeId, bool rerun) {
    const MeshInitializer init = s.Entries()[i];
    if (!init.function || !FilterApplies(s.Entries()[i].filter, nodeId)) return nullptr;
    const MeshCacheKey key{submesh, nodeId, 0};
    if (init.cached && rerun) return s.Entries()[i].cache.Find(key);
    const StateGroup* result = init.function(scope, device, asset, node, submesh, init.userData, nodeId, rerun);
    if (init.cached) s.Entries()[i].cache.Insert(key, result);
    return result;
}

}  // namespace

const StateGroup* MultiMeshInitializer(Scope& scope, GpuDevice& device, const ModelAsset* asset, const MdlNode* node,
                                       const MdlSubmesh* submesh, void* set, u32 nodeId, bool rerun) {
    if (!tqVerifyMsg(set, "set")) return nullptr;
    auto& s = *static_cast<MeshInitializerSet*>(set);
    const u32 n = s.Size();
    if (n == 0) return nullptr;
    if (n == 1) return RunMeshEntry(s, 0, scope, device, asset, node, submesh, nodeId, rerun);

    rde::vector<const StateGroup*>& results = s.Scratch();
    results.clear();
    results.reserve(n);
    for (u32 i = 0; i < n; ++i)
        if (const StateGroup* r = RunMeshEntry(s, i, scope, device, asset, node, submesh, nodeId, rerun))
            results.push_back(r);
    if (results.empty()) return nullptr;
    if (results.size() == 1) return results[0];
    return CompileMergedStateGroup(device, &scope, results.size(), results.data());
}

}  // namespace tavik::gx
