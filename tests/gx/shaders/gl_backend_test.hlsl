// Programs of the GL back end's tests: flat colour, a tint from a constant
// buffer, and a sampled texture.
cbuffer Tint : register(b1) {
    float4 tint;
};
Texture2D picture : register(t2);
SamplerState pictureSampler : register(s2);

struct ColourIn {
    float3 position : POSITION;
    float4 colour : COLOR;
};
struct ColourOut {
    float4 position : SV_Position;
    float4 colour : COLOR;
};
ColourOut VSColour(ColourIn i) {
    ColourOut o;
    o.position = float4(i.position, 1);
    o.colour = i.colour;
    return o;
}
float4 PSColour(ColourOut i) : SV_Target { return i.colour; }
float4 PSTint(ColourOut i) : SV_Target { return i.colour * tint; }
// A define the content tool knows the values of.
#ifndef TINT_MODE
#define TINT_MODE 0
#endif
float4 PSTintMode(ColourOut i) : SV_Target {
#if TINT_MODE == 1
    return i.colour * tint;
#else
    return i.colour;
#endif
}

struct TextureIn {
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
};
struct TextureOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};
TextureOut VSTexture(TextureIn i) {
    TextureOut o;
    o.position = float4(i.position, 0.5, 1);
    o.uv = i.uv;
    return o;
}
float4 PSTexture(TextureOut i) : SV_Target { return picture.Sample(pictureSampler, i.uv); }
float4 PSTextureLevel1(TextureOut i) : SV_Target { return picture.SampleLevel(pictureSampler, i.uv, 1); }
// The pixel's own position, to show rows count down from the top.
float4 PSPosition(TextureOut i) : SV_Target { return float4(i.position.xy / 255.0, 0, 1); }

// Each thread writes base + its index squared.
cbuffer Fill : register(b0) {
    uint base;
};
RWStructuredBuffer<uint> filled : register(u1);
[numthreads(4, 1, 1)] void CSFill(uint3 id : SV_DispatchThreadID) { filled[id.x] = base + id.x * id.x; }

// Typed buffers read through their views' formats, written through a typed
// view's: each thread one element of each, as three texels.
Buffer<float4> typedFloats : register(t0);
Buffer<float4> typedUnorm : register(t1);
Buffer<uint2> typedPairs : register(t2);
RWBuffer<float4> typedOut : register(u0);
[numthreads(4, 1, 1)] void CSReadTyped(uint3 id : SV_DispatchThreadID) {
    typedOut[id.x * 3] = typedFloats[id.x];
    typedOut[id.x * 3 + 1] = typedUnorm[id.x];
    typedOut[id.x * 3 + 2] = float4(typedPairs[id.x], 0, 0);
}

// A multisampled depth texture's four samples of this pixel.
Texture2DMS<float> depthSamples : register(t0);
float4 PSDepthSamples(TextureOut i) : SV_Target {
    const int2 p = int2(i.position.xy);
    return float4(depthSamples.Load(p, 0), depthSamples.Load(p, 1), depthSamples.Load(p, 2), depthSamples.Load(p, 3));
}

// Each thread writes its texel's position as colour and adds its index to
// the count there.
RWTexture2D<float4> written : register(u0);
RWTexture2D<uint> counted : register(u2);
[numthreads(4, 4, 1)] void CSTexels(uint3 id : SV_DispatchThreadID) {
    written[id.xy] = float4(id.x / 15.0, id.y / 15.0, 0, 1);
    counted[id.xy] = counted[id.xy] + id.x + 16 * id.y;
}

// A texture's bytes as its integer view loads them.
Texture2D<uint4> rawTexels : register(t3);
float4 PSRaw(TextureOut i) : SV_Target { return rawTexels.Load(int3(i.position.xy, 0)) / 255.0; }

// A point grown into a square half a screen wide around it.
[maxvertexcount(4)] void GSSquare(point ColourOut p[1], inout TriangleStream<ColourOut> strip) {
    const float2 corners[4] = {float2(-0.5, 0.5), float2(0.5, 0.5), float2(-0.5, -0.5), float2(0.5, -0.5)};
    for (uint i = 0; i < 4; ++i) {
        ColourOut o = p[0];
        o.position.xy += corners[i] * o.position.w;
        strip.Append(o);
    }
}

// A triangle cut into smaller ones, each of the patch's colour, in the
// plane its corners span.
struct PatchConstants {
    float edges[3] : SV_TessFactor;
    float inside : SV_InsideTessFactor;
};
PatchConstants HSConstants(InputPatch<ColourOut, 3> patch) {
    PatchConstants c;
    c.edges[0] = c.edges[1] = c.edges[2] = 4;
    c.inside = 4;
    return c;
}
[domain("tri")] [partitioning("integer")] [outputtopology("triangle_cw")] [outputcontrolpoints(3)]
[patchconstantfunc("HSConstants")] ColourOut HSPass(InputPatch<ColourOut, 3> patch,
                                                    uint i : SV_OutputControlPointID) {
    return patch[i];
}
[domain("tri")] ColourOut DSTriangle(PatchConstants c, float3 at : SV_DomainLocation,
                                     const OutputPatch<ColourOut, 3> patch) {
    ColourOut o;
    o.position = at.x * patch[0].position + at.y * patch[1].position + at.z * patch[2].position;
    o.colour = patch[0].colour;
    return o;
}

// Each pixel drawn marks its texel and counts itself, besides its colour.
RWTexture2D<uint> marked : register(u1);
RWStructuredBuffer<uint> drawnPixels : register(u2);
float4 PSMarkAndCount(ColourOut i) : SV_Target {
    marked[uint2(i.position.xy)] = 7;
    InterlockedAdd(drawnPixels[0], 1);
    return i.colour;
}

// Each thread takes an element through the view's hidden counter and
// appends its index to a second view.
RWStructuredBuffer<uint> taken : register(u1);
AppendStructuredBuffer<uint> appended : register(u3);
[numthreads(4, 1, 1)] void CSTakeAndAppend(uint3 id : SV_DispatchThreadID) {
    taken[taken.IncrementCounter()] = 100 + id.x;
    appended.Append(id.x);
}

// Each pixel drawn appends its position to the view at u1.
AppendStructuredBuffer<uint> drawnAt : register(u1);
float4 PSAppendPixel(ColourOut i) : SV_Target {
    drawnAt.Append(uint(i.position.x) + 256 * uint(i.position.y));
    return i.colour;
}

// A structured buffer's shader view, read: its sixth and seventh elements
// as red and green, over 255.
StructuredBuffer<uint> readElements : register(t2);
float4 PSReadElements(ColourOut i) : SV_Target { return float4(readElements[5] / 255.0, readElements[6] / 255.0, 0, 1); }

// One register read as each kind of texture a program may declare there,
// sampled off the texture's edge through a sampler with a white border:
// what a slot left empty gives back.
SamplerState edgeSampler : register(s5);
Texture1D empty1D : register(t5);
Texture1DArray empty1DArray : register(t5);
Texture2D empty2D : register(t5);
Texture2DArray empty2DArray : register(t5);
TextureCube emptyCube : register(t5);
TextureCubeArray emptyCubeArray : register(t5);
Texture3D empty3D : register(t5);
Texture2DMS<float4> empty2DMS : register(t5);
Texture2DMSArray<float4> empty2DMSArray : register(t5);
Buffer<float4> emptyBuffer : register(t5);
float4 PSEmpty1D(TextureOut i) : SV_Target { return empty1D.Sample(edgeSampler, i.uv.x + 2); }
float4 PSEmpty1DArray(TextureOut i) : SV_Target { return empty1DArray.Sample(edgeSampler, float2(i.uv.x + 2, 0)); }
float4 PSEmpty2D(TextureOut i) : SV_Target { return empty2D.Sample(edgeSampler, i.uv + 2); }
float4 PSEmpty2DArray(TextureOut i) : SV_Target { return empty2DArray.Sample(edgeSampler, float3(i.uv + 2, 0)); }
float4 PSEmptyCube(TextureOut i) : SV_Target { return emptyCube.Sample(edgeSampler, float3(i.uv * 2 - 1, 1)); }
float4 PSEmptyCubeArray(TextureOut i) : SV_Target {
    return emptyCubeArray.Sample(edgeSampler, float4(i.uv * 2 - 1, 1, 0));
}
float4 PSEmpty3D(TextureOut i) : SV_Target { return empty3D.Sample(edgeSampler, float3(i.uv + 2, 0.5)); }
float4 PSEmpty2DMS(TextureOut i) : SV_Target { return empty2DMS.Load(int2(0, 0), 0); }
float4 PSEmpty2DMSArray(TextureOut i) : SV_Target { return empty2DMSArray.Load(int3(0, 0, 0), 0); }
float4 PSEmptyBuffer(TextureOut i) : SV_Target { return emptyBuffer.Load(0); }
