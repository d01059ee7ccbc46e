// Model group drawing slots: the least the group's own operations need
// until the drawing code replaces this file.
#include "tavik/gx/model_group.h"

namespace tavik::gx {

// Leaves the table as the caller filled it.
void MapStageDrawLists(rde::vector<DrawItemKey>* (&table)[kMaxStages], const SceneQueues::CameraStages& camera) {
    (void)table;
    (void)camera;
}

void ModelGroup::CacheDrawItems(GpuDevice& gpu, const PipelineStages& stages, StageMask forced) {
    (void)gpu;
    (void)stages;
    (void)forced;
    // Nothing is compiled; marking the group as cached is the one effect of the call.
    m_cached = 1;
}

u32 ModelGroup::Collect(SceneQueues& queues, const BoundsVisibility& visibility, const PipelineStages& stages,
                        StageMask rendered, void* perLayerOut) {
    (void)queues;
    (void)visibility;
    (void)stages;
    (void)rendered;
    (void)perLayerOut;
    // Reports nothing collected and leaves the queues and perLayerOut untouched.
    return 0;
}

// A group without bounds gives an empty collection.
BoundsCollection ModelGroup::Bounds() { return m_bounds ? *m_bounds : BoundsCollection{}; }

void ModelGroup::UpdateBounds(Scope& scratch) { (void)scratch; }

void ModelGroup::UploadData(GpuContext& context, u32 flags) {
    (void)context;
    (void)flags;
}

void ModelGroup::UploadModel(GpuContext& context, u32 modelIdx) {
    (void)context;
    (void)modelIdx;
}

u32 ModelGroup::Id() const { return m_id; }

void ModelGroup::Reserved() {}

bool ModelGroup::GetNodeBounds(NodeId node, TVec4<float>& sphere) {
    (void)node;
    (void)sphere;
    // The sphere is not written, so callers must go by the result.
    return false;
}

bool ModelGroup::GetNodeWorld(NodeId node, Mat4& world) {
    u32 m, n;
    // An id that LocateNode rejects leaves world unchanged.
    if (!LocateNode(node, m, n)) return false;
    world = m_nodeObjects[m][n]->world;
    return true;
}

bool ModelGroup::SetNodeWorld(NodeId node, const Mat4& world, bool quiet) {
    u32 m, n;
    // The short circuit keeps ApplyNodeWorld from running on an id that LocateNode did not accept.
    return LocateNode(node, m, n) && ApplyNodeWorld(node, world, quiet);
}

bool ModelGroup::GetNodeDrawItems(rde::vector<DrawItemKey>& out, u32 lod, NodeId node, StageIndex stage) {
    // Goes through CollectNode, so for now the answer is false and out stays as it was.
    return CollectNode(out, lod, node, stage);
}

bool ModelGroup::CollectNode(rde::vector<DrawItemKey>& out, u32 lod, NodeId node, StageIndex stage) {
    (void)out;
    (void)lod;
    (void)node;
    (void)stage;
    return false;
}

void ModelGroup::OnParentRemoved(u32 parentId) { (void)parentId; }

void ModelGroup::OnAdded(DrawItemScene& scene) { m_parent = &scene; }

void ModelGroup::OnRemoved(DrawItemScene& scene) {
    (void)scene;
    // The parent is cleared whichever scene makes the call.
    m_parent = nullptr;
}

}  // namespace tavik::gx
