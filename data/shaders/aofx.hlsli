// Ambient occlusion over the view's depth, layer by layer: the depth made
// linear and split into d x d interleaved slices (each slice a sparse,
// cache-friendly copy of the layer), an occlusion estimate per slice from
// pairs of taps around each pixel, a blur that does not cross depth steps,
// a reduced layer brought to the view's size, and the layers combined at
// full size. 1 is open, 0 wholly occluded. The sample geometry has no
// normals: the estimate compares each pair's mean depth with the pixel's,
// so a plane (whose depth is convex on screen) stays open and a crease or
// contact darkens.
//
// What every pass computes per pixel is here, once: the compute programs
// (aofx.hlsl) and the pixel programs (aofx_pixel.hlsl) differ only in how
// they reach their pixels.
//
// The depth is reversed (1 at the near plane): linear depth is
// bias / (z + scale - 1), scale = far / (far - near), bias = near far / (far - near).

float LinearDepth(float z, float depthScale, float depthBias) { return depthBias / max(z + depthScale - 1, 1e-7); }

uint Factor(uint layer, uint deinterleaved) { return max(1u, (layer + deinterleaved - 1) / max(deinterleaved, 1u)); }

// ---------------------------------------------------------------------------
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
// A pixel program's views follow its one colour target.
#ifndef AOFX_INPUT_VIEW
#define AOFX_INPUT_VIEW u0
#define AOFX_INPUT_ARRAY_VIEW u1
#endif
RWTexture2D<float> deinterleavedInput : register(AOFX_INPUT_VIEW);
RWTexture2DArray<float> deinterleavedInputArray : register(AOFX_INPUT_ARRAY_VIEW);

// Layer pixel p's linear depth, into its slice.
void Deinterleave(uint2 p) {
    uint width, height;
    inputDepth.GetDimensions(width, height);
    const uint2 source = min(uint2(float2(p) * inInvScale), uint2(width, height) - 1);
    const float z = LinearDepth(inputDepth.Load(int3(source, 0)), inDepthScale, inDepthBias);
    const uint d = Factor(inLayerSize.x, inDeinterleavedSize.x);
    if (d == 1)
        deinterleavedInput[p] = z;
    else
        deinterleavedInputArray[uint3(p / d, (p.y % d) * d + p.x % d)] = z;
}

// ---------------------------------------------------------------------------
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

// Eight directions, each taken both ways at a radius of its own.
static const float3 kTaps[8] = {float3(1, 0, 0.35), float3(0.707, 0.707, 0.6), float3(0, 1, 0.85),
                                float3(-0.707, 0.707, 1.0), float3(0.924, 0.383, 0.5), float3(-0.383, 0.924, 0.75),
                                float3(-0.924, 0.383, 0.95), float3(0.383, 0.924, 0.25)};

// The occlusion of one pixel at linear depth z from depth(offset).
#define AOFX_ESTIMATE(Name, DepthAt)                                                          \
    float Name(int2 at, uint2 size, float z, float pixelsPerMetre) {                          \
        const float radius = aoOuterRadius;                                                   \
        const float reach = clamp(radius * pixelsPerMetre / z, 1.0, 32.0);                    \
        /* The rises are weighed over the metres the taps reach, which the */                 \
        /* clamp in pixels can make far less than the radius asked for. */                    \
        const float reached = reach * z / pixelsPerMetre;                                     \
        const float recipFade = aoRecipFadeDistance * radius / reached;                       \
        float occluded = 0;                                                                   \
        for (uint k = 0; k < 8; ++k) {                                                        \
            const int2 o = int2(round(kTaps[k].xy * kTaps[k].z * reach));                     \
            const float a = DepthAt(clamp(at + o, int2(0, 0), int2(size) - 1));               \
            const float b = DepthAt(clamp(at - o, int2(0, 0), int2(size) - 1));               \
            const float rise = z - 0.5 * (a + b);                                             \
            const float nearest = z - min(a, b);                                              \
            /* A pair across a step much nearer than the taps reach is another object. */    \
            const float inRange = saturate((reached - nearest) * recipFade);                  \
            occluded += saturate((rise - aoInnerRadius) * 4 / reached) * inRange;             \
        }                                                                                     \
        const float fade = saturate((z - aoNearEnd) * aoRecipNearBand + 1) *                  \
                           saturate((aoFarCut - z) * aoRecipFarBand);                         \
        return saturate(1 - aoIntensity * 2 * fade * occluded / 8);                           \
    }

float StandardDepth(int2 p) { return aoInput.Load(int3(p, 0)); }
AOFX_ESTIMATE(StandardEstimate, StandardDepth)

// A whole layer's pixel p.
float StandardOcclusion(uint2 p) {
    const float z = aoInput.Load(int3(p, 0));
    const float pixelsPerMetre = 0.5 * aoLayerSize.y / aoTanHalfFovY;
    return StandardEstimate(int2(p), aoLayerSize, z, pixelsPerMetre);
}

static uint s_slice;
float SliceDepth(int2 p) { return aoInputArray.Load(int4(p, s_slice, 0)); }
AOFX_ESTIMATE(SliceEstimate, SliceDepth)

// Texel at of slice (x, y), which is layer pixel at d + slice.
float SliceOcclusion(uint2 at, uint2 slice, uint d) {
    s_slice = slice.y * d + slice.x;
    const float z = SliceDepth(int2(at));
    // A slice's pixels are d layer pixels apart.
    const float pixelsPerMetre = 0.5 * aoLayerSize.y / aoTanHalfFovY / d;
    return SliceEstimate(int2(at), aoDeinterleavedSize, z, pixelsPerMetre);
}

// ---------------------------------------------------------------------------
// [Blur and upsampling] "BilateralBlurData" (cbBilateralDilate): each tap
// weighted down by its depth's difference from the centre's, relative to
// the centre's depth and the layer's blur threshold. The input-processing
// constants' layout, row 0 the layer's size.

Texture2D<float> blurDepth : register(t0);
Texture2D<float> blurSource : register(t2);

float BlurSourceAt(int2 q) { return blurSource.Load(int3(clamp(q, int2(0, 0), int2(inLayerSize) - 1), 0)); }

// The view's linear depth at layer texel q (its centre's view pixel).
float LayerDepthAt(int2 q) {
    uint w, h;
    blurDepth.GetDimensions(w, h);
    const int2 last = int2(inLayerSize) - 1;
    const float2 toDepth = float2(w, h) / float2(inLayerSize);
    const uint2 at = min(uint2((float2(clamp(q, int2(0, 0), last)) + 0.5) * toDepth), uint2(w, h) - 1);
    return LinearDepth(blurDepth.Load(int3(at, 0)), inDepthScale, inDepthBias);
}

// How far a tap's depth may be from the centre's: 0 at the threshold.
float DepthAgreement(float zq, float z) { return saturate(1 - abs(zq - z) / (z * max(inBlurThreshold, 1e-4))); }

// A Gaussian of nine taps along one axis. Where the nine agree (open
// ground, the sky) that is the blur, and the depth taps are left out.
float BlurredAt(uint2 p, int2 step) {
    const float centre = BlurSourceAt(int2(p));
    bool agree = true;
    for (int j = -4; j <= 4; ++j) agree = agree && BlurSourceAt(int2(p) + step * j) == centre;
    // A loop rather than a branch: llvmpipe leaves it once every pixel of
    // its vector agrees.
    const int reach = agree ? -1 : 4;
    uint w, h;
    blurDepth.GetDimensions(w, h);
    const float2 toDepth = float2(w, h) / float2(inLayerSize);
    const float z = LinearDepth(blurDepth.Load(int3(uint2(p * toDepth), 0)), inDepthScale, inDepthBias);
    float sum = 0, weights = 0;
    for (int k = -reach; k <= reach; ++k) {
        const int2 q = clamp(int2(p) + step * k, int2(0, 0), int2(inLayerSize) - 1);
        const float zq = LinearDepth(blurDepth.Load(int3(uint2(q * toDepth), 0)), inDepthScale, inDepthBias);
        const float w = exp(-k * k / 8.0) * DepthAgreement(zq, z);
        sum += blurSource.Load(int3(q, 0)) * w;
        weights += w;
    }
    return agree ? centre : sum / max(weights, 1e-5);
}

// The layer round point at (in layer texels, texel centres at + 0.5) for a
// view pixel of linear depth z: texels within radius taps of its nearest,
// by a Gaussian of their distance and their depth's agreement. Where every
// texel disagrees (a thin object one texel of a reduced layer misses) the
// one nearest in depth stands for them.
float DepthAwareAt(float2 at, float z, int radius) {
    const int2 base = int2(floor(at));
    float sum = 0, weights = 0, best = 1, bestApart = 1e30;
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x) {
            const int2 q = clamp(base + int2(x, y), int2(0, 0), int2(inLayerSize) - 1);
            const float zq = LayerDepthAt(q);
            const float2 apart2 = float2(q) + 0.5 - at;
            const float ao = blurSource.Load(int3(q, 0));
            const float w = exp(-dot(apart2, apart2) / 2.0) * DepthAgreement(zq, z);
            sum += ao * w;
            weights += w;
            const float apart = abs(zq - z);
            if (apart < bestApart) {
                bestApart = apart;
                best = ao;
            }
        }
    return weights > 1e-3 ? sum / weights : best;
}

// Layer texel p blurred over the 5 x 5 texels round it in one pass.
float Blurred5x5(uint2 p) { return DepthAwareAt(float2(p) + 0.5, LayerDepthAt(int2(p)), 2); }

// View pixel p of the layer brought to the view's size, from the texels
// within radius of the one under it: 2 blurs as it upsamples, 1 only
// smooths the texels' steps.
float UpsampledAt(uint2 p, int radius) {
    uint w, h;
    blurDepth.GetDimensions(w, h);
    const float z = LinearDepth(blurDepth.Load(int3(min(p, uint2(w, h) - 1), 0)), inDepthScale, inDepthBias);
    const float2 at = (float2(p) + 0.5) * float2(inLayerSize) / float2(w, h);
    return DepthAwareAt(at, z, radius);
}
