// The HUD composite: the HUD texture on one quad in front of the camera,
// placed by the HUD's constants (rows of the camera's frame with their
// scales), in the scene's HDR units.
#include "camera.hlsli"

cbuffer hud : register(b1) {
    float4 hudOrigin;  // camera position; distance along the view axis
    float4 hudAxisX;   // the camera's x axis negated (the screen's right); half width
    float4 hudAxisY;   // the camera's y axis; half height
    float4 hudAxisZ;   // the camera's view axis
    float4 hudParams;
};
Texture2D source : register(t0);
SamplerState sourceSampler : register(s0);

struct HudOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

// The strip's four corners from the vertex index: top-left, bottom-left,
// top-right, bottom-right, counter-clockwise on screen as the device's
// rasteriser states take their fronts.
HudOut VSHud(uint id : SV_VertexID) {
    HudOut o;
    o.uv = float2(id >> 1, id & 1);
    const float2 corner = float2(o.uv.x * 2 - 1, 1 - o.uv.y * 2);
    const float3 p = hudOrigin.xyz + hudAxisZ.xyz * hudOrigin.w + hudAxisX.xyz * (corner.x * hudAxisX.w) +
                     hudAxisY.xyz * (corner.y * hudAxisY.w);
    o.position = mul(float4(p, 1), viewProjection);
    return o;
}

// The texture holds the markup drawn over clear black. The HUD pass keeps
// the device's default state, blending off, so the texels the markup left
// clear are discarded and the scene shows through; the rest are written at
// the interface's HDR brightness, or without one (the scripts give none) a
// little over the sky's, so white text stays white through the tonemap.
static const float kHudRadiance = 16.0;

float4 PSHud(HudOut i) : SV_Target {
    const float4 s = source.Sample(sourceSampler, i.uv);
    clip(s.a - 0.25);
    const float brightness = pulseParams.z > 0 ? pulseParams.z : kHudRadiance;
    return float4(s.rgb / s.a * brightness, 1);
}
