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
    // The vertex the frame before: its previous world through the previous
    // camera, for the motion target.
    float4 previous : TEXCOORD2;
};

MaterialOut VSMaterial(MaterialIn i) {
    MaterialOut o;
    const float4 p = float4(i.position, 1);
    const float4 w = mul(p, world);
    o.world = w.xyz;
    o.position = mul(w, viewProjection);
    o.uv = i.uv;
    o.previous = mul(mul(p, previousWorld), previousViewProjection);
    return o;
}

// The scene passes with motion write the colour and, beside it, how far the
// surface moved across the screen over the frame, in uv units (x right,
// y down): where its point is now, through this frame's camera, less where
// it was. A point behind either camera gives none.
struct MaterialMotionOut {
    float4 colour : SV_Target0;
    float4 motion : SV_Target1;
};

MaterialMotionOut WithMotion(MaterialOut i, float4 colour) {
    MaterialMotionOut o;
    o.colour = colour;
    o.motion = 0;
    const float4 now = mul(float4(i.world, 1), viewProjection);
    if (now.w > 1e-6 && i.previous.w > 1e-6)
        o.motion.xy = (now.xy / now.w - i.previous.xy / i.previous.w) * float2(0.5, -0.5);
    return o;
}
