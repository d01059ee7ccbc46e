#pragma once
// A markup document rendered into its own texture and drawn as a flat
// world-space quad through the menu renderer: the track's sector screens.
// The document is always "sectorbillboard.rml", the texture 332 x 138.
//
// Threads: InitializeGraphics on the render thread at load; RenderMarkup in
// the markup pass; ExportVisualData in the scene's update (frame memory
// only); UpdateScene on the render task.
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "menu/rml_quad.h"
#include "tavik/rde/basic_string.h"
#include "tavik/ui/markup_context.h"

namespace tavik {

class MarkupDrawList;
class MenuRenderer;
class Scope;
struct MenuRendererQuad;
struct MenuRendererDepth;
namespace gx {
class GpuDevice;
}

// One quad as the render side draws it.
struct RMLQuad3DQuad {
    s32 materialId = -1;
    const MenuRendererQuad* quads = nullptr;
    u32 numQuads = 0;
    const MenuRendererDepth* depths = nullptr;
    u32 numDepths = 0;
    TVec3<float> position;
    TVec3<float> axis0;  // the quad's forward axis
    TVec3<float> axis1;  // its up axis
};

class ImGuiRMLQuad3DWindow final : public ImGuiRMLQuadWindowBase {
public:
    ImGuiRMLQuad3DWindow(const char* title, const OwnId<TextureId>* texture)
        : ImGuiRMLQuadWindowBase(title, "RMLQuad3D", "RMLQuad3D details", texture) {}
    ~ImGuiRMLQuad3DWindow() override { Unregister(); }
};

class RMLQuad3D {
public:
    static constexpr const char* kDocument = "sectorbillboard.rml";
    static constexpr u32 kWidth = 332;
    static constexpr u32 kHeight = 138;
    static constexpr u32 kTextureFlags = 0x100043;  // render target, shader-readable

    // The window, titled with the name, is made in scope and dies with it.
    RMLQuad3D(Scope& scope, const char* name);
    ~RMLQuad3D();
    RMLQuad3D(const RMLQuad3D&) = delete;
    RMLQuad3D& operator=(const RMLQuad3D&) = delete;

    // The texture "RMLQuad3D" and the "hologram_menu_solid" material over
    // it, depth tested (>=) without depth writes; clears the reload request.
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer* menu);
    // The quad's markup context in scope and its document.
    void InitializeMarkup(Scope& scope);
    // Every frame: reloads the document when asked, updates the context,
    // notes the document in the list and records its render into the
    // texture (nothing without a texture).
    void RenderMarkup(Scope& scratch, MarkupDrawList& list);
    void DisposeMarkup();
    void DisposeGraphics(gx::GpuDevice& device);

    // One quad in frameScope (opaque white, depth 0) into out.
    void ExportVisualData(Scope& frameScope, ArrayView<RMLQuad3DQuad>& out, const TVec3<float>& position,
                          const TVec3<float>& axis0, const TVec3<float>& axis1, const TVec4<float>& rectangle,
                          const TVec4<float>& textureRectangle) const;
    // Emissive 100 on each quad's material, then the quad; a material the
    // renderer does not know draws nothing.
    static void UpdateScene(ArrayView<const RMLQuad3DQuad> quads, MenuRenderer& menu, u8 viewMask);

    MarkupDocument* Document() const { return m_document.Get(); }
    const char* Name() const { return m_name.c_str(); }

    OwnId<TextureId> m_rmlTextureId;
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_document;
    rde::string m_name;
    rde::string m_documentName;
    u32 m_width = kWidth;
    u32 m_height = kHeight;
    s32 m_materialId = -1;
    bool m_reloadRequested = false;
    ImGuiRMLQuad3DWindow* m_window = nullptr;
};

}  // namespace tavik
