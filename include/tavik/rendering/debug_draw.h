#pragma once
// Debug drawing. Every worker collects lines and points in its own
// DebugDrawContext, one per frame allocation so a frame being prepared never
// touches the one being drawn; the DebugDrawRenderer later draws them with
// the GPU device.
#include "tavik/core/interface.h"
#include "tavik/core/owner.h"
#include "tavik/gx/gpu_device.h"

namespace dd {
struct OpaqueContextType;
}

namespace tavik {

class AssetScope;

class DebugDrawContext {
public:
    DebugDrawContext();
    ~DebugDrawContext();
    DebugDrawContext(const DebugDrawContext&) = delete;
    DebugDrawContext& operator=(const DebugDrawContext&) = delete;

    // Drawn at the next flush and kept for durationMillis after it.
    void Line(const float (&from)[3], const float (&to)[3], const float (&color)[3], int durationMillis = 0,
              bool depthEnabled = true);
    void Point(const float (&position)[3], const float (&color)[3], float size = 1.0f, int durationMillis = 0,
               bool depthEnabled = true);
    bool HasPendingDraws() const;
    void Clear();

    // The kit's context; null when it could not be made (drawing is then
    // skipped).
    dd::OpaqueContextType* Handle() const { return m_context; }

private:
    dd::OpaqueContextType* m_context = nullptr;
};

class DebugDrawRenderer : public Interface<DebugDrawRenderer> {
public:
    DebugDrawRenderer(Scope& scope, gx::GpuDevice& device);
    ~DebugDrawRenderer();

    // Before the asset scope closes: what the renderer loads.
    void Init(gx::GpuDevice& device, AssetScope& assets);
    // Once the assets have loaded: the vertex buffer, drawn with the shared
    // constant buffer cb.
    void Init(Scope& scope, gx::GpuDevice& device, ConstantBufferId cb);
    // In the last frame, on the GPU's thread: the vertex buffer goes at once.
    void ReleaseGpuBuffer(gx::GpuDevice& device);

    BufferId VertexBuffer() const { return m_vertexBuffer; }

private:
    Ptr<gx::GpuDevice> m_device;
    AssetScope* m_assets = nullptr;
    ConstantBufferId m_cb;
    OwnId<BufferId> m_vertexBuffer;
};

}  // namespace tavik
