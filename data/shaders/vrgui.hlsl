// The headset's GUI: the GUI texture on one quad in the world before the
// eye, placed by its constants (the camera's position and its frame's axes,
// scaled to the quad's half size and its distance), over the final image.
#include "camera.hlsli"

cbuffer vrgui : register(b1) {
    float4 guiOrigin;
    float4 guiAxisX;  // half width
    float4 guiAxisY;  // half height
    float4 guiAxisZ;  // to the quad's centre
};
Texture2D gui : register(t0);
SamplerState guiSampler : register(s0);

struct GuiOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

// The strip's corners from the vertex index, as the HUD's quad takes them.
GuiOut VSVrGui(uint id : SV_VertexID) {
    GuiOut o;
    o.uv = float2(id >> 1, id & 1);
    const float2 corner = float2(o.uv.x * 2 - 1, 1 - o.uv.y * 2);
    const float3 p = guiOrigin.xyz + guiAxisZ.xyz + guiAxisX.xyz * corner.x + guiAxisY.xyz * corner.y;
    o.position = mul(float4(p, 1), viewProjection);
    return o;
}

// The GUI is drawn premultiplied: the pass blends it One / InvSrcAlpha.
float4 PSVrGui(GuiOut i) : SV_Target { return gui.Sample(guiSampler, i.uv); }
