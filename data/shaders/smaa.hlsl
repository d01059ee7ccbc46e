// Morphological anti-aliasing in its three steps, and the temporal resolve.
// Edges: a pixel marks its left (r) and top (g) border where the luma, the
// colour or the depth changes past the threshold and the change is not
// much weaker than its neighbours' (those pixels carry the edge); with
// predication the threshold is raised within a surface and lowered where
// the depth steps. Weights: diagonal lines first, then along each marked
// border the edge line is followed both ways to its ends, two pixels a
// fetch (one bilinear read of two pixels' edges, which the search table
// turns into how far the line goes on), the crossing edges there give its
// shape, the area table says how much of this pixel and of its neighbour
// across the line the true edge covers, and corners are kept sharper.
// Blending: each pixel mixes with its neighbours across its strongest edge
// by those weights. Resolve: this frame's image, taken back from its
// jitter, with the last, reprojected by the motion, kept inside this
// frame's neighbourhood and trusted less the faster the pixel moves and
// the further the last frame lay outside that neighbourhood.
//
// The programs' options are defines, one program per option set the stage
// draws with: SMAA_PRESET 0 Low, 1 Medium, 2 High, 3 Ultra (SMAA's quality
// settings), 4 Custom (the stage's constants); SMAA_PREDICATION;
// SMAA_FILTER 0 velocity only, 1 RGB box, 2 YCoCg box; SMAA_ACCUMULATION.
#include "quad.hlsli"

#ifndef SMAA_PRESET
#define SMAA_PRESET 0
#endif
#ifndef SMAA_FILTER
#define SMAA_FILTER 1
#endif

cbuffer smaa : register(b0) {
    float4 subsampleIndices;
    float velocityWeight;
    float boxClamping;
    float predicationStrength;
    float accumulationStrength;
    float threshold;  // Custom's
    float maxSearchSteps;
    float maxSearchStepsDiagonal;
    float cornerRounding;
    float colorWeight;
    float jitterX;  // the frame's jitter in uv, x then y
    float jitterY;
    float zero0;
    float4 zero1;
};
Texture2D colour : register(t0);
Texture2D history : register(t2);
Texture2D<float> depth : register(t4);
Texture2D velocity : register(t5);
Texture2D area : register(t6);
Texture2D<float> searchTable : register(t7);
Texture2D edges : register(t8);
Texture2D weights : register(t9);
SamplerState linearSampler : register(s0);

// The area table: 16 distances each way per pair of orthogonal end shapes,
// then, from column 80, 20 per pair of diagonal ones; 80 rows per sub-pixel
// offset.
static const int kAreaDistances = 16;
static const int kAreaDiagonalDistances = 20;
static const int kAreaBlock = 80;

// The presets: threshold, orthogonal search steps (two pixels each),
// diagonal steps (0: no diagonal lines) and corner rounding (negative: no
// corner detection).
#if SMAA_PRESET == 0
static const float kThreshold = 0.15;
static const int kSearchSteps = 4;
static const int kDiagonalSteps = 0;
static const float kCornerRounding = -1;
#elif SMAA_PRESET == 1
static const float kThreshold = 0.1;
static const int kSearchSteps = 8;
static const int kDiagonalSteps = 0;
static const float kCornerRounding = -1;
#elif SMAA_PRESET == 2
static const float kThreshold = 0.1;
static const int kSearchSteps = 16;
static const int kDiagonalSteps = 8;
static const float kCornerRounding = 25;
#elif SMAA_PRESET == 3
static const float kThreshold = 0.05;
static const int kSearchSteps = 32;
static const int kDiagonalSteps = 16;
static const float kCornerRounding = 25;
#endif

float Threshold() {
#if SMAA_PRESET == 4
    return threshold;
#else
    return kThreshold;
#endif
}
int SearchSteps() {
#if SMAA_PRESET == 4
    return int(clamp(maxSearchSteps, 1, 64));
#else
    return kSearchSteps;
#endif
}
// The table's diagonal distances end at 19.
int DiagonalSteps() {
#if SMAA_PRESET == 4
    return int(clamp(maxSearchStepsDiagonal, 0, kAreaDiagonalDistances));
#else
    return kDiagonalSteps;
#endif
}
float CornerRounding() {
#if SMAA_PRESET == 4
    return cornerRounding;
#else
    return kCornerRounding;
#endif
}

int2 Size(Texture2D t) {
    uint w, h;
    t.GetDimensions(w, h);
    return int2(w, h);
}
int2 Clamped(int2 p, int2 size) { return clamp(p, int2(0, 0), size - 1); }
float3 ColourAt(int2 p) { return colour.Load(int3(Clamped(p, Size(colour)), 0)).rgb; }
float LumaAt(int2 p) { return dot(ColourAt(p), float3(0.2126, 0.7152, 0.0722)); }

float DepthAt(int2 p) {
    uint w, h;
    depth.GetDimensions(w, h);
    return depth.Load(int3(clamp(p, int2(0, 0), int2(w, h) - 1), 0));
}

#ifdef SMAA_PREDICATION
// The depth steps where it changes by more than this share between two
// pixels (the depth is reversed, so the share is that of the distance).
static const float kPredicationStep = 0.05;
static const float kPredicationScale = 2.0;
#endif

// The threshold of the left (x) and top (y) borders of p: with predication
// twice the threshold, less by the predication strength across a depth step.
float2 EdgeThreshold(int2 p) {
#ifdef SMAA_PREDICATION
    const float d = DepthAt(p);
    const float2 n = float2(DepthAt(p + int2(-1, 0)), DepthAt(p + int2(0, -1)));
    const float2 stepped = step(kPredicationStep, abs(d - n) / max(max(d, n), 1e-6));
    return kPredicationScale * Threshold() * (1 - predicationStrength * stepped);
#else
    return Threshold();
#endif
}

// Marks the borders whose change passes the threshold, then drops those
// much weaker than the largest change around them.
float2 Edges(float2 d, float4 around, float2 t) {
    float2 e = step(t, d) * step(1e-6, d);
    const float most = max(max(d.x, d.y), max(max(around.x, around.y), max(around.z, around.w)));
    e *= step(most, 2 * d);
    return e;
}

float2 PSSmaaLumaEdges(QuadOut i) : SV_Target {
    const int2 p = int2(i.position.xy);
    const float l = LumaAt(p), left = LumaAt(p + int2(-1, 0)), top = LumaAt(p + int2(0, -1));
    const float4 around = abs(float4(l - LumaAt(p + int2(1, 0)), l - LumaAt(p + int2(0, 1)),
                                     left - LumaAt(p + int2(-2, 0)), top - LumaAt(p + int2(0, -2))));
    const float2 e = Edges(abs(l - float2(left, top)), around, EdgeThreshold(p));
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
    const float2 e = Edges(float2(Difference(c, left), Difference(c, top)), around, EdgeThreshold(p));
    if (dot(e, 1) == 0) discard;
    return e;
}

// The depth's threshold is a tenth of the colour's.
float2 PSSmaaDepthEdges(QuadOut i) : SV_Target {
    const int2 p = int2(i.position.xy);
    const float d = DepthAt(p);
    const float2 e =
        step(0.1 * Threshold(), abs(d - float2(DepthAt(p + int2(-1, 0)), DepthAt(p + int2(0, -1)))));
    if (dot(e, 1) == 0) discard;
    return e;
}

float2 EdgesAt(int2 p) { return edges.Load(int3(Clamped(p, Size(edges)), 0)).rg; }

// ---- Orthogonal lines --------------------------------------------------------------

// How far to go back after a search's last fetch, from the search table:
// e is the bilinear mix the fetch read (multiples of 1/32), offset 0 for
// searches to the left or up and 0.5 for those to the right or down. The
// table holds 33 columns a direction and the rows of the mixes from 32/32
// down to 17/32 (the lower ones, and the last two columns, hold nothing).
float SearchLength(float2 e, float offset) {
    const int2 at = int2(int(round(32 * e.r)) + (offset > 0 ? 33 : 0), 32 - int(round(32 * e.g)));
    if (at.x > 63 || at.y > 15) return 0;
    return searchTable.Load(int3(at, 0));
}

// The end of the line along the top border, leftwards from uv (a quarter
// pixel left of the centre and an eighth up, so one fetch reads the edges of
// two pixels and of the row above) as far as end; in uv.
float SearchXLeft(float2 uv, float end, float2 rt) {
    float2 e = float2(0, 1);
    while (uv.x > end && e.g > 0.8281 && e.r == 0) {
        e = edges.SampleLevel(linearSampler, uv, 0).rg;
        uv.x -= 2 * rt.x;
    }
    return uv.x + rt.x * (3.25 - (255.0 / 127.0) * SearchLength(e, 0));
}
float SearchXRight(float2 uv, float end, float2 rt) {
    float2 e = float2(0, 1);
    while (uv.x < end && e.g > 0.8281 && e.r == 0) {
        e = edges.SampleLevel(linearSampler, uv, 0).rg;
        uv.x += 2 * rt.x;
    }
    return uv.x - rt.x * (3.25 - (255.0 / 127.0) * SearchLength(e, 0.5));
}
float SearchYUp(float2 uv, float end, float2 rt) {
    float2 e = float2(1, 0);
    while (uv.y > end && e.r > 0.8281 && e.g == 0) {
        e = edges.SampleLevel(linearSampler, uv, 0).rg;
        uv.y -= 2 * rt.y;
    }
    return uv.y + rt.y * (3.25 - (255.0 / 127.0) * SearchLength(e.gr, 0));
}
float SearchYDown(float2 uv, float end, float2 rt) {
    float2 e = float2(1, 0);
    while (uv.y < end && e.r > 0.8281 && e.g == 0) {
        e = edges.SampleLevel(linearSampler, uv, 0).rg;
        uv.y += 2 * rt.y;
    }
    return uv.y - rt.y * (3.25 - (255.0 / 127.0) * SearchLength(e.gr, 0.5));
}

// A crossing edge at a line's end as the table keys it, from the bilinear
// read a quarter pixel towards the other side (0.25: on the far side only,
// 0.75: this pixel's side only, 1: both): 1 this side, 3 the far side, 4
// both.
int EndShape(float mix) {
    const int v = int(round(4 * mix));
    return v == 1 ? 3 : v == 3 ? 1 : v;
}

// The share of this pixel and of its neighbour across the line that the
// other side covers, for ends e1 and e2 at d pixels before and after.
float2 Area(float2 d, float e1, float e2, float offset) {
    const int2 at = int2(EndShape(e1) * kAreaDistances + int(min(d.x, kAreaDistances - 1)),
                         (int(offset) % 7) * kAreaBlock + EndShape(e2) * kAreaDistances +
                             int(min(d.y, kAreaDistances - 1)));
    const float2 a = area.Load(int3(at, 0)).rg;
    return float2(a.g, a.r);
}

// Less blending at a line's end where an edge turns there (a corner of the
// shape, not a step of a slope): by the rounding, at the nearer end.
void HorizontalCorners(inout float2 w, int2 left, int2 right, float2 d) {
    const float rounding = CornerRounding();
    if (rounding < 0) return;
    const float2 nearer = step(d.xy, d.yx);
    const float2 r = (1 - rounding / 100) * nearer / (nearer.x + nearer.y);
    float2 factor = 1;
    factor.x -= r.x * EdgesAt(left + int2(0, 1)).r + r.y * EdgesAt(right + int2(1, 1)).r;
    factor.y -= r.x * EdgesAt(left + int2(0, -2)).r + r.y * EdgesAt(right + int2(1, -2)).r;
    w *= saturate(factor);
}
void VerticalCorners(inout float2 w, int2 top, int2 bottom, float2 d) {
    const float rounding = CornerRounding();
    if (rounding < 0) return;
    const float2 nearer = step(d.xy, d.yx);
    const float2 r = (1 - rounding / 100) * nearer / (nearer.x + nearer.y);
    float2 factor = 1;
    factor.x -= r.x * EdgesAt(top + int2(1, 0)).g + r.y * EdgesAt(bottom + int2(1, 1)).g;
    factor.y -= r.x * EdgesAt(top + int2(-2, 0)).g + r.y * EdgesAt(bottom + int2(-2, 1)).g;
    w *= saturate(factor);
}

// ---- Diagonal lines ------------------------------------------------------------------

// Steps from p along dir while the pixel reached carries both edges of the
// line (the second kind of diagonal takes the next pixel's left edge): the
// steps taken, and whether the last pixel still carried both (no end
// found); last, that pixel's edges.
float2 SearchDiagonal(int2 p, int2 dir, bool second, out float2 last) {
    const int steps = DiagonalSteps();
    float n = -1, both = 1;
    last = 0;
    while (n < steps - 1 && both > 0.9) {
        p += dir;
        n += 1;
        last = second ? float2(EdgesAt(p + int2(1, 0)).r, EdgesAt(p).g) : EdgesAt(p);
        both = dot(last, 0.5);
    }
    return float2(n, both);
}

float2 AreaDiagonal(float2 d, float2 ends, float offset) {
    const int2 e = int2(ends);
    const int2 at = int2(kAreaBlock + e.x * kAreaDiagonalDistances + int(min(d.x, kAreaDiagonalDistances - 1)),
                         (int(offset) % 5) * kAreaBlock + e.y * kAreaDiagonalDistances +
                             int(min(d.y, kAreaDiagonalDistances - 1)));
    return area.Load(int3(at, 0)).rg;
}

// The weights of the diagonal lines through p: zero when there is none.
float2 DiagonalWeights(int2 p, float2 e) {
    float2 w = 0;
    if (DiagonalSteps() <= 0) return w;
    // Down-left to up-right.
    float4 d;
    float2 last;
    if (e.r > 0) {
        d.xz = SearchDiagonal(p, int2(-1, 1), false, last);
        d.x += float(last.y > 0.9);
    } else {
        d.xz = 0;
    }
    d.yw = SearchDiagonal(p, int2(1, -1), false, last);
    if (d.x + d.y > 2) {
        const int2 a = p + int2(-d.x, d.x), b = p + int2(d.y, -d.y);
        const float4 c = float4(EdgesAt(a + int2(-1, 0)).g, EdgesAt(a).r, EdgesAt(b + int2(1, 0)).g,
                                EdgesAt(b + int2(1, -1)).r);
        // An end the search did not reach has no crossing edge.
        const float2 ends = (2 * c.xz + c.yw) * (1 - step(0.9, d.zw));
        w += AreaDiagonal(d.xy, ends, subsampleIndices.z);
    }
    // Up-left to down-right.
    d.xz = SearchDiagonal(p, int2(-1, -1), true, last);
    if (EdgesAt(p + int2(1, 0)).r > 0) {
        d.yw = SearchDiagonal(p, int2(1, 1), true, last);
        d.y += float(last.y > 0.9);
    } else {
        d.yw = 0;
    }
    if (d.x + d.y > 2) {
        const int2 a = p + int2(-d.x, -d.x), b = p + int2(d.y, d.y);
        const float4 c = float4(EdgesAt(a + int2(-1, 0)).g, EdgesAt(a + int2(0, -1)).r,
                                EdgesAt(b + int2(1, 0)).g, EdgesAt(b + int2(1, 0)).r);
        const float2 ends = (2 * c.xz + c.yw) * (1 - step(0.9, d.zw));
        w += AreaDiagonal(d.xy, ends, subsampleIndices.w).gr;
    }
    return w;
}

// r: this pixel towards the one above, g: the one above towards this;
// b: this pixel towards the one on the left, a: that one towards this.
float4 PSSmaaWeights(QuadOut i) : SV_Target {
    const int2 size = Size(edges);
    const float2 rt = 1.0 / float2(size);
    const int2 p = int2(i.position.xy);
    const float2 pixel = float2(p) + 0.5;
    const float2 uv = pixel * rt;
    const float reach = 2 * SearchSteps();
    float4 w = 0;
    float2 e = EdgesAt(p);
    if (e.g > 0) {
        w.rg = DiagonalWeights(p, e);
        // A diagonal line takes the pixel: no horizontal or vertical one.
        if (w.r + w.g == 0) {
            const float y = uv.y - 0.25 * rt.y;
            const float left = SearchXLeft(uv + rt * float2(-0.25, -0.125), uv.x - rt.x * (0.25 + reach), rt);
            const float right = SearchXRight(uv + rt * float2(1.25, -0.125), uv.x + rt.x * (1.25 + reach), rt);
            const float2 d = abs(round(float(size.x) * float2(left, right) - pixel.xx));
            const float e1 = edges.SampleLevel(linearSampler, float2(left, y), 0).r;
            const float e2 = edges.SampleLevel(linearSampler, float2(right + rt.x, y), 0).r;
            w.rg = Area(d, e1, e2, subsampleIndices.y);
            HorizontalCorners(w.rg, int2(p.x - int(d.x), p.y), int2(p.x + int(d.y), p.y), d);
        } else {
            e.r = 0;
        }
    }
    if (e.r > 0) {
        const float x = uv.x - 0.25 * rt.x;
        const float up = SearchYUp(uv + rt * float2(-0.125, -0.25), uv.y - rt.y * (0.25 + reach), rt);
        const float down = SearchYDown(uv + rt * float2(-0.125, 1.25), uv.y + rt.y * (1.25 + reach), rt);
        const float2 d = abs(round(float(size.y) * float2(up, down) - pixel.yy));
        const float e1 = edges.SampleLevel(linearSampler, float2(x, up), 0).g;
        const float e2 = edges.SampleLevel(linearSampler, float2(x, down + rt.y), 0).g;
        w.ba = Area(d, e1, e2, subsampleIndices.x);
        VerticalCorners(w.ba, int2(p.x, p.y - int(d.x)), int2(p.x, p.y + int(d.y)), d);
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

// ---- Temporal resolve ----------------------------------------------------------------

float3 Filtered(float3 c) {
#if SMAA_FILTER == 2
    return float3(dot(c, float3(0.25, 0.5, 0.25)), dot(c, float3(0.5, 0, -0.5)), dot(c, float3(-0.25, 0.5, -0.25)));
#else
    return c;
#endif
}
float3 Unfiltered(float3 c) {
#if SMAA_FILTER == 2
    return float3(c.x + c.y - c.z, c.x + c.z, c.x - c.y - c.z);
#else
    return c;
#endif
}

// The last frame's image where this pixel was, kept within this frame's
// 3 x 3 neighbourhood by the box clamping (in RGB or YCoCg), and taking less
// of the last frame the faster the pixel moves and, by the colour weight,
// the further the last frame lies outside that neighbourhood (what the
// pixel shows now was not there then).
float4 PSSmaaResolve(QuadOut i) : SV_Target {
    const int2 p = int2(i.position.xy);
    const float2 size = float2(Size(colour));
    const float4 c = colour.SampleLevel(linearSampler, i.uv - float2(jitterX, jitterY), 0);
    const float2 v = velocity.SampleLevel(linearSampler, i.uv, 0).rg;
    float4 last = history.SampleLevel(linearSampler, i.uv - v, 0);
    float3 lo = Filtered(c.rgb), hi = lo;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            const float3 n = Filtered(ColourAt(p + int2(x, y)));
            lo = min(lo, n);
            hi = max(hi, n);
        }
    const float3 seen = Filtered(last.rgb), inside = clamp(seen, lo, hi);
    const float outside = length(seen - inside);
#if SMAA_FILTER != 0
    last.rgb = Unfiltered(lerp(seen, inside, saturate(boxClamping)));
#endif
    const float moved = length(v * size);
#ifdef SMAA_ACCUMULATION
    const float most = saturate(accumulationStrength);
#else
    const float most = 0.5;
#endif
    const float keep = most * saturate(1 - moved / max(velocityWeight, 1e-3)) * saturate(1 - colorWeight * outside);
    return lerp(c, last, keep);
}
