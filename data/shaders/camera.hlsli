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
#include "daylight.hlsli"

float3 SunDirection() { return normalize(sunDirection.xyz); }
