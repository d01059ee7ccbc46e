// Hologram materials: the handle lookups, the per-key setters, the emissive
// pulse and the effect textures of every key.
#include "render/hologram_material.h"

#include <cmath>

#include "tavik/core/log.h"

namespace tavik {

namespace {
constexpr const char* kChannel = "HologramMaterialCollection";
}  // namespace

// The strings must match the shader's own names exactly: a name that isn't found leaves a negative
// handle, and the setters then pass over that constant or texture without touching the material.
void HologramMaterial::FindHandles(gx::GpuDevice& device) {
    m_reveal = FindConstant(device, "g_reveal");
    m_unrevealedTint = FindConstant(device, "g_unrevealedTint");
    m_emissive = FindConstant(device, "g_emissive");
    m_emissiveRGB = FindConstant(device, "g_emissiveRGB");
    m_uvClippingRect = FindConstant(device, "g_uvClippingRect");
    m_uvOffsetScale = FindConstant(device, "g_uvOffsetScale");
    m_teamRGB0 = FindConstant(device, "g_teamRGB0");
    m_teamRGB1 = FindConstant(device, "g_teamRGB1");
    m_upgrade = FindConstant(device, "g_upgrade");
    m_opacity = FindConstant(device, "g_opacity");
    m_edgeGlow = FindConstant(device, "g_edgeGlow");
    m_holoFxTint = FindConstant(device, "g_holoFxTint");
    m_energyCellTintOff = FindConstant(device, "g_energyCellTintOff");
    m_energyCellTintOn = FindConstant(device, "g_energyCellTintOn");
    m_fxGive = FindResource(device, "fxGive");
    m_fxSteal = FindResource(device, "fxSteal");
    m_diffuse = FindResource(device, "s_Diffuse");
}

BaseMaterial* HologramMaterialCollection::CreateMaterial(gx::GpuDevice& device, const char* name,
                                                         const gx::ShaderPackAsset& pack,
                                                         const gx::Technique& technique, const gx::StateGroup* state) {
    HologramMaterial* material = NewMaterial<HologramMaterial>(name, pack, technique, state);
    // Has to run before the material is handed out. Until then its handles hold their initial -1,
    // and the setters would skip it.
    material->FindHandles(device);
    return material;
}

// The handle is a pointer to member, so one loop serves all the float constants: SetReveal passes
// &HologramMaterial::m_reveal and the loop reads that field from each material in turn. The index
// is read per material because techniques may place the same constant differently, or lack it.
void HologramMaterialCollection::WriteFloats(ArrayView<MaterialNode* const> nodes, s32 HologramMaterial::*handle,
                                             const float* values, u32 count) {
    for (MaterialNode* node : nodes) {
        // Every material here was made by CreateMaterial.
        auto* material = static_cast<HologramMaterial*>(node->material.Get());
        // The null test must come first, since ->* on a null material is undefined.
        if (!material || material->*handle < 0) continue;
        // Opens the material in the current edit before the write. Materials skipped above are not
        // opened.
        Edit(material);
        material->SetFloats(material->*handle, values, count);
    }
}

// The counterpart of WriteFloats for texture slots, with the same skips and the same order of Edit
// before the write.
void HologramMaterialCollection::WriteTexture(ArrayView<MaterialNode* const> nodes, s32 HologramMaterial::*handle,
                                              TextureId texture) {
    for (MaterialNode* node : nodes) {
        auto* material = static_cast<HologramMaterial*>(node->material.Get());
        if (!material || material->*handle < 0) continue;
        Edit(material);
        material->SetResource(material->*handle, texture);
    }
}

void HologramMaterialCollection::SetFloats(u32 key, s32 HologramMaterial::*handle, const float* values, u32 count) {
    WriteFloats(Materials(key), handle, values, count);
}

void HologramMaterialCollection::SetReveal(u32 key, float reveal) {
    SetFloats(key, &HologramMaterial::m_reveal, &reveal, 1);
}

void HologramMaterialCollection::SetUnrevealedTint(u32 key, const TVec4<float>& tint) {
    // Passes the vector as four floats starting at x, so its components must lie next to each
    // other in memory.
    SetFloats(key, &HologramMaterial::m_unrevealedTint, &tint.x, 4);
}

void HologramMaterialCollection::SetEmissive(u32 key, float emissive) {
    SetFloats(key, &HologramMaterial::m_emissive, &emissive, 1);
}

void HologramMaterialCollection::SetEmissiveRGB(u32 key, const TVec3<float>& rgb) {
    SetFloats(key, &HologramMaterial::m_emissiveRGB, &rgb.x, 3);
}

void HologramMaterialCollection::SetUvClippingRect(u32 key, const TVec4<float>& rect) {
    SetFloats(key, &HologramMaterial::m_uvClippingRect, &rect.x, 4);
}

// Has a loop of its own instead of using SetFloats, because WriteFloats passes over a missing
// constant silently and this setter reports it. An empty node is still skipped without a warning.
void HologramMaterialCollection::SetUvOffsetScale(u32 key, const TVec4<float>& offsetScale) {
    for (MaterialNode* node : Materials(key)) {
        auto* material = static_cast<HologramMaterial*>(node->material.Get());
        if (!material) continue;
        if (material->m_uvOffsetScale < 0) {
            tqLogWarn(kChannel, "Trying to set uvOffsetScale on material %s when the shader doesn't support it.\n",
                      material->Name());
            continue;
        }
        Edit(material);
        material->SetFloats(material->m_uvOffsetScale, &offsetScale.x, 4);
    }
}

void HologramMaterialCollection::SetOpacity(u32 key, float opacity) {
    SetFloats(key, &HologramMaterial::m_opacity, &opacity, 1);
}

void HologramMaterialCollection::SetEdgeGlow(u32 key, const TVec4<float>& glow) {
    SetFloats(key, &HologramMaterial::m_edgeGlow, &glow.x, 4);
}

void HologramMaterialCollection::SetHoloFxTint(u32 key, const TVec4<float>& tint) {
    SetFloats(key, &HologramMaterial::m_holoFxTint, &tint.x, 4);
}

void HologramMaterialCollection::SetDiffuseTexture(u32 key, TextureId texture) {
    WriteTexture(Materials(key), &HologramMaterial::m_diffuse, texture);
}

// Example with from 0, to 1, rise 1, hold 2, fall 1, gap 4: the period is 8. Time 9.5 wraps to
// 1.5, inside the hold, and gives 1; time 3.25 is a quarter into the fall and gives 0.75; time 6
// is in the gap and gives 0.
float HologramMaterialCollection::EmissiveEnvelope(float time, float from, float to, float rise, float hold,
                                                   float fall, float gap) {
    // Expects a time of zero or more, as fmod keeps the sign. If all four durations are 0 the
    // result is NaN, the comparisons below fail and the function returns from.
    const float p = std::fmod(time, rise + hold + fall + gap);
    // The strict comparison also guards the division: with a rise of 0 the branch is not entered.
    // The fall branch is protected in the same way.
    if (p < rise) {
        const float s = p / rise;
        return (1.0f - s) * from + s * to;
    }
    if (p < rise + hold) return to;
    if (p < rise + hold + fall) {
        const float s = (p - rise - hold) / fall;
        return (1.0f - s) * to + s * from;
    }
    return from;
}

// Keeps no state between calls: the pulse is computed from time alone, so the caller has to call
// again with a new time to move it on.
void HologramMaterialCollection::AnimateEmissive(u32 key, float time, float from, float to, float rise, float hold,
                                                 float fall, float gap) {
    SetEmissive(key, EmissiveEnvelope(time, from, to, rise, hold, fall, gap));
}

void HologramMaterialCollection::AnimateEmissiveRGB(u32 key, float time, const TVec4<float>& from,
                                                    const TVec4<float>& to, float rise, float hold, float fall,
                                                    float gap) {
    // The three channels share the time and the durations, so they change phase together. The w
    // components are not read.
    SetEmissiveRGB(key, {EmissiveEnvelope(time, from.x, to.x, rise, hold, fall, gap),
                         EmissiveEnvelope(time, from.y, to.y, rise, hold, fall, gap),
                         EmissiveEnvelope(time, from.z, to.z, rise, hold, fall, gap)});
}

void HologramMaterialCollection::SetFxTextures(TextureId give, TextureId steal) {
    // A material is tested for fxGive and fxSteal separately, so one whose shader has just one of
    // them still gets that one.
    ForEachKey([&](u32, ArrayView<MaterialNode* const> nodes) { WriteTexture(nodes, &HologramMaterial::m_fxGive, give); });
    ForEachKey(
        [&](u32, ArrayView<MaterialNode* const> nodes) { WriteTexture(nodes, &HologramMaterial::m_fxSteal, steal); });
}

}  // namespace tavik
