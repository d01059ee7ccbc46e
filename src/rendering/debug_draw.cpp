#include "tavik/rendering/debug_draw.h"

#include "debug_draw/debug_draw.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"

namespace tavik {

DebugDrawContext::DebugDrawContext() {
    if (!dd::initialize(&m_context, nullptr)) tqLogError("GxDebugDraw", "No memory for a debug-draw context\n");
    internal::ReportServiceLife("DebugDrawContext", this, true);
}

DebugDrawContext::~DebugDrawContext() {
    internal::ReportServiceLife("DebugDrawContext", this, false);
    dd::shutdown(m_context);
}

void DebugDrawContext::Line(const float (&from)[3], const float (&to)[3], const float (&color)[3], int durationMillis,
                            bool depthEnabled) {
    dd::line(m_context, from, to, color, durationMillis, depthEnabled);
}

void DebugDrawContext::Point(const float (&position)[3], const float (&color)[3], float size, int durationMillis,
                             bool depthEnabled) {
    dd::point(m_context, position, color, size, durationMillis, depthEnabled);
}

bool DebugDrawContext::HasPendingDraws() const { return dd::hasPendingDraws(m_context); }
void DebugDrawContext::Clear() { dd::clear(m_context); }

DebugDrawRenderer::DebugDrawRenderer(Scope&, gx::GpuDevice& device) : m_device(&device) {
    internal::ReportServiceLife("DebugDrawRenderer", this, true);
}

DebugDrawRenderer::~DebugDrawRenderer() { internal::ReportServiceLife("DebugDrawRenderer", this, false); }

void DebugDrawRenderer::Init(gx::GpuDevice& device, AssetScope& assets) {
    tqAssertMsg(&device == m_device.Get(), "device == m_device");
    m_assets = &assets;
}

void DebugDrawRenderer::Init(Scope&, gx::GpuDevice& device, ConstantBufferId cb) {
    tqAssertMsg(&device == m_device.Get(), "device == m_device");
    m_cb = cb;
    if (m_vertexBuffer.Get().IsValid()) return;
    m_vertexBuffer = device.CreateBuffer(
        {"GxDebugDraw"}, nullptr, DEBUG_DRAW_VERTEX_BUFFER_SIZE * sizeof(dd::DrawVertex),
        gx::BufferBindFlags::VertexBuffer, gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
}

void DebugDrawRenderer::ReleaseGpuBuffer(gx::GpuDevice& device) {
    const BufferId id = m_vertexBuffer;
    m_vertexBuffer = BufferId();
    if (id.IsValid()) device.ReleaseBuffer(id);
}

}  // namespace tavik
