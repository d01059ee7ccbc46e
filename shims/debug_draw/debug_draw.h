#pragma once
// Our stand-in for the debug_draw kit, in its explicit-context form: each
// context queues points and lines, and flush hands them to the context's
// RenderInterface in batches.
//
// [x] initialize / shutdown / isInitialized   one context per handle; the
//                                             queues are allocated once here;
//                                             initialize asks the renderer
//                                             once for a 256 x 256 glyph
//                                             texture (our font is blank)
// [x] point / line                            queued with their lifetime; a
//                                             full queue drops the primitive
//                                             and counts it; a point that is
//                                             not finite is dropped
// [x] arrow / box / plane                     made of lines
// [x] flush                                   draws depth-tested and
//                                             untested batches, then drops
//                                             what has expired at that time
// [x] clear / hasPendingDraws
// [x] screenText                              accepted and dropped
// [ ] spheres, cones, frustums, grids: not needed.
//
// Lines wait in one queue per depth flag. A context belongs to one thread at
// a time; nothing here allocates after initialize.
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
    struct {
        float x, y;
        float u, v;
        float r, g, b;
    } glyph;
};
static_assert(sizeof(DrawVertex) == 28, "a vertex the renderer strides over");

struct OpaqueTextureType;
typedef OpaqueTextureType* GlyphTextureHandle;

// The renderer's side; every operation does nothing by default.
class RenderInterface {
public:
    virtual void beginDraw();
    virtual void endDraw();
    // pixels: width x height bytes of coverage.
    virtual GlyphTextureHandle createGlyphTexture(int width, int height, const void* pixels);
    virtual void destroyGlyphTexture(GlyphTextureHandle glyphTex);
    virtual void drawPointList(const DrawVertex* points, int count, bool depthEnabled);
    virtual void drawLineList(const DrawVertex* lines, int count, bool depthEnabled);
    virtual void drawGlyphList(const DrawVertex* glyphs, int count, GlyphTextureHandle glyphTex);
    virtual ~RenderInterface();
};

struct OpaqueContextType;
typedef OpaqueContextType RenderContext;
typedef OpaqueContextType* ContextHandle;

enum FlushFlags : std::uint32_t {
    FlushPoints = 1 << 1,
    FlushLines = 1 << 2,
    FlushText = 1 << 3,
    FlushAll = FlushPoints | FlushLines | FlushText
};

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
// A line with a head of four lines of length size at `to`.
void arrow(ContextHandle ctx, ddVec3_In from, ddVec3_In to, ddVec3_In color, float size, int durationMillis = 0,
           bool depthEnabled = true);
// The twelve edges of eight corners: 0-3 one face in order round, 4-7 the
// opposite face, corner i facing corner i + 4.
void box(ContextHandle ctx, const ddVec3 points[8], ddVec3_In color, int durationMillis = 0,
         bool depthEnabled = true);
// A square of half-size planeScale round center, perpendicular to
// planeNormal, with one pair of sides perpendicular to reference as well
// (any when reference is parallel to the normal); and the normal, of length
// normalVecScale, from the centre.
void plane(ContextHandle ctx, ddVec3_In center, ddVec3_In planeNormal, ddVec3_In reference, ddVec3_In planeColor,
           ddVec3_In normalVecColor, float planeScale, float normalVecScale, int durationMillis = 0,
           bool depthEnabled = true);
void screenText(ContextHandle ctx, const char* str, ddVec3_In pos, ddVec3_In color, float scaling = 1.0f,
                int durationMillis = 0);

// Shim-only: primitives dropped because a queue was full.
std::uint32_t droppedCount(ContextHandle ctx);
// Shim-only: up to max of the vertices a flush would hand over for the
// lines queued with this depth flag (two a line); returns all there are.
int queuedLineVertices(ContextHandle ctx, bool depthEnabled, DrawVertex* out, int max);

}  // namespace dd
