#pragma once
// Model groups: the standard layer of a draw-item scene. One group holds many
// instances of model assets (from a ModelList); per node it keeps a transform
// (local matrix, parent, world), a visibility mask, dirty bits, a constant
// buffer with its persistent CPU copy (CB_Object) and the state group that
// binds it; per submesh the compiled draw items of every pipeline stage.
//
// Game and render code place nodes, attach nodes to nodes of other models or
// other layers and show or hide nodes and models; the scene drives the group
// once per frame through its DrawLayer slots: hierarchy, uploads, bounds,
// draw-item caching and collection.
//
// Threads: the group takes no lock; one thread at a time. Only UpdateBounds
// may run on a pool worker, next to other layers' UpdateBounds.
#include <cstddef>
#include <type_traits>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/owner.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/pipeline.h"
#include "tavik/gx/state_group.h"
#include "tavik/rde/vector.h"

namespace tavik::gx {

// --- Ids ---------------------------------------------------------------------
// A model id is the id of its node 0. It has a type of its own so that the
// node and model forms of an operation (SetVisible, FlushModelHierarchy) are
// told apart.

struct tag_ModelId;
using ModelId = PrimitiveWrap<u32, tag_ModelId>;

// The layer bits of an id (a layer id: model and node bits 0).
constexpr u32 Scene(NodeId id) { return id.Value() & kLayerMaskShifted; }
constexpr u32 Scene(ModelId id) { return id.Value() & kLayerMaskShifted; }
constexpr u32 ModelIndex(NodeId id) { return (id.Value() >> kModelShift) & kModelMask; }
constexpr u32 ModelIndex(ModelId id) { return (id.Value() >> kModelShift) & kModelMask; }
constexpr u32 NodeIndex(NodeId id) { return id.Value() & kNodeMask; }
// The model a node belongs to, and a model's node 0.
constexpr ModelId ModelOf(NodeId id) { return ModelId(id.Value() & ~kNodeMask); }
constexpr NodeId FirstNode(ModelId id) { return NodeId(id.Value() & ~kNodeMask); }

// --- Node constants ----------------------------------------------------------

// What shaders read of a node (constant-buffer slot 1): fixed layout, row
// vectors, four rows of four floats per matrix.
struct CB_Object {
    Mat4 world;
    Mat4 normalMatrix;  // rows 0-2: transpose of the inverse of the world's 3x3, times the mirror sign
    Mat4 prevWorld;     // the world of the previous upload
    float x;            // construction: the node id; after SetWorld: the mirror sign (+1 / -1)
    float y;
    float z;  // z and w belong to node initializers; 0 otherwise
    float w;

    // keepPrevious: the current world becomes the previous one first.
    void SetWorld(const Mat4& newWorld, bool keepPrevious);
};
static_assert(sizeof(CB_Object) == 208);
static_assert(offsetof(CB_Object, world) == 0 && offsetof(CB_Object, normalMatrix) == 64 &&
              offsetof(CB_Object, prevWorld) == 128 && offsetof(CB_Object, x) == 192 && offsetof(CB_Object, w) == 204);
static_assert(std::is_standard_layout_v<CB_Object> && std::is_trivially_copyable_v<CB_Object>);

// The node constant buffer: 208 bytes, GPU-readable, written by the CPU
// through its persistent copy (UsageFlags GpuRead | 0x40).
inline constexpr u32 kNodeConstantBufferSize = sizeof(CB_Object);
inline constexpr u32 kNodeConstantBufferUsage = 0x44;
inline constexpr u32 kNodeConstantBufferSlot = 1;

// --- Group -------------------------------------------------------------------

namespace ModelGroupFlags {
enum : u32 {
    StartHidden = 1u << 0,      // every model's mask starts at 0 instead of 0xFF
    NoBoundsCulling = 1u << 1,  // no spheres: the group's models and meshes are never culled
    NoHierarchy = 1u << 2,      // no parents or locals: no propagation, no attachments
};
}

// Hooks of the group: {function, user data} of the initializer shapes.
// The node hook runs only while the group is built.
using NodeInitHook = NodeInitializer;
using MeshInitHook = MeshInitializer;

// Optional output of Collect: per layer slot (layer index - 1) a table
// filled with, per camera, one byte per model: the LOD chosen for that
// camera, 0xFF for a hidden model. Tables are allocated from scope.
struct LodSelection {
    using Table = ArrayView<ArrayView<u8>>;  // per camera, per model

    Scope* scope = nullptr;
    ArrayView<Table> layers;
};

// The layer a node id names (its layer bits) in a scene's layer table; null
// for an id without a layer, a slot outside the table, or a slot not live.
DrawLayer* GetLayerFromNode(NodeId id, const DrawItemScene::LayerPool& layers);

// table[s] = the camera's queue of stage s, for each stage s it renders;
// other entries are left alone.
void MapStageDrawLists(rde::vector<DrawItemKey>* (&table)[kMaxStages], const SceneQueues::CameraStages& camera);

class ModelGroup : public DrawLayer {
public:
    // A child root node of this group follows the parent node.
    struct ModelAttachment {
        NodeId child;
        NodeId parent;
    };

    // The creators' form: the list's layer id and models; its node
    // initializers run while the group is built; its mesh initializers are
    // copied into scope and run whenever draw items are compiled. name is the
    // creator's label and is not kept.
    ModelGroup(Scope& scope, const char* name, GpuDevice& gpu, const ModelList& list, const PipelineStages* stages,
               u32 flags, StageMask stageMask);
    // Every array comes from scope, which must outlive the group. assets may
    // hold nulls (no nodes, nothing drawn). stages null: none.
    ModelGroup(Scope& scope, const char* name, GpuDevice& gpu, u32 layerId, ArrayView<const ModelAsset* const> assets,
               const PipelineStages* stages, const NodeInitHook& nodeInit, const MeshInitHook& meshInit, u32 flags,
               StageMask stageMask);
    // DisposeGraphics must have run once draw items were cached.
    ~ModelGroup() override;

    // Releases every node constant buffer, compiled draw item and the shared
    // draw resources. Before the group is destroyed.
    void DisposeGraphics(GpuDevice& gpu);

    // --- Node interface ---
    // Ids of another layer, model indices past the group's and (where a node
    // is addressed) node indices past the model's are reported and change
    // nothing: ids come back 0, NodeInfo null, NodeCount 0, GetNodeWorld the
    // identity.

    // The model's node 0; 0 for model id 0.
    NodeId BeginNode(ModelId model) const;
    // One past the model's last node; 0 for model id 0. A model of 512 nodes
    // gets model | 512, which is no valid id (reported).
    NodeId EndNode(ModelId model) const;
    NodeId NodeAt(ModelId model, u32 nodeIdx) const;
    // The id of a node record of the model's asset; 0 for a record outside it.
    NodeId GetNodeId(ModelId model, const MdlNode* node) const;
    const MdlNode* NodeInfo(NodeId node) const;
    // 0 without asset.
    u32 NodeCount(ModelId model) const;
    // The last computed world (FlushModelHierarchy first after changes).
    Mat4 GetNodeWorld(NodeId node) const;
    // A child node becomes a root (WARN unless quiet); the world takes effect
    // at once. Returns false and changes nothing for an id that is not a node
    // of this group. The slot SetNodeWorld forwards here.
    bool ApplyNodeWorld(NodeId node, const Mat4& world, bool quiet);
    // An unattached root's world changes at once; a child's at the next
    // propagation, an attached root's at the next UpdateHierarchy. Without a
    // hierarchy only the world is written.
    void SetNodeLocal(NodeId node, const Mat4& local);
    // Masks combine by AND with the camera's; visibility needs no dirty bit.
    void SetVisible(NodeId node, bool visible);
    void SetVisible(NodeId node, u8 mask);
    void SetVisible(ModelId model, bool visible);
    void SetVisible(ModelId model, u8 mask);
    // The model is recompiled for every stage at the next CacheDrawItems.
    void SetModelDirty(ModelId model);
    // Makes child (a node of this group) follow parent: a lower node of the
    // same model, a node of another model, or a node of another layer (the
    // group must be in a scene). False when refused.
    bool Attach(NodeId child, NodeId parent);
    // Propagates the model's pending changes now.
    void FlushModelHierarchy(NodeId node);
    void FlushModelHierarchy(ModelId model);

    // --- Internal operations, also used by the drawing slots ---
    void MarkNodeDirty(u32 modelIdx, u32 nodeIdx);
    // True when the node was not marked before.
    bool MarkAttached(u32 modelIdx, u32 nodeIdx);
    // Parents before children, from the first dirty node; worlds that come
    // out byte-identical are skipped.
    void UpdateModelHierarchy(u32 modelIdx);
    // The node record of model m's node n; null without one.
    const MdlNode* Node(u32 modelIdx, u32 nodeIdx) const;
    // The model and node index of a node of this group; false, unreported,
    // for any other id (the slot forms answer false with it).
    bool LocateNode(NodeId node, u32& modelIdx, u32& nodeIdx) const;
    u32 NumModels() const { return m_data ? m_data->numModels : 0; }
    bool HasHierarchy() const { return m_nodeParent.Data() != nullptr; }
    bool HasBoundsCulling() const { return m_bounds && m_bounds->spheres.numSpheres != 0; }

    // --- DrawLayer slots ---
    // Recompiles the draw items of (pipeline stages AND dirty stages) OR forced.
    void CacheDrawItems(GpuDevice& gpu, const PipelineStages& stages, StageMask forced) override;
    // perLayerOut: a LodSelection, or null.
    u32 Collect(SceneQueues& queues, const BoundsVisibility& visibility, const PipelineStages& stages,
                StageMask rendered, void* perLayerOut) override;
    BoundsCollection Bounds() override;
    void UpdateBounds(Scope& scratch) override;
    // External attachments, then up to 3 passes over attachments and models.
    void UpdateHierarchy(DrawItemScene& scene) override;
    void UploadData(GpuContext& context, u32 flags) override;
    u32 Id() const override;
    void Reserved() override;
    // Slots 8-11 answer false for ids that are not nodes of this group.
    bool GetNodeBounds(NodeId node, TVec4<float>& sphere) override;
    bool GetNodeWorld(NodeId node, Mat4& world) override;
    bool SetNodeWorld(NodeId node, const Mat4& world, bool quiet) override;
    bool GetNodeDrawItems(rde::vector<DrawItemKey>& out, u32 lod, NodeId node, StageIndex stage) override;
    void OnParentRemoved(u32 parentId) override;
    void OnAdded(DrawItemScene& scene) override;
    void OnRemoved(DrawItemScene& scene) override;

    // --- Drawing helpers ---
    // Appends the keys of stage s of the node's meshes in LOD lod.
    bool CollectNode(rde::vector<DrawItemKey>& out, u32 lod, NodeId node, StageIndex stage);
    // Uploads the flagged nodes of model m. Nodes without a constant buffer
    // (id 0) have only their CPU copy and are never uploaded.
    void UploadModel(GpuContext& context, u32 modelIdx);
    // The three forms of Collect: with coverage and LOD output, with
    // coverage only, without coverage.
    template <bool kCoverage, bool kLodOutput>
    u32 CollectModels_(SceneQueues& queues, const BoundsVisibility& visibility, const PipelineStages& stages,
                       StageMask rendered, LodSelection::Table* lods);

    // --- State ---
    // Public for the renderers and tests that read it; only the group writes.
    // Per model, per node: numModels entries of max(1, node count) elements.
    // Bit sets: (n + 63) / 64 words, bit b of word w for entry 64 w + b.
    ModelCollection* m_data = nullptr;
    BoundsCollection* m_bounds = nullptr;
    Owner<DrawItemSharedResources> m_sharedResources;
    ArrayPtr<StageMask> m_modelDirtyStages;
    StageMask m_dirtyStages = 0;
    ArrayPtr<ArrayPtr<const StateGroup*>> m_nodeStateGroups;
    ArrayPtr<ArrayPtr<OwnId<ConstantBufferId>>> m_nodeConstantBuffers;
    ArrayPtr<ArrayPtr<CB_Object*>> m_nodeObjects;
    ArrayPtr<ArrayPtr<u8>> m_nodeVisible;
    ArrayPtr<ArrayPtr<u16>> m_nodeParent;  // a root holds its own index; absent with NoHierarchy
    ArrayPtr<ArrayPtr<Mat4>> m_nodeLocal;  // absent with NoHierarchy
    ArrayPtr<ArrayPtr<Mat4>> m_nodePrevWorld;
    ArrayPtr<ArrayPtr<u64>> m_nodeBoundsDirty;  // absent with NoBoundsCulling
    ArrayPtr<ArrayPtr<u64>> m_nodeHierarchyDirty;
    ArrayPtr<ArrayPtr<u64>> m_nodeUploadDirty;
    ArrayPtr<ArrayPtr<u64>> m_nodeAttached;
    ArrayPtr<u64> m_modelBoundsDirty;  // absent with NoBoundsCulling
    ArrayPtr<u64> m_modelHierarchyDirty;
    ArrayPtr<u64> m_modelUploadDirty;
    ArrayPtr<u8> m_modelVisible;
    ArrayPtr<u16> m_nodeCounts;
    DrawItemScene* m_parent = nullptr;
    MeshInitHook m_meshInit;
    LocalScope<256> m_localScope;
    u32 m_id = 0;
    u8 m_cached = 0;
    rde::vector<ModelAttachment> m_attachments;          // parent in another model of this group
    rde::vector<ModelAttachment> m_externalAttachments;  // parent in another layer

private:
    static MeshInitHook CopyMeshInitializers(Scope& scope, const ModelList& list);
    static NodeInitHook ListNodeInitializers(const ModelList& list);
    void Build(Scope& scope, GpuDevice& gpu, ArrayView<const ModelAsset* const> assets, const PipelineStages* stages,
               const NodeInitHook& nodeInit, u32 flags, StageMask stageMask);
    // Reported checks of the node interface; false for an id to ignore.
    bool CheckModel(ModelId model) const;
    bool CheckNode(NodeId node, u32& modelIdx, u32& nodeIdx) const;
    // An attached root takes local x parent world; true when the parent's
    // world was found.
    bool FollowParent(const ModelAttachment& a, const DrawItemScene::LayerPool* layers);
    bool AttachToOtherModel(NodeId child, NodeId parent, bool external);
};

}  // namespace tavik::gx
