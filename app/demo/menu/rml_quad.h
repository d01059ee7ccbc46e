#pragma once
// A markup document rendered into its own texture and laid on a curved band
// around a circle of the hub's 3D space: the home prompt, the gamepad
// prompts, the vehicle detail panels. The curve comes from the scripts
// (HubMenu.<setup function>), the quad's rectangle on it likewise.
//
// The document is rendered again only when something changed (m_needsRender,
// set by owners when their markup cache reports a change) or a reload was
// asked for (m_reloadRequested); a static page costs no markup work.
//
// Threads: RenderMarkup, ReloadRML and DisposeMarkup in the frame's markup
// pass; ExportVisualData in the scene's update (frame memory only);
// UpdateScene on the render task.
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/rde/basic_string.h"
#include "tavik/ui/markup_context.h"

namespace tavik {

class LuaState;
class MarkupDrawList;
class MenuRenderer;
class Scope;
struct LuaTableFunction;
struct MenuRendererQuad;
namespace gx {
class GpuDevice;
}

// The band a curved quad lies on: a circle (a cone when heightSecondary is
// not zero) around up through circlePosition.
struct CurvedMenuSetup {
    TVec3<float> circlePosition;
    TVec3<float> up;
    float radiusBase = 0.0f;
    float radiusSecondary = 0.0f;
    float heightSecondary = 0.0f;
    float rotation = 0.0f;  // degrees
    float curveSegmentSize = 0.0f;
    float innerBevel = 0.0f;
    float outerBevel = 0.0f;
};
static_assert(sizeof(CurvedMenuSetup) == 13 * sizeof(float));

// One material's quads on the band.
struct RMLQuadQuad {
    s32 material = -1;
    const MenuRendererQuad* quads = nullptr;
    u32 numQuads = 0;
    float radiusOffset = 0.0f;  // added to both radii
};

// What the render side draws of one curved quad; the rotation already
// carries the export's offset.
struct RMLQuadVisual {
    CurvedMenuSetup setup;
    ArrayView<RMLQuadQuad> quads;
};

// The developer window of a markup quad: its texture in a viewer. The three
// kinds differ in their last category and their details line.
class ImGuiRMLQuadWindowBase : public ImGuiDeveloperWindow {
public:
    static constexpr float kDefaultSize = 1030.0f;
    static constexpr u32 kTitleSize = 128;

    // texture: the quad's, read on every draw.
    ImGuiRMLQuadWindowBase(const char* title, const char* kind, const char* details,
                           const OwnId<TextureId>* texture);

    const char* GetCategory(int level) const override;
    // Keeps the device the developer tools draw with: the viewer asks it the
    // texture's size.
    void Draw(const ImGuiLock& lock, float elapsed, gx::GpuDevice* device) override;
    void Draw() override;

    const char* m_kind;
    const char* m_details;
    const OwnId<TextureId>* m_texture;
    gx::GpuDevice* m_device = nullptr;
};

// "RMLQuad <prefix> <name>" cut to the title's room.
void FormatRMLQuadTitle(char (&out)[ImGuiRMLQuadWindowBase::kTitleSize], const char* prefix, const char* name);

class ImGuiRMLQuadWindow final : public ImGuiRMLQuadWindowBase {
public:
    ImGuiRMLQuadWindow(const char* title, const OwnId<TextureId>* texture)
        : ImGuiRMLQuadWindowBase(title, "RMLQuad", "RMLQuad details", texture) {}
    ~ImGuiRMLQuadWindow() override { Unregister(); }
};

class RMLQuad {
public:
    // Render target, shader-readable, full mip chain regenerated after each render.
    static constexpr u32 kTextureFlags = 0x100043;

    // The window "RMLQuad <document>" is made in scope and dies with it.
    RMLQuad(Scope& scope, const char* document, const char* setupFunction, const char* quadFunction, u32 width,
            u32 height);
    ~RMLQuad() = default;
    RMLQuad(const RMLQuad&) = delete;
    RMLQuad& operator=(const RMLQuad&) = delete;

    // The band from HubMenu.<setup function>() and the rectangle from
    // HubMenu.<quad function>(0); zeros for what is missing or fails.
    void InitializeLua(LuaState& lua);
    // The texture "HubInfoItemRML" and the "hologram_menu_unlit" material
    // over it, depth tested (>=) without depth writes.
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    // The context (in scope) and the document.
    void InitializeMarkup(Scope& scope);
    // When asked: the document unloaded (if one is loaded) and loaded again,
    // and a render due. Whether it reloaded.
    bool ReloadRML();
    // Reloads when asked, then records a render when one is due. A quad
    // without texture or context records nothing and keeps the render due.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list);
    void DisposeMarkup();
    void DisposeGraphics(gx::GpuDevice& device);

    // One quad in frameScope at the position, colour alpha x 255 in every
    // channel; the material index.
    s32 ExportVisualData(Scope& frameScope, RMLQuadVisual& visual, float x, float y, float alpha,
                         float rotationOffset) const;
    // Emissive 1 on each quad's material, then the quads on the band.
    static void UpdateScene(const RMLQuadVisual& visual, MenuRenderer& menu);

    CurvedMenuSetup m_setup;
    TVec4<float> m_quad;  // left, top, right, bottom on the band
    OwnId<TextureId> m_rmlTextureId;
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_document;
    rde::string m_documentName;
    rde::string m_setupFunction;
    rde::string m_quadFunction;
    u32 m_width;
    u32 m_height;
    s32 m_materialIndex = -1;
    bool m_needsRender = true;
    bool m_reloadRequested = false;
    ImGuiRMLQuadWindow* m_window = nullptr;
};

namespace rml_quad {
// The texture's size as the device tells it; the given size without a device.
void TargetSize(const MarkupDrawList& list, TextureId texture, u32& width, u32& height);
// Unloads document (when there is one) and loads name into it.
void Reload(MarkupDeferredContext& context, Owner<MarkupDocument>& document, const char* name);
// Takes the document out, unloads it and lets the context drop it.
void Dispose(MarkupDeferredContext* context, Owner<MarkupDocument>& document);
// A render texture of the quads' kind.
TextureId CreateTarget(gx::GpuDevice& device, const char* name, u32 width, u32 height);
// The id given back, its slot emptied first; an empty slot does nothing.
void Release(gx::GpuDevice& device, OwnId<TextureId>& texture);
void Release(gx::GpuDevice& device, OwnId<ResourceListId>& list);
// alpha x 255 truncated (0..255) in all four bytes.
u32 AlphaColour(float alpha);
// function(0) as a rectangle; zeros for a missing function and after a
// failed call.
TVec4<float> LuaCallQuad(LuaState& lua, const LuaTableFunction& function);
}  // namespace rml_quad

}  // namespace tavik

tqREFLECT(tavik::CurvedMenuSetup, "struct tavik::CurvedMenuSetup", tqFIELD(circlePosition), tqFIELD(up),
          tqFIELD(radiusBase), tqFIELD(radiusSecondary), tqFIELD(heightSecondary), tqFIELD(rotation),
          tqFIELD(curveSegmentSize), tqFIELD(innerBevel), tqFIELD(outerBevel), bind::LuaExposedWithTable());
