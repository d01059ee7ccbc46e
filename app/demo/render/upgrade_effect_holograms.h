#pragma once
// The upgrades' effect materials as hologram materials, made in the
// gameplay's scope and written by the render task.
#include "gameplay/upgrade_effect_materials.h"
#include "render/hologram_material.h"

namespace tavik {

class UpgradeEffectHolograms final : public UpgradeEffectMaterials {
public:
    bool Register(gx::GpuDevice& device, const gx::ModelAsset& asset, const gx::MdlSubmesh& submesh, u32 key,
                  gx::StateGroupWriter& writer) override;
    void BeginEdit(gx::GpuContext& context) override { m_materials.BeginEdit(context); }
    void EndEdit(gx::GpuContext& context) override { m_materials.EndEdit(context); }
    void SetEmissiveRGB(u32 key, const TVec3<float>& rgb) override { m_materials.SetEmissiveRGB(key, rgb); }

    HologramMaterialCollection m_materials;
};

}  // namespace tavik
