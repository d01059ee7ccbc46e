// Motion blur: the scene gathered along each pixel's motion, in up to three
// passes, each over an eighth of the span of the one before, so three passes
// of eight taps smooth a streak as 512 taps would. The motion texture holds
// how far the pixel moved over the frame in uv units (x right, y down);
// the blur scale stretches or shortens the shutter.
#include "quad.hlsli"

cbuffer motion : register(b0) {
    float blurScale;
    float3 unused0;
    float4 unused1[8];
};
Texture2D colour : register(t0);
Texture2D motion : register(t2);
SamplerState linearSampler : register(s0);

static const int kTaps = 8;

float4 Gather(float2 uv, float span) {
    const float2 v = motion.SampleLevel(linearSampler, uv, 0).rg * blurScale * span;
    uint w, h;
    colour.GetDimensions(w, h);
    // Under half a pixel the taps would all read the pixel itself.
    if (all(abs(v) * float2(w, h) < 0.5)) return float4(colour.SampleLevel(linearSampler, uv, 0).rgb, 1);
    float3 sum = 0;
    for (int k = 0; k < kTaps; ++k) {
        const float t = (float(k) + 0.5) / kTaps - 0.5;
        sum += colour.SampleLevel(linearSampler, uv + v * t, 0).rgb;
    }
    return float4(sum / kTaps, 1);
}

float4 PSMotionCoarse(QuadOut i) : SV_Target { return Gather(i.uv, 1.0); }
float4 PSMotionFine(QuadOut i) : SV_Target { return Gather(i.uv, 1.0 / kTaps); }
float4 PSMotionFiner(QuadOut i) : SV_Target { return Gather(i.uv, 1.0 / (kTaps * kTaps)); }
