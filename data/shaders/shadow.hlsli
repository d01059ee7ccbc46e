// The sun's cascaded shadows as the lit materials read them: the "shadow"
// constants (world to each cascade's shadow space, then the cascades'
// biases in metres) and the "shadow" array, one slice a cascade, holding
// the depth nearest the sun (larger is nearer, as the pass clears to 0).
// Read with loads and compared here, so no comparison sampler is needed.
cbuffer shadow : register(b7) {
    row_major float4x4 shadowCascades[4];
    float4 shadowBias;
};
Texture2DArray<float> shadowMap : register(t8);

// The share of the sun a world point gets: 1 lit, 0 in shadow, the two
// blended over a texel at the edge of a caster (four taps, bilinear).
// slope: the cosine between the surface and the sun, which widens the bias
// on faces the sun grazes.
float SunVisibility(float3 world, float slope) {
    uint width, height, slices;
    shadowMap.GetDimensions(width, height, slices);
    if (width == 0) return 1.0;
    [unroll] for (uint u = 0; u < 4; ++u) {
        const float4x4 m = shadowCascades[u];
        // A cascade the frame did not fit has no matrix.
        if (m[3][3] < 0.5) continue;
        const float3 p = mul(float4(world, 1), m).xyz;
        if (any(abs(p.xy) > 0.98) || p.z < 0 || p.z > 1) continue;
        const float metresToDepth = length(float3(m[0][2], m[1][2], m[2][2]));
        const float texelMetres = 2.0 / (length(float3(m[0][0], m[1][0], m[2][0])) * width);
        const float bias = (max(shadowBias[u], texelMetres) * 1.5 / max(slope, 0.2) + 0.02) * metresToDepth;
        const float2 texel = float2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5) * float2(width, height) - 0.5;
        const int2 base = int2(floor(texel));
        const float2 f = texel - base;
        float lit[4];
        [unroll] for (uint k = 0; k < 4; ++k) {
            const int2 at = clamp(base + int2(k & 1, k >> 1), 0, int2(width, height) - 1);
            lit[k] = shadowMap.Load(int4(at, u, 0)) > p.z + bias ? 0.0 : 1.0;
        }
        return lerp(lerp(lit[0], lit[1], f.x), lerp(lit[2], lit[3], f.x), f.y);
    }
    return 1.0;
}
