// The ambient occlusion's pixel programs: the input processing, the
// occlusion and the upsampling drawn over a target of the pass's size, each
// pixel what the matching compute program's thread computes
// (aofx.hlsli). The stage draws them where its implementation word asks
// for the pixel versions.
//
// The input processing keeps the compute program's views, written from
// the pixel program; the colour target (the layer's occlusion, which the
// next pass writes whole) only sizes the draw and takes no write.
#define AOFX_INPUT_VIEW u1
#define AOFX_INPUT_ARRAY_VIEW u2
#include "aofx.hlsli"
#include "quad.hlsli"

void PSAofxDeinterleave(QuadOut i) {
    const uint2 p = uint2(i.position.xy);
    if (all(p < inLayerSize)) Deinterleave(p);
}

float PSAofxOcclusion(QuadOut i) : SV_Target { return StandardOcclusion(uint2(i.position.xy)); }

// Layer pixel p is texel p / d of slice p mod d.
float PSAofxOcclusionDeinterleaved(QuadOut i) : SV_Target {
    const uint2 p = uint2(i.position.xy);
    const uint d = Factor(aoLayerSize.x, aoDeinterleavedSize.x);
    return SliceOcclusion(p / d, p % d, d);
}

// A reduced layer at the view's size, without the blur the compute
// upsampling takes along.
float PSAofxUpsample(QuadOut i) : SV_Target { return UpsampledAt(uint2(i.position.xy), 1); }
