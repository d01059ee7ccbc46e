#pragma once
// Hologram materials: a material whose shader exposes a fixed set of named
// constants (reveal, tints, emissive, uv rectangles, team colours, edge glow,
// opacity) and effect textures, looked up once when it is made. The
// collection groups them under 32-bit keys (a model node, a menu material)
// and writes one value into every material of a key.
//
// Threads: the render task of one frame; the collection is not locked. The
// setters write inside the collection's edit (BeginEdit/EndEdit).
#include "tavik/core/math/vec.h"
#include "tavik/rendering/material_collection.h"

namespace tavik {

class HologramMaterial : public BaseMaterial {
public:
    using BaseMaterial::BaseMaterial;

    // Looks the handles up, in the order below.
    void FindHandles(gx::GpuDevice& device);

    // Constants; negative when the technique lacks the name.
    s32 m_reveal = -1;              // "g_reveal"
    s32 m_unrevealedTint = -1;      // "g_unrevealedTint"
    s32 m_emissive = -1;            // "g_emissive"
    s32 m_emissiveRGB = -1;         // "g_emissiveRGB"
    s32 m_uvClippingRect = -1;      // "g_uvClippingRect"
    s32 m_uvOffsetScale = -1;       // "g_uvOffsetScale"
    s32 m_teamRGB0 = -1;            // "g_teamRGB0"
    s32 m_teamRGB1 = -1;            // "g_teamRGB1"
    s32 m_upgrade = -1;             // "g_upgrade"
    s32 m_opacity = -1;             // "g_opacity"
    s32 m_edgeGlow = -1;            // "g_edgeGlow"
    s32 m_holoFxTint = -1;          // "g_holoFxTint"
    s32 m_energyCellTintOff = -1;   // "g_energyCellTintOff"
    s32 m_energyCellTintOn = -1;    // "g_energyCellTintOn"
    // Textures; negative when the technique lacks the name.
    s32 m_fxGive = -1;   // "fxGive"
    s32 m_fxSteal = -1;  // "fxSteal"
    s32 m_diffuse = -1;  // "s_Diffuse"
};

class HologramMaterialCollection final : public BaseMaterialCollection<HologramMaterial, HologramMaterialCollection> {
public:
    HologramMaterialCollection() = default;
    ~HologramMaterialCollection() = default;

    BaseMaterial* CreateMaterial(gx::GpuDevice& device, const char* name, const gx::ShaderPackAsset& pack,
                                 const gx::Technique& technique, const gx::StateGroup* state) override;

    // Each writes into every material of key that has the constant; a key
    // without materials changes nothing.
    void SetReveal(u32 key, float reveal);
    void SetUnrevealedTint(u32 key, const TVec4<float>& tint);
    void SetEmissive(u32 key, float emissive);
    void SetEmissiveRGB(u32 key, const TVec3<float>& rgb);
    void SetUvClippingRect(u32 key, const TVec4<float>& rect);
    // Warns for each material of the key whose shader lacks the constant.
    void SetUvOffsetScale(u32 key, const TVec4<float>& offsetScale);
    void SetOpacity(u32 key, float opacity);
    void SetEdgeGlow(u32 key, const TVec4<float>& glow);
    void SetHoloFxTint(u32 key, const TVec4<float>& tint);
    void SetDiffuseTexture(u32 key, TextureId texture);

    // A repeating pulse between from and to: rise, hold at to, fall, then a
    // gap at from (seconds).
    void AnimateEmissive(u32 key, float time, float from, float to, float rise, float hold, float fall, float gap);
    // The same on the first three components.
    void AnimateEmissiveRGB(u32 key, float time, const TVec4<float>& from, const TVec4<float>& to, float rise,
                            float hold, float fall, float gap);

    // The effect textures of every material of every key.
    void SetFxTextures(TextureId give, TextureId steal);

    // The pulse's value at time. A phase boundary belongs to the later phase.
    static float EmissiveEnvelope(float time, float from, float to, float rise, float hold, float fall, float gap);

private:
    // Into each material that has the handle, opened in the current edit.
    void WriteFloats(ArrayView<MaterialNode* const> nodes, s32 HologramMaterial::*handle, const float* values,
                     u32 count);
    void WriteTexture(ArrayView<MaterialNode* const> nodes, s32 HologramMaterial::*handle, TextureId texture);
    void SetFloats(u32 key, s32 HologramMaterial::*handle, const float* values, u32 count);
};

}  // namespace tavik
