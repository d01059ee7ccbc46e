#pragma once
// Instances of the in-game menu model that each show one rectangle of a
// markup texture: the pause and results menus find an instance's text and
// picture nodes by name and give their meshes the texture and a material
// of their collection (key 2i for the hologram one, 2i + 1 the unlit one).
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/model_group.h"

namespace tavik {

class HologramMaterialCollection;
class Scope;
namespace gx {
class GpuDevice;
class ModelAsset;
struct MdlNode;
struct MdlSubmesh;
struct StateGroup;
}  // namespace gx

namespace menu_quads {

// Records the text or picture node by name; the nodes of full-screen
// pictures come back 0xFF (hidden in every view), all others 0.
u8 InitializeNode(const gx::MdlNode* node, u32 nodeId, s32 modelId, s32& textNodeId, s32& graphicsNodeId);
// The state group of a mesh of the text or picture node whose technique
// begins with "hologram" or "unlit"; null for every other mesh.
const gx::StateGroup* InitializeMesh(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                     const gx::MdlSubmesh* submesh, u32 nodeId, s32 modelId, s32 textNodeId,
                                     s32 graphicsNodeId, s32 index, HologramMaterialCollection& materials,
                                     TextureId texture);

// A quad placed in the camera's frame (x to the screen's right, y up, z
// ahead) in the world: the camera's own x axis points to the screen's left,
// its view turning it round, so the placement turns it back.
Mat4 BeforeCamera(const Mat4& cameraWorld, const Mat4& local);

// Hides every instance's text and picture node. Node id 0: the model lacks
// the node or is not built yet; it names no node of ours.
template <class Instances>
void HideNodes(gx::ModelGroup& group, const Instances& instances) {
    for (const auto& instance : instances) {
        if (instance.textNodeId) group.SetVisible(gx::NodeId(u32(instance.textNodeId)), false);
        if (instance.graphicsNodeId) group.SetVisible(gx::NodeId(u32(instance.graphicsNodeId)), false);
    }
}

}  // namespace menu_quads
}  // namespace tavik
