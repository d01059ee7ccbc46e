// The tyre-print trails: strips along the road behind the rear wheels,
// each vertex an edge point with its side (0 or 1), its distance along the
// print, its fade and the car's speed. The print's texture across and along
// the strip, in the trail's colour, faded, added to the scene (the
// renderer's blend is additive and writes no alpha).
#include "camera.hlsli"

cbuffer trail : register(b3) {
    float4 trailColour;  // the car's palette colour; alpha the trail's strength
};
Texture2D print : register(t0);
SamplerState printSampler : register(s0);

struct TrailIn {
    float3 position : POSITION;
    float4 params : TEXCOORD0;  // side, distance, fade, speed
};
struct TrailOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
    float fade : TEXCOORD1;
};

TrailOut VSTrail(TrailIn i) {
    TrailOut o;
    o.position = mul(float4(i.position, 1), viewProjection);
    o.uv = i.params.xy;
    o.fade = i.params.z;
    return o;
}

float4 PSTrail(TrailOut i) : SV_Target {
    const float4 s = print.Sample(printSampler, i.uv);
    return float4(trailColour.rgb * s.rgb * (s.a * trailColour.a * i.fade), 0);
}
