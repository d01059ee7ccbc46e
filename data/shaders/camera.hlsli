// The view's frame constants, bound at slot 0 for every pass of a view.
cbuffer camera : register(b0) {
    row_major float4x4 viewProjection;
    row_major float4x4 inverseViewProjection;
    row_major float4x4 previousViewProjection;
    row_major float4x4 projection;
    row_major float4x4 inverseProjection;
    row_major float4x4 view;
    float4 cameraPosition;
    float4 depthParams;
    float4 viewportScaleOffset;
    float4 sunDirection;
    float4 sunColour;
    float4 timeParams;
    float4 pulseParams;  // cos(5t), cos(20t), the HDR interface factor, the view index
};

// The clear day the sample content is lit by, in the scene's HDR units:
// the sky's gradient and the sun that the materials share.
static const float3 kHorizonRadiance = float3(5.0, 6.5, 8.0);
static const float3 kZenithRadiance = float3(1.2, 2.6, 7.5);
static const float3 kSunRadiance = float3(6.0, 5.0, 3.5);

float3 SunDirection() { return normalize(sunDirection.xyz); }
