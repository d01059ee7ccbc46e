// Directions folded octahedrally onto a square, as the dynamic probes'
// textures hold them (pointcloud.hlsl splats into them, the vehicles'
// materials read them).

// A direction on the unit square [-1, 1]^2 (y up), the lower hemisphere
// folded into the corners.
float2 Octahedral(float3 d) {
    d /= abs(d.x) + abs(d.y) + abs(d.z);
    const float2 fold = (1.0 - abs(d.zx)) * float2(d.x >= 0.0 ? 1.0 : -1.0, d.z >= 0.0 ? 1.0 : -1.0);
    return d.y >= 0.0 ? d.xz : fold;
}

// The texture coordinates of that point: a splat's clip position as uv.
float2 OctahedralUv(float3 d) { return Octahedral(d) * float2(0.5, -0.5) + 0.5; }
