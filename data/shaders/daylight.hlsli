// The clear day the sample content is lit by, in the scene's HDR units:
// the sky's gradient and the sun that the materials share.
static const float3 kHorizonRadiance = float3(5.0, 6.5, 8.0);
static const float3 kZenithRadiance = float3(1.2, 2.6, 7.5);
static const float3 kSunRadiance = float3(6.0, 5.0, 3.5);
