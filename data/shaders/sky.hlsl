// The sky over what the scene left uncovered: where the reversed depth is
// still the far plane, a clear-day gradient from the horizon's haze to the
// zenith's blue with a glow towards the sun, in the scene's HDR units;
// elsewhere the scene stays as drawn (the fog blend keeps the target times
// this alpha).
#include "camera.hlsli"
#include "quad.hlsli"

Texture2D<float> sceneDepth : register(t0);

float3 SkyRadiance(float3 direction) {
    const float up = saturate(direction.y);
    float3 sky = lerp(kHorizonRadiance, kZenithRadiance, sqrt(up));
    sky += kSunRadiance * pow(saturate(dot(direction, SunDirection())), 32);
    // Below the horizon (seen past the track's edge): a darker haze.
    if (direction.y < 0) sky *= lerp(1.0, 0.35, saturate(-direction.y * 4));
    return sky;
}

float4 SkyFog(QuadOut i) {
    const float2 ndc = float2(i.uv.x * 2 - 1, 1 - i.uv.y * 2);
    const float4 far = mul(float4(ndc, 0.5, 1), inverseViewProjection);
    const float3 direction = normalize(far.xyz / far.w - cameraPosition.xyz);
    return float4(SkyRadiance(direction), 0);
}

float4 PSSkyFog(QuadOut i) : SV_Target {
    if (sceneDepth.Load(int3(i.position.xy, 0)) > 0) return float4(0, 0, 0, 1);
    return SkyFog(i);
}

// Multisampled targets: run per sample, so a pixel on an edge keeps the
// samples the scene covered.
Texture2DMS<float> sceneDepthSamples : register(t1);

float4 PSSkyFogMsaa(QuadOut i, uint sample : SV_SampleIndex) : SV_Target {
    if (sceneDepthSamples.Load(int2(i.position.xy), sample) > 0) return float4(0, 0, 0, 1);
    return SkyFog(i);
}

// The sky technique's dome: a mesh around the camera whose positions are
// directions, drawn at the far plane (reversed depth: 0) so the scene
// covers it, each pixel the sky's radiance in its direction.
struct DomeOut {
    float4 position : SV_Position;
    float3 direction : TEXCOORD0;
};

DomeOut VSSkyDome(float3 position : POSITION) {
    DomeOut o;
    o.position = mul(float4(cameraPosition.xyz + position, 1), viewProjection);
    o.position.z = 0;
    o.direction = position;
    return o;
}

float4 PSSkyDome(DomeOut i) : SV_Target { return float4(SkyRadiance(normalize(i.direction)), 1); }
