// The hologram materials: the models' hologram parts and the menu quads,
// both through the material vertex stage (object.hlsli). A hologram is its
// texture lit from within: the texels it leaves clear are discarded so the
// scene shows through (the scene's techniques keep blending off), the rest
// glow at the material's emissive level, or without one a little over the
// sky. The unlit techniques are the menu pages, drawn over the tonemapped
// frame at their opacity: there emissive 1 is the page as its texture has it.
#include "dither.hlsli"
#include "object.hlsli"

Texture2D picture : register(t0);
SamplerState pictureSampler : register(s0);

static const float kHologramRadiance = 16.0;

float3 Glow(float4 s, float emissive) { return s.rgb / s.a * (emissive > 0 ? emissive : kHologramRadiance); }

// How far up its picture a hologram is revealed (a gauge filling from the
// bottom): the rows below `reveal` of its height show as they are, the rest
// in the unrevealed tint. Reveal 1 shows all of it, 0 none.
float3 Revealed(float3 glow, float2 uv, float reveal, float4 tint) {
    return 1 - uv.y < reveal ? glow : glow * tint.rgb;
}

// The solid technique's constants, as far as the programs read them.
cbuffer solid : register(b2) {
    float solidReveal;
    float3 solidPad0;
    float4 unrevealedTint;
    float solidEmissive;
    float3 solidPad1;
    float3 emissiveRGB;  // black: the texture's own colour
    float solidPad2;
    float4 solidUnread[5];
    float solidOpacity;
};

// The scene's passes draw without blending: a solid hologram shows at its
// opacity as that share of its pixels.
float4 HologramSolid(MaterialOut i) {
    const float4 s = picture.Sample(pictureSampler, i.uv);
    clip(min(s.a - 0.25, solidOpacity - Dither(i.position.xy)));
    const float3 tint = any(emissiveRGB) ? emissiveRGB : 1.0;
    return float4(Revealed(Glow(s, solidEmissive) * tint, i.uv, solidReveal, unrevealedTint), 1);
}
float4 PSHologramSolid(MaterialOut i) : SV_Target { return HologramSolid(i); }

// The unlit techniques (the menu pages, drawn over the frame with the
// premultiplied blend) share their first constants: reveal and emissive,
// then, but for the edge-glowing one, opacity; the revealing one adds its
// unrevealed tint.
cbuffer unlit : register(b2) {
    float unlitReveal;
    float3 unlitPad0;
    float unlitEmissive;
    float3 unlitPad1;
    float unlitOpacity;
    float3 unlitPad2;
    float4 unlitUnrevealedTint;  // the revealing technique's only
};

// A page's colour at its opacity: at 0 it leaves the frame as it was.
float4 AtOpacity(float3 colour, float opacity) {
    const float a = saturate(opacity);
    clip(a > 0 ? 1 : -1);
    return float4(colour * a, a);
}

float4 HologramUnlit(MaterialOut i) {
    const float4 s = picture.Sample(pictureSampler, i.uv);
    clip(s.a - 0.25);
    return AtOpacity(Glow(s, unlitEmissive), unlitOpacity);
}
float4 PSHologramUnlit(MaterialOut i) : SV_Target { return HologramUnlit(i); }

float4 PSHologramUnlitReveal(MaterialOut i) : SV_Target {
    const float4 s = picture.Sample(pictureSampler, i.uv);
    clip(s.a - 0.25);
    return AtOpacity(Revealed(Glow(s, unlitEmissive), i.uv, unlitReveal, unlitUnrevealedTint), unlitOpacity);
}

// The edge-glowing pages keep their opacity after their glow's constants.
cbuffer edgeGlow : register(b2) {
    float edgeReveal;
    float3 edgePad0;
    float edgeEmissive;
    float3 edgePad1;
    float4 edgeGlow;
    float4 edgeFxTint;
    float edgeOpacity;
};

float4 PSHologramUnlitEdgeGlow(MaterialOut i) : SV_Target {
    const float4 s = picture.Sample(pictureSampler, i.uv);
    clip(s.a - 0.25);
    return AtOpacity(Glow(s, edgeEmissive), edgeOpacity);
}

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
    return AtOpacity(Glow(s, pageEmissive), pageOpacity);
}
