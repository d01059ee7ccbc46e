// Model groups: construction, node constants, the node interface, transform
// propagation and attachments.
#include "tavik/gx/model_group.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"

namespace tavik::gx {

namespace {

// Builds a layer of models whose nodes have their own constant buffers, and keeps node worlds in
// step with their parents, in the same model or attached elsewhere. Build allocates arrays per
// model that hold arrays per node, and ids combine layer, model and node index to address them.
// Setters write a matrix and raise dirty bits on node and model; UpdateHierarchy or
// FlushModelHierarchy later turns these into new child worlds. Propagation is one forward pass
// over a model, so a parent must come before its child, which Attach enforces. DisposeGraphics
// needs the device, so it has to be called before the group is destroyed.
constexpr MemoryTag kModelGroupTag = memory_tags::kScene;
constexpr const char* kChannel = "ModelGroup";

// The memset overwrites whatever Alloc left behind, so T must accept all-zero bytes as its empty
// state. It is skipped for a count of 0, where the pointer need not be usable.
template <class T>
ArrayPtr<T> AllocZeroed(Scope& scope, u32 count) {
    T* p = scope.Alloc<T>(count, kModelGroupTag);
    if (count) std::memset(static_cast<void*>(p), 0, u64(count) * sizeof(T));
    return {p, count};
}

// Rounds up to whole 64-bit words: 0 bits need 0 words, 64 need 1 and 65 need 2.
constexpr u32 BitWords(u32 n) { return (n + 63) / 64; }

// Bit 70 is bit 6 of word 1. The range is not checked here, so i must be below the count the array
// was sized for.
bool TestBit(const ArrayPtr<u64>& bits, u32 i) { return (bits[i / 64] >> (i % 64)) & 1; }
// The 1 has to be 64 bits wide, as the shift can reach 63.
void SetBit(const ArrayPtr<u64>& bits, u32 i) { bits[i / 64] |= u64(1) << (i % 64); }
void ClearBit(const ArrayPtr<u64>& bits, u32 i) { bits[i / 64] &= ~(u64(1) << (i % 64)); }

bool IsFinite(const Mat4& m) {
    for (const TVec4<float>& r : m.rows)
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z) || !std::isfinite(r.w)) return false;
    return true;
}

// Negative zero counts as zero. A NaN compares unequal to zero, so a NaN matrix does not pass as
// zero, which is why Attach tests IsFinite as well.
bool IsZero(const Mat4& m) {
    for (const TVec4<float>& r : m.rows)
        if (r.x != 0.0f || r.y != 0.0f || r.z != 0.0f || r.w != 0.0f) return false;
    return true;
}

float Dot3(const TVec4<float>& a, const TVec4<float>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

TVec4<float> Cross3(const TVec4<float>& a, const TVec4<float>& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// Gives Build something to reference when the caller passes no stages; being static, it stays
// valid after the return.
const PipelineStages& NoStages() {
    static const PipelineStages none;
    return none;
}

// Removes the entry of child from v (the last entry fills its place).
bool EraseAttachment(rde::vector<ModelGroup::ModelAttachment>& v, NodeId child) {
    for (u32 i = 0; i < v.size(); ++i) {
        if (!(v[i].child == child)) continue;
        // If the match is the last entry, this copies it onto itself before the pop. The order of
        // the entries is not kept.
        v[i] = v[v.size() - 1];
        v.pop_back();
        return true;
    }
    return false;
}

// The pointer holds until the vector is next changed, since a push may move the storage and an
// erase may refill the slot.
ModelGroup::ModelAttachment* FindAttachment(rde::vector<ModelGroup::ModelAttachment>& v, NodeId child) {
    for (u32 i = 0; i < v.size(); ++i)
        if (v[i].child == child) return &v[i];
    return nullptr;
}

}  // namespace

// --- CB_Object -------------------------------------------------------------------

void CB_Object::SetWorld(const Mat4& newWorld, bool keepPrevious) {
    // Has to come before world is replaced, or prevWorld would receive the new matrix.
    if (keepPrevious) prevWorld = world;
    world = newWorld;
    Mat4 m = newWorld;
    // With 0, 0, 0, 1 in the bottom row the inverse has that same bottom row. The transpose makes
    // it the w column, so w is 0 in the three rows copied below.
    m.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    // A mirroring world turns the normals inside out; shaders flip them back.
    const float s = Dot3(m.rows[2], Cross3(m.rows[0], m.rows[1])) >= 0.0f ? 1.0f : -1.0f;
    // Normals need the inverse transpose to stay perpendicular under uneven scale: a world that
    // scales x by 2 scales the normal's x by 0.5. The factor s is the sign of the upper 3x3
    // determinant, so a scale of -1 on x alone gives -1.
    const Mat4 n = Transpose(InverseMat4(m));
    for (u32 r = 0; r < 3; ++r)
        normalMatrix.rows[r] = {s * n.rows[r].x, s * n.rows[r].y, s * n.rows[r].z, s * n.rows[r].w};
    // The transpose has moved the inverse's translation into this row; it is dropped because
    // directions are not translated.
    normalMatrix.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    x = s;
}

// --- Layers --------------------------------------------------------------------

DrawLayer* GetLayerFromNode(NodeId id, const DrawItemScene::LayerPool& layers) {
    // A layer part of 0 means the id names no layer and is reported, while an id the pool does not
    // recognise returns null quietly.
    const u32 n = id.Value() >> kLayerShift;
    if (!tqVerifyMsg(n != 0, "sceneIdx")) return nullptr;
    if (!layers.IsValidId(n)) return nullptr;
    return const_cast<DrawItemScene::LayerPool&>(layers)[n].layer;
}

// --- Construction ----------------------------------------------------------------

MeshInitHook ModelGroup::CopyMeshInitializers(Scope& scope, const ModelList& list) {
    // The group keeps this hook in m_meshInit, so the set behind it is built anew in the scope
    // instead of being borrowed from the list.
    return scope.New<MeshInitializerSet>(list.m_meshInitializers)->Initializer();
}

NodeInitHook ModelGroup::ListNodeInitializers(const ModelList& list) {
    // Borrowed from the list, because the node hook is used during Build and not stored in the
    // group.
    return const_cast<NodeInitializerSet&>(list.m_nodeInitializers).Initializer();
}

ModelGroup::ModelGroup(Scope& scope, const char* name, GpuDevice& gpu, const ModelList& list,
                       const PipelineStages* stages, u32 flags, StageMask stageMask)
    : ModelGroup(scope, name, gpu, list.m_layerId, {list.Models(), list.NumModels()}, stages,
                 ListNodeInitializers(list), CopyMeshInitializers(scope, list), flags, stageMask) {}

ModelGroup::ModelGroup(Scope& scope, const char* name, GpuDevice& gpu, u32 layerId,
                       ArrayView<const ModelAsset* const> assets, const PipelineStages* stages,
                       const NodeInitHook& nodeInit, const MeshInitHook& meshInit, u32 flags, StageMask stageMask)
    : m_meshInit(meshInit), m_localScope("local"), m_id(layerId) {
    (void)name;
    Build(scope, gpu, assets, stages, nodeInit, flags, stageMask);
}

// Works in two steps: arrays with one entry per model come first, then the loop gives each model
// its node arrays. The arrays for bounds, parents and locals stay null when the flags switch their
// feature off, and later code tests for that before using them.
void ModelGroup::Build(Scope& scope, GpuDevice& gpu, ArrayView<const ModelAsset* const> assets,
                       const PipelineStages* stages, const NodeInitHook& nodeInit, u32 flags, StageMask stageMask) {
    const u32 numModels = assets.Size();
    m_modelVisible = AllocZeroed<u8>(scope, numModels);
    m_nodeCounts = AllocZeroed<u16>(scope, numModels);

    const bool culling = !(flags & ModelGroupFlags::NoBoundsCulling);
    const bool hierarchy = !(flags & ModelGroupFlags::NoHierarchy);
    const u8 startMask = (flags & ModelGroupFlags::StartHidden) ? 0 : 0xFF;
    if (numModels == 0) tqLogWarn(kChannel, "Empty model group created");

    // m_nodeCounts goes in zeroed and is filled by this call. The node arrays below are sized from
    // it, so they cannot be allocated earlier.
    const ModelCollectionAllocation a = AllocateModelCollection(
        scope, numModels, assets.Data(), stages ? *stages : NoStages(), m_nodeCounts.Data(), stageMask, culling);
    m_data = a.collection;
    m_bounds = a.bounds;
    // Models without nodes (null entries, failed loads) have no spheres, so
    // a culled group of only such models has none either.
    bool anyNodes = false;
    for (u32 m = 0; m < numModels; ++m) anyNodes |= m_nodeCounts[m] != 0;
    tqAssertMsg((m_bounds->spheres.numSpheres != 0) == (culling && anyNodes) || numModels == 0,
                "(m_bounds->spheres.numSpheres!=0) == boundingVolumeCulling || numModels == 0");

    const u32 modelWords = BitWords(numModels);
    m_modelDirtyStages = AllocZeroed<StageMask>(scope, numModels);
    if (culling) m_modelBoundsDirty = AllocZeroed<u64>(scope, modelWords);
    m_modelHierarchyDirty = AllocZeroed<u64>(scope, modelWords);
    m_modelUploadDirty = AllocZeroed<u64>(scope, modelWords);
    m_nodeStateGroups = AllocZeroed<ArrayPtr<const StateGroup*>>(scope, numModels);
    m_nodeConstantBuffers = AllocZeroed<ArrayPtr<OwnId<ConstantBufferId>>>(scope, numModels);
    m_nodeObjects = AllocZeroed<ArrayPtr<CB_Object*>>(scope, numModels);
    m_nodeVisible = AllocZeroed<ArrayPtr<u8>>(scope, numModels);
    m_nodePrevWorld = AllocZeroed<ArrayPtr<Mat4>>(scope, numModels);
    if (hierarchy) {
        // Non-null even for a group of no models: HasHierarchy() tells by it.
        m_nodeParent = {scope.Alloc<ArrayPtr<u16>>(numModels ? numModels : 1, kModelGroupTag), numModels};
        m_nodeLocal = {scope.Alloc<ArrayPtr<Mat4>>(numModels ? numModels : 1, kModelGroupTag), numModels};
    }
    if (culling) m_nodeBoundsDirty = AllocZeroed<ArrayPtr<u64>>(scope, numModels);
    m_nodeHierarchyDirty = AllocZeroed<ArrayPtr<u64>>(scope, numModels);
    m_nodeUploadDirty = AllocZeroed<ArrayPtr<u64>>(scope, numModels);
    m_nodeAttached = AllocZeroed<ArrayPtr<u64>>(scope, numModels);

    for (u32 m = 0; m < numModels; ++m) {
        const ModelAsset* asset = assets[m];
        // A model without nodes (null, or a failed load) gets one unused
        // entry per array and draws nothing.
        const u32 n = m_nodeCounts[m];
        // An n of 0 gives a k of 1 and one bit word, so entry 0 exists even in a model without
        // nodes.
        const u32 k = n ? n : 1;
        const u32 words = BitWords(k);
        m_modelVisible[m] = startMask;
        m_modelDirtyStages[m] = 0;
        m_nodeStateGroups[m] = AllocZeroed<const StateGroup*>(scope, k);
        m_nodeConstantBuffers[m] = AllocZeroed<OwnId<ConstantBufferId>>(scope, k);
        m_nodeObjects[m] = AllocZeroed<CB_Object*>(scope, k);
        m_nodeVisible[m] = AllocZeroed<u8>(scope, k);
        m_nodePrevWorld[m] = AllocZeroed<Mat4>(scope, k);
        if (hierarchy) {
            m_nodeParent[m] = AllocZeroed<u16>(scope, k);
            m_nodeLocal[m] = AllocZeroed<Mat4>(scope, k);
        }
        if (culling) m_nodeBoundsDirty[m] = AllocZeroed<u64>(scope, words);
        m_nodeHierarchyDirty[m] = AllocZeroed<u64>(scope, words);
        m_nodeUploadDirty[m] = AllocZeroed<u64>(scope, words);
        m_nodeAttached[m] = AllocZeroed<u64>(scope, words);

        for (u32 i = 0; i < n; ++i) {
            const MdlNode* node = asset->Nodes(i);
            if (!node) continue;
            s32 parent = asset->GetNodeParentIndex(i);
            // A root is stored as its own parent, so node 4 without a parent holds 4.
            // UpdateModelHierarchy and the attach code recognise roots by this.
            if (parent < 0) parent = s32(i);
            // A parent behind its child would be read by the forward pass before it had been
            // updated.
            tqAssertMsg(parent <= s32(i), "parentIdx <= nodeIdx");
            // Built from the inside out: the layer id takes the model index, and that result takes
            // the node index.
            const NodeId id = EncodeId(i, EncodeId(m, m_id));

            CB_Object object;
            object.world = node->world;
            object.normalMatrix = Transpose(InverseMat4(node->world));
            // Starting equal to world means a new node shows no movement between the two matrices.
            object.prevWorld = node->world;
            object.x = float(id.Value());
            object.y = 0.0f;
            object.z = 0.0f;
            object.w = 0.0f;

            StateGroupWriter writer;
            writer.Begin(gpu, &scope);
            u8 hide = 0;
            // The hook may change object and the writer's state, so it runs before the buffer is
            // created from object and before the state group is closed.
            if (nodeInit.function)
                hide = nodeInit.function(scope, asset, node, &writer, &object, nodeInit.userData, id.Value());
            const ConstantBufferId cb =
                gpu.CreateConstantBuffer({node->Name()}, &object, kNodeConstantBufferSize, kNodeConstantBufferUsage);
            // Bound after the initializer, so slot 1 is always the node's.
            writer.SetConstantBuffer(kNodeConstantBufferSlot, cb);
            m_nodeStateGroups[m][i] = writer.End();
            m_nodeConstantBuffers[m][i] = cb;
            // Later transforms read and write the node's CB_Object through m_nodeObjects. The
            // fallback below supplies the same kind of pointer, so they need not know whether a
            // buffer exists.
            CB_Object* persistent =
                cb.IsValid() ? static_cast<CB_Object*>(gpu.MapPersistentUnsynchronized(cb)) : nullptr;
            if (!persistent) {
                // Without a buffer the node keeps a CPU copy that is never uploaded.
                persistent = scope.Alloc<CB_Object>();
                *persistent = object;
            }
            m_nodeObjects[m][i] = persistent;
            // The hook returns the bits to hide, while this array holds the bits to show: 0
            // becomes 0xFF and 0x01 becomes 0xFE.
            m_nodeVisible[m][i] = u8(~hide);
            m_nodePrevWorld[m][i] = node->world;
            if (hierarchy) {
                m_nodeParent[m][i] = u16(parent);
                m_nodeLocal[m][i] = node->local;
            }
        }
    }
}

ModelGroup::~ModelGroup() {
    // The attachment vectors free their storage and the local scope unwinds
    // as members; m_sharedResources reports draw resources left behind.
}

void ModelGroup::DisposeGraphics(GpuDevice& gpu) {
    const u32 numModels = NumModels();
    for (u32 m = 0; m < numModels; ++m) {
        for (u32 i = 0; i < m_nodeCounts[m]; ++i) {
            // The id is copied out and the slot emptied before the release, so no slot is left
            // naming a released buffer and a second call finds nothing here.
            const ConstantBufferId id = m_nodeConstantBuffers[m][i].Get();
            m_nodeConstantBuffers[m][i] = ConstantBufferId();
            if (id.IsValid()) gpu.ReleaseConstantBuffer(id);
        }
        const ModelInstance& inst = m_data->instances[m];
        for (u32 l = 0; l < inst.numLods; ++l) {
            const ModelLodInstance& lod = inst.lods[l];
            for (u32 j = 0; j < lod.numMeshes; ++j) {
                MeshInstance& mesh = lod.meshes[j];
                // Keys are packed, one per set bit of stageMask: a mask of 0b1010 has 2 keys, at
                // indices 0 and 1 and not at 1 and 3.
                const u32 numKeys = u32(std::popcount(mesh.stageMask));
                for (u32 s = 0; s < numKeys; ++s) {
                    if (mesh.keys[s].item) AlignedFree(const_cast<DrawItem*>(mesh.keys[s].item));
                    // Collect skips a key without an item, so clearing it also takes the mesh out
                    // of drawing for that stage.
                    mesh.keys[s].item = nullptr;
                }
            }
        }
    }
    // Detached from the member first, so the group no longer refers to the chain while it is being
    // released.
    DrawItemSharedResources* chain = m_sharedResources.Get();
    m_sharedResources = nullptr;
    ReleaseDrawItemSharedResources(chain);
}

// --- Checks ----------------------------------------------------------------------

bool ModelGroup::CheckModel(ModelId model) const {
    if (!tqVerifyMsg(Scene(model) == m_id, "Scene(modelId) == m_id")) return false;
    return tqVerifyMsg(ModelIndex(model) < NumModels(), "ModelIndex(modelId) < m_data->numModels");
}

// The indices are written once the layer matches, so a caller may read them only after a true
// result. Failures are reported, unlike in LocateNode.
bool ModelGroup::CheckNode(NodeId node, u32& modelIdx, u32& nodeIdx) const {
    if (!tqVerifyMsg(Scene(node) == m_id, "Scene(nodeId) == m_id")) return false;
    modelIdx = ModelIndex(node);
    nodeIdx = NodeIndex(node);
    if (!tqVerifyMsg(modelIdx < NumModels(), "ModelIndex(nodeId) < m_data->numModels")) return false;
    return tqVerifyMsg(nodeIdx < m_nodeCounts[modelIdx],
                       "NodeIndex(nodeId) < m_data->assets[ModelIndex(nodeId)]->NodeCount()");
}

// Quiet counterpart of CheckNode, used when following attachments. The test for 0 keeps an id
// without a layer from matching a group that has no layer id either.
bool ModelGroup::LocateNode(NodeId node, u32& modelIdx, u32& nodeIdx) const {
    if (Scene(node) != m_id || m_id == 0) return false;
    modelIdx = ModelIndex(node);
    nodeIdx = NodeIndex(node);
    return modelIdx < NumModels() && nodeIdx < m_nodeCounts[modelIdx];
}

const MdlNode* ModelGroup::Node(u32 modelIdx, u32 nodeIdx) const {
    if (!tqVerifyMsg(modelIdx < NumModels(), "modelIdx < m_data->numModels")) return nullptr;
    // Models without an asset have a count of 0 and leave here, so the asset pointer below is not
    // read for them.
    if (nodeIdx >= m_nodeCounts[modelIdx]) return nullptr;
    return m_data->assets[modelIdx]->Nodes(nodeIdx);
}

// --- Node interface --------------------------------------------------------------

NodeId ModelGroup::BeginNode(ModelId model) const {
    // An invalid id is answered quietly, a wrong one is reported. EndNode answers both the same
    // way, so a loop over the range runs zero times.
    if (!model.IsValid() || !CheckModel(model)) return NodeId();
    return FirstNode(model);
}

NodeId ModelGroup::EndNode(ModelId model) const {
    if (!model.IsValid() || !CheckModel(model)) return NodeId();
    const u32 count = m_nodeCounts[ModelIndex(model)];
    // Reports a count that does not fit the node bits (512); the id still
    // ends the range.
    (void)EncodeId(count, FirstNode(model));
    // One past the last node: with 3 nodes the begin id has node index 0 and this one has 3, which
    // CheckNode rejects.
    return NodeId(FirstNode(model).Value() | count);
}

NodeId ModelGroup::NodeAt(ModelId model, u32 nodeIdx) const {
    if (!CheckModel(model)) return NodeId();
    if (!tqVerifyMsg(nodeIdx < m_nodeCounts[ModelIndex(model)],
                     "nodeIdx < m_data->assets[ModelIndex(modelId)]->NodeCount()"))
        return NodeId();
    return EncodeId(nodeIdx, FirstNode(model));
}

// Finds the index from the pointer's distance to node 0, which relies on the asset's nodes lying
// in one contiguous array.
NodeId ModelGroup::GetNodeId(ModelId model, const MdlNode* node) const {
    if (!CheckModel(model)) return NodeId();
    const u32 m = ModelIndex(model);
    const u32 count = m_nodeCounts[m];
    if (!count || !node) return NodeId();
    const uintptr_t first = reinterpret_cast<uintptr_t>(m_data->assets[m]->Nodes(0));
    const uintptr_t at = reinterpret_cast<uintptr_t>(node);
    // Addresses are compared as integers because the pointer may come from another array. One
    // before node 0 or between two nodes is refused; one that lies 2 * sizeof(MdlNode) past node 0
    // gives position 2.
    if (at < first || (at - first) % sizeof(MdlNode) != 0) return NodeId();
    const uintptr_t position = (at - first) / sizeof(MdlNode);
    if (position >= count) return NodeId();
    return EncodeId(u32(position), FirstNode(model));
}

const MdlNode* ModelGroup::NodeInfo(NodeId node) const {
    u32 m, n;
    if (!CheckNode(node, m, n)) return nullptr;
    return m_data->assets[m]->Nodes(n);
}

u32 ModelGroup::NodeCount(ModelId model) const {
    if (!CheckModel(model)) return 0;
    return m_nodeCounts[ModelIndex(model)];
}

// Returns the world as last stored, so a parent's pending change shows only after UpdateHierarchy
// or FlushModelHierarchy. A bad id yields identity.
Mat4 ModelGroup::GetNodeWorld(NodeId node) const {
    u32 m, n;
    if (!CheckNode(node, m, n)) return Mat4Identity();
    return m_nodeObjects[m][n]->world;
}

bool ModelGroup::ApplyNodeWorld(NodeId node, const Mat4& world, bool quiet) {
    if (Scene(node) != m_id || ModelIndex(node) >= NumModels()) return false;
    const u32 m = ModelIndex(node);
    const u32 n = NodeIndex(node);
    if (!tqVerifyMsg(n < m_nodeCounts[m], "nodeIdx < asset->NodeCount()")) return false;
    tqAssertMsg(!!m_nodeParent.Data() == !!m_nodeLocal.Data(), "!!m_nodeParent == !!m_nodeLocal");
    if (HasHierarchy()) {
        // A child left linked would have this world overwritten by parent times local at the next
        // propagation, so the link is cut and the node becomes a root.
        if (m_nodeParent[m][n] != n) {
            if (!quiet)
                tqLogWarn(kChannel, "Calling SetNodeWorld on child node \"%s\"(idx %d): converting it to a root node",
                          Node(m, n)->Name(), int(n));
            m_nodeParent[m][n] = u16(n);
        }
        m_nodeLocal[m][n] = world;
    }
    m_nodeObjects[m][n]->SetWorld(world, false);
    MarkNodeDirty(m, n);
    return true;
}

void ModelGroup::SetNodeLocal(NodeId node, const Mat4& local) {
    if (Scene(node) != m_id) return;
    const u32 m = ModelIndex(node);
    const u32 n = NodeIndex(node);
    if (!tqVerifyMsg(m < NumModels(), "modelIdx < m_data->numModels")) return;
    if (!tqVerifyMsg(n < m_nodeCounts[m], "nodeIdx < asset->NodeCount()")) return;
    tqAssertMsg(!!m_nodeParent.Data() == !!m_nodeLocal.Data(), "!!m_nodeParent == !!m_nodeLocal");
    const bool root = !HasHierarchy() || m_nodeParent[m][n] == n;
    // A plain root has no parent matrix, so its world is its local and can be set now. An in-model
    // child gets its world from UpdateModelHierarchy, and an attached node from FollowParent.
    if (root && !TestBit(m_nodeAttached[m], n)) m_nodeObjects[m][n]->SetWorld(local, false);
    if (HasHierarchy()) m_nodeLocal[m][n] = local;
    MarkNodeDirty(m, n);
}

void ModelGroup::SetVisible(NodeId node, bool visible) { SetVisible(node, u8(visible ? 0xFF : 0)); }

void ModelGroup::SetVisible(NodeId node, u8 mask) {
    u32 m, n;
    if (!CheckNode(node, m, n)) return;
    // Collect combines this with the model's and the camera's mask: node 0b0110, model 0b0011 and
    // camera 0b0100 share no bit, so that camera skips the node's meshes.
    m_nodeVisible[m][n] = mask;
}

void ModelGroup::SetVisible(ModelId model, bool visible) { SetVisible(model, u8(visible ? 0xFF : 0)); }

void ModelGroup::SetVisible(ModelId model, u8 mask) {
    if (!CheckModel(model)) return;
    m_modelVisible[ModelIndex(model)] = mask;
}

void ModelGroup::SetModelDirty(ModelId model) {
    if (!CheckModel(model)) return;
    // The group-wide mask is raised together with the model's, so m_dirtyStages alone shows that
    // some model has work.
    m_modelDirtyStages[ModelIndex(model)] = ~StageMask(0);
    m_dirtyStages = ~StageMask(0);
}

// --- Dirty bits and propagation --------------------------------------------------

void ModelGroup::MarkNodeDirty(u32 modelIdx, u32 nodeIdx) {
    // Bits are set on two levels, so a later pass can find the changed models first and then their
    // nodes. The bounds arrays are null when the group was built without culling.
    if (m_nodeBoundsDirty.Data()) {
        SetBit(m_nodeBoundsDirty[modelIdx], nodeIdx);
        SetBit(m_modelBoundsDirty, modelIdx);
    }
    SetBit(m_nodeHierarchyDirty[modelIdx], nodeIdx);
    SetBit(m_nodeUploadDirty[modelIdx], nodeIdx);
    SetBit(m_modelHierarchyDirty, modelIdx);
    SetBit(m_modelUploadDirty, modelIdx);
}

// Returns true if the node was not attached before, which tells AttachToOtherModel that neither
// list holds an entry for it.
bool ModelGroup::MarkAttached(u32 modelIdx, u32 nodeIdx) {
    const bool was = TestBit(m_nodeAttached[modelIdx], nodeIdx);
    SetBit(m_nodeAttached[modelIdx], nodeIdx);
    return !was;
}

// Recomputes child worlds from the lowest dirty node to the end. Nodes before it cannot depend on
// it, as parents come first; unmarked nodes after it are visited too, because an ancestor may have
// moved.
void ModelGroup::UpdateModelHierarchy(u32 modelIdx) {
    // Without a hierarchy there is nothing to propagate, nor any array to do it with.
    if (!HasHierarchy() || !tqVerifyMsg(modelIdx < NumModels(), "modelIdx < m_data->numModels")) return;
    const u32 count = m_nodeCounts[modelIdx];
    const ArrayPtr<u64>& dirty = m_nodeHierarchyDirty[modelIdx];
    u32 first = count;
    for (u32 w = 0; w < BitWords(count); ++w) {
        if (dirty[w]) {
            // With word 0 empty and word 1 holding 0b100 this gives 64 + 2 = 66.
            first = 64 * w + u32(std::countr_zero(dirty[w]));
            break;
        }
    }
    if (first >= count) return;
    SetBit(m_modelUploadDirty, modelIdx);

    const ArrayPtr<u16>& parents = m_nodeParent[modelIdx];
    const ArrayPtr<Mat4>& locals = m_nodeLocal[modelIdx];
    const ArrayPtr<CB_Object*>& objects = m_nodeObjects[modelIdx];
    for (u32 i = first; i < count; ++i) {
        const u32 p = parents[i];
        // Roots get their world from the setters or from FollowParent.
        if (p == i) continue;
        // A parent that moved stored its new world earlier in this loop, so a change runs down a
        // whole chain in one pass.
        const Mat4 world = MulMat4(objects[p]->world, locals[i]);
        // An unchanged result is left alone, which spares recomputing the normal matrix and
        // marking an upload.
        if (std::memcmp(&world, &objects[i]->world, sizeof(Mat4)) == 0) continue;
        objects[i]->SetWorld(world, false);
        ClearBit(dirty, i);
        SetBit(m_nodeUploadDirty[modelIdx], i);
        if (m_nodeBoundsDirty.Data()) SetBit(m_nodeBoundsDirty[modelIdx], i);
    }
}

void ModelGroup::FlushModelHierarchy(NodeId node) { FlushModelHierarchy(ModelOf(node)); }

// Brings one model up to date on demand. Attachments are not followed here; that is left to
// UpdateHierarchy.
void ModelGroup::FlushModelHierarchy(ModelId model) {
    if (Scene(model) != m_id || ModelIndex(model) >= NumModels()) return;
    const u32 m = ModelIndex(model);
    if (!TestBit(m_modelHierarchyDirty, m)) return;
    UpdateModelHierarchy(m);
    ClearBit(m_modelHierarchyDirty, m);
    SetBit(m_modelUploadDirty, m);
}

// Places an attached root from its parent's current world. False means that the parent's layer,
// its world or the child could not be found, and the child keeps its last world.
bool ModelGroup::FollowParent(const ModelAttachment& a, const DrawItemScene::LayerPool* layers) {
    DrawLayer* layer = Scene(a.parent) == m_id ? this : layers ? GetLayerFromNode(a.parent, *layers) : nullptr;
    Mat4 parentWorld;
    if (!layer || !layer->GetNodeWorld(a.parent, parentWorld)) return false;
    u32 m, n;
    if (!LocateNode(a.child, m, n)) return false;
    tqAssertMsg(m_nodeParent[m][n] == n, "m_nodeParent[modelIdx][nodeIdx] == nodeIdx");
    // The local of an attached node is its offset from the attachment parent: a parent at x 10 and
    // a local of x 2 put it at x 12.
    m_nodeObjects[m][n]->SetWorld(MulMat4(parentWorld, m_nodeLocal[m][n]), false);
    MarkNodeDirty(m, n);
    return true;
}

void ModelGroup::UpdateHierarchy(DrawItemScene& scene) {
    if (!HasHierarchy()) return;
    const DrawItemScene::LayerPool& layers = scene.Layers();
    for (u32 i = 0; i < m_externalAttachments.size(); ++i) FollowParent(m_externalAttachments[i], &layers);

    // Chains of attachments inside the group settle over up to three passes.
    for (u32 pass = 0; pass < 3; ++pass) {
        bool found = false;
        // Suppose A is attached to B, B to C, and A comes first in the list. Pass one places A by
        // B's old world and then moves B; pass two corrects A.
        for (u32 i = 0; i < m_attachments.size(); ++i) found |= FollowParent(m_attachments[i], &layers);
        for (u32 w = 0; w < BitWords(NumModels()); ++w) {
            for (u64 bits = m_modelHierarchyDirty[w]; bits; bits &= bits - 1)
                UpdateModelHierarchy(64 * w + u32(std::countr_zero(bits)));
            // UpdateModelHierarchy does not touch the model bits, so a whole word can be cleared
            // after its models are done.
            m_modelHierarchyDirty[w] = 0;
        }
        // If no attachment could be followed, nothing has moved that another pass would pick up,
        // and propagation has already run once.
        if (!found) break;
    }
}

// --- Attachments -----------------------------------------------------------------

bool ModelGroup::AttachToOtherModel(NodeId child, NodeId parent, bool external) {
    const u32 m = ModelIndex(child);
    const u32 n = NodeIndex(child);
    // FollowParent needs the child to be a root. Its old local was relative to the in-model
    // parent, so the current world takes its place.
    if (m_nodeParent[m][n] != n) {
        m_nodeLocal[m][n] = m_nodeObjects[m][n]->world;
        m_nodeParent[m][n] = u16(n);
    }
    rde::vector<ModelAttachment>& mine = external ? m_externalAttachments : m_attachments;
    rde::vector<ModelAttachment>& other = external ? m_attachments : m_externalAttachments;
    // The attached bit and the lists go together: a marked child has one entry, in one of the two
    // lists. A new child is added, a known one gets its parent replaced, and one found in the
    // other list moves across.
    if (MarkAttached(m, n)) {
        mine.push_back({child, parent});
    } else if (ModelAttachment* a = FindAttachment(mine, child)) {
        a->parent = parent;
    } else {
        const bool found = EraseAttachment(other, child);
        tqAssertMsg(found, "found");
        mine.push_back({child, parent});
    }
    return true;
}

bool ModelGroup::Attach(NodeId child, NodeId parent) {
    tqAssertMsg(!!m_nodeParent.Data() == !!m_nodeLocal.Data(), "!!m_nodeParent == !!m_nodeLocal");
    if (!HasHierarchy()) return false;
    if (Scene(child) != m_id) return false;
    const u32 m = ModelIndex(child);
    const u32 n = NodeIndex(child);
    if (!tqVerifyMsg(m < NumModels(), "ModelIndex(child) < m_data->numModels")) return false;
    if (!tqVerifyMsg(n < m_nodeCounts[m], "childNodeIdx < childAsset->NodeCount()")) return false;
    const Mat4 childWorld = m_nodeObjects[m][n]->world;

    const bool sameLayer = Scene(parent) == m_id;
    const u32 pm = ModelIndex(parent);
    const u32 pn = NodeIndex(parent);
    if (sameLayer) {
        if (!tqVerifyMsg(pm < NumModels(), "ModelIndex(parent) < m_data->numModels")) return false;
        if (!tqVerifyMsg(pn < m_nodeCounts[pm], "parentNodeIdx < parentAsset->NodeCount()")) return false;
    }
    if (m_modelBoundsDirty.Data()) SetBit(m_modelBoundsDirty, m);
    SetBit(m_modelHierarchyDirty, m);

    if (sameLayer && pm == m) {
        if (pn > n) {
            tqVerifyMsgBreakLog(false, "false",
                                "unfortunately we don't support re-sorting nodes currently, and the node update loop "
                                "assumes that parents come before their children...");
            return false;
        }
        // Already linked to this parent, so the existing local is kept.
        if (m_nodeParent[m][n] == pn) return true;
        // The inverse of a singular world is the zero matrix, which would
        // collapse the child for good; a non-finite one spreads NaN.
        const Mat4 parentWorld = m_nodeObjects[m][pn]->world;
        const Mat4 inverse = InverseMat4(parentWorld);
        if (!IsFinite(parentWorld) || IsZero(inverse) || !IsFinite(inverse)) {
            tqLogWarn(kChannel, "Attach: the world of parent node \"%s\"(idx %d) cannot be inverted; \"%s\" stays",
                      Node(m, pn)->Name(), int(pn), Node(m, n)->Name());
            return false;
        }
        m_nodeParent[m][n] = u16(pn);
        // Chosen so that parent world times local gives back the child's current world and the
        // child does not jump. With the parent at x 10 and the child at x 12 the local is x 2;
        // moving the parent to 15 then puts the child at 17.
        m_nodeLocal[m][n] = MulMat4(inverse, childWorld);
        return true;
    }
    if (sameLayer) return AttachToOtherModel(child, parent, false);

    // Another layer: the group must be in a scene that orders the layers.
    if (m_nodeParent[m][n] != n) {
        m_nodeLocal[m][n] = childWorld;
        m_nodeParent[m][n] = u16(n);
    }
    if (!tqVerifyMsg(m_parent, "m_parent")) return false;
    AttachToOtherModel(child, parent, true);
    // An external parent's world is read once per update, so its layer has to be brought up to
    // date before this one.
    m_parent->AddDependency(m_id, Scene(parent));
    return true;
}

}  // namespace tavik::gx
