/*
 * Queues coloured points and lines in a context's fixed arrays and turns them into vertices for a
 * RenderInterface when flushed. Arrows, boxes and planes are broken into lines that go through
 * line(), so its checks on the context, the end points and the queue space hold for them too. A
 * flush draws first and expires afterwards, so a primitive with no lifetime still appears once.
 * The renderer is borrowed: shutdown may call it, so it has to outlive the context.
 */
#include "debug_draw/debug_draw.h"

#include <cmath>
#include <initializer_list>
#include <new>

namespace dd {

namespace {

// Both depth settings share one point queue, so each point carries its own flag; a line has none,
// because the queue it sits in tells.
struct DebugPoint {
    ddVec3 position;
    ddVec3 color;
    float size;
    std::int64_t expiryDateMillis;  // 0 until the first flush dates it
    int durationMillis;
    bool depthEnabled;
};

struct DebugLine {
    ddVec3 posFrom;
    ddVec3 posTo;
    ddVec3 color;
    std::int64_t expiryDateMillis;
    int durationMillis;
};

struct LineQueue {
    DebugLine lines[DEBUG_DRAW_MAX_LINES];
    int count;
};

constexpr int kGlyphTextureSize = 256;
// The stand-in has no font: its glyph texture is blank.
const unsigned char kBlankGlyphs[kGlyphTextureSize * kGlyphTextureSize] = {};

void Copy(ddVec3 out, ddVec3_In in) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

bool Finite(ddVec3_In v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

struct OpaqueContextType {
    RenderInterface* renderer;
    GlyphTextureHandle glyphTexture;
    DebugPoint points[DEBUG_DRAW_MAX_POINTS];
    LineQueue lines[2];  // depth-tested, then not
    // Scratch space that later batches overwrite, so a renderer has to use or copy the vertices
    // before its draw call returns.
    DrawVertex vertices[DEBUG_DRAW_VERTEX_BUFFER_SIZE];
    int pointCount;
    std::uint32_t dropped;
};

void RenderInterface::beginDraw() {}
void RenderInterface::endDraw() {}
GlyphTextureHandle RenderInterface::createGlyphTexture(int, int, const void*) { return nullptr; }
void RenderInterface::destroyGlyphTexture(GlyphTextureHandle) {}
void RenderInterface::drawPointList(const DrawVertex*, int, bool) {}
void RenderInterface::drawLineList(const DrawVertex*, int, bool) {}
void RenderInterface::drawGlyphList(const DrawVertex*, int, GlyphTextureHandle) {}
RenderInterface::~RenderInterface() = default;

bool initialize(ContextHandle* outCtx, RenderInterface* renderer) {
    if (!outCtx) return false;
    *outCtx = nullptr;
    // Plain new leaves the members uninitialised, so the counts and pointers must be set below;
    // the arrays stay unfilled because the counts guard them.
    auto* ctx = new (std::nothrow) OpaqueContextType;
    if (!ctx) return false;
    ctx->renderer = renderer;
    ctx->glyphTexture = nullptr;
    ctx->pointCount = 0;
    ctx->lines[0].count = 0;
    ctx->lines[1].count = 0;
    ctx->dropped = 0;
    if (renderer) ctx->glyphTexture = renderer->createGlyphTexture(kGlyphTextureSize, kGlyphTextureSize, kBlankGlyphs);
    *outCtx = ctx;
    return true;
}

void shutdown(ContextHandle ctx) {
    if (!ctx) return;
    if (ctx->renderer && ctx->glyphTexture) ctx->renderer->destroyGlyphTexture(ctx->glyphTexture);
    delete ctx;
}

bool isInitialized(ContextHandle ctx) { return ctx != nullptr; }

bool hasPendingDraws(ContextHandle ctx) {
    return ctx && (ctx->pointCount > 0 || ctx->lines[0].count > 0 || ctx->lines[1].count > 0);
}

void point(ContextHandle ctx, ddVec3_In pos, ddVec3_In color, float size, int durationMillis, bool depthEnabled) {
    // Tested before the queue space, so a non-finite position never adds to the dropped count.
    if (!ctx || !Finite(pos)) return;
    if (ctx->pointCount == DEBUG_DRAW_MAX_POINTS) {
        ++ctx->dropped;
        return;
    }
    DebugPoint& p = ctx->points[ctx->pointCount++];
    Copy(p.position, pos);
    Copy(p.color, color);
    p.size = size;
    p.expiryDateMillis = 0;
    p.durationMillis = durationMillis;
    p.depthEnabled = depthEnabled;
}

void line(ContextHandle ctx, ddVec3_In from, ddVec3_In to, ddVec3_In color, int durationMillis, bool depthEnabled) {
    if (!ctx || !Finite(from) || !Finite(to)) return;
    LineQueue& q = ctx->lines[depthEnabled ? 0 : 1];
    if (q.count == DEBUG_DRAW_MAX_LINES) {
        ++ctx->dropped;
        return;
    }
    DebugLine& l = q.lines[q.count++];
    Copy(l.posFrom, from);
    Copy(l.posTo, to);
    Copy(l.color, color);
    l.expiryDateMillis = 0;
    l.durationMillis = durationMillis;
}

namespace {

struct V3 {
    float x, y, z;
};
V3 Of(ddVec3_In v) { return {v[0], v[1], v[2]}; }
V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Scale(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(V3 a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// a / |a|; the zero vector stays zero.
V3 Unit(V3 a) {
    const float len = Length(a);
    return len > 0.0f ? Scale(a, 1.0f / len) : a;
}
// A unit vector perpendicular to unit n.
V3 AnyPerpendicular(V3 n) {
    // The helper axis must not be nearly parallel to n, or the cross product would shrink towards
    // zero. For n = (1, 0, 0) the y axis is taken and the result is (0, 0, 1).
    const V3 helper = std::fabs(n.x) < 0.9f ? V3{1, 0, 0} : V3{0, 1, 0};
    return Unit(Cross(n, helper));
}
void Line(ContextHandle ctx, V3 a, V3 b, ddVec3_In color, int durationMillis, bool depthEnabled) {
    const float from[3] = {a.x, a.y, a.z};
    const float to[3] = {b.x, b.y, b.z};
    line(ctx, from, to, color, durationMillis, depthEnabled);
}

}  // namespace

void arrow(ContextHandle ctx, ddVec3_In from, ddVec3_In to, ddVec3_In color, float size, int durationMillis,
           bool depthEnabled) {
    line(ctx, from, to, color, durationMillis, depthEnabled);
    const V3 tip = Of(to);
    const V3 dir = Unit(Add(tip, Scale(Of(from), -1.0f)));
    // With both ends equal there is no direction for a head, so nothing is added to the line
    // above.
    if (Length(dir) == 0.0f) return;
    const V3 u = AnyPerpendicular(dir);
    const V3 v = Cross(dir, u);
    // The head strokes end size behind the tip and half of size to the side. From (0, 0, 0) to
    // (10, 0, 0) with size 2, base is (8, 0, 0) and the strokes end at (8, 0, 1), (8, 0, -1), (8,
    // -1, 0) and (8, 1, 0).
    const V3 base = Add(tip, Scale(dir, -size));
    const float half = 0.5f * size;
    for (const V3 side : {u, Scale(u, -1.0f), v, Scale(v, -1.0f)})
        Line(ctx, tip, Add(base, Scale(side, half)), color, durationMillis, depthEnabled);
}

void box(ContextHandle ctx, const ddVec3 points[8], ddVec3_In color, int durationMillis, bool depthEnabled) {
    if (!points) return;
    for (int i = 0; i < 4; ++i) {
        // The mask wraps the index so that each face closes: 3 joins back to 0, and 7 to 4.
        line(ctx, points[i], points[(i + 1) & 3], color, durationMillis, depthEnabled);
        line(ctx, points[4 + i], points[4 + ((i + 1) & 3)], color, durationMillis, depthEnabled);
        line(ctx, points[i], points[4 + i], color, durationMillis, depthEnabled);
    }
}

void plane(ContextHandle ctx, ddVec3_In center, ddVec3_In planeNormal, ddVec3_In reference, ddVec3_In planeColor,
           ddVec3_In normalVecColor, float planeScale, float normalVecScale, int durationMillis, bool depthEnabled) {
    const V3 n = Unit(Of(planeNormal));
    if (Length(n) == 0.0f) return;
    V3 u = Unit(Cross(n, Of(reference)));
    // A reference that is zero or parallel to the normal gives a zero cross product, so an
    // arbitrary direction in the plane is used instead.
    if (Length(u) == 0.0f) u = AnyPerpendicular(n);
    const V3 v = Cross(n, u);
    const V3 c = Of(center);
    const V3 su = Scale(u, planeScale), sv = Scale(v, planeScale);
    // Listed in order round the square, so that joining each corner to the next draws sides and
    // not diagonals.
    const V3 corners[4] = {Add(Add(c, su), sv), Add(Add(c, Scale(su, -1.0f)), sv),
                           Add(Add(c, Scale(su, -1.0f)), Scale(sv, -1.0f)), Add(Add(c, su), Scale(sv, -1.0f))};
    for (int i = 0; i < 4; ++i) Line(ctx, corners[i], corners[(i + 1) & 3], planeColor, durationMillis, depthEnabled);
    Line(ctx, c, Add(c, Scale(n, normalVecScale)), normalVecColor, durationMillis, depthEnabled);
}

void screenText(ContextHandle, const char*, ddVec3_In, ddVec3_In, float, int) {}

namespace {

// Dates what is new, drops what has expired, keeping the order of the rest.
template <class T>
int Expire(T* items, int count, std::int64_t now) {
    // Survivors are compacted in place; kept never passes i, so no unread item is overwritten.
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        T& item = items[i];
        // An item with a lifetime of 500 first flushed at 1000 is dated 1500 and goes in the first
        // flush at 1500 or later; with a lifetime of 0 it is dated 1000 and goes at once.
        if (item.expiryDateMillis == 0) item.expiryDateMillis = now + item.durationMillis;
        if (item.expiryDateMillis > now) items[kept++] = item;
    }
    return kept;
}

void FlushPointList(ContextHandle ctx, bool depth) {
    int n = 0;
    for (int i = 0; i < ctx->pointCount; ++i) {
        const DebugPoint& p = ctx->points[i];
        if (p.depthEnabled != depth) continue;
        auto& v = ctx->vertices[n++].point;
        v = {p.position[0], p.position[1], p.position[2], p.color[0], p.color[1], p.color[2], p.size};
        // Emptying the buffer as soon as it fills keeps the next write in bounds; the call after
        // the loop then sends only a partial batch, never an empty one.
        if (n == DEBUG_DRAW_VERTEX_BUFFER_SIZE) {
            ctx->renderer->drawPointList(ctx->vertices, n, depth);
            n = 0;
        }
    }
    if (n) ctx->renderer->drawPointList(ctx->vertices, n, depth);
}

void FlushLineList(ContextHandle ctx, bool depth) {
    // Two vertices a line: batches end on an even count.
    constexpr int kBatch = DEBUG_DRAW_VERTEX_BUFFER_SIZE & ~1;
    const LineQueue& q = ctx->lines[depth ? 0 : 1];
    int n = 0;
    for (int i = 0; i < q.count; ++i) {
        const DebugLine& l = q.lines[i];
        ctx->vertices[n++].line = {l.posFrom[0], l.posFrom[1], l.posFrom[2], l.color[0], l.color[1], l.color[2]};
        ctx->vertices[n++].line = {l.posTo[0], l.posTo[1], l.posTo[2], l.color[0], l.color[1], l.color[2]};
        // n rises by two, so the limit must be even to be met exactly: with a buffer of 4097
        // vertices kBatch is 4096, while a test against 4097 would never match and the writes
        // would run past the end.
        if (n == kBatch) {
            ctx->renderer->drawLineList(ctx->vertices, n, depth);
            n = 0;
        }
    }
    if (n) ctx->renderer->drawLineList(ctx->vertices, n, depth);
}

}  // namespace

// Queues whose flag is missing from flags are neither drawn nor aged. Without a renderer, dating
// and expiry still run, so the queues keep emptying.
void flush(ContextHandle ctx, std::int64_t currTimeMillis, std::uint32_t flags) {
    if (!ctx) return;
    if (ctx->renderer) {
        ctx->renderer->beginDraw();
        for (bool depth : {true, false}) {
            if (flags & FlushPoints) FlushPointList(ctx, depth);
            if (flags & FlushLines) FlushLineList(ctx, depth);
        }
        ctx->renderer->endDraw();
    }
    if (flags & FlushPoints) ctx->pointCount = Expire(ctx->points, ctx->pointCount, currTimeMillis);
    if (flags & FlushLines)
        for (LineQueue& q : ctx->lines) q.count = Expire(q.lines, q.count, currTimeMillis);
}

// Leaves the dropped count alone, which runs on for the life of the context.
void clear(ContextHandle ctx) {
    if (!ctx) return;
    ctx->pointCount = 0;
    ctx->lines[0].count = 0;
    ctx->lines[1].count = 0;
}

std::uint32_t droppedCount(ContextHandle ctx) { return ctx ? ctx->dropped : 0; }

int queuedLineVertices(ContextHandle ctx, bool depthEnabled, DrawVertex* out, int max) {
    if (!ctx) return 0;
    const LineQueue& q = ctx->lines[depthEnabled ? 0 : 1];
    // Only whole lines are written: with max 5 the loop stops after two lines, or four vertices. A
    // null out writes nothing, and the returned total can be more than was written.
    for (int i = 0; i < q.count && 2 * i + 1 < max && out; ++i) {
        const DebugLine& l = q.lines[i];
        out[2 * i].line = {l.posFrom[0], l.posFrom[1], l.posFrom[2], l.color[0], l.color[1], l.color[2]};
        out[2 * i + 1].line = {l.posTo[0], l.posTo[1], l.posTo[2], l.color[0], l.color[1], l.color[2]};
    }
    return 2 * q.count;
}

}  // namespace dd
