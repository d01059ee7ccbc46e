// The pipeline's own opaque programs, for meshes drawn outside a material
// pack: one matrix, cb_object's world, takes a vertex to clip space (the
// pack's default is the identity: a mesh given in clip space), and the
// tint colours it, times the albedo for the textured ones; fog blends the
// far ones into the clear day's haze by their reversed depth. The depth
// and shadow passes draw the same vertices without a pixel program. In the
// scene pass with motion they also write the motion target: a mesh with
// one matrix has no previous one, so it moves by nothing.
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

float4 Textured(OpaqueOut i) { return tint * albedo.Sample(albedoSampler, i.uv); }

// The depth left is the reversed one: 1 at the near plane, 0 at the far.
static const float kFogStart = 0.25;

float4 TexturedFog(OpaqueOut i) {
    const float4 c = Textured(i);
    const float fog = saturate((kFogStart - i.position.z) / kFogStart);
    return float4(lerp(c.rgb, kHorizonRadiance, fog * fog), c.a);
}

float4 PSOpaquePlain(OpaqueOut i) : SV_Target { return tint; }
float4 PSOpaqueTextured(OpaqueOut i) : SV_Target { return Textured(i); }
float4 PSOpaqueTexturedFog(OpaqueOut i) : SV_Target { return TexturedFog(i); }

struct OpaqueMotionOut {
    float4 colour : SV_Target0;
    float4 motion : SV_Target1;
};

OpaqueMotionOut Still(float4 colour) {
    OpaqueMotionOut o;
    o.colour = colour;
    o.motion = 0;
    return o;
}

OpaqueMotionOut PSOpaquePlainMotion(OpaqueOut i) { return Still(tint); }
OpaqueMotionOut PSOpaqueTexturedMotion(OpaqueOut i) { return Still(Textured(i)); }
OpaqueMotionOut PSOpaqueTexturedFogMotion(OpaqueOut i) { return Still(TexturedFog(i)); }
