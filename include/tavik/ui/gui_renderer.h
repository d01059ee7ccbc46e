#pragma once
// The script GUI's renderer over the GUI device. Once a frame every GUI
// context that drew is added to a draw group with the target it belongs to;
// all of them are converted into one shared vertex and index buffer ("GuiV",
// "GuiI"), uploaded once, and each group is submitted at its point of the
// frame, every draw list with its scale-offset constants in "GuiC".
#include <cstddef>

#include "nuklear/nuklear.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/owner.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/render_pass.h"
#include "tavik/rde/vector.h"

namespace tavik {

class GuiContext;
class GuiDevice;
namespace gx {
class GpuContext;
class GpuDevice;
struct DrawItem;
class StateGroup;
}  // namespace gx

// The vertex the kit's conversion writes for the "rocket" stream format.
struct NkVertex {
    float position[2];
    u8 colour[4];  // R8G8B8A8, red first
    float uv[2];
};
static_assert(sizeof(NkVertex) == 20);
static_assert(offsetof(NkVertex, position) == 0 && offsetof(NkVertex, colour) == 8 && offsetof(NkVertex, uv) == 12);

class GuiRenderer {
public:
    static constexpr u32 kVertexBytes = 1u << 20;
    static constexpr u32 kIndexBytes = 1u << 20;
    static constexpr u32 kConstantBytes = 32;  // scale-offset, then zeros
    static constexpr u32 kStagingBytes = 1u << 20;
    static constexpr u32 kVertexSize = sizeof(NkVertex);
    static constexpr u32 kSegments = 22;  // of circles, arcs and curves
    static constexpr u32 kConstantSlot = 2;
    // GPU read, CPU written every frame: write-discard maps need it. A frame
    // with more geometry than any before re-creates a buffer under its id.
    static constexpr u32 kUsage =
        gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently | gx::UsageFlags::Recyclable;
    static_assert(kUsage & gx::UsageFlags::IsCpuWriteFrequent);

    // Target pixels.
    struct Scissor {
        s32 left, top, right, bottom;
    };
    // One kit command of a context.
    struct Draw {
        // First, so that the draws are handed on as a draw list. Null until
        // the GUI device brings its technique: such a draw is not drawn.
        const gx::DrawItem* item = nullptr;
        u32 baseVertex = 0;
        u32 firstIndex = 0;
        u32 elements = 0;
        s32 texture = 0;  // kit handle; 0: the white pixel
        bool scissored = false;
        Scissor scissor{};
    };
    struct Output {
        TextureId texture;
        u32 width = 0, height = 0;  // the viewport's when given, else the texture's
        u32 layoutWidth = 0, layoutHeight = 0;
        gx::RenderPassViewport viewport{};
        bool hasViewport = false;
    };
    // One context drawn into one target in one render pass.
    struct DrawList {
        float constants[8] = {};
        u32 firstDraw = 0, numDraws = 0;  // of the renderer's frame draws
        GuiContext* context = nullptr;
        const gx::RenderPass* pass = nullptr;
        const gx::ClearCommand* clear = nullptr;
        Output output;
        float scaleOffset[4] = {};
        bool antiAliasing = false;
    };

    // gui: its shaders resolved. The shared draw state lives in parent.
    GuiRenderer(Scope& parent, GuiDevice& gui, gx::GpuDevice& device);
    ~GuiRenderer();
    GuiRenderer(const GuiRenderer&) = delete;
    GuiRenderer& operator=(const GuiRenderer&) = delete;

    // A frame: Reset; EnsureDrawGroups and AddContext per context;
    // BuildDrawables; StreamVertexData; SubmitDrawGroup per group, all
    // before the next Reset.
    void Reset();
    void EnsureDrawGroups(u32 count);
    // viewport, clear: may be null; clear is kept (frame memory of the caller).
    void AddContext(u32 group, gx::GpuDevice& device, GuiContext& context, TextureId target,
                    const gx::RenderPassViewport* viewport, const gx::ClearCommand* clear, bool antiAliasing);
    void BuildDrawables(gx::GpuDevice& device);
    void StreamVertexData(gx::GpuContext& context);
    // A group past the list is ignored.
    void SubmitDrawGroup(u32 group, gx::GpuContext& context);

    // Releases the two buffers and the constant buffer; a second call
    // releases nothing.
    void DisposeGraphics(gx::GpuDevice& device);

    // Layout units to the target's normalised coordinates: the layout keeps
    // its aspect, with bars where the target's differs by more than 0.01.
    static void ScaleOffset(u32 targetWidth, u32 targetHeight, u32 layoutWidth, u32 layoutHeight, float out[4]);
    // The pixels a clip rectangle of layout units covers.
    static Scissor ScissorOf(const Output& output, const float scaleOffset[4], const struct nk_rect& clip);

    GuiDevice& Gui() const { return *m_gui; }
    BufferId VertexBuffer() const { return m_vertices; }
    BufferId IndexBuffer() const { return m_indices; }
    ConstantBufferId Constants() const { return m_constants; }
    u32 VertexBufferBytes() const { return m_vertexBytes; }
    u32 IndexBufferBytes() const { return m_indexBytes; }
    const gx::StateGroup* VertexState() const { return m_vertexState; }
    u32 StagedVertexBytes() const { return u32(nk_buffer_total(&m_vertexStaging)); }
    u32 StagedIndexBytes() const { return u32(nk_buffer_total(&m_indexStaging)); }
    u32 NumDrawGroups() const { return u32(m_drawGroups.size()); }
    const rde::vector<DrawList>& DrawGroup(u32 group) const { return m_drawGroups[group]; }
    const Draw* DrawsOf(const DrawList& list) const { return m_draws.data() + list.firstDraw; }

private:
    void Convert(gx::GpuDevice& device, DrawList& list);
    void BuildVertexState(Scope& parent, gx::GpuDevice& device);

    GuiDevice* m_gui;
    OwnId<BufferId> m_vertices;
    OwnId<BufferId> m_indices;
    OwnId<ConstantBufferId> m_constants;
    u32 m_vertexBytes = 0, m_indexBytes = 0;
    // Passes of the frame; emptied, not freed, by Reset.
    LocalScope<1024> m_frameScope{"GuiRenderer"};
    const gx::StateGroup* m_vertexState = nullptr;
    u32 m_shaderPass = 0;
    // Grow by doubling from 1 MiB; cleared, not freed, by Reset. m_commands:
    // for a context without a command list of its own.
    nk_buffer m_vertexStaging{}, m_indexStaging{}, m_commands{};
    u32 m_vertexBase = 0;
    u32 m_indexStart = 0;
    rde::vector<Draw> m_draws;
    // Groups persist across frames; only their contents are reset.
    rde::vector<rde::vector<DrawList>> m_drawGroups;
};

// The script GUI's renderer as the kit's layer names it.
using NuklearRenderer = GuiRenderer;

}  // namespace tavik
