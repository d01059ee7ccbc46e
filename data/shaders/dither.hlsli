// A 4 x 4 ordered pattern over the screen: a share a of the pixels passes
// a < Dither(position), spread evenly, none at 0 and all at 1. What the
// scene's passes draw without blending fades this way.
float Dither(float2 position) {
    const uint2 p = uint2(position) & 3;
    const uint bayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    return (bayer[p.y * 4 + p.x] + 0.5) / 16;
}
