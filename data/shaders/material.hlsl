// The scene's materials: the model's vertices through its node's world and
// the view's camera. The sample geometry has no normals, so lit materials
// take the face's own from the position's derivatives, turned towards the
// viewer; the light is the clear day's sun (camera.hlsli) and a sky light.
#include "object.hlsli"

cbuffer material : register(b2) {
    float4 diffuse;
};
Texture2D albedo : register(t0);
SamplerState albedoSampler : register(s0);

// The plain materials' colour is their diffuse alone; the alpha-tested one
// reads its albedo too.
float4 Textured(MaterialOut i) { return diffuse * albedo.Sample(albedoSampler, i.uv); }

float3 Lit(MaterialOut i, float3 colour) {
    // A face seen edge-on has no derivatives to speak of: it takes up.
    const float3 c = cross(ddy(i.world), ddx(i.world));
    const float l = dot(c, c);
    float3 n = l > 1e-20 ? c * rsqrt(l) : float3(0, 1, 0);
    if (dot(n, cameraPosition.xyz - i.world) < 0) n = -n;
    const float sun = saturate(dot(n, SunDirection()));
    // The sky's light, white and about as bright as the sun on a
    // face turned away from it: most from above, less from the sides.
    const float3 ambient = 2.0 + n.y;
    return colour * (kSunRadiance * sun + ambient);
}

float4 PSStandard(MaterialOut i) : SV_Target { return float4(Lit(i, diffuse.rgb), diffuse.a); }

float4 PSStandardAlphaTest(MaterialOut i) : SV_Target {
    const float4 s = Textured(i);
    clip(s.a - 0.5);
    return float4(Lit(i, s.rgb), s.a);
}

// Unlit: the surface as it is, in the scene's units.
float4 PSUnlit(MaterialOut i) : SV_Target { return diffuse; }
