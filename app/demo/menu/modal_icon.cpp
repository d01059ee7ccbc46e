#include "menu/modal_icon.h"

#include "config/text_compare.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_group.h"

namespace tavik {

namespace {
// A node id belongs to a model when both agree above the node bits.
bool ModalIconNodeInModel(u32 nodeId, u32 modelId) { return (nodeId >> gx::kModelShift) == (modelId >> gx::kModelShift); }
}  // namespace

u8 ModalIcon::NodeInitializer(Scope&, const gx::ModelAsset*, const gx::MdlNode* node, gx::StateGroupWriter*,
                              gx::CB_Object*, void* userData, u32 nodeId) {
    auto* self = static_cast<ModalIcon*>(userData);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    tqAssertMsg(ModalIconNodeInModel(nodeId, self->m_modelId), "NodeInModel(nodeId, self.m_modelId)");
    if (!self->m_name[0] || !EqualsIgnoringCase(self->m_name, node->Name())) return 0;
    if (self->m_nodeId == 0) self->m_nodeId = nodeId;
    // Hidden until the frame asks for the icon.
    return 255;
}

const gx::StateGroup* ModalIcon::MeshInitializer(Scope&, gx::GpuDevice&, const gx::ModelAsset*, const gx::MdlNode*,
                                                 const gx::MdlSubmesh*, void* userData, u32 nodeId, bool) {
    auto* self = static_cast<ModalIcon*>(userData);
    if (!tqVerify(self)) return nullptr;
    tqAssertMsg(ModalIconNodeInModel(nodeId, self->m_modelId), "NodeInModel(nodeId, self.m_modelId)");
    return self->m_stateGroup;
}

void ModalIcon::UpdateScene(gx::GpuContext&, bool visible, gx::ModelGroup& group) {
    tqPROFILE_ZONE("ModalIcon_UpdateScene");
    if (m_nodeId == 0) return;
    group.SetVisible(gx::NodeId(m_nodeId), visible);
}

}  // namespace tavik
