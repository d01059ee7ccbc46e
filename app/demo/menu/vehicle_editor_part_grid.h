#pragma once
// The vehicle editor's part picker: the parts a page offers, one per cell of
// a 5 x 14 grid on the hub's band, each with its name, a fitted mark when it
// is on the edited vehicle and a used mark when only another vehicle has
// it; every listed part's model stands before its cell, and the selected
// one turns beside the grid over a details panel with its description.
//
// Threads: SetParts and Update in the hub's update (Update writes the
// frame's PartGridVisual); RenderMarkup in the hub's markup pass; UpdateScene
// on the render task. The three meet only through the visual.
#include "gameplay/user_input.h"
#include "gameplay/frame_time_sample.h"
#include "menu/grid_quads.h"
#include "menu/rml_quad.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "ui/markup_cache.h"

namespace tavik {

class AssetScope;
class LuaState;
class MarkupDrawList;
class MenuRenderer;
class Scope;
class StreamingModelPool;
class TextureFactory;
struct FittedPart;
struct RenderTime;
struct SparePart;
struct VehiclePart;
struct VehiclePartDef;
namespace gx {
class GpuDevice;
class ModelGroup;
}  // namespace gx

// One cell's part.
struct PartGridItem {
    const VehiclePartDef* def = nullptr;  // the catalogue's
    rde::string name;
    bool hasSpare = false;  // false: only on another vehicle
};

// The grid's share of the editor's frame record. Texts point into the part
// catalogue, filter and sort into the frame's scope.
struct PartGridVisual {
    static constexpr u32 kItems = 70;

    RMLQuadVisual detailsQuad;
    const char* description = "";
    bool detailsVisible = false;
    GridQuadsVisual grid;
    RMLQuadVisual promptsQuad;
    RMLQuadVisual lookZoomQuad;
    RMLQuadVisual warningQuad;
    const char* modelNames[kItems] = {};
    const char* names[kItems] = {};
    const char* filter = "";
    const char* sort = "";
    bool fitted[kItems] = {};
    bool hasSpare[kItems] = {};
    float scroll = 0.0f;
    s32 selected = -1;
    u32 count = 0;
    bool active = false;
    bool modal = false;
    bool changed = false;
};

// What Update asks the editor to do.
struct PartGridSelection {
    enum Action : u32 { None = 0, Install = 1, Uninstall = 2 };

    const VehiclePartDef* def = nullptr;
    bool hasSpare = true;
    Action action = None;
};

// The selected part's description panel.
class VehicleEditorPartDetails {
public:
    static constexpr const char* kDocument = "vehicleeditorpartdetails.rml";

    explicit VehicleEditorPartDetails(Scope& scope);
    VehicleEditorPartDetails(const VehicleEditorPartDetails&) = delete;
    VehicleEditorPartDetails& operator=(const VehicleEditorPartDetails&) = delete;

    // "item_description" = the visual's description; rendered on a reload or
    // a change. Nothing while the visual hides the panel.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const PartGridVisual& visual);

    MarkupCache m_cache;
    Ptr<RMLQuad> m_quad;
    bool m_visible = false;
};

class VehicleEditorPartGrid {
public:
    static constexpr u32 kMaxItems = PartGridVisual::kItems;
    static constexpr u32 kColumns = GridQuads::kColumns;
    static constexpr u32 kIdMax = 16;  // element ids: 15 characters and the zero
    static constexpr u32 kModelNameMax = 128;
    static constexpr const char* kStreamingGroupName = "VehicleEditorPartGrid";
    static constexpr const char* kNoPartsMessage = "No Parts Found<br/>for Filter \"%s\"";

    explicit VehicleEditorPartGrid(Scope& scope);
    VehicleEditorPartGrid(const VehicleEditorPartGrid&) = delete;
    VehicleEditorPartGrid& operator=(const VehicleEditorPartGrid&) = delete;

    // Installed parts first, then spares, then parts of other vehicles, up to
    // kMaxItems; then sorted by English name ("A-Z" and "Old-New" up, "Z-A"
    // and "New-Old" down, other texts keep the order). Opens the grid on the
    // first.
    void SetParts(const rde::vector<SparePart>& spares, const rde::vector<FittedPart>& installed,
                  const rde::vector<FittedPart>& used, const char* sort);
    // cancel closes the grid, the arrows move the selection, ok asks to
    // install and uninstall to remove the selected part; none of them while
    // modal. Handled presses are consumed. lua null: no grid quads.
    PartGridSelection Update(Scope& frameScope, MenuUserInput& input, const FrameTimeSample& time, LuaState* lua,
                             const VehiclePart* vehicle, PartGridVisual& visual, bool modal, const char* filter,
                             const char* sort);
    bool IsActive() const { return m_active; }

    // --- Set-up, as the editor's own hooks ---
    void InitializeLua(LuaState& lua);
    void LoadTextures(AssetScope& assets, TextureFactory& textures);
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    void InitializeMarkup(Scope& scope);
    // Every document reloads on its next pass.
    void ReloadMarkup();
    void DisposeMarkup();
    void ReleaseGraphics(gx::GpuDevice& device);

    // The grid's texts and marks (rows 2 to 14 cloned from row 1 once), the
    // details, prompts and warning documents. Nothing while closed.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const PartGridVisual& visual);
    // Releases the models when closed or changed, requests every listed
    // part's model twice (grid copy, detail copy) after a change and places
    // them once loaded; then the quads.
    void UpdateScene(const PartGridVisual& visual, MenuRenderer& menu, const RenderTime& time,
                     StreamingModelPool* pool);

    // The model of item in front of its cell, scroll rows up.
    static void PositionGridModel(gx::ModelGroup& group, u32 modelId, u32 item, float scroll);
    // The detail copy of item: shown and turning when item is selected.
    static void PositionDetailModel(gx::ModelGroup& group, u32 modelId, u32 item, s32 selected, float seconds);
    // The worlds those place, from the node's bounding sphere.
    static Mat4 GridModelWorld(const TVec4<float>& sphere, u32 item, float scroll);
    static Mat4 DetailModelWorld(const TVec4<float>& sphere, float seconds);
    // The scroll target for the selection: whole rows above the third stay.
    static float ScrollTarget(u32 count, s32 selected);

    PartGridItem m_items[kMaxItems];
    Ptr<VehicleEditorPartDetails> m_details;
    MarkupCache m_gridCache;
    MarkupCache m_warningCache;
    MarkupCache m_promptsCache;
    Ptr<GridQuads> m_gridQuads;
    Ptr<RMLQuad> m_prompts;
    Ptr<RMLQuad> m_lookZoom;
    Ptr<RMLQuad> m_warning;
    u32 m_count = 0;
    s32 m_selected = 0;
    bool m_active = false;
    bool m_changed = true;
    float m_scroll = 0.0f;
    u32 m_streamingGroup = 0;
    // Render side: each item's two model ids in the group (0: none), so a
    // model that cannot be requested moves no other item's.
    u32 m_modelIds[kMaxItems][2] = {};
    char m_modelFiles[kMaxItems][kModelNameMax] = {};
};

}  // namespace tavik
