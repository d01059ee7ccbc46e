#include "tavik/ui/gui_renderer.h"

#include "tavik/core/memory_tags.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

GuiRenderer::GuiRenderer(GuiDevice& gui, gx::GpuDevice& device) : m_gui(&gui) {
    m_vertices = device.CreateBuffer({"GuiV", memory_tags::gpu::kGui}, nullptr, kVertexBytes,
                                     gx::BufferBindFlags::VertexBuffer, kUsage);
    m_indices = device.CreateBuffer({"GuiI", memory_tags::gpu::kGui}, nullptr, kIndexBytes,
                                    gx::BufferBindFlags::IndexBuffer16, kUsage);
    m_constants = device.CreateConstantBuffer({"GuiRenderer", memory_tags::gpu::kGui}, nullptr, kConstantBytes, kUsage);
}

void GuiRenderer::DisposeGraphics(gx::GpuDevice& device) {
    // Each holder is cleared before its id goes, so a failed release never
    // leaves it holding a dead id.
    for (OwnId<BufferId>* buffer : {&m_vertices, &m_indices}) {
        const BufferId id = *buffer;
        *buffer = BufferId();
        if (id.IsValid()) device.ReleaseBuffer(id);
    }
    const ConstantBufferId constants = m_constants;
    m_constants = ConstantBufferId();
    if (constants.IsValid()) device.ReleaseConstantBuffer(constants);
}

}  // namespace tavik
