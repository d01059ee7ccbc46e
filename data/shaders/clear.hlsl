// The compute clear: every texel of the written target to one colour.
cbuffer cb_clear : register(b1) {
    float4 clearColour;
};
RWTexture2D<float4> clearTarget : register(u0);

[numthreads(8, 8, 1)] void CSClear(uint3 id : SV_DispatchThreadID) {
    uint width, height;
    clearTarget.GetDimensions(width, height);
    if (all(id.xy < uint2(width, height))) clearTarget[id.xy] = clearColour;
}
