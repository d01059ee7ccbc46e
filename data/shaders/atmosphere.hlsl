// The sky renderer's atmosphere: single scattering of the sun's light by
// air (Rayleigh) and haze (Mie) over a spherical planet, cached once per
// change of the parameters, then read by the background and the fog.
//
// Both caches are laid out by direction: u the azimuth round y, v from
// straight up (0) to straight down (1). The sky cache holds the light that
// reaches an observer 2000 m up from the atmosphere's edge; the fog
// volume's slice i the light scattered towards an observer at the ground
// over the first (i + 1) x 125 m, with the transmittance over them in
// alpha.
#include "camera.hlsli"
#include "quad.hlsli"

cbuffer sky : register(b2) {
    float3 skySun;           // normalised
    float skySunIntensity;   // times 2 pi
    float cacheHeight;       // 2000 while the sky cache is drawn, else 0
    float cacheDistance;     // 0 while the sky cache is drawn, else the slice's distance
    float earthRadius;
    float atmosphereRadius;
    float3 rayleighBeta;     // per metre
    float rayleighThickness;
    float3 mieBeta;          // per metre
    float mieThickness;
    float wet;
};

static const float kPi = 3.14159265;
static const float kMieExtinction = 1.1;
static const float kFogSliceMetres = 125.0;
static const float kFogSlices = 16.0;
// Far fewer steps than the sun-light integral on the CPU takes: the caches
// are smooth, and a software rasteriser draws a million texels of them.
static const uint kViewSteps = 12;
static const uint kLightSteps = 4;

float3 CacheDirection(float2 uv) {
    const float y = 1 - 2 * uv.y, r = sqrt(saturate(1 - y * y)), a = uv.x * 2 * kPi;
    return float3(r * cos(a), y, r * sin(a));
}

float2 CacheUv(float3 d) {
    const float a = atan2(d.z, d.x);
    return float2(frac(a / (2 * kPi)), saturate(0.5 - 0.5 * d.y));
}

// The far distance along d from o to the sphere of radius r about the
// planet's centre; negative when the ray misses it.
float SphereExit(float3 o, float3 d, float r) {
    const float b = dot(o, d), c = dot(o, o) - r * r, disc = b * b - c;
    return disc < 0 ? -1 : -b + sqrt(disc);
}

float Square(float x) { return x * x; }

// In-scattered light (rgb) and transmittance (a, its mean) along d from o
// over length metres.
float4 Scatter(float3 o, float3 d, float length) {
    const float mu = dot(d, skySun);
    const float phaseR = 3.0 / (16.0 * kPi) * (1 + mu * mu);
    const float f = max(1.5776 - 1.52 * mu, 1e-11);
    const float phaseM = 0.05914647 / (f * sqrt(f));
    float odR = 0, odM = 0;
    float3 sumR = 0, sumM = 0;
    for (uint j = 0; j < kViewSteps; ++j) {
        // Steps grow with the square of their index: a ray along the horizon
        // crosses most of its air in its first few kilometres, where even
        // steps would be tens of kilometres long and redden it.
        const float t0 = length * Square(j / float(kViewSteps)), t1 = length * Square((j + 1) / float(kViewSteps));
        const float ds = t1 - t0;
        const float3 p = o + d * (0.5 * (t0 + t1));
        const float h = sqrt(dot(p, p)) - earthRadius;
        const float hr = exp(-h / rayleighThickness) * ds, hm = exp(-h / mieThickness) * ds;
        // The sample sees the air up to itself: half its own step.
        odR += 0.5 * hr;
        odM += 0.5 * hm;
        const float lightLength = max(SphereExit(p, skySun, atmosphereRadius), 0);
        const float dl = lightLength / kLightSteps;
        float odLR = 0, odLM = 0;
        for (uint k = 0; k < kLightSteps; ++k) {
            const float3 q = p + skySun * ((k + 0.5) * dl);
            const float hl = max(sqrt(dot(q, q)) - earthRadius, 0);
            odLR += exp(-hl / rayleighThickness) * dl;
            odLM += exp(-hl / mieThickness) * dl;
        }
        const float3 attenuation = exp(-(rayleighBeta * (odR + odLR) + kMieExtinction * mieBeta * (odM + odLM)));
        sumR += attenuation * hr;
        sumM += attenuation * hm;
        odR += 0.5 * hr;
        odM += 0.5 * hm;
    }
    const float3 scattered = (sumR * phaseR * rayleighBeta + sumM * phaseM * mieBeta) * skySunIntensity;
    const float3 transmittance = exp(-(rayleighBeta * odR + kMieExtinction * mieBeta * odM));
    return float4(scattered, dot(transmittance, 1.0 / 3));
}

// One cache texel: the sky from 2000 m up to the atmosphere's edge (or the
// ground), or one fog slice's first metres from the ground.
float4 PSAtmosCache(QuadOut i) : SV_Target {
    const float3 d = CacheDirection(i.uv);
    const float3 o = float3(0, earthRadius + max(cacheHeight, 1), 0);
    if (cacheDistance > 0) return Scatter(o, d, cacheDistance);
    float length = SphereExit(o, d, atmosphereRadius);
    const float b = dot(o, d), ground = b * b - (dot(o, o) - earthRadius * earthRadius);
    if (b < 0 && ground > 0) length = min(length, -b - sqrt(ground));
    return float4(Scatter(o, d, max(length, 0)).rgb, 1);
}

Texture2D skyCache : register(t0);
Texture3D fogCache : register(t1);
SamplerState cacheSampler : register(s0);

float3 ViewDirection(QuadOut i) {
    const float2 ndc = float2(i.uv.x * 2 - 1, 1 - i.uv.y * 2);
    const float4 far = mul(float4(ndc, 0.5, 1), inverseViewProjection);
    return normalize(far.xyz / far.w - cameraPosition.xyz);
}

// The cached sky behind the scene (the pass tests the scene's depth).
float4 PSAtmosBackground(QuadOut i) : SV_Target {
    return float4(skyCache.SampleLevel(cacheSampler, CacheUv(ViewDirection(i)), 0).rgb, 1);
}

// The fog over the scene, and the sky where the scene left the far plane:
// in-scattered light in rgb, the scene's transmittance in alpha (the pass
// blends colour = source + target x source alpha).
Texture2D<float> fogDepth : register(t0);
Texture2DMS<float> fogDepthSamples : register(t1);
Texture2D fogSky : register(t2);
Texture3D fogVolume : register(t3);

float4 Fog(QuadOut i, float depth) {
    const float3 d = ViewDirection(i);
    const float2 uv = CacheUv(d);
    if (depth <= 0) return float4(fogSky.SampleLevel(cacheSampler, uv, 0).rgb, 0);
    const float2 ndc = float2(i.uv.x * 2 - 1, 1 - i.uv.y * 2);
    const float4 p = mul(float4(ndc, depth, 1), inverseViewProjection);
    const float metres = distance(p.xyz / p.w, cameraPosition.xyz);
    // Slice i holds (i + 1) x 125 m: none nearer than the first slice's
    // share, none beyond the last.
    const float w = (metres / kFogSliceMetres - 0.5) / kFogSlices;
    const float4 f = fogVolume.SampleLevel(cacheSampler, float3(uv, saturate(w)), 0);
    const float near = saturate(metres / kFogSliceMetres);
    return float4(f.rgb * near, lerp(1, f.a, near));
}

float4 PSAtmosFog(QuadOut i) : SV_Target { return Fog(i, fogDepth.Load(int3(i.position.xy, 0))); }

float4 PSAtmosFogMsaa(QuadOut i, uint sample : SV_SampleIndex) : SV_Target {
    return Fog(i, fogDepthSamples.Load(int2(i.position.xy), sample));
}
