// The multisampled scene made one sample a pixel: its colour the mean of
// the samples, its depth the nearest of them (the depth is reversed: the
// largest), so later passes test against what covers the pixel at all.
#include "quad.hlsli"

Texture2DMS<float4> colourSamples : register(t0);
float4 PSResolveColour(QuadOut i) : SV_Target {
    uint width, height, samples;
    colourSamples.GetDimensions(width, height, samples);
    float4 sum = 0;
    for (uint s = 0; s < samples; ++s) sum += colourSamples.Load(int2(i.position.xy), s);
    return sum / samples;
}

Texture2DMS<float> depthSamples : register(t0);
float PSResolveDepth(QuadOut i) : SV_Depth {
    uint width, height, samples;
    depthSamples.GetDimensions(width, height, samples);
    float nearest = 0;
    for (uint s = 0; s < samples; ++s) nearest = max(nearest, depthSamples.Load(int2(i.position.xy), s));
    return nearest;
}
