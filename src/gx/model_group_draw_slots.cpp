// Model groups as draw layers, part two: compiling and caching draw items,
// node spheres, constant-buffer uploads and the node-level slots.
#include <bit>
#include <cmath>
#include <cstring>

#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/math/bounds.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_group_draw.h"

namespace tavik::gx {

namespace {

// The key of stage s among a mesh's keys, which are kept for its stages only.
DrawItemKey& StageKey(const MeshInstance& mesh, StageIndex s) {
    // The keys are packed, so a stage's place is the number of set stage bits below it: with
    // stageMask 0b10110, stage 4 has two set bits below it and uses keys[2]. The caller must first
    // check that bit s is set, otherwise the index falls on another stage's key or past the last
    // one.
    return mesh.keys[std::popcount(mesh.stageMask & ((StageMask(1) << s) - 1))];
}

// Rounds up to whole 64-bit words: 0 gives 0, 64 gives 1 and 65 gives 2.
u32 Words(u32 bits) { return (bits + 63) / 64; }

// Recompiles stage s of one model's meshes, every LOD.
void CompileModelStage(ModelGroup& g, DrawItemWriter& writer, GpuDevice& gpu, u32 modelIdx, StageIndex s,
                       bool wasCached) {
    const ModelInstance& inst = g.m_data->instances[modelIdx];
    const ModelAsset* asset = g.m_data->assets[modelIdx];
    if (!asset) return;
    for (u32 l = 0; l < inst.numLods; ++l) {
        const MdlLod* lodIn = asset->Lods(l);
        if (!lodIn) continue;
        const List<MdlSubmesh>& meshesIn = *lodIn->meshes.Get();
        const ModelLodInstance& lodOut = inst.lods[l];
        // Instance meshes and asset submeshes pair up by index, so with fewer submeshes the loop
        // below would read past their end.
        if (!tqVerifyMsg(meshesIn.count >= lodOut.numMeshes, "lodIn.SubMeshCount() >= lodOut.numMeshes")) continue;
        for (u32 j = 0; j < lodOut.numMeshes; ++j) {
            const MeshInstance& mesh = lodOut.meshes[j];
            if (!((mesh.stageMask >> s) & 1)) continue;
            const MdlSubmesh& submesh = meshesIn.Items()[j];
            DrawItemKey& key = StageKey(mesh, s);
            AlignedFree(const_cast<DrawItem*>(key.item));
            // Emptied right after the free, because the exits below would otherwise leave the key
            // pointing at released memory. A submesh that is not compiled keeps this empty key.
            key = {0, nullptr};
            if (!submesh.ShaderState()) {
                tqLogWarn("todo", "No valid pass for submesh %s / material %s / stage #%d!\n", submesh.Name(),
                          asset->MaterialName(submesh.materialIndex), int(s));
                continue;
            }
            const u32 n = submesh.parentNode;
            if (n >= g.m_nodeCounts[modelIdx]) continue;
            const StateGroup* meshState = nullptr;
            if (g.m_meshInit.function) {
                // The id combines node, model and group, and initializer sets match their filters
                // against it. The last argument of the call says whether this is a rerun;
                // MultiMeshInitializer then answers its caching entries from stored results.
                const NodeId id = EncodeId(n, EncodeId(modelIdx, g.m_id));
                meshState = g.m_meshInit.function(g.m_localScope, gpu, asset, g.Node(modelIdx, n), &submesh,
                                                g.m_meshInit.userData, id.Value(), wasCached);
            }
            // Earlier groups win: the mesh initializer's over the node's over the submesh's.
            const StateGroup* stack[5];
            // Without a mesh state the other four groups move down one place, so count is 4
            // instead of 5 and the node's group comes first.
            u32 count = 0;
            if (meshState) stack[count++] = meshState;
            stack[count++] = g.m_nodeStateGroups[modelIdx][n];
            stack[count++] = submesh.StreamState();
            stack[count++] = submesh.MaterialState();
            stack[count++] = submesh.ShaderState();
            FlattenedDrawState state;
            writer.PreFlattenStates(state, count, stack);
            const MdlDrawDesc& d = submesh.draw;
            DrawDesc desc;
            desc.count = d.count;
            desc.vbOffset = d.vbOffset;
            desc.ibOffset = d.ibOffset;
            desc.stencilRef = d.stencilRef;
            desc.useStencilRef = d.useStencilRef;
            desc.type = d.type;
            desc.primitive = d.primitive;
            const DrawItem* item = writer.CompileDrawItem(submesh.Name(), desc, state, nullptr, nullptr, nullptr, nullptr);
            if (item) key = {DrawItemSortKey(*item), item};
        }
    }
}

}  // namespace

// The centre is transformed as a point (w = 1), so translation counts. The radius grows by the
// longest of the first three rows: for a pure scale of 1, 2 and 3 the squared lengths are 1, 4 and
// 9, and the radius triples. Comparing squares leaves a single square root for the end.
TVec4<float> NodeWorldSphere(const Mat4& world, const TVec4<float>& bsphere) {
    const TVec4<float> centre = TransformVec4(world, {bsphere.x, bsphere.y, bsphere.z, 1.0f});
    float scale = 0.0f;
    for (u32 r = 0; r < 3; ++r) {
        const TVec4<float>& row = world.rows[r];
        const float l = row.x * row.x + row.y * row.y + row.z * row.z;
        if (l > scale) scale = l;
    }
    return {centre.x, centre.y, centre.z, bsphere.w * std::sqrt(scale)};
}

// --- Draw items ---------------------------------------------------------------

void ModelGroup::CacheDrawItems(GpuDevice& gpu, const PipelineStages& stages, StageMask forced) {
    // Read before the flag is set, so the call that first sets it still passes false to the mesh
    // initializers as their rerun argument.
    const bool wasCached = m_cached != 0;
    m_cached = 1;
    // Dirty stages count only where this pipeline has them, while forced ones are taken as given.
    // With pipeline stages 0b0111, dirty 0b1010 and forced 0b0001 the work is 0b0011.
    StageMask work = (stages.stageMask & m_dirtyStages) | forced;
    if (work == 0) return;
    tqPROFILE_ZONE("ModelScene_CacheDrawItems");
    // A stage the pipeline lacks has no pass to compile for: dropped.
    if (!tqVerifyMsg(((~stages.stageMask) & work) == 0, "((~stages.stageMask) & dirtyIterator) == 0")) {
        work &= stages.stageMask;
        forced &= stages.stageMask;
    }
    // Dirty bits of stages outside this pipeline survive for a later call with a pipeline that has
    // them: 0b1010 with pipeline stages 0b0111 leaves 0b1000.
    m_dirtyStages &= ~stages.stageMask;
    if (work == 0 || !m_data) return;

    // The shared resource chain passes to the writer here and comes back from End. The member is
    // null in between, so a return added inside the loop would lose the chain.
    DrawItemSharedResources* chain = m_sharedResources.Get();
    m_sharedResources = nullptr;
    DrawItemWriter writer;
    writer.Begin(gpu, chain);
    // Each round takes the lowest set bit and clears it: 0b0101 gives stage 0, then stage 2.
    for (StageMask bits = work; bits; bits &= bits - 1) {
        const StageIndex s = StageIndex(std::countr_zero(bits));
        if (!tqVerifyMsg(s < stages.stages.size(), "i < size()")) continue;
        const PipelineStages::Stage& stage = stages.stages[s];
        if (!tqVerifyMsg(stage.pass, "pass")) continue;
        writer.BeginPass(*stage.pass);
        for (u32 i = 0; i < m_data->numModels; ++i) {
            const StageMask bit = StageMask(1) << s;
            // A forced stage is recompiled for every model, an unforced one just for models whose
            // own bit is set. Either way the bit is cleared, so the next unforced call skips the
            // model.
            if (!(forced & bit) && !(m_modelDirtyStages[i] & bit)) continue;
            m_modelDirtyStages[i] &= ~bit;
            CompileModelStage(*this, writer, gpu, i, s, wasCached);
        }
        writer.EndPass();
    }
    m_sharedResources = writer.End();
}

// --- Bounds -------------------------------------------------------------------

BoundsCollection ModelGroup::Bounds() {
    if (!tqVerifyMsg(m_bounds, "m_bounds")) return BoundsCollection{};
    return *m_bounds;
}

// Works through two levels of dirty bits: a model's node bits are looked at only if the model's
// own bit is set, so whoever marks a node must mark its model too. Both words are zeroed as they
// are read.
void ModelGroup::UpdateBounds(Scope& scratch) {
    if (!HasBoundsCulling() || !m_data) return;
    BoundsSpheres& s = m_bounds->spheres;
    const u32 numModels = m_data->numModels;
    for (u32 w = 0; w < Words(numModels); ++w) {
        u64 models = m_modelBoundsDirty[w];
        m_modelBoundsDirty[w] = 0;
        for (; models; models &= models - 1) {
            const u32 m = 64 * w + u32(std::countr_zero(models));
            // A bit beyond the last model is treated as a model without nodes.
            const u32 nodes = m < numModels ? m_nodeCounts[m] : 0;
            // A model without nodes owns no spheres.
            if (nodes == 0) continue;
            // A model's spheres lie together, the merged one first and then one per node. With
            // firstSphere 10 and 3 nodes, the merged sphere is at 10 and the nodes are at 11 to
            // 13.
            const u32 first = u32(m_data->instances[m].firstSphere);
            for (u32 nw = 0; nw < Words(nodes); ++nw) {
                u64 moved = m_nodeBoundsDirty[m][nw];
                m_nodeBoundsDirty[m][nw] = 0;
                for (; moved; moved &= moved - 1) {
                    const u32 n = 64 * nw + u32(std::countr_zero(moved));
                    const MdlNode* node = n < nodes ? Node(m, n) : nullptr;
                    if (!node) continue;
                    const TVec4<float> sphere = NodeWorldSphere(m_nodeObjects[m][n]->world, node->bsphere);
                    const u32 at = first + 1 + n;
                    s.x[at] = sphere.x;
                    s.y[at] = sphere.y;
                    s.z[at] = sphere.z;
                    s.radius[at] = sphere.w;
                }
            }
            const u32 at = first + 1;
            // Merged from all the model's nodes, not just the moved ones: a node that moved
            // inwards may let the sphere shrink, which the old merged sphere alone cannot show.
            const TVec4<float> merged =
                CalculateBoundingSphereFromSpheres(scratch, s.x + at, s.y + at, s.z + at, s.radius + at, nodes);
            s.x[first] = merged.x;
            s.y[first] = merged.y;
            s.z[first] = merged.z;
            s.radius[first] = merged.w;
        }
    }
}

// --- Uploads ------------------------------------------------------------------

void ModelGroup::UploadData(GpuContext& context, u32 flags) {
    (void)flags;
    const u32 numModels = NumModels();
    for (u32 w = 0; w < Words(numModels); ++w) {
        u64 models = m_modelUploadDirty[w];
        if (!models) continue;
        // Cleared before the models are visited, because UploadModel sets a model's bit again;
        // clearing afterwards would wipe that out.
        m_modelUploadDirty[w] = 0;
        for (; models; models &= models - 1) {
            const u32 m = 64 * w + u32(std::countr_zero(models));
            if (m < numModels) UploadModel(context, m);
        }
    }
}

void ModelGroup::UploadModel(GpuContext& context, u32 modelIdx) {
    if (!tqVerifyMsg(modelIdx < NumModels(), "modelIdx < m_data->numModels")) return;
    const u32 nodes = m_nodeCounts[modelIdx];
    bool any = false;
    for (u32 w = 0; w < Words(nodes); ++w) {
        const u64 flagged = m_nodeUploadDirty[modelIdx][w];
        if (!flagged) continue;
        any = true;
        for (u64 bits = flagged; bits; bits &= bits - 1) {
            const u32 n = 64 * w + u32(std::countr_zero(bits));
            // Bits come out in ascending order, so once one is past the last node the rest are
            // too.
            if (n >= nodes) break;
            // The matrices shift by one step before Synchronize is called: with A saved and B as
            // the current world, prevWorld becomes A and B is saved for the next upload. The shift
            // also happens for a node without a valid constant buffer.
            CB_Object& object = *m_nodeObjects[modelIdx][n];
            object.prevWorld = m_nodePrevWorld[modelIdx][n];
            m_nodePrevWorld[modelIdx][n] = object.world;
            const ConstantBufferId id = m_nodeConstantBuffers[modelIdx][n].Get();
            if (id.IsValid()) context.Synchronize(id);
        }
        // The bits stay set: the node goes up again next time, then with
        // previous world = world.
        m_nodeUploadDirty[modelIdx][w] = flagged;
    }
    // Brings the model back on the next UploadData, as its nodes are still flagged.
    if (any) m_modelUploadDirty[modelIdx / 64] |= u64(1) << (modelIdx % 64);
}

// --- Node slots ---------------------------------------------------------------

u32 ModelGroup::Id() const { return m_id; }

void ModelGroup::Reserved() {}

// Computed from the node's current world matrix rather than read from the stored spheres, so the
// answer does not wait for UpdateBounds. A group without bounds returns false, and sphere is
// written only on success.
bool ModelGroup::GetNodeBounds(NodeId node, TVec4<float>& sphere) {
    u32 m, n;
    if (!m_bounds || !LocateNode(node, m, n)) return false;
    const MdlNode* record = Node(m, n);
    if (!record) return false;
    sphere = NodeWorldSphere(m_nodeObjects[m][n]->world, record->bsphere);
    return true;
}

bool ModelGroup::GetNodeWorld(NodeId node, Mat4& world) {
    u32 m, n;
    if (!LocateNode(node, m, n)) return false;
    world = m_nodeObjects[m][n]->world;
    return true;
}

bool ModelGroup::SetNodeWorld(NodeId node, const Mat4& world, bool quiet) {
    u32 m, n;
    if (!LocateNode(node, m, n)) return false;
    return ApplyNodeWorld(node, world, quiet);
}

bool ModelGroup::GetNodeDrawItems(rde::vector<DrawItemKey>& out, u32 lod, NodeId node, StageIndex stage) {
    u32 m, n;
    // Callers may ask every layer: another layer's id is no error here.
    if (!LocateNode(node, m, n)) return false;
    return CollectNode(out, lod, node, stage);
}

bool ModelGroup::CollectNode(rde::vector<DrawItemKey>& out, u32 lod, NodeId node, StageIndex stage) {
    // GetNodeDrawItems filters out foreign ids quietly before it gets here; for a direct caller
    // one is an error.
    if (!tqVerifyMsg(Scene(node) == m_id, "Scene(nodeId) == m_id")) return false;
    u32 m, n;
    if (!LocateNode(node, m, n)) return false;
    const ModelInstance& inst = m_data->instances[m];
    // The stage limit must hold before the stage is used as a shift count below.
    if (lod >= inst.numLods || stage >= kMaxStages) return false;
    const MdlLod* lodIn = m_data->assets[m]->Lods(lod);
    if (!lodIn) return false;
    const List<MdlSubmesh>& meshesIn = *lodIn->meshes.Get();
    const ModelLodInstance& lodOut = inst.lods[lod];
    bool appended = false;
    // Bounded by both counts, as the instance and the asset LOD may differ in length.
    for (u32 j = 0; j < lodOut.numMeshes && j < meshesIn.count; ++j) {
        const MeshInstance& mesh = lodOut.meshes[j];
        if (meshesIn.Items()[j].parentNode != n || !((mesh.stageMask >> stage) & 1)) continue;
        // The key is appended even if nothing was compiled for it, so a caller can receive {0,
        // nullptr} together with a true result.
        out.push_back(StageKey(mesh, stage));
        appended = true;
    }
    return appended;
}

void ModelGroup::OnParentRemoved(u32 parentId) { (void)parentId; }

void ModelGroup::OnAdded(DrawItemScene& scene) {
    // A group belongs to one scene at a time: it must leave its scene through OnRemoved before
    // another adds it.
    tqAssertMsg(!m_parent, "!m_parent");
    m_parent = &scene;
}

void ModelGroup::OnRemoved(DrawItemScene& scene) {
    tqAssertMsg(m_parent == &scene, "m_parent == &parent");
    m_parent = nullptr;
}

}  // namespace tavik::gx
