// The developer GUI's and the markup's triangles: positions in pixels
// (y down), turned into the target's clip space by its inverse size.
cbuffer ImGuiConstants : register(b0) {
    float2 imguiInverseSize;
};
cbuffer MarkupConstants : register(b2) {
    float4 markupInverseSize;  // 1 / width, 1 / height, 0, 0
};
Texture2D source : register(t0);
SamplerState sourceSampler : register(s0);

struct UiOut {
    float4 position : SV_Position;
    float4 colour : COLOR;
    float2 uv : TEXCOORD0;
};

float4 PixelsToClip(float2 pixels, float2 inverseSize) {
    const float2 unit = pixels * inverseSize;
    return float4(unit.x * 2 - 1, 1 - unit.y * 2, 0, 1);
}

struct ImGuiIn {
    float2 position : POSITION;
    float2 uv : TEXCOORD0;
    float4 colour : COLOR;
};
UiOut VSImGui(ImGuiIn i) {
    UiOut o;
    o.position = PixelsToClip(i.position, imguiInverseSize);
    o.colour = i.colour;
    o.uv = i.uv;
    return o;
}

struct MarkupIn {
    float2 position : POSITION;
    float4 colour : COLOR;
    float2 uv : TEXCOORD0;
};
UiOut VSMarkup(MarkupIn i) {
    UiOut o;
    o.position = PixelsToClip(i.position, markupInverseSize.xy);
    o.colour = i.colour;
    o.uv = i.uv;
    return o;
}

float4 PSPlain(UiOut i) : SV_Target { return i.colour; }
float4 PSTextured(UiOut i) : SV_Target { return i.colour * source.Sample(sourceSampler, i.uv); }
// The developer GUI's only texture is its glyph atlas, alpha only (its
// colour reads 0): the glyphs take the vertex colour.
float4 PSImGui(UiOut i) : SV_Target { return i.colour * float4(1, 1, 1, source.Sample(sourceSampler, i.uv).a); }
