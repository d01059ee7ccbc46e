#pragma once
// The visible upgrade pads of the track sectors. The track's models hold,
// per sector, pad nodes of three kinds (charge, discharge, plasma); a pad is
// shown while its sector's value for its kind is non-zero. The render data
// owns the object, registers FindUpgradePads on the track scene and drives
// the per-frame updates on the render task.
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/rde/vector.h"

namespace tavik {

class HologramMaterialCollection;
struct SectorData;
namespace gx {
class GpuContext;
class ModelGroup;
}  // namespace gx

class TrackSectorPads {
public:
    static constexpr u32 kKinds = 3;  // 0 charge, 1 discharge, 2 plasma
    static constexpr u32 kSectors = 4;
    // Longer node names are not searched: the library's matcher recurses
    // once per character.
    static constexpr u32 kMaxNameLength = 255;

    TrackSectorPads(HologramMaterialCollection* materials, bool active);

    // Node initializer (user data: this object): files a pad node under its
    // kind and sector; hides every pad node while pads are inactive.
    static u8 FindUpgradePads(Scope& scope, const gx::ModelAsset* asset, const gx::MdlNode* node,
                              gx::StateGroupWriter* writer, gx::CB_Object* objectConstants, void* userData,
                              u32 nodeId);
    gx::NodeInitializer NodeInitializer() { return {&FindUpgradePads, this}; }

    // Shows the pads whose sector value for their kind is non-zero.
    void UpdateScene(gx::ModelGroup& trackGroup, const SectorData& sectors);
    // Opens and closes an edit of the pads' materials.
    void UpdateMaterials(gx::GpuContext& context);

    // The pad kind (0..2) and sector number (as written, 0..9) a name holds;
    // false for a name that is no pad's.
    static bool ClassifyPadName(const char* name, u32& kind, u32& sectorNumber);

    // List kind x 4 + sector (0..3), in the order the scene reported them.
    rde::vector<gx::NodeId> m_padNodes[kKinds * kSectors];
    Ptr<HologramMaterialCollection> m_materials;
    TextureAsset m_textureAssets[kKinds];  // charge, discharge, plasma as requested
    TextureId m_textures[kKinds];          // the first must be present
    ResourceListId m_textureList;  // "Pads"
    bool m_active = false;
};

}  // namespace tavik
