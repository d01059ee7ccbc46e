#pragma once
// The graphics-layer side of debug drawing: each context is the kit's render
// interface, and the one renderer owns the vertex push buffer, the state
// groups and the technique every context's line lists are drawn with.
#include "debug_draw/debug_draw.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/draw_item.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/rendering/debug_draw.h"

namespace tavik {

class GxDebugDrawRenderer final : public DebugDrawRenderer {
public:
    // 3 MiB less 48 bytes: 65,535 lines a render.
    static constexpr u32 kPushBufferSize = 0x2FFFD0;
    static constexpr u32 kLineVertexSize = sizeof(dd::DrawVertex::line);

    GxDebugDrawRenderer(Scope& scope, gx::GpuDevice& device);
    ~GxDebugDrawRenderer();

    void LoadAssets(gx::GpuDevice& device, AssetScope& assets);
    void CreateStateGroups(Scope& scope, gx::GpuDevice& device, ConstantBufferId cb);
    void ReleaseGpuBuffer(gx::GpuDevice& device);

    // Copies the line part of n kit vertices behind what this render wrote;
    // what does not fit is dropped. The first vertex written, and how many.
    u32 Push(const dd::DrawVertex* vertices, u32 n, u32* written);

    enum Group { Points, Lines, Glyphs, DepthTested, DepthIgnored, NumGroups };

    Ptr<gx::GpuDevice> m_device;
    gx::ShaderPackAsset m_shaderPack;
    ConstantBufferId m_cb;
    OwnId<BufferId> m_vertexBuffer;
    u8* m_mapped = nullptr;
    u32 m_mappedSize = 0;
    u32 m_writeOffset = 0;
    const gx::StateGroup* m_groups[NumGroups] = {};
    const gx::StateGroup* m_technique = nullptr;
    // Set once "debugdraw" was looked for and missing, so that is logged once.
    bool m_techniqueMissing = false;
    // Byte ((depth ? 0 : 1) << 2) | 1 is set once that variant is flattened
    // this render.
    u8 m_flags[7] = {};
    gx::FlattenedDrawState m_flattened[2];
    Atomic dbg_InUse{0};
};

class GxDebugDrawContext final : public DebugDrawContext, public dd::RenderInterface {
public:
    GxDebugDrawContext();
    ~GxDebugDrawContext() override;

    void beginDraw() override {}
    void endDraw() override {}
    dd::GlyphTextureHandle createGlyphTexture(int width, int height, const void* pixels) override;
    void destroyGlyphTexture(dd::GlyphTextureHandle) override {}
    void drawPointList(const dd::DrawVertex*, int, bool) override {}
    void drawLineList(const dd::DrawVertex* lines, int vertexCount, bool depthEnabled) override;
    void drawGlyphList(const dd::DrawVertex*, int, dd::GlyphTextureHandle) override {}

    void Render(Scope& scope, GxDebugDrawRenderer& renderer, gx::GpuContext& ctx, const gx::RenderPass& pass,
                rde::vector<gx::DrawItemKey>& keys, double time);

    gx::DrawItemWriter m_writer;
    GxDebugDrawRenderer* m_renderer = nullptr;
    dd::ContextHandle m_context = nullptr;
    rde::vector<gx::DrawItemKey>* m_keys = nullptr;
};

template <>
struct Implementation<DebugDrawRenderer> {
    using Type = GxDebugDrawRenderer;
};
template <>
struct Implementation<DebugDrawContext> {
    using Type = GxDebugDrawContext;
};

}  // namespace tavik
