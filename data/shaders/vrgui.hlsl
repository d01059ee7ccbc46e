// The headset's GUI: the GUI texture on one quad in front of the eye,
// placed by the "vrgui" constants (the head's position, then its right, up
// and forward axes scaled by the quad's half width, half height and
// distance), drawn premultiplied over the eye's final image.
#include "camera.hlsli"

cbuffer vrgui : register(b1) {
    float4 guiOrigin;
    float4 guiRight;
    float4 guiUp;
    float4 guiForward;
};
Texture2D gui : register(t0);
SamplerState guiSampler : register(s0);

struct GuiOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

// The strip's four corners from the vertex index: top-left, bottom-left,
// top-right, bottom-right.
GuiOut VSVrGui(uint id : SV_VertexID) {
    GuiOut o;
    o.uv = float2(id >> 1, id & 1);
    const float2 corner = float2(o.uv.x * 2 - 1, 1 - o.uv.y * 2);
    const float3 p = guiOrigin.xyz + guiForward.xyz + guiRight.xyz * corner.x + guiUp.xyz * corner.y;
    o.position = mul(float4(p, 1), viewProjection);
    return o;
}

float4 PSVrGui(GuiOut i) : SV_Target { return gui.Sample(guiSampler, i.uv); }
