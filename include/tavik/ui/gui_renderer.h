#pragma once
// The script GUI's renderer over the GUI device: the vertex and index
// buffers its draw lists are uploaded into ("GuiV", "GuiI") and the constant
// buffer of its projection. Its frame calls come with the GUI's draw lists.
#include "tavik/core/owner.h"
#include "tavik/gx/gpu_ids.h"

namespace tavik {

class GuiDevice;
namespace gx {
class GpuDevice;
}

class GuiRenderer {
public:
    static constexpr u32 kVertexBytes = 512u << 10;
    static constexpr u32 kIndexBytes = 128u << 10;
    static constexpr u32 kConstantBytes = 64;  // the projection
    // GPU read, CPU written once a frame.
    static constexpr u32 kUsage = 4 | 0x40 | (1 << 7);

    GuiRenderer(GuiDevice& gui, gx::GpuDevice& device);
    GuiRenderer(const GuiRenderer&) = delete;
    GuiRenderer& operator=(const GuiRenderer&) = delete;

    // Releases the two buffers and the constant buffer; a second call
    // releases nothing.
    void DisposeGraphics(gx::GpuDevice& device);

    GuiDevice& Gui() const { return *m_gui; }
    BufferId VertexBuffer() const { return m_vertices; }
    BufferId IndexBuffer() const { return m_indices; }
    ConstantBufferId Constants() const { return m_constants; }

private:
    GuiDevice* m_gui;
    OwnId<BufferId> m_vertices;
    OwnId<BufferId> m_indices;
    OwnId<ConstantBufferId> m_constants;
};

}  // namespace tavik
