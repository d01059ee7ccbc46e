// The final image rescaled to the back buffer's size: Catmull-Rom
// interpolation of the 4 x 4 texels around each pixel, sharper than a
// bilinear stretch; at the same size it returns the image unchanged.
#include "quad.hlsli"

Texture2D source : register(t0);

float4 CatmullRom(float t) {
    return float4(t * (-0.5 + t * (1 - 0.5 * t)), 1 + t * t * (-2.5 + 1.5 * t), t * (0.5 + t * (2 - 1.5 * t)),
                  t * t * (-0.5 + 0.5 * t));
}

float4 PSRescale(QuadOut i) : SV_Target {
    uint w, h;
    source.GetDimensions(w, h);
    const int2 size = int2(w, h);
    const float2 at = i.uv * float2(size) - 0.5;
    const float2 base = floor(at);
    const float4 wx = CatmullRom(at.x - base.x), wy = CatmullRom(at.y - base.y);
    float4 sum = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int2 p = clamp(int2(base) + int2(x - 1, y - 1), int2(0, 0), size - 1);
            sum += wx[x] * wy[y] * source.Load(int3(p, 0));
        }
    return max(sum, 0);
}
