// The environment probes' prefilter: one face of one mip of the probe cube
// from the raw sky cube, blurred over a cone that widens with the mip's
// roughness, so a rough surface reads a soft sky and a mirror a sharp one.
#include "quad.hlsli"

cbuffer params : register(b1) {
    row_major float4x4 face;  // inverse view-projection of the face, the probe at the origin
    float roughness;
    float probe;
    float2 paramsPad;
};

// The raw sky: the first cube of the array (every probe is filled from it).
TextureCubeArray source : register(t0);
SamplerState sourceSampler : register(s0);

float3 FaceDirection(float2 uv) {
    const float4 p = mul(float4(uv.x * 2 - 1, 1 - uv.y * 2, 0.5, 1), face);
    return normalize(p.xyz / p.w);
}

float4 PSCubeMip(QuadOut i) : SV_Target {
    const float3 n = FaceDirection(i.uv);
    const float3 centre = source.SampleLevel(sourceSampler, float4(n, 0), 0).rgb;
    // The sharpest mip is a copy: its cone is under a texel of the source.
    if (roughness < 0.01) return float4(centre, 1);
    // Eight taps on a ring at the cone's half angle and the centre, weighted
    // as a cosine lobe of that width would weigh them.
    const float3 helper = abs(n.y) < 0.99 ? float3(0, 1, 0) : float3(1, 0, 0);
    const float3 t = normalize(cross(helper, n)), b = cross(n, t);
    const float angle = roughness * 1.5707963, ring = sin(angle), along = cos(angle);
    float3 sum = centre;
    float weight = 1;
    [unroll] for (uint k = 0; k < 8; ++k) {
        const float a = k * 0.78539816;
        const float3 d = normalize(n * along + (t * cos(a) + b * sin(a)) * ring);
        sum += source.SampleLevel(sourceSampler, float4(d, 0), 0).rgb * along;
        weight += along;
    }
    return float4(sum / weight, 1);
}
