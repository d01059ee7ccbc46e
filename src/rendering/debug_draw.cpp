/*
 * Turns queued debug lines into GPU draw items. Calls on the public interface queue shapes in the
 * kit's context; Render then maps the renderer's vertex buffer, and dd::flush calls back
 * drawLineList, which copies vertices with Push and appends a draw item to the caller's keys. The
 * renderer needs its shader pack, buffer and state groups first, or Render discards the queue.
 * Contexts can share one renderer with its buffer, write offset and flattened states, so dbg_InUse
 * admits one render at a time.
 */
#include "tavik/rendering/debug_draw.h"

#include <cstring>

#include "gx/gpu_device_d11.h"
#include "tavik/core/hash.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"
#include "tavik/gx/dma_context.h"
#include "tavik/rendering/gx_debug_draw.h"
#include "tavik/rendering/pipeline_assets.h"

namespace tavik {

namespace {

// The casts are unchecked, so an interface object must really be the Gx class; another derived
// type would be read with the wrong layout.
GxDebugDrawContext& Impl(DebugDrawContext* c) { return *static_cast<GxDebugDrawContext*>(c); }
const GxDebugDrawContext& Impl(const DebugDrawContext* c) { return *static_cast<const GxDebugDrawContext*>(c); }
GxDebugDrawRenderer& Impl(DebugDrawRenderer* r) { return *static_cast<GxDebugDrawRenderer*>(r); }
const GxDebugDrawRenderer& Impl(const DebugDrawRenderer* r) { return *static_cast<const GxDebugDrawRenderer*>(r); }

constexpr u32 kPointVertexSize = sizeof(dd::DrawVertex);
constexpr u32 kGlyphVertexSize = sizeof(dd::DrawVertex);

// The flag byte of a depth variant, and its flattened states.
u32 VariantFlag(bool depthEnabled) { return ((depthEnabled ? 0u : 1u) << 2) | 1u; }
// Index into m_flattened: 0 for depth-tested lines, 1 for lines that ignore depth. VariantFlag
// gives 1 and 5 for the same two cases, so m_flags needs at least six entries.
u32 VariantIndex(bool depthEnabled) { return depthEnabled ? 0u : 1u; }

}  // namespace

// --- Interfaces ----------------------------------------------------------------

void DebugDrawContext::Line(const float (&from)[3], const float (&to)[3], const float (&color)[3], int durationMillis,
                            bool depthEnabled) {
    dd::line(Impl(this).m_context, from, to, color, durationMillis, depthEnabled);
}

void DebugDrawContext::Point(const float (&position)[3], const float (&color)[3], float size, int durationMillis,
                             bool depthEnabled) {
    dd::point(Impl(this).m_context, position, color, size, durationMillis, depthEnabled);
}

bool DebugDrawContext::HasPendingDraws() const { return dd::hasPendingDraws(Impl(this).m_context); }
void DebugDrawContext::Clear() { dd::clear(Impl(this).m_context); }
dd::OpaqueContextType* DebugDrawContext::Handle() const { return Impl(this).m_context; }

void DebugDrawContext::Render(Scope& scope, DebugDrawRenderer& renderer, gx::GpuContext& ctx,
                              const gx::RenderPass& pass, rde::vector<gx::DrawItemKey>& keys, double time) {
    Impl(this).Render(scope, Impl(&renderer), ctx, pass, keys, time);
}

// The two Init overloads do different halves of the setup: this one loads the shader pack and
// stream formats, the one with a scope makes the vertex buffer and state groups.
void DebugDrawRenderer::Init(gx::GpuDevice& device, AssetScope& assets) { Impl(this).LoadAssets(device, assets); }
void DebugDrawRenderer::Init(Scope& scope, gx::GpuDevice& device, ConstantBufferId cb) {
    Impl(this).CreateStateGroups(scope, device, cb);
}
void DebugDrawRenderer::ReleaseGpuBuffer(gx::GpuDevice& device) { Impl(this).ReleaseGpuBuffer(device); }
BufferId DebugDrawRenderer::VertexBuffer() const { return Impl(this).m_vertexBuffer; }

// --- Renderer ------------------------------------------------------------------

GxDebugDrawRenderer::GxDebugDrawRenderer(Scope&, gx::GpuDevice& device) : m_device(&device) {
    internal::ReportServiceLife("DebugDrawRenderer", this, true);
}

GxDebugDrawRenderer::~GxDebugDrawRenderer() { internal::ReportServiceLife("DebugDrawRenderer", this, false); }

void GxDebugDrawRenderer::LoadAssets(gx::GpuDevice& device, AssetScope& assets) {
    tqAssertMsg(&device == m_device.Get(), "device == m_device");
    m_shaderPack = device.GetShaderPackPool().Load(assets, kPipelineEffectAsset);
    static_cast<gx::GpuDeviceD11&>(device).m_streams.Load(assets, kTestShaderFormatAsset);
}

void GxDebugDrawRenderer::CreateStateGroups(Scope& scope, gx::GpuDevice& device, ConstantBufferId cb) {
    tqAssertMsg(&device == m_device.Get(), "device == m_device");
    m_cb = cb;
    // A second load keeps the buffer and the groups built on it.
    if (m_vertexBuffer.Get().IsValid()) return;
    m_vertexBuffer = device.CreateBuffer({"GxDebugDraw"}, nullptr, kPushBufferSize, gx::BufferBindFlags::VertexBuffer,
                                         gx::UsageFlags::GpuRead | gx::UsageFlags::CpuWriteFrequently);
    if (!m_vertexBuffer.Get().IsValid()) return;
    gx::StateGroupWriter writer;
    auto vertices = [&](const char* format, u32 stride) {
        writer.Begin(device, &scope);
        gx::VertexStreamsDesc streams;
        streams.streamFormat = device.FindStreamFormat(Fnv32a(format));
        streams.buffers[0] = m_vertexBuffer.Get().Value();
        streams.strides[0] = u8(stride);
        streams.numBuffers = 1;
        writer.SetVertices(streams);
        return writer.End();
    };
    m_groups[Points] = vertices("DebugPoint", kPointVertexSize);
    m_groups[Lines] = vertices("DebugLine", kLineVertexSize);
    m_groups[Glyphs] = vertices("DebugGlyph", kGlyphVertexSize);
    // Builds the group for one depth variant: depth-tested lines also write depth, the others do
    // neither. Both bind cb at slot 1, so whichever variant a line picks brings the constants
    // along.
    auto depth = [&](bool test) {
        writer.Begin(device, &scope);
        // Everything but the depth test zero.
        gx::DepthStencilDesc d;
        d.depthTest = test;
        d.depthWrite = test;
        d.depthFunc = test ? 6 : 0;
        d.boundsMax = 0.0f;
        d.stencilWriteMask = 0;
        d.stencilReadMask = 0;
        writer.SetDepthStencil(d);
        writer.SetConstantBuffer(1, cb);
        return writer.End();
    };
    m_groups[DepthTested] = depth(true);
    m_groups[DepthIgnored] = depth(false);
}

void GxDebugDrawRenderer::ReleaseGpuBuffer(gx::GpuDevice& device) {
    // The member is reset before the release, so it does not name a released buffer and a second
    // call does nothing. Render then sees an invalid id and skips drawing, and a later
    // CreateStateGroups builds buffer and groups anew.
    const BufferId id = m_vertexBuffer;
    m_vertexBuffer = BufferId();
    if (id.IsValid()) device.ReleaseBuffer(id);
}

// Copies the line part of up to n vertices into the mapped buffer and returns the index of the
// first one. A return of 0 is also a valid index, so callers must test written instead.
u32 GxDebugDrawRenderer::Push(const dd::DrawVertex* vertices, u32 n, u32* written) {
    *written = 0;
    if (!tqVerifyMsg(vertices && n, "_src && vertexSize && vertexCount")) return 0;
    // Rounds the offset up to a whole vertex so that start can be given as a vertex index. With
    // 16-byte vertices, an offset of 40 would become 48, which is vertex 3.
    const u32 start = (m_writeOffset + kLineVertexSize - 1) / kLineVertexSize * kLineVertexSize;
    const u32 available = start < m_mappedSize ? m_mappedSize - start : 0;
    u32 count = n;
    // The product is taken in 64 bits because n times the vertex size could wrap in 32. When space
    // runs short the batch is cut to what fits, and the count may then be odd.
    if (u64(n) * kLineVertexSize > available) count = available / kLineVertexSize;
    tqAssertMsg(count * kLineVertexSize <= available, "(int)size <= available");
    for (u32 i = 0; i < count; ++i)
        std::memcpy(m_mapped + start + i * kLineVertexSize, &vertices[i].line, kLineVertexSize);
    m_writeOffset = start + count * kLineVertexSize;
    tqAssertMsg(start % kLineVertexSize == 0, "bufferOffset%sizeof(dd::DrawVertex::line)==0");
    *written = count;
    return start / kLineVertexSize;
}

// --- Context -------------------------------------------------------------------

GxDebugDrawContext::GxDebugDrawContext() {
    // The kit can call createGlyphTexture from inside initialize. That reaches this class's
    // override because the constructor body already runs with its type. A failure is logged and
    // construction goes on.
    if (!dd::initialize(&m_context, this)) tqLogError("GxDebugDraw", "No memory for a debug-draw context\n");
    internal::ReportServiceLife("DebugDrawContext", this, true);
}

GxDebugDrawContext::~GxDebugDrawContext() {
    internal::ReportServiceLife("DebugDrawContext", this, false);
    dd::shutdown(m_context);
}

dd::GlyphTextureHandle GxDebugDrawContext::createGlyphTexture(int, int, const void*) { return nullptr; }

void GxDebugDrawContext::Render(Scope& scope, GxDebugDrawRenderer& renderer, gx::GpuContext& ctx,
                                const gx::RenderPass& pass, rde::vector<gx::DrawItemKey>& keys, double time) {
    if (!dd::hasPendingDraws(m_context)) return;
    // SetIfEqual(1, 0) takes the renderer by moving dbg_InUse from 0 to 1. Each path from here on
    // must put it back to 0, or later renders would be turned away.
    if (!renderer.dbg_InUse.SetIfEqual(1, 0)) {
        // Another context holds the shared buffer: drawing now would write
        // over its vertices.
        tqAssertMsg(false, "dbg_InUse.SetIfEqual(1,0)");
        return;
    }
    // Until "pipeline.fxp" is loaded there is nothing to draw with; once it
    // is, a missing technique stays missing.
    if (!renderer.m_technique && !renderer.m_techniqueMissing && renderer.m_shaderPack.Slot() >= 0) {
        const gx::ShaderPackInfo* info = renderer.m_shaderPack.Reflect(*renderer.m_device);
        const s32 idx = info ? info->GraphicsTechniqueIndex("debugdraw") : -1;
        if (idx >= 0) {
            renderer.m_technique = info->GraphicsTechniqueState(u32(idx));
        } else {
            tqLogError("GxDebugDraw", "No technique \"debugdraw\" in \"pipeline.fxp\": debug lines are not drawn\n");
            renderer.m_techniqueMissing = true;
        }
    }
    const BufferId buffer = renderer.m_vertexBuffer;
    if (!renderer.m_technique || !renderer.m_groups[GxDebugDrawRenderer::Lines] || !buffer.IsValid()) {
        dd::clear(m_context);
        renderer.dbg_InUse = 0;
        return;
    }

    m_renderer = &renderer;
    m_keys = &keys;
    // Flattened states belong to one render's pass and writer, so the flags are cleared and each
    // depth variant is flattened again when first drawn.
    std::memset(renderer.m_flags, 0, sizeof renderer.m_flags);
    gx::ResourceLock lock;
    // WriteDiscard hands over fresh storage, so draws already issued keep their old vertices and
    // writing can restart at offset 0.
    ctx.Map(lock, gx::MapMode::WriteDiscard, buffer);
    renderer.m_mapped = static_cast<u8*>(lock.data);
    renderer.m_mappedSize = lock.data ? lock.size : 0;
    renderer.m_writeOffset = 0;
    m_writer.Begin(*renderer.m_device, &scope);
    m_writer.BeginPass(pass);

    // The kit counts in milliseconds: a time of 2.5 seconds becomes 2500. drawLineList runs inside
    // this call, so the map, the writer pass, m_renderer and m_keys must be set up before it.
    dd::flush(m_context, s64(time * 1000.0));
    dd::clear(m_context);

    m_writer.EndPass();
    m_writer.End();
    if (lock.data) ctx.Unmap(lock, buffer);
    renderer.m_mapped = nullptr;
    renderer.m_mappedSize = 0;
    m_renderer = nullptr;
    m_keys = nullptr;
    if (!renderer.dbg_InUse.SetIfEqual(0, 1)) tqAssertMsg(false, "dbg_InUse.SetIfEqual(0,1)");
}

void GxDebugDrawContext::drawLineList(const dd::DrawVertex* lines, int vertexCount, bool depthEnabled) {
    if (!tqVerifyMsg(lines && vertexCount > 0 && vertexCount % 2 == 0, "lines && vertexCount > 0 && vertexCount%2==0"))
        return;
    // Outside a render the kit has no buffer to draw into.
    if (!m_renderer || !m_keys) return;
    GxDebugDrawRenderer& r = *m_renderer;
    u32 written = 0;
    const u32 first = r.Push(lines, u32(vertexCount), &written);
    // With fewer than two vertices copied there is no whole line, as when the buffer is full or
    // could not be mapped.
    if (written < 2) return;

    const u32 variant = VariantIndex(depthEnabled);
    u8& flag = r.m_flags[VariantFlag(depthEnabled)];
    if (!flag) {
        flag = 1;
        const gx::StateGroup* groups[3] = {
            r.m_groups[GxDebugDrawRenderer::Lines],
            r.m_groups[depthEnabled ? GxDebugDrawRenderer::DepthTested : GxDebugDrawRenderer::DepthIgnored],
            r.m_technique};
        m_writer.PreFlattenStates(r.m_flattened[variant], 3, groups);
    }
    gx::DrawDesc desc;
    // The count is in lines, not vertices: 8 vertices give 4, and a cut batch of 7 gives 3, its
    // last vertex being left out.
    desc.count = s32(written / 2);
    desc.vbOffset = s32(first);
    desc.type = gx::DrawType::Linear;
    desc.primitive = gx::Primitive::LineList;
    tqAssertMsg(m_writer.Format().numRenderTargets != 0 || m_writer.Format().depth != 0xFF,
                "m_gpu && m_pass != (u32)-1 && Format().Valid()");
    const gx::DrawItem* item =
        m_writer.CompileDrawItem("lines", desc, r.m_flattened[variant], nullptr, nullptr, nullptr, nullptr);
    if (item) m_keys->push_back({0, item});
}

}  // namespace tavik
