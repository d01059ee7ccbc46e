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

}  // namespace tavik
