// Contrast-adaptive sharpening: each pixel pushed away from its four
// neighbours by a weight that follows how much headroom its 3 x 3
// neighbourhood leaves (less where it is already near black or white, or
// contrasty), so edges gain contrast without ringing and flat regions stay
// as they are. One thread a pixel, 16 x 16 a group.
cbuffer sharpen : register(b0) {
    float2 scale;   // input over output size
    float2 offset;  // half-pixel offsets
    float sharp;    // -1 / lerp(8, 5, sharpness)
    uint sharpHalf;
    float eight;
    uint zero;
};
Texture2D source : register(t0);
RWTexture2D<float4> destination : register(u0);

float3 At(int2 p, int2 size) { return source.Load(int3(clamp(p, int2(0, 0), size - 1), 0)).rgb; }

[numthreads(16, 16, 1)] void CSCasSharpen(uint3 id : SV_DispatchThreadID) {
    uint w, h;
    destination.GetDimensions(w, h);
    if (id.x >= w || id.y >= h) return;
    uint sw, sh;
    source.GetDimensions(sw, sh);
    const int2 size = int2(sw, sh);
    const int2 p = int2(float2(id.xy) * scale + offset);
    const float3 c = At(p, size);
    const float3 n = At(p + int2(0, -1), size), s = At(p + int2(0, 1), size);
    const float3 e = At(p + int2(1, 0), size), wst = At(p + int2(-1, 0), size);
    const float3 lo = min(min(min(n, s), min(e, wst)), c), hi = max(max(max(n, s), max(e, wst)), c);
    // The diagonals widen the range, so a lone diagonal line is not overdone.
    const float3 lo2 = min(lo, min(min(At(p + int2(-1, -1), size), At(p + int2(1, -1), size)),
                                   min(At(p + int2(-1, 1), size), At(p + int2(1, 1), size))));
    const float3 hi2 = max(hi, max(max(At(p + int2(-1, -1), size), At(p + int2(1, -1), size)),
                                   max(At(p + int2(-1, 1), size), At(p + int2(1, 1), size))));
    const float3 low = lo + lo2, high = hi + hi2;
    const float3 amount = sqrt(saturate(min(low, 2 - high) / max(high, 1e-5)));
    const float3 weight = amount * sharp;
    const float3 sharpened = (c + weight * (n + s + e + wst)) / (1 + 4 * weight);
    destination[id.xy] = float4(saturate(sharpened), 1);
}
