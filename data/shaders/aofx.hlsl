// The ambient occlusion's compute programs and its combination and output
// (aofx.hlsli says what each pass computes).
#include "aofx.hlsli"

// [Input processing]
[numthreads(32, 32, 1)] void CSAofxDeinterleave(uint3 id : SV_DispatchThreadID) {
    if (all(id.xy < inLayerSize)) Deinterleave(id.xy);
}

// [Occlusion]
RWTexture2D<float> aoOutput : register(u0);

[numthreads(32, 32, 1)] void CSAofxOcclusion(uint3 id : SV_DispatchThreadID) {
    if (all(id.xy < aoLayerSize)) aoOutput[id.xy] = StandardOcclusion(id.xy);
}

// One dispatch over every slice: d x d blocks of groups, each block a slice.
[numthreads(32, 32, 1)] void CSAofxOcclusionDeinterleaved(uint3 group : SV_GroupID, uint3 local : SV_GroupThreadID) {
    const uint d = Factor(aoLayerSize.x, aoDeinterleavedSize.x);
    const uint2 groups = (aoDeinterleavedSize + 31) / 32;
    const uint2 slice = group.xy / groups;
    const uint2 at = (group.xy % groups) * 32 + local.xy;
    if (any(slice >= d) || any(at >= aoDeinterleavedSize)) return;
    const uint2 pixel = at * d + slice;
    if (any(pixel >= aoLayerSize)) return;
    aoOutput[pixel] = SliceOcclusion(at, slice, d);
}

// [Blur] the separable one ("amd_bilateralfilter"), across then down.
RWTexture2D<float> blurOutput : register(u0);

[numthreads(128, 2, 1)] void CSAofxBlurH(uint3 id : SV_DispatchThreadID) {
    if (all(id.xy < inLayerSize)) blurOutput[id.xy] = BlurredAt(id.xy, int2(1, 0));
}
// Groups of two columns by 128 rows, the threads laid along the column:
// llvmpipe fills its vectors along a group's rows, so a group two threads
// wide would leave most of each vector empty.
[numthreads(128, 2, 1)] void CSAofxBlurV(uint3 group : SV_GroupID, uint3 local : SV_GroupThreadID) {
    const uint2 p = uint2(group.x * 2 + local.y, group.y * 128 + local.x);
    if (all(p < inLayerSize)) blurOutput[p] = BlurredAt(p, int2(0, 1));
}

// The one-pass blur ("amd_bilateralblur") at the layer's size, and the blur
// with upsampling ("amd_bilateralblurupsampling") from the layer into a
// target of the view's size; groups of 64 x 4 along the rows.
[numthreads(64, 4, 1)] void CSAofxBilateralBlur(uint3 id : SV_DispatchThreadID) {
    if (all(id.xy < inLayerSize)) blurOutput[id.xy] = Blurred5x5(id.xy);
}
[numthreads(64, 4, 1)] void CSAofxBlurUpsampling(uint3 id : SV_DispatchThreadID) {
    uint w, h;
    blurOutput.GetDimensions(w, h);
    if (all(id.xy < uint2(w, h))) blurOutput[id.xy] = UpsampledAt(id.xy, 2);
}

// [Combination] "DilateData" (CB_DILATE_Data): each layer AO_LAYERS names
// (the technique's permutations by its layer mask) at the view's pixel,
// raised to its power; a reduced layer is read at the pixel's place
// in it from the nearest of its four texels in depth (the upsampling),
// so a small layer does not bleed across a silhouette. A layer already
// brought to the view's size is read as it is.
#include "quad.hlsli"
#ifndef AO_LAYERS
#define AO_LAYERS 1
#endif
#if !(AO_LAYERS == 1 || AO_LAYERS == 3 || AO_LAYERS == 7)
#error "AO_LAYERS names layer 0, layers 0 and 1, or all three"
#endif

cbuffer DilateData : register(b0) {
    float4 dilatePower;
    float4 dilateUpsampleThreshold;
    float4 dilateLayer[3];  // W s, H s, 1 / (W s), 1 / (H s)
    float dilateDepthScale, dilateDepthBias, dilateZero0, dilateZero1;
};
Texture2D<float> dilateLayer0 : register(t0);
Texture2D<float> dilateLayer1 : register(t1);
Texture2D<float> dilateLayer2 : register(t2);
Texture2D<float> dilateDepth : register(t4);

float LayerTexel(uint layer, int2 q) {
    const int3 texel = int3(q, 0);
    return layer == 0 ? dilateLayer0.Load(texel) : layer == 1 ? dilateLayer1.Load(texel) : dilateLayer2.Load(texel);
}

uint2 LayerTextureSize(uint layer) {
    uint w, h;
    if (layer == 0)
        dilateLayer0.GetDimensions(w, h);
    else if (layer == 1)
        dilateLayer1.GetDimensions(w, h);
    else
        dilateLayer2.GetDimensions(w, h);
    return uint2(w, h);
}

float LayerAt(uint layer, uint2 p, float z) {
    uint w, h;
    dilateDepth.GetDimensions(w, h);
    if (all(uint2(dilateLayer[layer].xy) == uint2(w, h)) || all(LayerTextureSize(layer) == uint2(w, h)))
        return LayerTexel(layer, int2(p));
    const float2 at = (float2(p) + 0.5) * dilateLayer[layer].xy / float2(w, h) - 0.5;
    const int2 base = int2(floor(at));
    const int2 last = int2(dilateLayer[layer].xy) - 1;
    float best = 1, bestApart = 1e30, mostApart = 0, sum = 0;
    for (uint k = 0; k < 4; ++k) {
        const int2 q = clamp(base + int2(k & 1, k >> 1), int2(0, 0), last);
        const float ao = LayerTexel(layer, q);
        const float2 qAtView = (float2(q) + 0.5) * float2(w, h) * dilateLayer[layer].zw;
        const float zq = LinearDepth(dilateDepth.Load(int3(min(uint2(qAtView), uint2(w, h) - 1), 0)),
                                     dilateDepthScale, dilateDepthBias);
        const float apart = abs(zq - z) / z;
        if (apart < bestApart) {
            bestApart = apart;
            best = ao;
        }
        mostApart = max(mostApart, apart);
        sum += ao;
    }
    // Across a depth step only the texel nearest in depth; else all four.
    return mostApart > dilateUpsampleThreshold[layer] ? best : sum / 4;
}

float PSAofxDilate(QuadOut i) : SV_Target {
    const uint2 p = uint2(i.position.xy);
    const float z = LinearDepth(dilateDepth.Load(int3(p, 0)), dilateDepthScale, dilateDepthBias);
    float ao = 1;
    for (uint layer = 0; layer < 3; ++layer)
        if (AO_LAYERS & (1u << layer)) ao *= pow(saturate(LayerAt(layer, p, z)), dilatePower[layer]);
    return ao;
}

// [Output] the combined occlusion into the pipeline's target, all channels.
Texture2D<float> outputAo : register(t0);
float4 PSAofxOutput(QuadOut i) : SV_Target { return outputAo.Load(int3(i.position.xy, 0)).xxxx; }
