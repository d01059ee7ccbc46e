// The hologram materials: the models' hologram parts and the menu quads,
// both through the material vertex stage (object.hlsli). A hologram is its
// texture lit from within: the texels it leaves clear are discarded so the
// scene shows through (the techniques keep blending off), the rest glow
// at the material's emissive level, or without one a little over the sky.
// The unlit techniques are the menu pages, drawn over the tonemapped frame:
// there emissive 1 is the page as its texture has it.
#include "object.hlsli"

Texture2D picture : register(t0);
SamplerState pictureSampler : register(s0);

static const float kHologramRadiance = 16.0;

float3 Glow(float4 s, float emissive) { return s.rgb / s.a * (emissive > 0 ? emissive : kHologramRadiance); }

// The solid technique's constants, as far as the sample content sets them.
cbuffer solid : register(b2) {
    float solidReveal;
    float3 solidPad0;
    float4 unrevealedTint;
    float solidEmissive;
    float3 solidPad1;
    float3 emissiveRGB;  // black: the texture's own colour
};

float4 HologramSolid(MaterialOut i) {
    const float4 s = picture.Sample(pictureSampler, i.uv);
    clip(s.a - 0.25);
    const float3 tint = any(emissiveRGB) ? emissiveRGB : 1.0;
    return float4(Glow(s, solidEmissive) * tint, 1);
}
float4 PSHologramSolid(MaterialOut i) : SV_Target { return HologramSolid(i); }

// The unlit techniques share their first constants: reveal, then emissive.
cbuffer unlit : register(b2) {
    float unlitReveal;
    float3 unlitPad0;
    float unlitEmissive;
};

float4 HologramUnlit(MaterialOut i) {
    const float4 s = picture.Sample(pictureSampler, i.uv);
    clip(s.a - 0.25);
    return float4(Glow(s, unlitEmissive), 1);
}
float4 PSHologramUnlit(MaterialOut i) : SV_Target { return HologramUnlit(i); }

// The holograms in the scene passes with motion.
MaterialMotionOut PSHologramSolidMotion(MaterialOut i) { return WithMotion(i, HologramSolid(i)); }
MaterialMotionOut PSHologramUnlitMotion(MaterialOut i) { return WithMotion(i, HologramUnlit(i)); }

// The menu rings' technique: the unlit one's constants, and each ring shows
// the strip of the menu texture its level takes (offset, then scale; a
// level without a row has a zero scale: one texel, clear in the menus).
cbuffer page : register(b2) {
    float pageReveal;
    float3 pagePad0;
    float pageEmissive;
    float3 pagePad1;
    float pageOpacity;
    float3 pagePad2;
    float4 uvOffsetScale;
};

float4 PSHologramPage(MaterialOut i) : SV_Target {
    const float4 s = picture.Sample(pictureSampler, uvOffsetScale.xy + i.uv * uvOffsetScale.zw);
    clip(s.a - 0.25);
    return float4(Glow(s, pageEmissive), 1);
}
