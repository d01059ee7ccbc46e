// Ambient occlusion over the view's depth, layer by layer: the depth made
// linear and split into d x d interleaved slices (each slice a sparse,
// cache-friendly copy of the layer), an occlusion estimate per slice from
// pairs of taps around each pixel, a separable blur that does not cross
// depth steps, and the layers combined at full size. 1 is open, 0 wholly
// occluded. The sample geometry has no normals: the estimate compares each
// pair's mean depth with the pixel's, so a plane (whose depth is convex on
// screen) stays open and a crease or contact darkens.
//
// The depth is reversed (1 at the near plane): linear depth is
// bias / (z + scale - 1), scale = far / (far - near), bias = near far / (far - near).

float LinearDepth(float z, float depthScale, float depthBias) { return depthBias / max(z + depthScale - 1, 1e-7); }

// [Input processing] "AOInputData": the deinterleaved and the layer size,
// the camera's terms, and the layer's scale.
cbuffer AOInputData : register(b0) {
    uint2 inDeinterleavedSize;
    float2 inInvDeinterleavedSize;
    uint2 inLayerSize;
    float2 inInvLayerSize;
    float inFar, inNear, inDepthScale, inDepthBias;
    float inTanHalfFovX, inTanHalfFovY, inBlurThreshold, inNormalScale;
    float inScale, inInvScale, inZero0, inZero1;
};
Texture2D<float> inputDepth : register(t0);
RWTexture2D<float> deinterleavedInput : register(u0);
RWTexture2DArray<float> deinterleavedInputArray : register(u1);

uint Factor(uint layer, uint deinterleaved) { return max(1u, (layer + deinterleaved - 1) / max(deinterleaved, 1u)); }

[numthreads(32, 32, 1)] void CSAofxDeinterleave(uint3 id : SV_DispatchThreadID) {
    if (any(id.xy >= inLayerSize)) return;
    uint width, height;
    inputDepth.GetDimensions(width, height);
    const uint2 source = min(uint2(float2(id.xy) * inInvScale), uint2(width, height) - 1);
    const float z = LinearDepth(inputDepth.Load(int3(source, 0)), inDepthScale, inDepthBias);
    const uint d = Factor(inLayerSize.x, inDeinterleavedSize.x);
    if (d == 1)
        deinterleavedInput[id.xy] = z;
    else
        deinterleavedInputArray[uint3(id.xy / d, (id.y % d) * d + id.x % d)] = z;
}

// [Occlusion] "AOData" (CB_AO_DATA).
cbuffer AOData : register(b0) {
    uint2 aoDeinterleavedSize;
    float2 aoInvDeinterleavedSize;
    uint2 aoLayerSize;
    float2 aoTwoOverLayerSize;
    float aoDepthScale, aoDepthBias, aoTanHalfFovX, aoTanHalfFovY;
    float aoOuterRadius, aoInnerRadius, aoRecipFadeDistance, aoIntensity;
    float aoNormalScale, aoLayerScale, aoFar, aoFarCut;
    float aoRecipFarBand, aoNearEnd, aoRecipNearBand, aoZero;
};
Texture2D<float> aoInput : register(t4);
Texture2DArray<float> aoInputArray : register(t4);
RWTexture2D<float> aoOutput : register(u0);

// Eight directions, each taken both ways at a radius of its own.
static const float3 kTaps[8] = {float3(1, 0, 0.35), float3(0.707, 0.707, 0.6), float3(0, 1, 0.85),
                                float3(-0.707, 0.707, 1.0), float3(0.924, 0.383, 0.5), float3(-0.383, 0.924, 0.75),
                                float3(-0.924, 0.383, 0.95), float3(0.383, 0.924, 0.25)};

// The occlusion of one pixel at linear depth z from depth(offset).
#define AOFX_ESTIMATE(Name, DepthAt)                                                          \
    float Name(int2 at, uint2 size, float z, float pixelsPerMetre) {                          \
        const float radius = aoOuterRadius;                                                   \
        const float reach = clamp(radius * pixelsPerMetre / z, 1.0, 32.0);                    \
        float occluded = 0;                                                                   \
        for (uint k = 0; k < 8; ++k) {                                                        \
            const int2 o = int2(round(kTaps[k].xy * kTaps[k].z * reach));                     \
            const float a = DepthAt(clamp(at + o, int2(0, 0), int2(size) - 1));               \
            const float b = DepthAt(clamp(at - o, int2(0, 0), int2(size) - 1));               \
            const float rise = z - 0.5 * (a + b);                                             \
            const float nearest = z - min(a, b);                                              \
            /* A pair across a step much nearer than the radius is another object. */        \
            const float inRange = saturate((radius - nearest) * aoRecipFadeDistance);         \
            occluded += saturate((rise - aoInnerRadius) * 4 / radius) * inRange;              \
        }                                                                                     \
        const float fade = saturate((z - aoNearEnd) * aoRecipNearBand + 1) *                  \
                           saturate((aoFarCut - z) * aoRecipFarBand);                         \
        return saturate(1 - aoIntensity * 2 * fade * occluded / 8);                           \
    }

float StandardDepth(int2 p) { return aoInput.Load(int3(p, 0)); }
AOFX_ESTIMATE(StandardEstimate, StandardDepth)

[numthreads(32, 32, 1)] void CSAofxOcclusion(uint3 id : SV_DispatchThreadID) {
    if (any(id.xy >= aoLayerSize)) return;
    const float z = aoInput.Load(int3(id.xy, 0));
    const float pixelsPerMetre = 0.5 * aoLayerSize.y / aoTanHalfFovY;
    aoOutput[id.xy] = StandardEstimate(int2(id.xy), aoLayerSize, z, pixelsPerMetre);
}

// One dispatch over every slice: d x d blocks of groups, each block a slice.
static uint s_slice;
float SliceDepth(int2 p) { return aoInputArray.Load(int4(p, s_slice, 0)); }
AOFX_ESTIMATE(SliceEstimate, SliceDepth)

[numthreads(32, 32, 1)] void CSAofxOcclusionDeinterleaved(uint3 group : SV_GroupID, uint3 local : SV_GroupThreadID) {
    const uint d = Factor(aoLayerSize.x, aoDeinterleavedSize.x);
    const uint2 groups = (aoDeinterleavedSize + 31) / 32;
    const uint2 slice = group.xy / groups;
    const uint2 at = (group.xy % groups) * 32 + local.xy;
    if (any(slice >= d) || any(at >= aoDeinterleavedSize)) return;
    const uint2 pixel = at * d + slice;
    if (any(pixel >= aoLayerSize)) return;
    s_slice = slice.y * d + slice.x;
    const float z = SliceDepth(int2(at));
    // A slice's pixels are d layer pixels apart.
    const float pixelsPerMetre = 0.5 * aoLayerSize.y / aoTanHalfFovY / d;
    aoOutput[pixel] = SliceEstimate(int2(at), aoDeinterleavedSize, z, pixelsPerMetre);
}

// [Bilateral blur] "BilateralBlurData" (cbBilateralDilate): a Gaussian of
// nine taps along one axis, each weighted down by its depth's difference
// from the centre's, relative to the centre's depth. Where the nine agree
// (open ground, the sky) that is the blur, and the depth taps are left out.
Texture2D<float> blurDepth : register(t0);
Texture2D<float> blurSource : register(t2);
RWTexture2D<float> blurOutput : register(u0);

float BlurredAt(uint2 p, int2 step) {
    const uint2 size = inLayerSize;
    const float centre = blurSource.Load(int3(p, 0));
    bool agree = true;
    for (int j = -4; j <= 4; ++j)
        agree = agree && blurSource.Load(int3(clamp(int2(p) + step * j, int2(0, 0), int2(size) - 1), 0)) == centre;
    // A loop rather than a branch: llvmpipe leaves it once every pixel of
    // its vector agrees.
    const int reach = agree ? -1 : 4;
    uint w, h;
    blurDepth.GetDimensions(w, h);
    const float2 toDepth = float2(w, h) / float2(size);
    const float z = LinearDepth(blurDepth.Load(int3(uint2(p * toDepth), 0)), inDepthScale, inDepthBias);
    float sum = 0, weights = 0;
    for (int k = -reach; k <= reach; ++k) {
        const int2 q = clamp(int2(p) + step * k, int2(0, 0), int2(size) - 1);
        const float zq = LinearDepth(blurDepth.Load(int3(uint2(q * toDepth), 0)), inDepthScale, inDepthBias);
        const float apart = abs(zq - z) / (z * max(inBlurThreshold, 1e-4));
        const float w = exp(-k * k / 8.0) * saturate(1 - apart);
        sum += blurSource.Load(int3(q, 0)) * w;
        weights += w;
    }
    return agree ? centre : sum / max(weights, 1e-5);
}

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

// [Combination] "DilateData" (CB_DILATE_Data): each layer AO_LAYERS names
// (the technique's permutations by its layer mask) at the view's pixel,
// raised to its power; a reduced layer is read at the pixel's place
// in it from the nearest of its four texels in depth (the upsampling),
// so a small layer does not bleed across a silhouette.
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

float LayerAt(uint layer, uint2 p, float z) {
    uint w, h;
    dilateDepth.GetDimensions(w, h);
    if (all(uint2(dilateLayer[layer].xy) == uint2(w, h))) return LayerTexel(layer, int2(p));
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
