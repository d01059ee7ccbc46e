// The tyre-print trails: strips along the road behind the rear wheels,
// each vertex an edge point with its side (0 or 1), its distance along the
// print, its fade and the car's speed. The scene's opaque passes, which the
// prints draw in, blend nothing (their pass state decides the blend): a
// print is dark rubber with a hint of the car's colour, and it fades as a
// shrinking share of its pixels. In the pass with motion it writes the
// motion of the road under it, which does not move: its point through this
// frame's camera less through the last one's.
#include "camera.hlsli"
#include "dither.hlsli"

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
    float4 now : TEXCOORD2;
    float4 previous : TEXCOORD3;
};

TrailOut VSTrail(TrailIn i) {
    TrailOut o;
    o.position = mul(float4(i.position, 1), viewProjection);
    o.uv = i.params.xy;
    o.fade = i.params.z;
    o.now = o.position;
    o.previous = mul(float4(i.position, 1), previousViewProjection);
    return o;
}

static const float kRubber = 0.02;
static const float kTint = 0.06;

float4 Print(TrailOut i) {
    const float4 s = print.Sample(printSampler, i.uv);
    clip(i.fade * s.a - Dither(i.position.xy));
    return float4(kRubber + kTint * trailColour.a * trailColour.rgb * s.rgb, 1);
}
float4 PSTrail(TrailOut i) : SV_Target { return Print(i); }

struct TrailMotionOut {
    float4 colour : SV_Target0;
    float4 motion : SV_Target1;
};

TrailMotionOut PSTrailMotion(TrailOut i) {
    TrailMotionOut o;
    o.colour = Print(i);
    o.motion = 0;
    if (i.now.w > 1e-6 && i.previous.w > 1e-6)
        o.motion.xy = (i.now.xy / i.now.w - i.previous.xy / i.previous.w) * float2(0.5, -0.5);
    return o;
}
