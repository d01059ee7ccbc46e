/*
 * Turns the GUI contexts' Nuklear commands into indexed draws and submits them one group at a
 * time. A frame runs in order: Reset, EnsureDrawGroups, AddContext for each context,
 * BuildDrawables, StreamVertexData, then SubmitDrawGroup. All contexts share one vertex and one
 * index stream, gathered in heap staging buffers and uploaded together, so conversion has to end
 * before the upload, and the upload has to come before the first submit. Passes and compiled items
 * live in m_frameScope until the next Reset.
 */
#include "tavik/ui/gui_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/gx/state_group.h"
#include "tavik/ui/gui_context.h"
#include "tavik/ui/gui_device.h"

namespace tavik {

namespace {

// nk_convert writes vertices by this table, so it has to match NkVertex; the end marker stops
// Nuklear's walk.
const nk_draw_vertex_layout_element kNkVertexLayout[] = {
    {NK_VERTEX_POSITION, NK_FORMAT_FLOAT, offsetof(NkVertex, position)},
    {NK_VERTEX_COLOR, NK_FORMAT_R8G8B8A8, offsetof(NkVertex, colour)},
    {NK_VERTEX_TEXCOORD, NK_FORMAT_FLOAT, offsetof(NkVertex, uv)},
    {NK_VERTEX_LAYOUT_END},
};

float Clamp(float v, u32 limit) { return std::clamp(v, 0.0f, float(limit)); }

// Re-creates buffer at bytes under its id when it holds less (room).
template <class Flags>
void GrowBuffer(gx::GpuDevice& device, OwnId<BufferId>& buffer, u32& room, u32 bytes, const char* name,
                Flags flags) {
    if (bytes <= room || !BufferId(buffer).IsValid()) return;
    // The old id goes back into CreateBuffer because m_vertexState recorded the raw id values and
    // is not rebuilt. Old contents are not carried over; StreamVertexData writes the whole frame
    // afterwards. On failure room drops to 0.
    const BufferId id = buffer;
    buffer = BufferId();
    buffer = device.CreateBuffer({name, memory_tags::gpu::kGui}, nullptr, bytes, flags, GuiRenderer::kUsage, nullptr,
                                 false, id);
    room = BufferId(buffer).IsValid() ? bytes : 0;
}

}  // namespace

GuiRenderer::GuiRenderer(Scope& parent, GuiDevice& gui, gx::GpuDevice& device) : m_gui(&gui) {
    // GuiDevice::ResolveShaders has to find the stream format first, as the vertex state built
    // below records it once.
    tqAssertMsg(gui.m_streamFormat, "dev.m_streamFormat");
    nk_buffer_init(&m_vertexStaging, &GuiAllocator(), kStagingBytes);
    nk_buffer_init(&m_indexStaging, &GuiAllocator(), kStagingBytes);
    nk_buffer_init(&m_commands, &GuiAllocator(), 64 * sizeof(nk_draw_command));

    m_constants = device.CreateConstantBuffer({"GuiC", memory_tags::gpu::kGui}, nullptr, kConstantBytes, kUsage);
    m_vertices = device.CreateBuffer({"GuiV", memory_tags::gpu::kGui}, nullptr, kVertexBytes,
                                     gx::BufferBindFlags::VertexBuffer, kUsage);
    m_indices = device.CreateBuffer({"GuiI", memory_tags::gpu::kGui}, nullptr, kIndexBytes,
                                    gx::BufferBindFlags::IndexBuffer16, kUsage);
    m_vertexBytes = BufferId(m_vertices).IsValid() ? kVertexBytes : 0;
    m_indexBytes = BufferId(m_indices).IsValid() ? kIndexBytes : 0;
    BuildVertexState(parent, device);
}

GuiRenderer::~GuiRenderer() {
    tqAssertMsg(!BufferId(m_vertices).IsValid() && !BufferId(m_indices).IsValid() &&
                    !ConstantBufferId(m_constants).IsValid(),
                "!m_vb && !m_ib && !m_cb");
    for (nk_buffer* b : {&m_vertexStaging, &m_indexStaging, &m_commands}) nk_buffer_free(b);
}

// Built once into the parent scope and shared by the compiled draws. Buffer ids are recorded by
// value, and index32 is 0 to match the IndexBuffer16 binding.
void GuiRenderer::BuildVertexState(Scope& parent, gx::GpuDevice& device) {
    gx::StateGroupWriter writer;
    writer.Begin(device, &parent);
    gx::VertexStreamsDesc streams;
    streams.streamFormat = m_gui->m_streamFormat;
    streams.buffers[0] = BufferId(m_vertices).Value();
    streams.strides[0] = u8(kVertexSize);
    streams.offsets[0] = 0;
    streams.numBuffers = 1;
    streams.indexBuffer = BufferId(m_indices).Value();
    streams.index32 = 0;
    writer.SetVertices(streams);
    writer.SetBlend(gx::StraightAlphaBlendDesc());
    writer.SetDepthStencil(gx::NoDepthDesc());
    writer.SetRaster(gx::CullNoneDesc());
    writer.SetConstantBuffer(kConstantSlot, m_constants);
    m_vertexState = writer.End();
}

// Draw lists and draws point into the frame scope, so they are dropped along with it. The groups
// are emptied but not removed, and the GPU buffers keep their size.
void GuiRenderer::Reset() {
    m_frameScope.Get().Unwind();
    for (rde::vector<DrawList>& group : m_drawGroups) group.clear();
    m_draws.clear();
    m_vertexBase = 0;
    m_indexStart = 0;
    nk_buffer_clear(&m_vertexStaging);
    nk_buffer_clear(&m_indexStaging);
}

void GuiRenderer::EnsureDrawGroups(u32 count) {
    while (m_drawGroups.size() < count) m_drawGroups.push_back(rde::vector<DrawList>());
}

// Gives the scale (out[0], out[1]) and offset (out[2], out[3]) that take layout units to 0..1 of
// the target. Aspect ratios more than 0.01 apart are letterboxed: a 1024 x 768 layout in a 1920 x
// 1080 target has r = 0.75, so w = 1440 and x = 240; the offset is 0.125 and layout x 1024 lands
// at 0.875, pixel 1680. Closer ratios are stretched to fill the target.
void GuiRenderer::ScaleOffset(u32 targetWidth, u32 targetHeight, u32 layoutWidth, u32 layoutHeight, float out[4]) {
    out[0] = 1.0f / float(layoutWidth);
    out[1] = 1.0f / float(layoutHeight);
    out[2] = out[3] = 0.0f;
    if (layoutWidth == targetWidth && layoutHeight == targetHeight) return;
    const double tw = targetWidth, th = targetHeight, lw = layoutWidth, lh = layoutHeight;
    const double f = tw / th, g = lw / lh;
    if (std::fabs(f - g) <= 0.01) return;
    // The ratios from whole numbers, so that even fits come out whole.
    double x = 0.0, y = 0.0, w = tw, h = th;
    if (f > g) {
        const double r = (lw * th) / (lh * tw);  // g / f
        x = std::trunc((1.0 - r) * 0.5 * tw);
        w = std::trunc(tw * r);
    } else {
        const double r = (tw * lh) / (th * lw);  // f / g
        y = std::trunc((1.0 - r) * 0.5 * th);
        h = std::trunc(th * r);
    }
    out[0] = float(w / (lw * tw));
    out[1] = float(h / (lh * th));
    out[2] = float(x / tw);
    out[3] = float(y / th);
}

// Maps a clip from layout units to pixels with the list's scale and offset. With a 1024 x 768
// layout in a 1920 x 1080 target, a clip at x 512 and 256 wide starts at (0.375 + 0.125) * 1920 =
// 960 and ends at 960 + 360 = 1320.
GuiRenderer::Scissor GuiRenderer::ScissorOf(const Output& output, const float so[4], const struct nk_rect& clip) {
    float left = Clamp((so[0] * clip.x + so[2]) * float(output.width), output.width);
    float top = Clamp((so[1] * clip.y + so[3]) * float(output.height), output.height);
    const float width = Clamp(so[0] * clip.w * float(output.width), output.width);
    const float height = Clamp(so[1] * clip.h * float(output.height), output.height);
    // Added after the clamp, which works relative to the viewport's own corner.
    if (output.hasViewport) {
        left += float(output.viewport.x);
        top += float(output.viewport.y);
    }
    return {s32(left), s32(top), s32(left + width), s32(top + height)};
}

// Only records the context; BuildDrawables converts it. The list keeps bare pointers, so context
// has to live until then and clear until the group is submitted. Each early return leaves the
// group as it was.
void GuiRenderer::AddContext(u32 group, gx::GpuDevice& device, GuiContext& context, TextureId target,
                             const gx::RenderPassViewport* viewport, const gx::ClearCommand* clear,
                             bool antiAliasing) {
    tqPROFILE_ZONE("BeginTarget");
    if (!tqVerifyMsg(group < m_drawGroups.size(), "group < m_drawGroups.size()") ||
        !tqVerifyMsg(target.IsValid(), "texture"))
        return;
    DrawList list;
    Output& out = list.output;
    out.texture = target;
    if (viewport) {
        out.viewport = *viewport;
        out.hasViewport = true;
        out.width = viewport->width;
        out.height = viewport->height;
    } else {
        const gx::TextureInfo info = device.GetTextureInfo(target);
        out.width = info.width;
        out.height = info.height;
    }
    // Nothing maps into an empty target: no scale-offset divides by zero.
    if (out.width == 0 || out.height == 0) {
        tqLogWarn("Nuklear", "GUI target %u has no area (%u x %u): the context is not drawn\n", u32(target.Value()),
                  out.width, out.height);
        return;
    }
    const float lw = context.m_virtualWidth, lh = context.m_virtualHeight;
    // A virtual size below 1 would truncate to 0 and become a divisor in ScaleOffset, so sizes
    // outside this range use the target's own pixels. NaN fails both comparisons and falls back
    // too.
    out.layoutWidth = lw >= 1.0f && lw < 65536.0f ? u32(lw) : out.width;
    out.layoutHeight = lh >= 1.0f && lh < 65536.0f ? u32(lh) : out.height;
    ScaleOffset(out.width, out.height, out.layoutWidth, out.layoutHeight, list.scaleOffset);
    memcpy(list.constants, list.scaleOffset, sizeof(list.scaleOffset));

    gx::RenderPassWriter writer;
    writer.Begin(device, m_frameScope.Get());
    list.pass = writer.Create("Nuklear", 0, nullptr, target, TextureId(), viewport);
    writer.End();
    if (!list.pass) return;
    list.context = &context;
    list.clear = clear;
    list.antiAliasing = antiAliasing;
    m_drawGroups[group].push_back(list);
}

// Conversion order fixes where each list's vertices and indices lie in the shared streams.
void GuiRenderer::BuildDrawables(gx::GpuDevice& device) {
    tqPROFILE_ZONE("BuildDrawables");
    for (rde::vector<DrawList>& group : m_drawGroups)
        for (DrawList& list : group) {
            if (!tqVerifyMsg(list.pass && list.context, "dl.pass && dl.context")) continue;
            Convert(device, list);
        }
}

void GuiRenderer::Convert(gx::GpuDevice& device, DrawList& list) {
    tqPROFILE_ZONE("Context");
    // Kept as an index, since m_draws can reallocate as it grows.
    list.firstDraw = u32(m_draws.size());
    list.numDraws = 0;
    // A context without its kit context has recorded nothing to draw.
    nk_context* kit = list.context->m_kit;
    if (!kit) return;
    tqAssertMsg(list.output.texture.IsValid(), "output.target.texture");
    const gx::StateGroup* technique = m_gui->m_shaderState;
    tqAssertMsg(m_vertexState && technique, "m_vertexState && context.Device().m_shaderState");

    // Only Reset clears the staging buffers, so this context's vertex count is the difference
    // across nk_convert.
    const size_t before = nk_buffer_total(&m_vertexStaging);
    nk_buffer* commands = list.context->CommandList();
    if (!commands) commands = &m_commands;
    // Commands are needed only until the loop below has walked them, so one buffer can serve each
    // context without a list of its own.
    nk_buffer_clear(commands);
    nk_convert_config config{};
    config.global_alpha = 1.0f;
    config.line_AA = config.shape_AA = list.antiAliasing ? NK_ANTI_ALIASING_ON : NK_ANTI_ALIASING_OFF;
    config.circle_segment_count = config.arc_segment_count = config.curve_segment_count = kSegments;
    // Untextured shapes get texture 0, for which the loop below binds no texture.
    config.tex_null.texture.id = 0;
    config.tex_null.uv = nk_vec2(0.0f, 0.0f);
    config.vertex_layout = kNkVertexLayout;
    config.vertex_size = kVertexSize;
    config.vertex_alignment = 4;
    const nk_flags result = nk_convert(kit, commands, &m_vertexStaging, &m_indexStaging, &config);
    if (result & NK_CONVERT_VERTEX_BUFFER_FULL) tqLogWarn("Nuklear", "Vertex buffer is full!\n");
    if (result & NK_CONVERT_ELEMENT_BUFFER_FULL) tqLogWarn("Nuklear", "Index buffer is full!\n");
    tqAssertMsg(!(result & ~nk_flags(NK_CONVERT_VERTEX_BUFFER_FULL | NK_CONVERT_ELEMENT_BUFFER_FULL)),
                "nk_convert result");
    const size_t after = nk_buffer_total(&m_vertexStaging);
    tqAssertMsg((after - before) % kVertexSize == 0, "0 == ((postSize-prevSize) % sizeof(NkVertex))");
    const u32 added = u32((after - before) / kVertexSize);

    const float* so = list.scaleOffset;
    const Output& out = list.output;
    // Per-command states only live until their items are compiled.
    LocalScope<1024> local("local");
    gx::DrawItemWriter items;
    // Without shaders the draws are still recorded and counted, but no items are compiled.
    const bool compile = m_vertexState && technique;
    if (compile) {
        items.Begin(device, &m_frameScope.Get());
        items.BeginPass(*list.pass);
    }
    const nk_draw_command* command;
    nk_draw_foreach(command, kit, commands) {
        if (command->elem_count == 0) continue;
        const struct nk_rect& clip = command->clip_rect;
        Draw draw;
        // Indices count from the context's own first vertex, so its draws share one base. If
        // earlier contexts added 100 vertices and 150 indices, the first draw here has baseVertex
        // 100 and firstIndex 150.
        draw.baseVertex = m_vertexBase;
        draw.firstIndex = m_indexStart;
        draw.elements = command->elem_count;
        draw.texture = command->texture.id;
        // A clip that starts at or before the origin and is at least as large as the layout gets
        // no scissor, such as one at -8192, -8192 with size 16384 x 16384 on a 1920 x 1080 layout.
        draw.scissored = !(clip.x <= 0.0f && clip.y <= 0.0f && clip.w >= float(out.layoutWidth) &&
                           clip.h >= float(out.layoutHeight));
        if (draw.scissored) draw.scissor = ScissorOf(out, so, clip);
        if (compile) {
            const gx::StateGroup* own = nullptr;
            if (draw.texture || draw.scissored) {
                gx::StateGroupWriter states;
                states.Begin(device, &local.Get());
                if (draw.texture) {
                    // For GuiDevice's fonts and images this int came from a TextureId; it is taken
                    // back as 16 bits, so ids have to fit in that.
                    states.SetResourceList(0, TextureId(u16(draw.texture)));
                    states.SetShaderOptions(1u, 1u);
                }
                if (draw.scissored) {
                    const Scissor& s = draw.scissor;
                    // Negative edges are raised to 0 first, since -5 cast to u16 would become
                    // 65531.
                    states.SetScissor({u16(std::max(s.left, 0)), u16(std::max(s.top, 0)), u16(std::max(s.right, 0)),
                                       u16(std::max(s.bottom, 0))});
                }
                own = states.End();
            }
            // The per-draw state goes ahead of the shared ones. Without one, Add gets the stack
            // from its second entry on and does not see the null.
            const gx::StateGroup* stack[3] = {own, m_vertexState, technique};
            gx::DrawDesc desc;
            desc.type = gx::DrawType::Indexed;
            desc.primitive = gx::Primitive::TriangleList;
            // Counted in triangles: 150 indices give 50.
            desc.count = s32(command->elem_count / 3);
            desc.vbOffset = s32(m_vertexBase);
            desc.ibOffset = m_indexStart;
            draw.item = own ? items.Add("gui", desc, 3, stack) : items.Add("gui", desc, 2, stack + 1);
        }
        m_draws.push_back(draw);
        ++list.numDraws;
        m_indexStart += command->elem_count;
    }
    if (compile) {
        items.EndPass();
        items.End();
    }
    // Moved on only after the loop, as all of this context's draws use the old base.
    m_vertexBase += added;
}

void GuiRenderer::StreamVertexData(gx::GpuContext& context) {
    tqPROFILE_ZONE("StreamVertexData");
    gx::GpuDevice& device = context.Device();
    const u32 vertexBytes = u32(nk_buffer_total(&m_vertexStaging));
    const u32 indexBytes = u32(nk_buffer_total(&m_indexStaging));
    // The buffers only grow: a frame with more than any before re-creates
    // them at its size under the same ids.
    GrowBuffer(device, m_vertices, m_vertexBytes, vertexBytes, "GuiV", gx::BufferBindFlags::VertexBuffer);
    GrowBuffer(device, m_indices, m_indexBytes, indexBytes, "GuiI", gx::BufferBindFlags::IndexBuffer16);
    // Filled after the growth above, because it copies each buffer's id and room.
    const struct {
        BufferId id;
        u32 bytes, room;
        const void* data;
    } uploads[] = {{m_vertices, vertexBytes, m_vertexBytes, m_vertexStaging.memory},
                   {m_indices, indexBytes, m_indexBytes, m_indexStaging.memory}};
    for (const auto& u : uploads) {
        if (!u.bytes || !u.id.IsValid() || u.bytes > u.room) continue;
        gx::ResourceLock lock;
        // WriteDiscard drops the old contents, so the whole frame has to go in with this one map.
        context.Map(lock, gx::MapMode::WriteDiscard, u.id);
        if (lock.data) memcpy(lock.data, u.data, u.bytes);
        context.Unmap(lock, u.id);
    }
}

void GuiRenderer::SubmitDrawGroup(u32 group, gx::GpuContext& context) {
    if (group >= m_drawGroups.size()) return;
    gx::GpuMarkerScope marker(context, "GuiDrawGroup");
    tqPROFILE_ZONE("GuiDrawGroup");
    const ConstantBufferId constants = m_constants;
    for (const DrawList& list : m_drawGroups[group]) {
        if (!tqVerifyMsg(list.pass, "dl.pass")) continue;
        // A list that drew nothing still clears its target.
        if (list.numDraws == 0 && !list.clear) continue;
        // The lists share one constant buffer, so it is rewritten just before each submit; a later
        // list would otherwise be drawn with an earlier one's scale and offset.
        if (constants.IsValid()) context.Update(constants, list.constants, kConstantBytes);
        gx::DrawList draws;
        draws.count = list.numDraws;
        draws.stride = sizeof(Draw);
        // Points at records held in m_draws, so nothing may be added there between building and
        // submitting.
        draws.entries = list.numDraws ? DrawsOf(list) : nullptr;
        context.Submit(*list.pass, draws, list.clear);
    }
}

void GuiRenderer::DisposeGraphics(gx::GpuDevice& device) {
    // Each holder is cleared before its id goes, so a failed release never
    // leaves it holding a dead id.
    for (OwnId<BufferId>* buffer : {&m_vertices, &m_indices}) {
        const BufferId id = *buffer;
        *buffer = BufferId();
        if (id.IsValid()) device.ReleaseBuffer(id);
    }
    // With no room and no valid ids, a later StreamVertexData neither grows nor maps a buffer.
    m_vertexBytes = m_indexBytes = 0;
    const ConstantBufferId constants = m_constants;
    m_constants = ConstantBufferId();
    if (constants.IsValid()) device.ReleaseConstantBuffer(constants);
}

}  // namespace tavik
