#pragma once
// What the callbacks of the hub's models share: node names matched without
// case, the report of a node no callback knows, and the state group of a
// hologram mesh.
//
// Threads: the scene's graphics set-up, where the models' groups are built.
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"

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

// Node ids of a model share its bits above the node index.
bool NodeOfModel(u32 nodeId, s32 modelId);

// The first of the names that name equals without case; -1 for none or a
// null name.
s32 FindNodeName(const char* const* names, u32 count, const char* name);

// "Node:%x : Unknown node %s under %s " at WARN on the channel.
void WarnUnknownNode(const char* channel, const gx::MdlNode& node, u32 nodeId);

// For a material whose name begins with "hologram": the mesh's material
// registered under key, with texture (when valid) as the group's first
// texture, and depth-tested against the scene when asked (a menu page drawn
// over the tonemapped frame, whose pass tests no depth, hidden where the
// scene is nearer). Null for any other material and when the registration
// fails.
const gx::StateGroup* HologramMeshStates(Scope& scope, gx::GpuDevice& device, HologramMaterialCollection& materials,
                                         const gx::ModelAsset& asset, const gx::MdlSubmesh& submesh, u32 key,
                                         TextureId texture = TextureId(), bool depthTested = false);

}  // namespace tavik
