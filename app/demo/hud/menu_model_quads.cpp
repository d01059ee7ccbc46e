// The menu model's instances: which nodes show a markup rectangle, and the
// materials and texture of their meshes.
#include "hud/menu_model_quads.h"

#include <cstring>
#include <strings.h>

#include "menu/hub_model_nodes.h"
#include "render/hologram_material.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/state_group.h"

namespace tavik::menu_quads {

namespace {

// Case does not matter, and a node without a name matches nothing.
bool NameIs(const char* name, const char* wanted) { return name && strcasecmp(name, wanted) == 0; }

}  // namespace

// The two ids are written only on a match, so the caller must preset them. They go on to
// InitializeMesh, which needs the final values. If two nodes carry the same name, the later one
// wins.
u8 InitializeNode(const gx::MdlNode* node, u32 nodeId, s32 modelId, s32& textNodeId, s32& graphicsNodeId) {
    if (!node) return 0;
    tqAssertMsg(NodeOfModel(nodeId, modelId), "NodeInModel(nodeId, model.id)");
    const char* name = node->Name();
    if (NameIs(name, "menu_ingame_main_text"))
        textNodeId = s32(nodeId);
    else if (NameIs(name, "menu_ingame_main_graphics"))
        graphicsNodeId = s32(nodeId);
    else if (NameIs(name, "menu_ingame_controls_graphic_steam") || NameIs(name, "menu_ingame_full_screen"))
        return 0xFF;
    return 0;
}

const gx::StateGroup* InitializeMesh(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                     const gx::MdlSubmesh* submesh, u32 nodeId, s32 modelId, s32 textNodeId,
                                     s32 graphicsNodeId, s32 index, HologramMaterialCollection& materials,
                                     TextureId texture) {
    if (!asset || !submesh) return nullptr;
    tqAssertMsg(NodeOfModel(nodeId, modelId), "NodeInModel(nodeId, model.id)");
    // Node 0 is refused outright, otherwise it would match an id still at 0.
    if (nodeId == 0 || (s32(nodeId) != textNodeId && s32(nodeId) != graphicsNodeId)) return nullptr;
    const char* technique = asset->MaterialShaderTechnique(submesh->materialIndex);
    // Hologram meshes get even keys and unlit ones odd keys, so index 3 gives 6 or 7 and the two
    // kinds never share a key. Only the start of the technique's name counts.
    u32 key;
    if (technique && strncmp(technique, "hologram", 8) == 0)
        key = 2 * u32(index);
    else if (technique && strncmp(technique, "unlit", 5) == 0)
        key = 2 * u32(index) + 1;
    else
        return nullptr;
    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    // Register receives the open writer, so it has to run between Begin and End. The markup
    // texture is set in slot 0 after it.
    BaseMaterial* material = materials.Register(device, *asset, *submesh, key, &writer);
    writer.SetResourceList(0, texture);
    // The group is ended even when no material came back, and only then dropped.
    const gx::StateGroup* group = writer.End();
    return material ? group : nullptr;
}

Mat4 BeforeCamera(const Mat4& cameraWorld, const Mat4& local) {
    // The scale mirrors x between local and the camera: 2 becomes -2, while y and z stay. This
    // also reverses the winding of triangles, unless one of the other matrices mirrors as well.
    return MulMat4(cameraWorld, MulMat4(Mat4Scale(TVec3<float>{-1.0f, 1.0f, 1.0f}), local));
}

}  // namespace tavik::menu_quads
