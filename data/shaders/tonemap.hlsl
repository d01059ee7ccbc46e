// The tonemap: the HDR scene through exposure and one tone curve (CURVE,
// 0 to 8) blended between its per-channel and its luminance form, then
// saturation, levels, vignette, the view's fade and flash, and gamma. The
// options a permutation has are its defines: VIVID (luminance form only),
// VIVID_BLEND, SATURATION, LEVELS, VIGNETTE.
#include "quad.hlsli"

#ifndef CURVE
#define CURVE 0
#endif

cbuffer tonemap : register(b0) {
    float4 c0123;
    float4 c4567;
    float vignetteA;
    float vignetteB;
    float toneScale;   // the view's fade: 0 black, 1 as drawn
    float toneOffset;  // the view's flash
    float vividness;
    float exposureScale;
    float inverseGamma;
    float saturation;
    float inBlack;
    float inWhite;
    float inGrey;
    float outBlack;
    float outWhite;
    float outputScale;   // 1 on SDR displays
    float outputOffset;  // 1 on SDR displays
};
Texture2D hdr : register(t0);
SamplerState hdrSampler : register(s0);

static const float c0 = c0123.x, c1 = c0123.y, c2 = c0123.z, c3 = c0123.w;
static const float c4 = c4567.x, c5 = c4567.y, c6 = c4567.z, c7 = c4567.w;

float SmoothStepOf(float a, float b, float v) {
    const float s = saturate((v - a) / (b - a));
    return s * s * (3 - 2 * s);
}

float SCurve(float v) {
    v = min(v, c0);
    if (v < c1) return pow(abs(v * c4), c2);
    if (v <= c7) return (v - c1) * c5 + 1;
    return (c6 * c5 + 2) - pow(abs((c0 - v) * c4), c2);
}

float S2Curve(float v) {
    const float w = pow(saturate(v), 1 / c2) * c3;
    float u;
    if (w < c0)
        u = pow(abs(w * c5), c1);
    else if (w < c3 - c0)
        u = (w - c0) * c6 + 1;
    else
        u = c7 - pow(abs((c3 - w) * c5), c1);
    return pow(max(u * c4, 0), c2);
}

float Twister(float v) {
    const float p = pow(saturate(v), c2), e = 2 / (1 - c1) - 1;
    if (p <= c0) return pow(p, e) * pow(c0, 1 - e);
    return 1 - pow(1 - p, e) * pow(1 - c0, 1 - e);
}

// The scalar curve g of the curves that have one.
float Curve(float v) {
#if CURVE == 1
    return v / (v + c0);
#elif CURVE == 2
    return (((c0 - c6) * v + c2) / ((c5 * v + c6) * v + c1) - c3) * c4;
#elif CURVE == 4
    return SCurve(v) * c3;
#elif CURVE == 5
    return SCurve(log2(v + 1));
#elif CURVE == 6
    return S2Curve(v);
#elif CURVE == 7
    return Twister(v);
#elif CURVE == 8
    return Twister(log2(v + 1));
#else
    return v;
#endif
}

float3 PerChannel(float3 x) {
#if CURVE == 3
    return float3(SmoothStepOf(c0, c1, log2(x.r + 1)), SmoothStepOf(c0, c1, log2(x.g + 1)),
                  SmoothStepOf(c0, c1, log2(x.b + 1)));
#else
    return float3(Curve(x.r), Curve(x.g), Curve(x.b));
#endif
}

float3 OfLuminance(float3 x) {
    const float l = max(dot(x, float3(0.2989, 0.587, 0.114)), 1e-6);
#if CURVE == 3
    const float3 y = x * log2(l + 1) / l;
    return float3(SmoothStepOf(c0, c1, y.r), SmoothStepOf(c0, c1, y.g), SmoothStepOf(c0, c1, y.b));
#else
    return x * Curve(l) / l;
#endif
}

static const float kFlashLift = 0.08;

float4 PSTonemap(QuadOut i) : SV_Target {
    float3 x = max(hdr.Sample(hdrSampler, i.uv).rgb, 0) * exposureScale;
#if CURVE == 0
    // Linear: the colour as it is.
#elif defined(VIVID)
    x = OfLuminance(x);
#elif defined(VIVID_BLEND)
    x = lerp(PerChannel(x), OfLuminance(x), vividness);
#else
    x = PerChannel(x);
#endif
#ifdef SATURATION
    x += saturation * (x - (x.r + x.g + x.b) / 3);
#endif
#ifdef LEVELS
    x = outBlack + (outWhite - outBlack) * pow(saturate((x - inBlack) / (inWhite - inBlack)), inGrey);
#endif
#ifdef VIGNETTE
    const float2 d = i.uv - 0.5;
    x *= saturate(1 - vignetteB * pow(dot(d, d) * 2, vignetteA * 0.5));
#endif
    // The flash, 1 as a lap begins and gone 0.3 s later, lifts the frame a
    // little towards white: added whole, it washed the frame out.
    const float3 shown = pow(saturate(x * toneScale), inverseGamma);
    return float4(lerp(shown, 1, saturate(toneOffset) * kFlashLift), 1);
}
