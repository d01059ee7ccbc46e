// The pipeline's own opaque programs, for meshes drawn outside a material
// pack: one matrix, cb_object's world, takes a vertex to clip space (the
// pack's default is the identity: a mesh given in clip space), and the
// tint colours it, times the albedo for the textured ones; fog blends the
// far ones into the clear day's haze by their reversed depth. The depth
// and shadow passes draw the same vertices without a pixel program.
#include "daylight.hlsli"

cbuffer object : register(b0) {
    row_major float4x4 world;
    float4 tint;
};
Texture2D albedo : register(t0);
SamplerState albedoSampler : register(s0);

struct OpaqueOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

OpaqueOut VSOpaque(float3 position : POSITION) {
    OpaqueOut o;
    o.position = mul(float4(position, 1), world);
    o.uv = 0;
    return o;
}

OpaqueOut VSOpaqueTextured(float3 position : POSITION, float2 uv : TEXCOORD0) {
    OpaqueOut o;
    o.position = mul(float4(position, 1), world);
    o.uv = uv;
    return o;
}

float4 PSOpaquePlain(OpaqueOut i) : SV_Target { return tint; }

float4 PSOpaqueTextured(OpaqueOut i) : SV_Target { return tint * albedo.Sample(albedoSampler, i.uv); }

// The depth left is the reversed one: 1 at the near plane, 0 at the far.
static const float kFogStart = 0.25;

float4 PSOpaqueTexturedFog(OpaqueOut i) : SV_Target {
    const float4 c = tint * albedo.Sample(albedoSampler, i.uv);
    const float fog = saturate((kFogStart - i.position.z) / kFogStart);
    return float4(lerp(c.rgb, kHorizonRadiance, fog * fog), c.a);
}
