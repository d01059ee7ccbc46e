/*
 * Registers an upgrade submesh with the hologram material collection and turns a null result into
 * false for the caller.
 */
#include "render/upgrade_effect_holograms.h"

namespace tavik {

bool UpgradeEffectHolograms::Register(gx::GpuDevice& device, const gx::ModelAsset& asset,
                                      const gx::MdlSubmesh& submesh, u32 key, gx::StateGroupWriter& writer) {
    return m_materials.Register(device, asset, submesh, key, &writer) != nullptr;
}

}  // namespace tavik
