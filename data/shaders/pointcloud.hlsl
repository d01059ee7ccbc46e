// The track cloud's lighting: the lit screen gathered into each point, and
// the points round a probe splatted into its texture and blurred.
//
// A point's lighting is one word, RGB with a shared exponent (9 bits of
// mantissa each, 5 of exponent), so the HDR screen fits in a typed R32_UINT
// buffer both the gathering and the splat's vertex stream read.
//
// The probe texture maps directions from the probe's centre octahedrally
// onto the square (octahedral.hlsli); depth keeps the nearest point
// (reversed, cleared to 0).
#include "octahedral.hlsli"

// ---------------------------------------------------------------------------
// Shared-exponent lighting

static const float kMaxLighting = 65408.0;  // (511 / 512) * 2^(31 - 15)

uint PackLighting(float3 c) {
    c = clamp(c, 0.0, kMaxLighting);
    const float top = max(c.r, max(c.g, c.b));
    int e = max(-16, int(floor(log2(max(top, 1e-30))))) + 1 + 15;
    float scale = exp2(float(e - 15 - 9));
    // Rounding may carry the largest channel over 511.
    if (uint(floor(top / scale + 0.5)) == 512) {
        scale *= 2.0;
        ++e;
    }
    const uint3 m = min(uint3(floor(c / scale + 0.5)), 511u);
    return m.r | (m.g << 9) | (m.b << 18) | (uint(clamp(e, 0, 31)) << 27);
}

float3 UnpackLighting(uint v) {
    const float scale = exp2(float(int(v >> 27) - 15 - 9));
    return float3(v & 511u, (v >> 9) & 511u, (v >> 18) & 511u) * scale;
}

// A point's place from its position in its cloud's space: the cloud's
// transform is four texels of rows, indexed by the point's parent.
float3 CloudPoint(Buffer<float4> transforms, float3 p, uint parent) {
    const uint at = parent * 4;
    return p.x * transforms[at].xyz + p.y * transforms[at + 1].xyz + p.z * transforms[at + 2].xyz +
           transforms[at + 3].xyz;
}

// ---------------------------------------------------------------------------
// Gathering the screen into the cloud (one thread per point of a span)

cbuffer ScreenCopyCB : register(b0) {
    row_major float4x4 copyViewProjection;
    row_major float4x4 copyInverseProjection;
    float4 copyZero;
    uint copyBegin;
    uint copyEnd;
    float copyRandom;
    float copyGatherRadius;  // in pixels, jittered round the point's pixel
    float copyDepthThreshold;
    float copyInvDepthThreshold;
    float copyLerpSpeed;
    float copyZero1;
};
Buffer<float4> copyPositions : register(t0);
Buffer<uint> copyParents : register(t1);
Buffer<float4> copyTransforms : register(t2);
Texture2D<float4> copyColour : register(t3);
Texture2D<float> copyDepth : register(t4);
RWBuffer<uint> copyLighting : register(u0);

float3 ViewAt(float2 ndc, float depth) {
    const float4 v = mul(float4(ndc, depth, 1.0), copyInverseProjection);
    return v.xyz / v.w;
}

// A small hash of the point and the dispatch's random number: each frame's
// sample lands elsewhere within the gather radius.
float2 Jitter(uint id) {
    uint h = id * 747796405u + uint(copyRandom * 32767.0) * 2891336453u;
    h = ((h >> ((h >> 28) + 4)) ^ h) * 277803737u;
    h ^= h >> 22;
    return float2(h & 0xFFFFu, h >> 16) * (1.0 / 65535.0) * 2.0 - 1.0;
}

[numthreads(64, 1, 1)] void CSScreenToCloud(uint3 thread : SV_DispatchThreadID) {
    const uint id = copyBegin + thread.x;
    if (id >= copyEnd) return;
    const float3 world = CloudPoint(copyTransforms, copyPositions[id].xyz, copyParents[id]);
    const float4 clip = mul(float4(world, 1.0), copyViewProjection);
    if (clip.w <= 0.0) return;
    const float3 ndc = clip.xyz / clip.w;
    if (any(abs(ndc.xy) > 1.0) || ndc.z < 0.0 || ndc.z > 1.0) return;
    uint width, height;
    copyColour.GetDimensions(width, height);
    const float2 size = float2(width, height);
    const float2 pixel = (ndc.xy * float2(0.5, -0.5) + 0.5) * size;
    const int2 at = int2(clamp(pixel, 0.0, size - 1.0));
    // Hidden behind what the screen shows there: the screen's surface lies
    // further than the threshold from the point.
    const float gap = distance(ViewAt(ndc.xy, copyDepth.Load(int3(at, 0))), ViewAt(ndc.xy, ndc.z));
    if (gap > copyDepthThreshold) return;
    const int2 sample = int2(clamp(pixel + Jitter(id) * copyGatherRadius, 0.0, size - 1.0));
    const float3 seen = copyColour.Load(int3(sample, 0)).rgb;
    // Nearer surfaces count for more.
    const float weight = copyLerpSpeed * saturate(1.0 - gap * copyInvDepthThreshold);
    const float3 old = UnpackLighting(copyLighting[id]);
    copyLighting[id] = PackLighting(lerp(old, seen, weight));
}

// ---------------------------------------------------------------------------
// Splatting the points round a probe

cbuffer DynamicProbesCB : register(b0) {
    float3 probeCentre;
    float probeGatherRadius;
    float probeDepthRange;  // 16384: the distance depth 0 stands for
    float probeMinAlpha;    // 1/64: the least a splatted texel holds, unlike an empty one
    float probePointRadius;
    float probeInvAlphaRange;
    float probeMaxAlpha;
    float3 probeZero;
    float4 probeEmissive;  // the colour of an emissive span's points
};
Buffer<float4> splatTransforms : register(t0);

struct SplatIn {
    float3 position : POSITION;
    uint parent : TEXCOORD0;
    uint lighting : TEXCOORD1;
};
struct SplatOut {
    float4 position : SV_Position;
    float4 colour : COLOR0;
};

SplatOut VSSplat(SplatIn i) {
    SplatOut o;
    const float3 d = CloudPoint(splatTransforms, i.position, i.parent) - probeCentre;
    const float dist = length(d);
    // Outside the gather sphere, or at the centre: off the target.
    if (dist > probeGatherRadius || dist <= 0.0) {
        o.position = float4(2.0, 2.0, 0.5, 1.0);
        o.colour = 0;
        return o;
    }
    o.position = float4(Octahedral(d / dist), 1.0 - saturate(dist / probeDepthRange), 1.0);
#ifdef EMISSIVE
    o.colour.rgb = probeEmissive.rgb;
#else
    o.colour.rgb = UnpackLighting(i.lighting);
#endif
    // Opaque within a point's radius of the centre, fading over the alpha
    // range beyond it.
    const float fade = saturate(1.0 - max(dist - probePointRadius, 0.0) * probeInvAlphaRange);
    o.colour.a = max(probeMaxAlpha * fade, probeMinAlpha);
    return o;
}

float4 PSSplat(SplatOut i) : SV_Target { return i.colour; }

// ---------------------------------------------------------------------------
// Blurring a probe texture: four separable passes, across then down, at one
// texel's spacing then two. Empty texels (alpha 0) take their filled
// neighbours' colour; the last pass lets the empty ones through in alpha,
// so directions no point covers stay partly clear.

// Across, the source is the probe's layer of the probe array; down, the
// single texture between.
#if BLUR_STEP == 0 || BLUR_STEP == 2
Texture2DArray<float4> blurSource : register(t0);
float4 BlurTexel(int2 at) { return blurSource.Load(int4(at, 0, 0)); }
int2 BlurSize() {
    uint width, height, layers;
    blurSource.GetDimensions(width, height, layers);
    return int2(width, height);
}
#else
Texture2D<float4> blurSource : register(t0);
float4 BlurTexel(int2 at) { return blurSource.Load(int3(at, 0)); }
int2 BlurSize() {
    uint width, height;
    blurSource.GetDimensions(width, height);
    return int2(width, height);
}
#endif

struct BlurIn {
    float4 position : SV_Position;
};

float4 PSBlur(BlurIn i) : SV_Target {
    const int2 at = int2(i.position.xy);
#if BLUR_STEP == 0
    const int2 step = int2(1, 0);
#elif BLUR_STEP == 1
    const int2 step = int2(0, 1);
#elif BLUR_STEP == 2
    const int2 step = int2(2, 0);
#elif BLUR_STEP == 3
    const int2 step = int2(0, 2);
#endif
    static const float kWeights[5] = {0.0625, 0.25, 0.375, 0.25, 0.0625};
    const int2 last = BlurSize() - 1;
    float4 sum = 0;
    float filled = 0, alpha = 0;
    [unroll] for (int k = 0; k < 5; ++k) {
        const float4 s = BlurTexel(clamp(at + step * (k - 2), 0, last));
        const float w = s.a > 0.0 ? kWeights[k] : 0.0;
        sum += s * w;
        filled += w;
        alpha += s.a * kWeights[k];
    }
    float4 o = filled > 0.0 ? sum / filled : 0;
#ifdef BLUR_LAST
    o.a = alpha;
#endif
    return o;
}
