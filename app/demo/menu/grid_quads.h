#pragma once
// The vehicle editor's part grid on the hub's curved band: one document of
// 5 x 14 cells of 200 x 200 pixels, rendered into one 1000 x 2800 texture
// and cut into 70 quads. The selected cell is its own batch, with its own
// edge-glow material and a short pop towards the viewer when the selection
// changes.
//
// Threads: Update on the game side (frame memory only); RenderMarkup,
// ReloadMarkup and DisposeMarkup in the markup pass; UpdateScene on the
// render task, reading only the frame's visual.
#include "menu/game_mode_select_menu.h"
#include "menu/rml_quad.h"
#include "tavik/core/array.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/rde/basic_string.h"
#include "tavik/ui/markup_context.h"

namespace tavik {

class AssetScope;
class LuaState;
class MarkupDrawList;
class MenuRenderer;
class Scope;
class TextureFactory;
struct FrameTimeSample;
struct MenuRendererQuad;
namespace gx {
class GpuDevice;
}

// One draw batch of cells.
struct GridQuadsQuad {
    u32 materialId = ~0u;
    ArrayView<const MenuRendererQuad> quads;
    float radiusOffset = 0.0f;
    float emissive = 0.0f;
    TVec4<float> holoTint;
    TVec4<float> edgeGlow;
};

// The frame's band and its two batches: the grid first, the selected cell second.
struct GridQuadsVisual {
    CurvedMenuSetup setup;
    ArrayView<const GridQuadsQuad> quads;
};

class ImGuiGridQuadsWindow final : public ImGuiRMLQuadWindowBase {
public:
    ImGuiGridQuadsWindow(const char* title, const OwnId<TextureId>* texture)
        : ImGuiRMLQuadWindowBase(title, "GridQuads", "GridQuads details", texture) {}
    ~ImGuiGridQuadsWindow() override { Unregister(); }
};

class GridQuads {
public:
    static constexpr u32 kColumns = 5;
    static constexpr u32 kRows = 14;
    static constexpr u32 kCells = kColumns * kRows;
    static constexpr u32 kCellPixels = 200;
    static constexpr float kPulseSeconds = 0.125f;
    static constexpr float kHeight = 28.0f;  // band units, bottom to top
    static constexpr float kGap = 0.1f;
    static constexpr float kRestOffset = -0.2f;
    static constexpr const char* kDocument = "VehicleEditorPartGrid.rml";
    static constexpr const char* kSetupFunction = "CurvedVehicleEditorPartGridSetup";
    static constexpr const char* kQuadFunction = "VehicleEditorPartGridQuad";
    static constexpr const char* kContextName = "GridQuads";

    // The window "GridQuads <document>" lives in scope.
    explicit GridQuads(Scope& scope);
    ~GridQuads();
    GridQuads(const GridQuads&) = delete;
    GridQuads& operator=(const GridQuads&) = delete;

    // The screens' background and clouds, from the hub's precache.
    void LoadTextures(AssetScope& assets, TextureFactory& textures);
    // The resource list (background, clouds, empty), the grid's target and
    // two edge-glow materials over it: the selected one, then the grid's.
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    void ReleaseGraphics(gx::GpuDevice& device);
    // The context "GridQuads" (in scope) and the document.
    void InitializeMarkup(Scope& scope);
    // When asked: the document loaded again and a render due; whether it did.
    bool ReloadMarkup();
    // Reloads when asked, then renders the document when dirty.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list);
    void DisposeMarkup();

    // The cells and both batches in frameScope; the band and glows from
    // the scripts. selected must be 0..69.
    void Update(Scope& frameScope, const FrameTimeSample& time, LuaState& lua, s32 selected, float offsetX,
                float offsetY, GridQuadsVisual& visual);
    // The batches' looks on their materials, then their quads on the band.
    static void UpdateScene(const GridQuadsVisual& visual, MenuRenderer& menu);

    // Pulse offset of the selected batch, p seconds of pulse left.
    static float PulseOffset(float p) { return (38.4f - 204.8f * p) * p * p + kRestOffset; }
    // Cell index's quad for the rectangle left, top, right (band units).
    static MenuRendererQuad CellQuad(u32 index, float left, float top, float right);

    TextureAsset m_background;
    TextureAsset m_clouds;
    OwnId<TextureId> m_renderTexture;
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_document;
    rde::string m_documentName = kDocument;
    rde::string m_setupName = kSetupFunction;
    rde::string m_quadName = kQuadFunction;
    u32 m_width = kColumns * kCellPixels;
    u32 m_height = kRows * kCellPixels;
    u32 m_selectedMaterial = ~0u;
    u32 m_gridMaterial = ~0u;
    OwnId<ResourceListId> m_resourceList;
    bool m_dirty = true;
    bool m_reload = false;
    s32 m_lastSelectedIndex = -1;
    float m_pulseTime = 0.0f;
    ImGuiGridQuadsWindow* m_window = nullptr;
};

}  // namespace tavik
