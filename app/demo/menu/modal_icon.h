#pragma once
// The loading icon: a small model the render data adds to the "UI" group,
// pinned to the lower right of the first view and shown while the frame asks
// for it. The render data loads the model in its precache and registers the
// icon's initializers when it adds the model.
#include "tavik/core/math/mat4.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/gx/model_list.h"

namespace tavik {

struct CameraData;

namespace gx {
class GpuContext;
class ModelGroup;
class StateGroup;
}  // namespace gx

class ModalIcon {
public:
    static constexpr u32 kNameSize = 32;

    // Node initializer (user data: this object): the node named m_name,
    // ignoring case, becomes the icon's node, drawn with the icon's state
    // group (no depth, no culling, alpha blended; built once, in scope);
    // other nodes are left alone.
    static u8 NodeInitializer(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* userData,
                              u32 nodeId);
    // Mesh initializer (user data: this object): the icon's state group for
    // every mesh of its model (null until one is built).
    static const gx::StateGroup* MeshInitializer(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                 const gx::MdlNode* node, const gx::MdlSubmesh* submesh,
                                                 void* userData, u32 nodeId, bool rerun);
    gx::NodeInitializer NodeInit() { return {&NodeInitializer, this}; }
    gx::MeshInitializer MeshInit() { return {&MeshInitializer, this, 0}; }

    // Places the icon in the lower right of the camera's view when visible and
    // shows or hides it; nothing before the node is found. Hiding keeps the
    // last placement.
    void UpdateScene(gx::GpuContext& context, bool visible, const CameraData& camera, gx::ModelGroup& group);
    // The icon's world matrix in front of a camera at the origin.
    static Mat4 LocalPlacement(float fovY, float aspect);

    u64 m_words[2] = {};
    u32 m_modelId = 0;
    u32 m_nodeId = 0;
    const gx::StateGroup* m_stateGroup = nullptr;
    Ptr<const gx::ModelAsset> m_model;
    char m_name[kNameSize] = {};  // the icon's node and material
};

}  // namespace tavik
