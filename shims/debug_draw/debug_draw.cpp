#include "debug_draw/debug_draw.h"

#include <initializer_list>
#include <new>

namespace dd {

namespace {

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
    bool depthEnabled;
};

void Copy(ddVec3 out, ddVec3_In in) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

}  // namespace

struct OpaqueContextType {
    RenderInterface* renderer;
    DebugPoint points[DEBUG_DRAW_MAX_POINTS];
    DebugLine lines[DEBUG_DRAW_MAX_LINES];
    DrawVertex vertices[DEBUG_DRAW_VERTEX_BUFFER_SIZE];
    int pointCount;
    int lineCount;
    std::uint32_t dropped;
};

void RenderInterface::drawPointList(const DrawVertex*, int, bool) {}
void RenderInterface::drawLineList(const DrawVertex*, int, bool) {}
RenderInterface::~RenderInterface() = default;

bool initialize(ContextHandle* outCtx, RenderInterface* renderer) {
    if (!outCtx) return false;
    *outCtx = nullptr;
    auto* ctx = new (std::nothrow) OpaqueContextType;
    if (!ctx) return false;
    ctx->renderer = renderer;
    ctx->pointCount = 0;
    ctx->lineCount = 0;
    ctx->dropped = 0;
    *outCtx = ctx;
    return true;
}

void shutdown(ContextHandle ctx) { delete ctx; }

bool isInitialized(ContextHandle ctx) { return ctx != nullptr; }

bool hasPendingDraws(ContextHandle ctx) { return ctx && (ctx->pointCount > 0 || ctx->lineCount > 0); }

void point(ContextHandle ctx, ddVec3_In pos, ddVec3_In color, float size, int durationMillis, bool depthEnabled) {
    if (!ctx) return;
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
    if (!ctx) return;
    if (ctx->lineCount == DEBUG_DRAW_MAX_LINES) {
        ++ctx->dropped;
        return;
    }
    DebugLine& l = ctx->lines[ctx->lineCount++];
    Copy(l.posFrom, from);
    Copy(l.posTo, to);
    Copy(l.color, color);
    l.expiryDateMillis = 0;
    l.durationMillis = durationMillis;
    l.depthEnabled = depthEnabled;
}

namespace {

// Dates what is new, drops what has expired, keeping the order of the rest.
template <class T>
int Expire(T* items, int count, std::int64_t now) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        T& item = items[i];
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
    int n = 0;
    for (int i = 0; i < ctx->lineCount; ++i) {
        const DebugLine& l = ctx->lines[i];
        if (l.depthEnabled != depth) continue;
        ctx->vertices[n++].line = {l.posFrom[0], l.posFrom[1], l.posFrom[2], l.color[0], l.color[1], l.color[2]};
        ctx->vertices[n++].line = {l.posTo[0], l.posTo[1], l.posTo[2], l.color[0], l.color[1], l.color[2]};
        if (n == kBatch) {
            ctx->renderer->drawLineList(ctx->vertices, n, depth);
            n = 0;
        }
    }
    if (n) ctx->renderer->drawLineList(ctx->vertices, n, depth);
}

}  // namespace

void flush(ContextHandle ctx, std::int64_t currTimeMillis, std::uint32_t flags) {
    if (!ctx) return;
    if (ctx->renderer) {
        for (bool depth : {true, false}) {
            if (flags & FlushPoints) FlushPointList(ctx, depth);
            if (flags & FlushLines) FlushLineList(ctx, depth);
        }
    }
    if (flags & FlushPoints) ctx->pointCount = Expire(ctx->points, ctx->pointCount, currTimeMillis);
    if (flags & FlushLines) ctx->lineCount = Expire(ctx->lines, ctx->lineCount, currTimeMillis);
}

void clear(ContextHandle ctx) {
    if (!ctx) return;
    ctx->pointCount = 0;
    ctx->lineCount = 0;
}

std::uint32_t droppedCount(ContextHandle ctx) { return ctx ? ctx->dropped : 0; }

}  // namespace dd
