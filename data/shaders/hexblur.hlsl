// The hexagonal depth of field at half size. The first pass takes each
// pixel's circle of confusion from its depth against the focus (the depth
// at the centre of the view) and keeps it in alpha beside the colour. Two
// passes then blur along three directions 120 degrees apart, so the sum
// is a hexagon: up into the first target, up plus down-left into the
// second; down-left of the first plus down-right of the second. A last
// pass smooths the taps' pattern. The composite blends the blur over the
// scene by the full-size pixel's circle, so what is in focus stays sharp.
#include "quad.hlsli"
#include "camera.hlsli"

Texture2D first : register(t0);
Texture2D second : register(t1);
Texture2D third : register(t2);
Texture2D<float> sceneDepth : register(t3);
SamplerState linearSampler : register(s0);

static const float kAperture = 2.0;  // a circle of 1 where the depth is twice or half the focus
static const float kMaxRadius = 8.0;  // half-size texels at a circle of 1
static const int kTaps = 8;

float ViewDepth(float d) { return depthParams.y / (depthParams.x - d * depthParams.z); }

float Circle(float2 uv) {
    const float z = ViewDepth(sceneDepth.SampleLevel(linearSampler, uv, 0));
    const float focus = ViewDepth(sceneDepth.SampleLevel(linearSampler, float2(0.5, 0.5), 0));
    return saturate(kAperture * abs(1 - focus / max(z, 1e-4)));
}

float4 PSHexCircle(QuadOut i) : SV_Target { return float4(first.SampleLevel(linearSampler, i.uv, 0).rgb, Circle(i.uv)); }

float2 Texel(Texture2D t) {
    uint w, h;
    t.GetDimensions(w, h);
    return 1.0 / float2(max(w, 1u), max(h, 1u));
}

// Taps from the pixel along the direction over its circle; the taps' own
// circles keep a sharp pixel from bleeding into a blurred one.
float3 Along(Texture2D t, float2 uv, float2 direction, float circle) {
    const float2 step = direction * Texel(t) * kMaxRadius * circle / kTaps;
    float3 sum = 0;
    float weights = 0;
    for (int k = 0; k < kTaps; ++k) {
        const float4 s = t.SampleLevel(linearSampler, uv + step * (k + 0.5), 0);
        const float w = k == 0 ? 1 : saturate(s.a * kTaps / ((k + 0.5) * max(circle, 1e-4)));
        sum += s.rgb * w;
        weights += w;
    }
    return sum / weights;
}

static const float2 kUp = float2(0, -1);
static const float2 kDownLeft = float2(-0.866025, 0.5);
static const float2 kDownRight = float2(0.866025, 0.5);

struct TwoTargets {
    float4 up : SV_Target0;
    float4 upAndDownLeft : SV_Target1;
};

TwoTargets PSHexBlur0(QuadOut i) {
    const float4 c = second.SampleLevel(linearSampler, i.uv, 0);
    const float3 up = Along(second, i.uv, kUp, c.a);
    TwoTargets o;
    o.up = float4(up, c.a);
    o.upAndDownLeft = float4(up + Along(second, i.uv, kDownLeft, c.a), c.a);
    return o;
}

float4 PSHexBlur1(QuadOut i) : SV_Target {
    const float circle = second.SampleLevel(linearSampler, i.uv, 0).a;
    const float3 sum = Along(second, i.uv, kDownLeft, circle) + Along(third, i.uv, kDownRight, circle);
    return float4(sum / 3, circle);
}

float4 PSHexBlur2(QuadOut i) : SV_Target {
    const float2 t = Texel(second) * 0.5;
    float4 sum = 0;
    for (int y = -1; y <= 1; y += 2)
        for (int x = -1; x <= 1; x += 2) sum += second.SampleLevel(linearSampler, i.uv + t * float2(x, y), 0);
    return sum / 4;
}

float4 PSHexComposite(QuadOut i) : SV_Target {
    return float4(first.SampleLevel(linearSampler, i.uv, 0).rgb, Circle(i.uv));
}
