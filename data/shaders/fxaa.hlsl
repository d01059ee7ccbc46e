// Fast approximate anti-aliasing of the tone-mapped image: where the luma
// around a pixel changes more than the thresholds, the edge's direction and
// side are found from the neighbours, its ends searched along it, and the
// pixel sampled towards the other side by how near an end it lies and by
// how much it stands out of its 3 x 3 neighbourhood. Flat regions are left
// as they are.
#include "quad.hlsli"

cbuffer post : register(b2) {
    float4 texelSize;  // 1 / width, 1 / height, width, height of the target
    float4 viewportScaleOffset;
};
Texture2D source : register(t0);
SamplerState sourceSampler : register(s0);

static const float kEdgeThreshold = 0.125;
static const float kEdgeThresholdMin = 0.0312;
static const float kSubpixel = 0.75;
static const int kSearchSteps = 8;

float Luma(float3 c) { return sqrt(dot(saturate(c), float3(0.299, 0.587, 0.114))); }
float LumaAt(float2 uv) { return Luma(source.SampleLevel(sourceSampler, uv, 0).rgb); }
float LumaOff(float2 uv, int x, int y) { return LumaAt(uv + float2(x, y) * texelSize.xy); }

float4 PSFxaa(QuadOut i) : SV_Target {
    const float2 t = texelSize.xy;
    const float4 centre = source.SampleLevel(sourceSampler, i.uv, 0);
    const float m = Luma(centre.rgb);
    const float n = LumaOff(i.uv, 0, -1), s = LumaOff(i.uv, 0, 1), e = LumaOff(i.uv, 1, 0), w = LumaOff(i.uv, -1, 0);
    const float lo = min(m, min(min(n, s), min(e, w))), hi = max(m, max(max(n, s), max(e, w)));
    const float range = hi - lo;
    if (range < max(kEdgeThresholdMin, hi * kEdgeThreshold)) return centre;

    const float nw = LumaOff(i.uv, -1, -1), ne = LumaOff(i.uv, 1, -1), sw = LumaOff(i.uv, -1, 1),
                se = LumaOff(i.uv, 1, 1);
    // A horizontal edge changes down the rows.
    const float acrossRows = abs(nw + sw - 2 * w) + 2 * abs(n + s - 2 * m) + abs(ne + se - 2 * e);
    const float acrossColumns = abs(nw + ne - 2 * n) + 2 * abs(w + e - 2 * m) + abs(sw + se - 2 * s);
    const bool horizontal = acrossRows >= acrossColumns;

    // The side the edge lies on: the neighbour across it that differs most.
    const float before = horizontal ? n : w, after = horizontal ? s : e;
    const bool towardsBefore = abs(before - m) >= abs(after - m);
    const float gradient = max(abs(before - m), abs(after - m));
    const float other = towardsBefore ? before : after;
    const float edgeLuma = 0.5 * (m + other);
    float2 across = horizontal ? float2(0, t.y) : float2(t.x, 0);
    if (towardsBefore) across = -across;
    const float2 along = horizontal ? float2(t.x, 0) : float2(0, t.y);

    // Search both ways along the edge, half a pixel across it, for where
    // the luma leaves the edge's.
    const float2 onEdge = i.uv + across * 0.5;
    const float limit = gradient * 0.25;
    int toNeg = kSearchSteps, toPos = kSearchSteps;
    float endNeg = edgeLuma, endPos = edgeLuma;
    for (int k = 1; k <= kSearchSteps; ++k) {
        const float l = LumaAt(onEdge - along * k);
        if (abs(l - edgeLuma) >= limit) {
            toNeg = k;
            endNeg = l;
            break;
        }
    }
    for (int k = 1; k <= kSearchSteps; ++k) {
        const float l = LumaAt(onEdge + along * k);
        if (abs(l - edgeLuma) >= limit) {
            toPos = k;
            endPos = l;
            break;
        }
    }
    // Nearer the end whose luma is on this pixel's side, the more the pixel
    // takes of the other side.
    const bool negNearer = toNeg < toPos;
    const float nearEnd = negNearer ? endNeg : endPos;
    const float span = float(toNeg + toPos);
    const bool sameSide = (m < edgeLuma) != (nearEnd < edgeLuma);
    const float edgeOffset = sameSide ? 0.5 - float(min(toNeg, toPos)) / span : 0;

    const float average = (2 * (n + s + e + w) + nw + ne + sw + se) / 12;
    const float standOut = saturate(abs(average - m) / range);
    const float smooth = standOut * standOut * (3 - 2 * standOut);
    const float subpixel = smooth * smooth * kSubpixel;

    const float offset = max(edgeOffset, subpixel);
    return source.SampleLevel(sourceSampler, i.uv + across * offset, 0);
}
