#include "quad.hlsli"

QuadOut VSQuad(uint id : SV_VertexID) { return QuadVertex(id); }

// The post chain's plain copy of its source.
Texture2D source : register(t0);
SamplerState sourceSampler : register(s0);
float4 PSCopy(QuadOut i) : SV_Target { return source.Sample(sourceSampler, i.uv); }
