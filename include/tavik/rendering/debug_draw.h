#pragma once
// Debug drawing. Every worker records lines and shapes into its own
// DebugDrawContext, one per worker and frame allocation so a frame being
// prepared never touches the one being drawn, and without locks. During the
// render of a frame each context in turn flushes through the shared
// DebugDrawRenderer, which turns its line lists into draw items of the debug
// stage. Only lines are drawn: points and text are accepted and dropped.
#include "tavik/core/interface.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/owner.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/rde/vector.h"

namespace dd {
struct OpaqueContextType;
}

namespace tavik {

class AssetScope;

namespace gx {
class GpuContext;
struct DrawItemKey;
struct RenderPass;
}  // namespace gx

class DebugDrawRenderer;

class DebugDrawContext : public Interface<DebugDrawContext> {
public:
    // Drawn at the next render of the context, which empties its queues.
    void Line(const float (&from)[3], const float (&to)[3], const float (&color)[3], int durationMillis = 0,
              bool depthEnabled = true);
    void Point(const float (&position)[3], const float (&color)[3], float size = 1.0f, int durationMillis = 0,
               bool depthEnabled = true);
    bool HasPendingDraws() const;
    void Clear();

    // The kit's context; null when it could not be made (drawing is then
    // skipped).
    dd::OpaqueContextType* Handle() const;

    // Flushes what is queued into draw items of pass (the debug stage's),
    // appended to keys; time is the current time in seconds. Items and
    // vertex data live until the scope ends and the next render of any
    // context respectively.
    void Render(Scope& scope, DebugDrawRenderer& renderer, gx::GpuContext& ctx, const gx::RenderPass& pass,
                rde::vector<gx::DrawItemKey>& keys, double time);

protected:
    DebugDrawContext() = default;
    ~DebugDrawContext() = default;
};

class DebugDrawRenderer : public Interface<DebugDrawRenderer> {
public:
    // Before the asset scope closes: requests "pipeline.fxp" and "test.sfmt".
    void Init(gx::GpuDevice& device, AssetScope& assets);
    // Once the assets have loaded: the state groups, drawn with the shared
    // 512-byte constant buffer cb.
    void Init(Scope& scope, gx::GpuDevice& device, ConstantBufferId cb);
    // In the last frame, on the GPU's thread: the vertex buffer goes at once.
    void ReleaseGpuBuffer(gx::GpuDevice& device);

    BufferId VertexBuffer() const;

protected:
    DebugDrawRenderer() = default;
    ~DebugDrawRenderer() = default;
};

// Shapes recorded into a context. Colours are linear RGB.

// The unit cube centred on the origin, scaled by size, then transformed.
void DebugDrawBox(DebugDrawContext& context, const Mat4& transform, const TVec3<float>& size,
                  const TVec3<float>& colour);
// A rectangle around centre perpendicular to normal, its axes derived from
// normal and reference and scaled by the two extents, with the normal drawn
// from the centre; not depth-tested.
void DebugDrawPlane(DebugDrawContext& context, const TVec3<float>& centre, const TVec3<float>& normal,
                    const TVec3<float>& reference, const TVec3<float>& planeColour,
                    const TVec3<float>& normalColour, float planeExtent, float normalExtent);
// A spiral from start along axis with radius vector radius; turns gives the
// number of 64-segment steps (negative winds the other way) and the last
// segment is an arrow. `unused` is taken for callers that pass it.
void DebugDrawSpiral(DebugDrawContext& context, const TVec3<float>& start, const TVec3<float>& axis,
                     const TVec3<float>& radius, const TVec3<float>& colour, float unused, float turns);

// An arc about axis starting from reference (the spiral turned the other
// way): |sweep| x 64 segments, the last an arrow, not depth-tested. The
// radius and the three values after sweep are taken for callers that pass
// them.
void DebugDrawArc(DebugDrawContext& context, const TVec3<float>& centre, const TVec3<float>& axis,
                  const TVec3<float>& reference, const TVec3<float>& colour, float radius, float sweep,
                  float unused1 = 0.0f, float unused2 = 0.0f, float unused3 = 0.0f, bool depthTest = false);
// The line from-to and a head at `to` of 12 spokes, size long and size / 2
// wide.
void DebugDrawArrow(DebugDrawContext& context, const TVec3<float>& from, const TVec3<float>& to,
                    const TVec3<float>& colour, float size, int durationMillis = 0, bool depthTest = true);
// A closed polyline of segments lines in the plane normal to normal.
void DebugDrawCircle(DebugDrawContext& context, const TVec3<float>& centre, const TVec3<float>& normal,
                     const TVec3<float>& colour, float radius, int segments, int durationMillis = 0,
                     bool depthTest = true);
// A base ring of 18 segments round apex + vector, normal to vector, with a
// line from each ring point to the apex; never depth-tested (the second
// radius and the flag are taken for callers that pass them).
void DebugDrawCone(DebugDrawContext& context, const TVec3<float>& apex, const TVec3<float>& vector,
                   const TVec3<float>& colour, float baseRadius, float unusedRadius = 0.0f, int durationMillis = 0,
                   bool unusedDepthTest = true);
// The three axes from origin, length long, white, yellow and magenta,
// depth-tested.
void DebugDrawTangentBasis(DebugDrawContext& context, const TVec3<float>& origin, const TVec3<float>& axis1,
                           const TVec3<float>& axis2, const TVec3<float>& axis3, float length);

}  // namespace tavik
