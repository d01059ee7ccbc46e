#include "menu/rml_quad_2d.h"

#include <cstdio>

#include "records/camera_data.h"
#include "render/hologram_material.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

RMLQuad2D::RMLQuad2D(const char* document, u32 width, u32 height) : m_width(width), m_height(height) {
    SetDocument(document);
}

RMLQuad2D::RMLQuad2D(Scope& scope, const char* document, u32 width, u32 height) : RMLQuad2D(document, width, height) {
    char title[ImGuiRMLQuadWindowBase::kTitleSize];
    FormatRMLQuadTitle(title, "RMLQuad2D ", document);
    m_window = scope.New<ImGuiRMLQuad2DWindow>(title, &m_rmlTextureId);
}

void RMLQuad2D::SetDocument(const char* name) {
    snprintf(m_documentName, sizeof(m_documentName), "%s", name ? name : "");
}

s32 RMLQuad2D::InitializeGraphics(gx::GpuDevice& device, MenuRenderer& menu, const char* technique) {
    if (!m_rmlTextureId.Get().IsValid()) m_rmlTextureId = rml_quad::CreateTarget(device, "RMLQuad2DRML", m_width, m_height);
    if (!tqVerifyMsg(m_rmlTextureId.Get().IsValid(), "m_rmlTextureId")) return -1;
    m_materialIndex =
        menu.AddMaterial(device, m_rmlTextureId.Get(), technique ? technique : "hologram_menu_unlit");
    return m_materialIndex;
}

void RMLQuad2D::InitializeMarkup(Scope& scope) {
    m_reloadRequested = false;
    if (m_context) return;
    m_context = MarkupDeferredContext::New(scope, m_width, m_height, "RMLQuad2D");
    if (m_context->Native()) m_document = m_context->LoadDocument(m_documentName);
}

void RMLQuad2D::ReloadRML() {
    if (!m_reloadRequested) return;
    m_reloadRequested = false;
    if (m_context && m_context->Native()) rml_quad::Reload(*m_context, m_document, m_documentName);
}

void RMLQuad2D::RenderMarkup(Scope& scratch, MarkupDrawList& list) {
    tqPROFILE_ZONE("RMLQuad2D_RenderMarkup");
    ReloadRML();
    const TextureId texture = m_rmlTextureId.Get();
    if (!m_context || !m_context->Native() || !texture.IsValid()) return;
    u32 width = m_width, height = m_height;
    rml_quad::TargetSize(list, texture, width, height);
    m_context->Update();
    m_context->Render(scratch, list, texture, width, height, true);
}

void RMLQuad2D::DisposeMarkup() {
    if (!m_context || !m_document) return;
    tqPROFILE_ZONE("RMLQuad2D_DisposeMarkup");
    rml_quad::Dispose(m_context, m_document);
}

void RMLQuad2D::DisposeGraphics(gx::GpuDevice& device) {
    const TextureId texture = m_rmlTextureId.Get();
    m_rmlTextureId = TextureId();
    if (texture.IsValid()) device.ReleaseTexture(texture);
    m_materialIndex = -1;
}

void RMLQuad2D::UpdateScene(const RMLQuad2DVisual& visual, const CameraData& camera, MenuRenderer* menu) {
    m_sceneUpdates.Note(RenderTime(), camera.viewMask);
    if (!menu || visual.material < 0) return;
    menu->Materials().SetEmissive(u32(visual.material), 1.0f);
    menu->AddQuad2D(camera, visual.material, ArrayView<const MenuRendererQuad>(&visual.quad, 1), m_anchor,
                    camera.viewMask);
}

}  // namespace tavik
