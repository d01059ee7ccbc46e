#include "menu/rml_quad_2d.h"

#include <cstdio>

#include "render/camera_data.h"
#include "render/hologram_material.h"

namespace tavik {

RMLQuad2D::RMLQuad2D(const char* document, u32 width, u32 height) : m_width(width), m_height(height) {
    SetDocument(document);
}

void RMLQuad2D::SetDocument(const char* name) { snprintf(m_document, sizeof(m_document), "%s", name ? name : ""); }

void RMLQuad2D::UpdateScene(const RMLQuad2DVisual& visual, const CameraData& camera, MenuRenderer* menu) {
    m_sceneUpdates.Note(RenderTime(), camera.viewMask);
    if (!menu || visual.material < 0) return;
    menu->Materials().SetEmissive(u32(visual.material), 1.0f);
    menu->AddQuad2D(camera, visual.material, ArrayView<const MenuRendererQuad>(&visual.quad, 1), m_anchor,
                    camera.viewMask);
}

}  // namespace tavik
