// A model's vertices through its node's world and the view's camera. The
// menu quads bind a buffer of the same shape at the same slot, with an
// identity world: their vertices are already in the world.
#include "camera.hlsli"

cbuffer object : register(b1) {
    row_major float4x4 world;
    row_major float4x4 normalMatrix;
    row_major float4x4 previousWorld;
    float4 objectParams;
};

// Position and uv only: every layout that draws a material feeds them, the
// models' (position, uv) and the menu quads' (position, colour, uv, edges).
struct MaterialIn {
    float3 position : POSITION;
    float2 uv : TEXCOORD0;
};
struct MaterialOut {
    float4 position : SV_Position;
    float3 world : TEXCOORD1;
    float2 uv : TEXCOORD0;
};

MaterialOut VSMaterial(MaterialIn i) {
    MaterialOut o;
    const float4 w = mul(float4(i.position, 1), world);
    o.world = w.xyz;
    o.position = mul(w, viewProjection);
    o.uv = i.uv;
    return o;
}
