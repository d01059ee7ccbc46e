// The start-up splash: the current image centred at one texel per pixel
// over the background grey, faded by its visibility and whiteness, with the
// loading image pulsing in the bottom-left corner.
#include "quad.hlsli"

cbuffer params : register(b0) {
    float4 background;   // the grey level, four times
    float4 scaleOffset;  // screen uv to image uv
    float4 fade;         // whiteness, visibility, |sin(total time)|, 0
    float4 loading;      // screen uv to loading-image uv
};
Texture2D image : register(t0);
Texture2D loadingImage : register(t2);
SamplerState linearClamp : register(s0);

bool Inside(float2 uv) { return all(uv >= 0.0) && all(uv <= 1.0); }

float4 PSSplash(QuadOut i) : SV_Target {
    const float2 uv = i.uv * scaleOffset.xy + scaleOffset.zw;
    float4 colour = background;
    if (Inside(uv)) colour.rgb = image.Sample(linearClamp, uv).rgb;
    const float2 loadingUv = i.uv * loading.xy + loading.zw;
    if (Inside(loadingUv)) {
        const float4 l = loadingImage.Sample(linearClamp, loadingUv);
        colour.rgb = lerp(colour.rgb, l.rgb, l.a * fade.z);
    }
    colour.rgb = lerp(background.rgb, colour.rgb, fade.y);
    colour.rgb = lerp(colour.rgb, float3(1, 1, 1), fade.x);
    return float4(colour.rgb, 1);
}
