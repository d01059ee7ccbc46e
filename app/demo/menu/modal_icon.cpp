#include "menu/modal_icon.h"

#include <algorithm>
#include <cmath>

#include "config/text_compare.h"
#include "records/camera_data.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_states.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/state_group.h"

namespace tavik {

namespace {
// A node id belongs to a model when both agree above the node bits.
bool ModalIconNodeInModel(u32 nodeId, u32 modelId) { return (nodeId >> gx::kModelShift) == (modelId >> gx::kModelShift); }

// Drawn over everything, both faces, blended by its own alpha.
const gx::StateGroup* BuildIconStates(Scope& scope, gx::GpuDevice& device) {
    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    writer.SetDepthStencil(gx::NoDepthDesc());
    writer.SetRaster(gx::CullNoneDesc());
    gx::BlendDesc blend;
    blend.blendEnable = true;
    blend.src = blend.srcAlpha = 4;    // source alpha
    blend.dest = blend.destAlpha = 5;  // inverse source alpha
    writer.SetBlend(blend);
    return writer.End();
}
}  // namespace

u8 ModalIcon::NodeInitializer(Scope& scope, const gx::ModelAsset*, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object*, void* userData, u32 nodeId) {
    auto* self = static_cast<ModalIcon*>(userData);
    if (!tqVerify(self) || !tqVerify(node)) return 0;
    tqAssertMsg(ModalIconNodeInModel(nodeId, self->m_modelId), "NodeInModel(nodeId, self.m_modelId)");
    if (!self->m_name[0] || !EqualsIgnoringCase(self->m_name, node->Name())) return 0;
    if (self->m_nodeId == 0) self->m_nodeId = nodeId;
    gx::GpuDevice* device = writer ? writer->Device() : nullptr;
    if (!self->m_stateGroup && device) self->m_stateGroup = BuildIconStates(scope, *device);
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

Mat4 ModalIcon::LocalPlacement(float fovY, float aspect) {
    // Margins of 1.189514 beyond x and 0.142693 beyond y keep the whole icon
    // inside the view; whichever needs the icon further away wins.
    const float invTan = 1.0f / std::tan(fovY * 0.5f);
    const float x = aspect * 5.0f;
    const float y = -5.0f;
    const float z = std::max((std::fabs(aspect * 5.0f) + 1.189514f) / aspect * invTan, invTan * 5.142693f);
    return Mat4Translation(TVec3<float>{x, y, z});
}

void ModalIcon::UpdateScene(gx::GpuContext&, bool visible, const CameraData& camera, gx::ModelGroup& group) {
    tqPROFILE_ZONE("ModalIcon_UpdateScene");
    if (m_nodeId == 0) return;
    const gx::NodeId node(m_nodeId);
    if (visible) group.SetNodeWorld(node, MulMat4(camera.world, LocalPlacement(camera.fovY, camera.aspect)), true);
    group.SetVisible(node, visible);
}

}  // namespace tavik
