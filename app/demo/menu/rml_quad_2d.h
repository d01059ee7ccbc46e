#pragma once
// A markup document drawn as a flat quad on the menu canvas in front of a
// camera: the HUD's popups, reset prompt and selects. Its texture, context
// and markup pass come with the markup quads' own work; the render side
// draws the quad a visual hands it.
#include "render/menu_renderer.h"
#include "render/render_time.h"
#include "tavik/core/types.h"

namespace tavik {

struct CameraData;

// What the scene export gives the render side: the menu material and the
// quad in canvas pixels.
struct RMLQuad2DVisual {
    s32 material = -1;
    MenuRendererQuad quad{};
};

class RMLQuad2D {
public:
    static constexpr u32 kDocumentSize = 64;

    RMLQuad2D(const char* document, u32 width, u32 height);

    // Names the document the next reload loads; longer names are cut.
    void SetDocument(const char* name);
    const char* Document() const { return m_document; }

    // Emissive 1 for the visual's material, then its quad on the canvas of
    // the camera's views. A visual without a material draws nothing.
    void UpdateScene(const RMLQuad2DVisual& visual, const CameraData& camera, MenuRenderer* menu);

    u32 m_anchor = 0;  // one of AddQuad2D's nine anchors, set by the owner
    u32 m_width;
    u32 m_height;
    bool m_reloadRequested = false;
    SceneUpdateRecord m_sceneUpdates;

private:
    char m_document[kDocumentSize] = {};
};

}  // namespace tavik
