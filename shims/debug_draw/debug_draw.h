#pragma once
// Our stand-in for the debug_draw kit, in its explicit-context form: each
// context queues points and lines, and flush hands them to the context's
// RenderInterface in batches.
//
// [x] initialize / shutdown / isInitialized   one context per handle; the
//                                             queues are allocated once here
// [x] point / line                            queued with their lifetime; a
//                                             full queue drops the primitive
//                                             and counts it
// [x] flush                                   draws depth-tested and
//                                             untested batches, then drops
//                                             what has expired at that time
// [x] clear / hasPendingDraws
// [ ] text, glyphs, shapes built from lines (boxes, spheres, ...): later.
//
// A context belongs to one thread at a time; nothing here allocates after
// initialize.
#include <cstdint>

#ifndef DEBUG_DRAW_MAX_POINTS
#define DEBUG_DRAW_MAX_POINTS 8192
#endif
#ifndef DEBUG_DRAW_MAX_LINES
#define DEBUG_DRAW_MAX_LINES 32768
#endif
#ifndef DEBUG_DRAW_VERTEX_BUFFER_SIZE
#define DEBUG_DRAW_VERTEX_BUFFER_SIZE 4096
#endif

namespace dd {

typedef float ddVec3[3];
typedef const float (&ddVec3_In)[3];

union DrawVertex {
    struct {
        float x, y, z;
        float r, g, b;
        float size;
    } point;
    struct {
        float x, y, z;
        float r, g, b;
    } line;
};

class RenderInterface {
public:
    virtual void drawPointList(const DrawVertex* points, int count, bool depthEnabled);
    virtual void drawLineList(const DrawVertex* lines, int count, bool depthEnabled);
    virtual ~RenderInterface();
};

struct OpaqueContextType;
typedef OpaqueContextType* ContextHandle;

enum FlushFlags : std::uint32_t { FlushPoints = 1 << 1, FlushLines = 1 << 2, FlushAll = FlushPoints | FlushLines };

// False when outCtx is null or the queues cannot be allocated. renderer may
// be null: flushes then draw nothing.
bool initialize(ContextHandle* outCtx, RenderInterface* renderer);
void shutdown(ContextHandle ctx);
bool isInitialized(ContextHandle ctx);
bool hasPendingDraws(ContextHandle ctx);
void flush(ContextHandle ctx, std::int64_t currTimeMillis = 0, std::uint32_t flags = FlushAll);
void clear(ContextHandle ctx);

void point(ContextHandle ctx, ddVec3_In pos, ddVec3_In color, float size = 1.0f, int durationMillis = 0,
           bool depthEnabled = true);
void line(ContextHandle ctx, ddVec3_In from, ddVec3_In to, ddVec3_In color, int durationMillis = 0,
          bool depthEnabled = true);

// Shim-only: primitives dropped because a queue was full.
std::uint32_t droppedCount(ContextHandle ctx);

}  // namespace dd
