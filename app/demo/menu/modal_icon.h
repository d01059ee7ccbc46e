#pragma once
// The loading icon: a small model the render data adds to the "UI" group,
// shown while the frame asks for it. The render data loads the model in its
// precache and registers the icon's initializers when it adds the model.
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/gx/model_list.h"

namespace tavik {

namespace gx {
class GpuContext;
class ModelGroup;
class StateGroup;
}  // namespace gx

class ModalIcon {
public:
    static constexpr u32 kNameSize = 32;

    // Node initializer (user data: this object): the node named m_name,
    // ignoring case, becomes the icon's node; other nodes are left alone.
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

    // Shows or hides the icon's node; nothing before the node is found.
    void UpdateScene(gx::GpuContext& context, bool visible, gx::ModelGroup& group);

    u64 m_words[2] = {};
    u32 m_modelId = 0;
    u32 m_nodeId = 0;
    const gx::StateGroup* m_stateGroup = nullptr;
    Ptr<const gx::ModelAsset> m_model;
    char m_name[kNameSize] = {};  // the icon's node and material
};

}  // namespace tavik
