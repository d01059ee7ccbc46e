#include "menu/rml_quad_3d.h"

#include "render/menu_depth_states.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/gx/state_group.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

RMLQuad3D::RMLQuad3D(Scope& scope, const char* name) : m_name(name ? name : ""), m_documentName(kDocument) {
    char title[ImGuiRMLQuadWindowBase::kTitleSize];
    FormatRMLQuadTitle(title, "", name);
    m_window = scope.New<ImGuiRMLQuad3DWindow>(title, &m_rmlTextureId);
}

// The owner disposes of markup and graphics first; the owned handles report
// what it left behind.
RMLQuad3D::~RMLQuad3D() = default;

void RMLQuad3D::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer* menu) {
    m_reloadRequested = false;
    if (m_rmlTextureId.Get().IsValid()) return;
    const gx::StateGroup* states = MenuDepthTestedStates(scope, device);
    // The full mip chain: the markup submission regenerates it after each render.
    m_rmlTextureId = rml_quad::CreateTarget(device, "RMLQuad3D", m_width, m_height);
    if (!tqVerifyMsg(m_rmlTextureId.Get().IsValid(), "m_rmlTextureId")) return;
    if (!menu || !menu->Quads().shaders.Storage()) return;
    m_materialId = menu->AddMaterial(device, m_rmlTextureId.Get(), "hologram_menu_solid", states);
}

void RMLQuad3D::InitializeMarkup(Scope& scope) {
    if (m_context) return;
    m_context = MarkupDeferredContext::New(scope, m_width, m_height, "RMLQuad3D");
    if (m_context->Native()) m_document = m_context->LoadDocument(m_documentName.c_str());
}

void RMLQuad3D::RenderMarkup(Scope& scratch, MarkupDrawList& list) {
    tqPROFILE_ZONE("RMLQuad3D_RenderMarkup");
    if (!m_context || !m_context->Native()) return;
    if (m_reloadRequested) {
        m_reloadRequested = false;
        rml_quad::Reload(*m_context, m_document, m_documentName.c_str());
    }
    m_context->Update();
    if (m_document) list.Add("RMLQuad3D", this);
    const TextureId texture = m_rmlTextureId.Get();
    if (!texture.IsValid()) return;
    u32 width = m_width, height = m_height;
    rml_quad::TargetSize(list, texture, width, height);
    m_context->Render(scratch, list, texture, width, height, true);
}

void RMLQuad3D::DisposeMarkup() {
    if (!m_context || !m_document) return;
    tqPROFILE_ZONE("RMLQuad3D_DisposeMarkup");
    rml_quad::Dispose(m_context, m_document);
}

void RMLQuad3D::DisposeGraphics(gx::GpuDevice& device) {
    const TextureId texture = m_rmlTextureId.Get();
    m_rmlTextureId = TextureId();
    if (texture.IsValid()) device.ReleaseTexture(texture);
    m_materialId = -1;
}

void RMLQuad3D::ExportVisualData(Scope& frameScope, ArrayView<RMLQuad3DQuad>& out, const TVec3<float>& position,
                                 const TVec3<float>& axis0, const TVec3<float>& axis1, const TVec4<float>& rectangle,
                                 const TVec4<float>& textureRectangle) const {
    RMLQuad3DQuad* quad = frameScope.New<RMLQuad3DQuad>();
    MenuRendererQuad* menuQuad = frameScope.New<MenuRendererQuad>();
    MenuRendererDepth* depth = frameScope.New<MenuRendererDepth>();
    *menuQuad = MenuRendererQuad{rectangle.x,        rectangle.y,        rectangle.z,        rectangle.w,
                                 textureRectangle.x, textureRectangle.y, textureRectangle.z, textureRectangle.w,
                                 0xFFFFFFFFu};
    *depth = MenuRendererDepth{0.0f, 0.0f};
    quad->materialId = m_materialId;
    quad->quads = menuQuad;
    quad->numQuads = 1;
    quad->depths = depth;
    quad->numDepths = 1;
    quad->position = position;
    quad->axis0 = axis0;
    quad->axis1 = axis1;
    out = ArrayView<RMLQuad3DQuad>(quad, 1);
}

void RMLQuad3D::UpdateScene(ArrayView<const RMLQuad3DQuad> quads, MenuRenderer& menu, u8 viewMask) {
    for (const RMLQuad3DQuad& q : quads) {
        if (q.materialId < 0 || !q.quads) continue;
        menu.Materials().SetEmissive(u32(q.materialId), 100.0f);
        MenuRenderer::Placement3D placement;
        placement.quads = ArrayView<const MenuRendererQuad>(q.quads, q.numQuads);
        placement.depths = ArrayView<const MenuRendererDepth>(q.depths, q.depths ? q.numDepths : 0);
        placement.origin = {q.position.x, q.position.y, q.position.z, 1.0f};
        placement.forward = {q.axis0.x, q.axis0.y, q.axis0.z, 0.0f};
        placement.up = {q.axis1.x, q.axis1.y, q.axis1.z, 0.0f};
        menu.AddQuad3D(q.materialId, placement, viewMask);
    }
}

}  // namespace tavik
