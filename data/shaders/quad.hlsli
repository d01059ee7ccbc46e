// The screen passes' vertices, made from the vertex index whatever is
// bound: one triangle over the whole screen, uv (0, 0) at the top-left,
// counter-clockwise on screen as the device's rasteriser states take their
// fronts. Both draws the passes make are covered: the triangle of three
// vertices, and the strip of four whose second triangle lies wholly off
// screen.
struct QuadOut {
    float4 position : SV_Position;
    float2 uv : TEXCOORD0;
};

QuadOut QuadVertex(uint id) {
    QuadOut o;
    o.uv = float2(id & 2, (id << 1) & 2);
    o.position = float4(o.uv.x * 2 - 1, 1 - o.uv.y * 2, 0, 1);
    return o;
}
