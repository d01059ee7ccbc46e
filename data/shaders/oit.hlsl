// Order-independent transparency over the lit scene.
// Weighted blending: the glass adds its weighted colour into "OitA" and
// multiplies its transmittance into "OitBD" (glass.hlsl); the composite
// divides the sum by its weight and lays it over the scene by the
// transmittance. Fragment lists: the glass counts its layers per pixel, the
// allocation gives each pixel a range of nodes, the glass fills it, and the
// composite sorts each pixel's nodes and blends them far to near.
#include "oit.hlsli"
#include "quad.hlsli"

// [Weighted blending] "oitInputs": the sums, the transmittance, the
// delta, the depth and the opaque scene.
Texture2D<float4> wbAccumulated : register(t0);
Texture2D<float4> wbRevealage : register(t1);
Texture2D<float4> wbScene : register(t4);

float4 PSWbComposite(QuadOut i) : SV_Target {
    const int3 p = int3(i.position.xy, 0);
    const float4 sum = wbAccumulated.Load(p);
    const float revealage = wbRevealage.Load(p).r;
    const float3 scene = wbScene.Load(p).rgb;
    const float3 average = sum.rgb / max(sum.a, 1e-5);
    return float4(lerp(average, scene, revealage), 1);
}

// The technique's passes that the stage never submits: the collection is
// the glass's own passes.
void PSOitUnused(QuadOut i) { discard; }

// [Fragment lists] "Oit": the view's rectangle; "oitInputs" at the first
// registers (the count, the index, none, the nodes) and
// "oitCollectionCommon" from t10 (depth, layers, the count's copy).
cbuffer Oit : register(b0) {
    uint4 oitRect;
};

Texture2D<uint> pllIndex : register(t1);
StructuredBuffer<OitNode> pllNodes : register(t3);
Texture2D<float> pllLayers : register(t11);

OIT_RESOLVE(OitResolveRead, pllNodes)

OitResolved OitPixel(uint2 p) {
    uint budget, stride;
    pllNodes.GetDimensions(budget, stride);
    return OitResolveRead(pllIndex.Load(int3(p, 0)), OitLayerCount(pllLayers.Load(int3(p, 0))), budget);
}

// In place, by the dual-source blend: scene x transmittance + colour.
struct OitDualOut {
    float4 colour : SV_Target0;
    float4 transmittance : SV_Target1;
};
OitDualOut PSPllComposite(QuadOut i) {
    const OitResolved r = OitPixel(uint2(i.position.xy));
    OitDualOut o;
    o.colour = float4(r.colour, 0);
    o.transmittance = float4(r.transmittance.xxx, 1);
    return o;
}

// Into the second accumulator, every pixel, from the opaque scene read at
// slot 1 (t4). The motion target beside it is not written (the pass's blend
// masks it): it keeps the opaque scene's motion, the glass having none.
Texture2D<float4> pllScene : register(t4);
float4 PSPllCompositeMotion(QuadOut i) : SV_Target0 {
    const uint2 p = uint2(i.position.xy);
    const OitResolved r = OitPixel(p);
    return float4(pllScene.Load(int3(p, 0)).rgb * r.transmittance + r.colour, 1);
}

// The allocation: each pixel's layers reserved from the count, a range
// that would pass the node buffer's end (or a count the layers could not
// hold) marked as none.
RWStructuredBuffer<uint> allocCount : register(u0);
RWTexture2D<uint> allocIndex : register(u1);
RWStructuredBuffer<OitNode> allocNodes : register(u3);
Texture2D<float> allocLayers : register(t11);

[numthreads(8, 8, 1)] void CSOitAllocate(uint3 id : SV_DispatchThreadID) {
    if (any(id.xy >= oitRect.zw)) return;
    const uint2 p = oitRect.xy + id.xy;
    const uint layers = OitLayerCount(allocLayers.Load(int3(p, 0)));
    uint start = 0;
    if (layers) InterlockedAdd(allocCount[0], layers, start);
    uint budget, stride;
    allocNodes.GetDimensions(budget, stride);
    const bool fits = layers < kOitMaxLayers && start <= budget && layers <= budget - start;
    allocIndex[p] = fits ? start : kOitNoRange;
}

// The compute composite, in place: the lighting target read and written
// at the second written list's first register.
RWTexture2D<float4> compositeTarget : register(u4);
OIT_RESOLVE(OitResolveWritten, allocNodes)

[numthreads(8, 8, 1)] void CSOitComposite(uint3 id : SV_DispatchThreadID) {
    if (any(id.xy >= oitRect.zw)) return;
    const uint2 p = oitRect.xy + id.xy;
    uint budget, stride;
    allocNodes.GetDimensions(budget, stride);
    const OitResolved r = OitResolveWritten(allocIndex[p], OitLayerCount(allocLayers.Load(int3(p, 0))), budget);
    if (r.transmittance == 1) return;
    const float4 scene = compositeTarget[p];
    compositeTarget[p] = float4(scene.rgb * r.transmittance + r.colour, scene.a);
}
