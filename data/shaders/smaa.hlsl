// Morphological anti-aliasing in its three steps, and the temporal resolve.
// Edges: a pixel marks its left (r) and top (g) border where the luma, the
// colour or the depth changes past the threshold and the change is not
// much weaker than its neighbours' (those pixels carry the edge). Weights:
// along each marked border the edge line is followed both ways to its ends,
// the crossing edges there give its shape, and the area table says how much
// of this pixel and of its neighbour across the line the true edge covers.
// Blending: each pixel mixes with its neighbours across its strongest edge
// by those weights. Resolve: this frame's image with the last, reprojected
// by the motion and kept inside this frame's neighbourhood.
#include "quad.hlsli"

cbuffer smaa : register(b0) {
    float4 subsampleIndices;
    float velocityWeight;
    float boxClamping;
    float predicationStrength;
    float accumulationStrength;
    float threshold;  // 0: the preset's
    float maxSearchSteps;
    float maxSearchStepsDiagonal;
    float cornerRounding;
    float colorWeight;
    float jitterX;
    float jitterY;
    float zero0;
    float4 zero1;
};
Texture2D colour : register(t0);
Texture2D history : register(t2);
Texture2D<float> depth : register(t4);
Texture2D velocity : register(t5);
Texture2D area : register(t6);
Texture2D edges : register(t8);
Texture2D weights : register(t9);
SamplerState linearSampler : register(s0);

// The area table: 16 distances each way per pair of end shapes, 80 rows per
// sub-pixel offset.
static const int kAreaDistances = 16;
static const int kAreaBlock = 80;
static const float kDepthThreshold = 0.01;

int2 Size(Texture2D t) {
    uint w, h;
    t.GetDimensions(w, h);
    return int2(w, h);
}
int2 Clamped(int2 p, int2 size) { return clamp(p, int2(0, 0), size - 1); }
float3 ColourAt(int2 p) { return colour.Load(int3(Clamped(p, Size(colour)), 0)).rgb; }
float LumaAt(int2 p) { return dot(ColourAt(p), float3(0.2126, 0.7152, 0.0722)); }
float Threshold() { return threshold > 0 ? threshold : 0.1; }

// Marks the borders whose change passes the threshold, then drops those
// much weaker than the largest change around them.
float2 Edges(float2 d, float4 around) {
    float2 e = step(Threshold(), d);
    const float most = max(max(d.x, d.y), max(max(around.x, around.y), max(around.z, around.w)));
    e *= step(most, 2 * d);
    return e;
}

float2 PSSmaaLumaEdges(QuadOut i) : SV_Target {
    const int2 p = int2(i.position.xy);
    const float l = LumaAt(p), left = LumaAt(p + int2(-1, 0)), top = LumaAt(p + int2(0, -1));
    const float4 around = abs(float4(l - LumaAt(p + int2(1, 0)), l - LumaAt(p + int2(0, 1)),
                                     left - LumaAt(p + int2(-2, 0)), top - LumaAt(p + int2(0, -2))));
    const float2 e = Edges(abs(l - float2(left, top)), around);
    if (dot(e, 1) == 0) discard;
    return e;
}

float Difference(float3 a, float3 b) {
    const float3 d = abs(a - b);
    return max(d.r, max(d.g, d.b));
}

float2 PSSmaaColorEdges(QuadOut i) : SV_Target {
    const int2 p = int2(i.position.xy);
    const float3 c = ColourAt(p), left = ColourAt(p + int2(-1, 0)), top = ColourAt(p + int2(0, -1));
    const float4 around = float4(Difference(c, ColourAt(p + int2(1, 0))), Difference(c, ColourAt(p + int2(0, 1))),
                                 Difference(left, ColourAt(p + int2(-2, 0))),
                                 Difference(top, ColourAt(p + int2(0, -2))));
    const float2 e = Edges(float2(Difference(c, left), Difference(c, top)), around);
    if (dot(e, 1) == 0) discard;
    return e;
}

float DepthAt(int2 p) {
    uint w, h;
    depth.GetDimensions(w, h);
    return depth.Load(int3(clamp(p, int2(0, 0), int2(w, h) - 1), 0));
}

float2 PSSmaaDepthEdges(QuadOut i) : SV_Target {
    const int2 p = int2(i.position.xy);
    const float d = DepthAt(p);
    const float2 e = step(kDepthThreshold, abs(d - float2(DepthAt(p + int2(-1, 0)), DepthAt(p + int2(0, -1)))));
    if (dot(e, 1) == 0) discard;
    return e;
}

float2 EdgesAt(int2 p) { return edges.Load(int3(Clamped(p, Size(edges)), 0)).rg; }

// How many pixels past p the border marked in the channel runs on.
int Run(int2 p, int2 step, int channel) {
    const int steps = int(clamp(maxSearchSteps, 1, 64));
    int n = 0;
    for (int k = 1; k <= steps; ++k) {
        if (EdgesAt(p + step * k)[channel] < 0.5) break;
        n = k;
    }
    return n;
}

// The end shape as the area table takes it: 1 a crossing edge on this
// pixel's side of the line, 3 on the other side, 4 both.
int EndShape(float2 near, float2 far, int channel) {
    return (near[channel] > 0.5 ? 1 : 0) + (far[channel] > 0.5 ? 3 : 0);
}

// The share of this pixel (x) and of its neighbour across the line (y)
// that the other side covers.
float2 Coverage(int e1, int e2, int before, int after) {
    const int offset = int(subsampleIndices.x) % 7;
    const int2 at = int2(e1 * kAreaDistances + min(before, kAreaDistances - 1),
                         offset * kAreaBlock + e2 * kAreaDistances + min(after, kAreaDistances - 1));
    const float2 a = area.Load(int3(at, 0)).rg;
    return float2(a.g, a.r);
}

// r: this pixel towards the one above, g: the one above towards this;
// b: this pixel towards the one on the left, a: that one towards this.
float4 PSSmaaWeights(QuadOut i) : SV_Target {
    const int2 p = int2(i.position.xy);
    const float2 e = EdgesAt(p);
    float4 w = 0;
    if (e.g > 0.5) {
        const int left = Run(p, int2(-1, 0), 1), right = Run(p, int2(1, 0), 1);
        const int2 first = p - int2(left, 0), last = p + int2(right + 1, 0);
        const int e1 = EndShape(EdgesAt(first), EdgesAt(first + int2(0, -1)), 0);
        const int e2 = EndShape(EdgesAt(last), EdgesAt(last + int2(0, -1)), 0);
        w.rg = Coverage(e1, e2, left, right);
    }
    if (e.r > 0.5) {
        const int up = Run(p, int2(0, -1), 0), down = Run(p, int2(0, 1), 0);
        const int2 first = p - int2(0, up), last = p + int2(0, down + 1);
        const int e1 = EndShape(EdgesAt(first), EdgesAt(first + int2(-1, 0)), 1);
        const int e2 = EndShape(EdgesAt(last), EdgesAt(last + int2(-1, 0)), 1);
        w.ba = Coverage(e1, e2, up, down);
    }
    return w;
}

float4 WeightsAt(int2 p) { return weights.Load(int3(Clamped(p, Size(weights)), 0)); }

float4 PSSmaaBlending(QuadOut i) : SV_Target {
    const int2 p = int2(i.position.xy);
    const float4 c = colour.Load(int3(Clamped(p, Size(colour)), 0));
    const float4 own = WeightsAt(p);
    const float toUp = own.r, toDown = WeightsAt(p + int2(0, 1)).g;
    const float toLeft = own.b, toRight = WeightsAt(p + int2(1, 0)).a;
    const float across = max(toUp, toDown), along = max(toLeft, toRight);
    if (across + along == 0) return c;
    float2 share;
    int2 a, b;
    if (across >= along) {
        share = float2(toUp, toDown);
        a = int2(0, -1);
        b = int2(0, 1);
    } else {
        share = float2(toLeft, toRight);
        a = int2(-1, 0);
        b = int2(1, 0);
    }
    share /= max(1, share.x + share.y);
    const float3 mixed =
        c.rgb * (1 - share.x - share.y) + ColourAt(p + a) * share.x + ColourAt(p + b) * share.y;
    return float4(mixed, c.a);
}

// The last frame's image where this pixel was, kept within this frame's
// 3 x 3 neighbourhood by the box clamping, and taking less of the last
// frame the faster the pixel moves.
float4 PSSmaaResolve(QuadOut i) : SV_Target {
    const int2 p = int2(i.position.xy);
    const float4 c = colour.Load(int3(Clamped(p, Size(colour)), 0));
    const float2 v = velocity.SampleLevel(linearSampler, i.uv, 0).rg;
    float4 last = history.SampleLevel(linearSampler, i.uv - v, 0);
    float3 lo = c.rgb, hi = c.rgb;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            const float3 n = ColourAt(p + int2(x, y));
            lo = min(lo, n);
            hi = max(hi, n);
        }
    last.rgb = lerp(last.rgb, clamp(last.rgb, lo, hi), saturate(boxClamping));
    const float moved = length(v * float2(Size(colour)));
    const float keep = 0.5 * saturate(1 - moved / max(velocityWeight, 1e-3));
    return lerp(c, last, keep);
}
