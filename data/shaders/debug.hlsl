// Debug drawing's lines: world positions with a colour each, drawn over the
// final image as they are. The lines' groups bind the view's constants at
// slot 1; their first rows are the camera's view-projection.
cbuffer debugCamera : register(b1) {
    row_major float4x4 debugViewProjection;
};

struct LineIn {
    float3 position : POSITION;
    float3 colour : COLOR;
};
struct LineOut {
    float4 position : SV_Position;
    float3 colour : COLOR;
};

LineOut VSDebugLine(LineIn i) {
    LineOut o;
    o.position = mul(float4(i.position, 1), debugViewProjection);
    o.colour = i.colour;
    return o;
}

float4 PSDebugLine(LineOut i) : SV_Target { return float4(i.colour, 1); }
