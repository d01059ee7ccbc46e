// The scene's materials: the model's vertices through its node's world and
// the view's camera. The sample geometry has no normals, so lit materials
// take the face's own from the position's derivatives, turned towards the
// viewer; the light is the clear day's sun (camera.hlsli) and a sky light.
// The textured materials also take the sun's cascaded shadows.
#include "object.hlsli"
#include "shadow.hlsli"

cbuffer material : register(b2) {
    float4 diffuse;
};
Texture2D albedo : register(t0);
SamplerState albedoSampler : register(s0);

// The plain materials' colour is their diffuse alone; the alpha-tested and
// the textured ones read their albedo too.
float4 Textured(MaterialOut i) { return diffuse * albedo.Sample(albedoSampler, i.uv); }

float3 FaceNormal(MaterialOut i) {
    // A face seen edge-on has no derivatives to speak of: it takes up.
    const float3 c = cross(ddy(i.world), ddx(i.world));
    const float l = dot(c, c);
    const float3 n = l > 1e-20 ? c * rsqrt(l) : float3(0, 1, 0);
    return dot(n, cameraPosition.xyz - i.world) < 0 ? -n : n;
}

float3 LitBy(float3 n, float3 colour, float sun, float open = 1) {
    // The sky's light, white and about as bright as the sun on a
    // face turned away from it: most from above, less from the sides;
    // open is how much of the sky a crease or contact leaves.
    const float3 ambient = 2.0 + n.y;
    return colour * (kSunRadiance * sun + ambient * open);
}

float3 Lit(MaterialOut i, float3 colour) {
    const float3 n = FaceNormal(i);
    return LitBy(n, colour, saturate(dot(n, SunDirection())));
}

// Each material's colour is a function of its own, which its entry for the
// scene passes and its entry for those with motion (below) both return.
float4 Standard(MaterialOut i) { return float4(Lit(i, diffuse.rgb), diffuse.a); }
float4 PSStandard(MaterialOut i) : SV_Target { return Standard(i); }

float4 StandardAlphaTest(MaterialOut i) {
    const float4 s = Textured(i);
    clip(s.a - 0.5);
    return float4(Lit(i, s.rgb), s.a);
}
float4 PSStandardAlphaTest(MaterialOut i) : SV_Target { return StandardAlphaTest(i); }

// The textured materials: their albedo times their diffuse, in the sun's
// shadows and the view's ambient occlusion (the scene lights' sixth entry,
// white where the occlusion is off), lit by the environment probe (the
// scene lights' first entry): its roughest mip as the sky's light, and a
// rougher mip along the mirrored view as a dielectric's sheen.
Texture2D<float> ambientOcclusion : register(t21);
TextureCubeArray probeCube : register(t16);

// A vehicle's textured materials (PROBE_LIGHTING, the "probe_lighting"
// option its nodes set) also read its dynamic probe ("Vehicle Lighting"):
// the lit track gathered round the car, each direction from the probe's
// centre folded octahedrally, alpha how much of it the points cover. Its
// roughest mip along the normal is the light from around; where no point
// lies the environment probe's sky stands in.
#ifdef PROBE_LIGHTING
#include "octahedral.hlsli"
Texture2D<float4> vehicleLighting : register(t12);

float3 AmbientLight(float3 n, float3 sky) {
    uint width, height, mips;
    vehicleLighting.GetDimensions(0, width, height, mips);
    const float4 around = vehicleLighting.SampleLevel(albedoSampler, OctahedralUv(n), mips - 1.0);
    return lerp(sky, around.rgb, saturate(around.a));
}
#else
float3 AmbientLight(float3 n, float3 sky) { return sky; }
#endif

// The probe's mips are prefiltered for roughness ((mip + 0.5) / mips)^2.
// Its sky light is the clear sky's whole radiance, far bluer and brighter
// than the sun's share the tonemapper is set for: the materials take part.
static const float kTexturedRoughness = 0.6;
static const float kDielectricReflectance = 0.04;
static const float kSkyLightShare = 0.5;

float4 TexturedLit(MaterialOut i) {
    const float4 s = Textured(i);
    const float3 n = FaceNormal(i);
    const float sun = saturate(dot(n, SunDirection()));
    // The pixel's own texel, or with the occlusion off the one white texel
    // of the pipeline's "white" (a load past a texture's edge reads 0).
    uint aoWidth, aoHeight, aoMips;
    ambientOcclusion.GetDimensions(0, aoWidth, aoHeight, aoMips);
    const float open = ambientOcclusion.Load(int3(min(uint2(i.position.xy), uint2(aoWidth, aoHeight) - 1), 0));
    const float3 direct = s.rgb * kSunRadiance * (sun * SunVisibility(i.world, sun));
    uint width, height, elements, mips;
    probeCube.GetDimensions(0, width, height, elements, mips);
    const float3 sky =
        AmbientLight(n, probeCube.SampleLevel(albedoSampler, float4(n, 0), mips - 1.0).rgb) * kSkyLightShare;
    const float3 toEye = normalize(cameraPosition.xyz - i.world);
    const float level = clamp(mips * sqrt(kTexturedRoughness) - 0.5, 0.0, mips - 1.0);
    const float3 mirrored = probeCube.SampleLevel(albedoSampler, float4(reflect(-toEye, n), 0), level).rgb;
    // Schlick's, its grazing rise held down by the roughness.
    const float facing = 1 - saturate(dot(n, toEye));
    const float grazing = max(1 - kTexturedRoughness, kDielectricReflectance) - kDielectricReflectance;
    const float fresnel = kDielectricReflectance + grazing * pow(facing, 5);
    return float4(direct + (s.rgb * sky * (1 - fresnel) + mirrored * fresnel) * open, s.a);
}
float4 PSTextured(MaterialOut i) : SV_Target { return TexturedLit(i); }

// Unlit: the surface as it is, in the scene's units.
float4 Unlit(MaterialOut i) { return diffuse; }
float4 PSUnlit(MaterialOut i) : SV_Target { return Unlit(i); }

// Flat shaded: models given in the world (the headset's controllers), a
// light grey lit face by face.
MaterialOut VSFlat(float3 position : POSITION) {
    MaterialOut o;
    o.world = position;
    o.position = mul(float4(position, 1), viewProjection);
    o.uv = 0;
    o.previous = mul(float4(position, 1), previousViewProjection);
    return o;
}

float4 Flat(MaterialOut i) { return float4(Lit(i, 0.6), 1); }
float4 PSFlat(MaterialOut i) : SV_Target { return Flat(i); }

// The materials in the scene passes with motion.
MaterialMotionOut PSStandardMotion(MaterialOut i) { return WithMotion(i, Standard(i)); }
MaterialMotionOut PSStandardAlphaTestMotion(MaterialOut i) { return WithMotion(i, StandardAlphaTest(i)); }
MaterialMotionOut PSTexturedMotion(MaterialOut i) { return WithMotion(i, TexturedLit(i)); }
MaterialMotionOut PSUnlitMotion(MaterialOut i) { return WithMotion(i, Unlit(i)); }
MaterialMotionOut PSFlatMotion(MaterialOut i) { return WithMotion(i, Flat(i)); }
