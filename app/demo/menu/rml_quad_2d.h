#pragma once
// A markup document drawn as a flat quad on the menu canvas in front of a
// camera: the HUD's popups, reset prompt and selects. Its document is
// rendered into its own texture every markup pass.
//
// Threads: RenderMarkup, ReloadRML and DisposeMarkup in the frame's markup
// pass; UpdateScene on the render task.
#include "menu/rml_quad.h"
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

class ImGuiRMLQuad2DWindow final : public ImGuiRMLQuadWindowBase {
public:
    ImGuiRMLQuad2DWindow(const char* title, const OwnId<TextureId>* texture)
        : ImGuiRMLQuadWindowBase(title, "RMLQuad2D", "RMLQuad2D details", texture) {}
    ~ImGuiRMLQuad2DWindow() override { Unregister(); }
};

class RMLQuad2D {
public:
    static constexpr u32 kDocumentSize = 64;

    // Without a developer window: quads held by value in the HUD's records.
    RMLQuad2D(const char* document, u32 width, u32 height);
    // With the window "RMLQuad2D <document>", made in scope and dying with it.
    RMLQuad2D(Scope& scope, const char* document, u32 width, u32 height);
    RMLQuad2D(const RMLQuad2D&) = delete;
    RMLQuad2D& operator=(const RMLQuad2D&) = delete;

    // Names the document the next reload loads; longer names are cut.
    void SetDocument(const char* name);
    const char* Document() const { return m_documentName; }

    // The texture "RMLQuad2DRML" and a material of technique over it
    // ("hologram_menu_unlit" when null); the material index.
    s32 InitializeGraphics(gx::GpuDevice& device, MenuRenderer& menu, const char* technique);
    // The context (in scope) and the document; a missing document is no error.
    void InitializeMarkup(Scope& scope);
    // When asked: the document unloaded (if one is loaded) and loaded again.
    void ReloadRML();
    // Every pass: reload when asked, update, record a render. A quad without
    // texture or context records nothing.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list);
    void DisposeMarkup();
    void DisposeGraphics(gx::GpuDevice& device);

    // Emissive 1 for the visual's material, then its quad on the canvas of
    // the camera's views. A visual without a material draws nothing.
    void UpdateScene(const RMLQuad2DVisual& visual, const CameraData& camera, MenuRenderer* menu);

    OwnId<TextureId> m_rmlTextureId;
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_document;
    s32 m_materialIndex = -1;
    u32 m_anchor = 0;  // one of AddQuad2D's nine anchors, set by the owner
    u32 m_width;
    u32 m_height;
    bool m_reloadRequested = false;
    ImGuiRMLQuad2DWindow* m_window = nullptr;
    SceneUpdateRecord m_sceneUpdates;

private:
    char m_documentName[kDocumentSize] = {};
};

}  // namespace tavik
