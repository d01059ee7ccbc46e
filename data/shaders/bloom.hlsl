// The bloom chain: the light of the HDR scene over a soft threshold down
// to half and quarter size, blurred there, the quarter blur blended back
// into the half one, the lens flare's ghosts and ring from the blurred
// half, and the glow and the flare added to the scene through the dirty
// lens. What is under the threshold neither glows nor changes. Each pass reads its
// source at t0 through a linear sampler; the composite reads the glow at
// t0, the flare at t2 and the dirty lens at t4.
#include "quad.hlsli"

cbuffer bloom : register(b1) {
    float blurryFlares;
    float blurryRing;
    float sharpRing;
    float fullAlpha;  // the glow's strength in the composite
    float flaresIntensity;
    float halfAlpha;  // the quarter blur's share of the half one
    float2 unused0;
    float4 unused1[5];
};
cbuffer post : register(b2) {
    float4 texelSize;  // 1 / width, 1 / height, width, height of the target
    float4 viewportScaleOffset;
};
Texture2D source : register(t0);
Texture2D flare : register(t2);
Texture2D lens : register(t4);
SamplerState linearSampler : register(s0);

// The glow takes light from a luminance of 1 (the layers' low threshold),
// fully from 8 (their high one): the lit scene itself stays out of it.
static const float kGlowLow = 1.0;
static const float kGlowHigh = 8.0;
// Light over this is what makes ghosts and rings: the rest of the scene
// would ghost too.
static const float kFlareThreshold = 1.0;
static const int kBlurTaps = 6;
static const float kBlurSigma = 3.0;

float2 SourceTexel() {
    uint w, h;
    source.GetDimensions(w, h);
    return 1.0 / float2(max(w, 1u), max(h, 1u));
}

float Luma(float3 c) { return dot(c, float3(0.2126, 0.7152, 0.0722)); }

// Four bilinear taps a source texel off the centre: a tent over the 4 x 4
// texels under the target's pixel, so a lone bright texel does not flicker;
// then the threshold. Light far over it passes the second time down too.
float4 PSBloomDown(QuadOut i) : SV_Target {
    const float2 t = SourceTexel();
    const float3 c = max(source.Sample(linearSampler, i.uv + float2(-t.x, -t.y)).rgb +
                             source.Sample(linearSampler, i.uv + float2(t.x, -t.y)).rgb +
                             source.Sample(linearSampler, i.uv + float2(-t.x, t.y)).rgb +
                             source.Sample(linearSampler, i.uv + float2(t.x, t.y)).rgb,
                         0) *
                     0.25;
    const float l = Luma(c);
    const float k = saturate((l - kGlowLow) / (kGlowHigh - kGlowLow));
    return float4(c * (k * k * (3 - 2 * k)), 1);
}

float Gaussian(float k) { return exp(-k * k / (2 * kBlurSigma * kBlurSigma)); }

// The texels out to kBlurTaps either side, two at a time: one linear fetch
// between a pair, placed by their weights, reads both.
float3 Blur(float2 uv, float2 step) {
    float3 sum = source.Sample(linearSampler, uv).rgb;
    float weights = 1;
    for (int k = 1; k < kBlurTaps; k += 2) {
        const float a = Gaussian(k), b = Gaussian(k + 1), w = a + b;
        const float2 at = step * ((k * a + (k + 1) * b) / w);
        sum += w * (source.Sample(linearSampler, uv + at).rgb + source.Sample(linearSampler, uv - at).rgb);
        weights += 2 * w;
    }
    return sum / weights;
}

float4 PSBloomBlurH(QuadOut i) : SV_Target { return float4(Blur(i.uv, float2(SourceTexel().x, 0)), 1); }
float4 PSBloomBlurV(QuadOut i) : SV_Target { return float4(Blur(i.uv, float2(0, SourceTexel().y)), 1); }

// Blended over the half blur by its alpha.
float4 PSBloomUp(QuadOut i) : SV_Target { return float4(source.Sample(linearSampler, i.uv).rgb, halfAlpha); }

float3 OverThreshold(float2 uv) {
    const float3 c = source.Sample(linearSampler, uv).rgb;
    const float l = max(Luma(c), 1e-6);
    return c * (max(l - kFlareThreshold, 0) / l);
}

// The ring a lens makes around the centre, at a fixed radius towards it.
// Distances are measured in the frame's height, so on a wide frame the
// ring is round in pixels, not stretched with the uv across.
float3 Ring(float2 uv) {
    const float aspect = texelSize.w > 0 ? texelSize.z / texelSize.w : 1;
    const float2 fromCentre = (uv - 0.5) * float2(aspect, 1);
    const float d = length(fromCentre);
    if (d < 1e-4) return 0;
    const float2 at = 0.5 + fromCentre * (1 - 0.4 / d) / float2(aspect, 1);
    return OverThreshold(at) * saturate(1 - 2 * abs(d - 0.4));
}

// Ghosts of the bright light mirrored through the centre, fading towards
// the edges, and the ring.
float4 PSBloomFlare(QuadOut i) : SV_Target {
    const float2 mirrored = 1 - i.uv;
    const float2 step = (0.5 - mirrored) * 0.4;
    float3 ghosts = 0;
    for (int k = 0; k < 4; ++k) {
        const float2 at = mirrored + step * k;
        const float fade = saturate(1 - 2 * length(at - 0.5));
        ghosts += OverThreshold(at) * fade * fade;
    }
    return float4(ghosts * blurryFlares + Ring(i.uv) * blurryRing, 1);
}

// Added to the scene (alpha 0 through the premultiplied blend), brighter
// where the lens is dirtier.
float4 PSBloomComposite(QuadOut i) : SV_Target {
    const float3 dirt = lens.Sample(linearSampler, i.uv).rgb;
    const float3 glow = source.Sample(linearSampler, i.uv).rgb * (0.75 + 0.5 * dirt);
    const float3 flares = flare.Sample(linearSampler, i.uv).rgb + Ring(i.uv) * sharpRing;
    return float4(fullAlpha * glow + flaresIntensity * flares * (0.5 + dirt), 0);
}
