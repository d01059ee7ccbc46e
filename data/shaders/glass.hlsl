// The glass: translucent, its colour the material's lit diffuse and its
// opacity the diffuse's alpha, drawn only by the transparency stage's
// passes (weighted blending, or the fragment lists' counting and
// collection), never into the opaque scene.
#include "material.hlsl"
#include "oit.hlsli"

float4 GlassColour(MaterialOut i) { return float4(Lit(i, diffuse.rgb), diffuse.a); }

// Weighted blending: the weight falls with the distance, so nearer glass
// counts for more where layers overlap.
struct WbOut {
    float4 accumulated : SV_Target0;
    float4 revealage : SV_Target1;
    float4 delta : SV_Target2;
};
WbOut PSGlassWbCollect(MaterialOut i) {
    const float4 c = GlassColour(i);
    const float d = length(cameraPosition.xyz - i.world);
    const float w = c.a * clamp(0.03 / (1e-5 + pow(d / 200, 4)), 1e-2, 3e3);
    WbOut o;
    o.accumulated = float4(c.rgb * c.a, c.a) * w;
    o.revealage = c.aaaa;
    o.delta = 0;
    return o;
}
float4 PSGlassWbRevealage(MaterialOut i) : SV_Target { return diffuse.aaaa; }

// Fragment lists: one unit a layer, then each fragment into its pixel's
// next node. Early depth: a fragment behind the scene is neither counted
// (the counting pass tests depth too) nor collected.
float4 PSGlassCount(MaterialOut i) : SV_Target { return 1.0 / kOitMaxLayers; }

RWTexture2D<uint> glassIndex : register(u1);
RWStructuredBuffer<OitNode> glassNodes : register(u3);
[earlydepthstencil] void PSGlassCollect(MaterialOut i) {
    uint next;
    InterlockedAdd(glassIndex[uint2(i.position.xy)], 1, next);
    uint budget, stride;
    glassNodes.GetDimensions(budget, stride);
    if ((next & kOitNoRange) || next >= budget) return;
    glassNodes[next] = OitPack(GlassColour(i), i.position.z);
}
