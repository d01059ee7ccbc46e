#pragma once
// Model lists: the models of a future model group, each known by its model
// id, with the node and mesh initializers that customise what the group
// builds; and the per-model instance tables and bounding spheres a group
// allocates from such a list.
//
// Threads: a list, its sets, their scratch and their caches take no lock; one
// set is used by one thread at a time (the one building the group or caching
// its draw items).
#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/pipeline.h"
#include "tavik/gx/state_group.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/vector.h"

namespace tavik {
struct LuaStackSlot;
}

namespace tavik::gx {

struct CB_Object;  // a node's object constants, owned by its model group

// Runs once for every node of every model while a group is built; returns
// the node's hide mask (0 hides nothing).
struct NodeInitializer {
    using Function = u8 (*)(Scope& scope, const ModelAsset* asset, const MdlNode* node, StateGroupWriter* writer,
                            CB_Object* objectConstants, void* userData, u32 nodeId);
    Function function = nullptr;
    void* userData = nullptr;
};

// Runs when a group compiles the draw items of a submesh; may return an
// extra state group for it. rerun: the group compiled these items before.
struct MeshInitializer {
    using Function = const StateGroup* (*)(Scope& scope, GpuDevice& device, const ModelAsset* asset,
                                           const MdlNode* node, const MdlSubmesh* submesh, void* userData, u32 nodeId,
                                           bool rerun);
    Function function = nullptr;
    void* userData = nullptr;
    u8 cached = 0;  // results are kept per submesh and node and answer a rerun
};

// A submesh (by its record's address) drawn for one node. Hashed byte for
// byte, so the padding is explicit and zero.
struct MeshCacheKey {
    const MdlSubmesh* submesh = nullptr;
    u32 nodeId = 0;
    u32 padding = 0;
};
static_assert(sizeof(MeshCacheKey) == 16);
inline bool operator==(const MeshCacheKey& a, const MeshCacheKey& b) {
    return a.submesh == b.submesh && a.nodeId == b.nodeId;
}

struct MeshCacheKeyHash {
    rde::hash_value_t operator()(const MeshCacheKey& key) const { return Fnv32aBytes(&key, sizeof(key)); }
};

struct MeshInitializerCacheImpl {
    rde::hash_map<MeshCacheKey, const StateGroup*, MeshCacheKeyHash> results;
};

// The cache of one mesh-initializer entry: made on the heap by its first
// insertion, freed with the entry. A copy starts without a cache, so no two
// entries ever free the same one; a move takes it over.
class MeshInitializerCache {
public:
    MeshInitializerCache() = default;
    MeshInitializerCache(const MeshInitializerCache&) {}
    MeshInitializerCache(MeshInitializerCache&& rhs) noexcept;
    MeshInitializerCache& operator=(const MeshInitializerCache& rhs);
    MeshInitializerCache& operator=(MeshInitializerCache&& rhs) noexcept;
    ~MeshInitializerCache() { Release(); }

    // The value kept for key; null when there is no cache or no such key.
    const StateGroup* Find(const MeshCacheKey& key) const;
    // Keeps value (null too) for key, replacing an older one.
    void Insert(const MeshCacheKey& key, const StateGroup* value);
    // Frees the hash storage and the cache.
    void Release();
    const MeshInitializerCacheImpl* Get() const { return m_impl.Get(); }

private:
    Owner<MeshInitializerCacheImpl> m_impl;
};

struct Nil {};

// A set of initializers, each with a model-id filter (0: every model). The
// dispatcher has the initializer's own shape with the set as its user data,
// so Initializer() makes the set usable wherever one initializer is.
template <class Init, typename Init::Function Dispatch, class Cache>
class MultiInitializer {
public:
    struct Entry : Init {
        u32 filter = 0;
        [[no_unique_address]] Cache cache;
    };

    void Append(const Init& init, u32 filter) {
        Entry& e = m_entries.emplace_back();
        static_cast<Init&>(e) = init;
        e.filter = filter;
    }
    u32 Size() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }
    ArrayView<const Entry> Entries() const { return {m_entries.data(), m_entries.size()}; }
    ArrayView<Entry> Entries() { return {m_entries.data(), m_entries.size()}; }

    // {Dispatch, this}: calls every applicable entry.
    Init Initializer() {
        Init init;
        init.function = Dispatch;
        init.userData = this;
        return init;
    }

    // The dispatcher's merge input; kept between calls so that it grows once.
    rde::vector<const StateGroup*>& Scratch() { return m_scratch; }

private:
    rde::vector<Entry> m_entries;
    rde::vector<const StateGroup*> m_scratch;
};

// set: the NodeInitializerSet. The OR of the hide masks of the entries that
// apply to nodeId; entries without a function are skipped.
u8 MultiNodeInitializer(Scope& scope, const ModelAsset* asset, const MdlNode* node, StateGroupWriter* writer,
                        CB_Object* objectConstants, void* set, u32 nodeId);
// set: the MeshInitializerSet. The one applicable result, the merge of
// several (in scope), or null.
const StateGroup* MultiMeshInitializer(Scope& scope, GpuDevice& device, const ModelAsset* asset, const MdlNode* node,
                                       const MdlSubmesh* submesh, void* set, u32 nodeId, bool rerun);

using NodeInitializerSet = MultiInitializer<NodeInitializer, MultiNodeInitializer, Nil>;
using MeshInitializerSet = MultiInitializer<MeshInitializer, MultiMeshInitializer, MeshInitializerCache>;

// True when an entry's filter lets it run for nodeId: 0, or the same layer
// and model (bits 9-31).
constexpr bool FilterApplies(u32 filter, u32 nodeId) { return filter == 0 || ((filter ^ nodeId) >> kModelShift) == 0; }

// The models of a future group in order (index = model index) with the
// initializers that customise it. Copying a list copies its sets without
// their caches.
class ModelList {
public:
    // Model ids carry 12 bits.
    static constexpr u32 kMaxModels = kModelMask + 1;

    // layerId: the layer the group will occupy (DrawItemScene::AllocLayer).
    ModelList(u32 layerId, u32 reserve);

    // Appends the asset (null allowed) and returns its model id; past
    // kMaxModels, or without a layer, reports, appends nothing and returns 0.
    u32 Add(const ModelAsset* asset);
    // The same, with initializers that run for this model only.
    u32 Add(const ModelAsset* asset, const NodeInitializer& node, ArrayView<const MeshInitializer> meshes);

    // Script listeners (defined with the script bindings): every node, or
    // every submesh (cached), of every model calls the Lua function, whose
    // reference lives until scope unwinds. A nil listener appends an empty
    // initializer, which the dispatchers skip.
    void AddNodeListener(Scope& scope, const LuaStackSlot& listener);
    void AddMeshListener(Scope& scope, const LuaStackSlot& listener);
    // Adds every asset in order and frees the array; the (model id, asset)
    // of each asset Add took (a refused one, id 0, is left out).
    struct Added {
        u32 id;
        const ModelAsset* asset;
    };
    rde::vector<Added> AddAssets(ArrayData<ModelAsset*> assets);

    u32 NumModels() const { return m_models.size(); }
    const ModelAsset* const* Models() const { return m_models.data(); }

    rde::vector<const ModelAsset*> m_models;
    NodeInitializerSet m_nodeInitializers;
    MeshInitializerSet m_meshInitializers;
    u32 m_layerId;
};

// --- Model collections ---------------------------------------------------------
// The per-model tables of a group, all in the group's scope.

struct MeshInstance {
    u32 modelNodeIdx;     // the submesh's parent node
    s32 sphereIndex;      // its node's sphere in the group's bounds; -1 without culling
    StageMask stageMask;  // the stages the submesh is drawn in
    DrawItemKey* keys;    // one per set bit of stageMask, ascending; items null until cached
};

struct ModelLodInstance {
    u32 numMeshes;
    MeshInstance* meshes;  // one per submesh of the LOD
    float lodSize;         // copied from the LOD, for LOD selection
};

struct ModelInstance {
    s32 firstSphere;  // the model's sphere, its nodes' follow; -1 without culling
    u32 numLods;
    ModelLodInstance* lods;
};

struct ModelCollection {
    u32 numModels;
    ModelInstance* instances;   // one per model
    const ModelAsset** assets;  // one per model, as the list gave them (null allowed)
};

struct ModelCollectionAllocation {
    ModelCollection* collection;
    BoundsCollection* bounds;
};

// Builds the instance tables of models[0..numModels) and, with culling, the
// spheres of every model (first) and its nodes (through their world
// matrices), all from scope (tag "Scene"). A submesh is drawn in the stages
// of stageMask whose shader pass its pass mask has. A null asset, or a
// model without nodes (a failed load), gets no LODs, no spheres and node
// count 0. nodeCounts (one per model, may be null) receives the node counts.
// The initializers of script listeners; userData is the listener's
// LuaListenerReference. A node listener never hides a node; a mesh
// listener's result is a StateGroup or nil, a failing one gives null.
u8 LuaNodeInit(Scope& scope, const ModelAsset* asset, const MdlNode* node, StateGroupWriter* writer,
               CB_Object* objectConstants, void* userData, u32 nodeId);
const StateGroup* LuaMeshInit(Scope& scope, GpuDevice& device, const ModelAsset* asset, const MdlNode* node,
                              const MdlSubmesh* submesh, void* userData, u32 nodeId, bool rerun);

ModelCollectionAllocation AllocateModelCollection(Scope& scope, u32 numModels, const ModelAsset* const* models,
                                                  const PipelineStages& stages, u16* nodeCounts, StageMask stageMask,
                                                  bool boundingVolumeCulling);

}  // namespace tavik::gx
