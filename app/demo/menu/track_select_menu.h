#pragma once
// The track select carousel: one curved quad per track, textured with the
// track's picture and a small caption (name, location, difficulty, a lock)
// rendered into a texture of its own. The selected entry sits in the middle
// and glows; the others fan out to both sides and recede. The hub owns two,
// the tracks and the mod tracks, and activates one when the player picks a
// race entry. The model holds names, flags and the selection; the view the
// look, textures, captions and the scroll.
//
// Threads: construction, ReloadLuaData and Precache on the Lua thread;
// Update, Activate and Close in the hub's update (frame memory only); the
// graphics steps and UpdateScene on the render side; the markup steps in the
// markup pass. Render and markup read only the frame's record and the items.
#include "gameplay/user_input.h"
#include "gameplay/frame_time_sample.h"
#include "menu/game_mode_select_menu.h"
#include "menu/rml_quad.h"
#include "tavik/core/array.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tavik/ui/markup_context.h"
#include "ui/markup_cache.h"

namespace tavik {

class AssetScope;
class LuaState;
struct LuaTableFunction;
class MarkupDrawList;
class MenuRenderer;
class Scope;
class TrackSelectMenuItem;
struct HubTaskSections;
struct MenuRendererQuad;
namespace gx {
class GpuDevice;
}

// One entry's draw record.
struct TrackQuad {
    u32 material = ~0u;
    ArrayView<MenuRendererQuad> quads;  // exactly one
    bool selected = false;
    bool locked = false;        // locked or disabled
    float radiusOffset = 0.0f;  // added to both radii
};

// The carousel's frame record; only an update makes it valid.
struct TrackSelectMenuVisual {
    CurvedMenuSetup setup;
    ArrayView<TrackQuad> quads;  // farthest entry first
    HoloEdgeGlowSetup selectedGlow;
    HoloEdgeGlowSetup unselectedGlow;
    s32 selectedIdx = 0;
    bool valid = false;
};

// HubMenu.TrackItemData(0): how the entries spread and how fast the row
// follows the selection.
struct TrackItemData {
    float itemSpacing = 0.0f;    // along the curve, per entry
    float radiusPerItem = 0.0f;  // pushed back, per entry from the middle
    float scrollRate = 0.0f;     // damping rate, per second
};

// What the track and the tutorial carousels share.
namespace carousel {

// The frame's right presses minus its left ones, clamped to the entries; an
// empty carousel keeps 0, as there is no last entry to clamp to.
s32 MoveSelection(s32 selected, u32 count, const MenuUserInput& input);
// HubMenu.<function>(0) as three numbers; zeros after a failed call.
TrackItemData LuaCallItemData(LuaState& lua, const LuaTableFunction& function);
// The look from HubMenu: "CurvedMenuSetup", "TrackSelectQuad", the two track
// glows and itemDataFunction(0); zeros for what is missing or fails.
void ReadLook(LuaState& lua, const char* itemDataFunction, CurvedMenuSetup& setup, TVec4<float>& quad,
              HoloEdgeGlowSetup& selectedGlow, HoloEdgeGlowSetup& unselectedGlow, TrackItemData& itemData);
// An entry's caption target (name, 800 x 450), its "GameMode" list of the
// screen textures and the target, and its edge-glow material over picture;
// the material, ~0u when there is none.
u32 InitializeEntryGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu, TextureId background,
                            TextureId clouds, const char* name, TextureId picture, OwnId<TextureId>& target,
                            OwnId<ResourceListId>& list);
// The caption rendered into its target when the cache reports a change (the
// report cleared); nothing without a target.
void RenderCaption(Scope& scratch, MarkupDrawList& list, MarkupDeferredContext& context, MarkupCache& cache,
                   TextureId target, u32 width, u32 height);
// A section of the hub's for the carousel's owner; empty without one.
TaskSection SectionOf(const TaskSection* section);

// One entry in draw order.
struct Slot {
    u32 index = 0;
    ArrayView<MenuRendererQuad> quads;  // exactly one, in frame memory
    float radiusOffset = 0.0f;
};
// The slots of count entries around scroll, farthest first (at a tie the
// higher index), each rectangle shifted along the curve by its distance; null
// for no entries.
Slot* Lay(Scope& frameScope, u32 count, float scroll, const TVec4<float>& rect, const TrackItemData& data);

}  // namespace carousel

// An entry's developer window "TrackSelectMenuItem <index>": its caption.
class ImGuiTrackSelectMenuItemWindow final : public ImGuiRMLQuadWindowBase {
public:
    static constexpr int kWindowFlags = 64;  // always auto-resize

    ImGuiTrackSelectMenuItemWindow(const char* title, TrackSelectMenuItem* item, u32 index,
                                   const OwnId<TextureId>* texture)
        : ImGuiRMLQuadWindowBase(title, nullptr, "TrackSelectMenuItem details", texture),
          m_item(item),
          m_index(index) {}
    ~ImGuiTrackSelectMenuItemWindow() override { Unregister(); }
    int GetWindowFlags() const override { return kWindowFlags; }

    TrackSelectMenuItem* m_item;
    u32 m_index;
};

// One entry's caption: "trackselectitem.rml" with the texts of the track
// table's "TrackInfo", rendered only after a load or a change.
class TrackSelectMenuItem {
public:
    static constexpr const char* kDocument = "trackselectitem.rml";
    static constexpr u32 kWidth = 800;
    static constexpr u32 kHeight = 450;

    // The texts from <trackName>.TrackInfo(); empty without scripts or after
    // a failed call. A track without its table is reported.
    TrackSelectMenuItem(const char* trackName, bool locked, Scope& scope, LuaState* lua, u32 index);
    TrackSelectMenuItem(const TrackSelectMenuItem&) = delete;
    TrackSelectMenuItem& operator=(const TrackSelectMenuItem&) = delete;

    // A context in scope and the document; the owned document must be empty.
    void InitializeMarkup(Scope& scope);
    // Nothing unless the record is valid: reloads when asked, writes the
    // texts and the lock, and renders when the document changed.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const TrackSelectMenuVisual& visual);
    void DisposeMarkup();

    OwnId<TextureId> m_texture;
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_document;
    MarkupCache m_cache;
    rde::string m_name;
    rde::string m_location;
    rde::string m_difficulty;
    bool locked;  // the track's flag, then rewritten at every activation
    u32 m_index;
    bool m_reloadRequested = false;
    ImGuiTrackSelectMenuItemWindow* m_window = nullptr;
};

class TrackSelectMenuM {
public:
    TrackSelectMenuM(const ArrayData<rde::string>& names, const ArrayData<bool>& locked);

    // One flag per track.
    void Activate(const ArrayData<bool>& trackDisabled);
    // Left and right move the selection, clamped to the ends.
    void MoveSelection(const MenuUserInput& input);
    // Locked or disabled: the hub accepts only a track that is neither.
    bool IsSelectedLocked() const;
    // "" when there is no selection to name (reported).
    const char* GetSelectedName() const;
    u32 Count() const { return u32(m_trackNames.size()); }

    rde::vector<rde::string> m_trackNames;
    rde::vector<u8> m_trackLocked;
    rde::vector<u8> m_trackDisabled;  // empty until the first activation
    s32 m_selectedIdx = 0;            // kept across activations
    bool m_active = false;
};

struct alignas(16) TrackSelectMenuV {
    static constexpr u32 kNoMaterial = ~0u;

    // Copies the lists and makes one item per track.
    TrackSelectMenuV(Scope& scope, LuaState* lua, const ArrayData<rde::string>& names,
                     const ArrayData<bool>& locked);
    TrackSelectMenuV(const TrackSelectMenuV&) = delete;
    TrackSelectMenuV& operator=(const TrackSelectMenuV&) = delete;

    void ReloadLuaData(LuaState& lua);
    // The screen textures and each track's <name>.MenuTexture() picture.
    // Without a factory or assets nothing is requested.
    void Precache(LuaState* lua, TextureFactory* textures, AssetScope* assets);
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    // Every caption target and list given back, each slot emptied first.
    void ShutdownGraphics(gx::GpuDevice& device);
    // Copies the flags; an entry is locked when its track is locked or disabled.
    void Activate(const ArrayData<bool>& trackDisabled);

    // The scroll one step towards the selection and the records, farthest first.
    void Update(Scope& frameScope, const FrameTimeSample& time, TrackSelectMenuVisual& visual);
    void UpdateScene(const TrackSelectMenuVisual& visual, MenuRenderer& menu) const;
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const TrackSelectMenuVisual& visual);

    bool Locked(u32 i) const { return m_trackLocked[i] || (i < m_trackDisabled.size() && m_trackDisabled[i]); }

    CurvedMenuSetup m_setup;
    TVec4<float> m_quad;  // x0, y0, x1, y1 around an entry's centre
    HoloEdgeGlowSetup m_selectedGlow;
    HoloEdgeGlowSetup m_unselectedGlow;
    TrackItemData m_itemData;
    rde::vector<rde::string> m_trackNames;
    rde::vector<u8> m_trackLocked;
    rde::vector<u8> m_trackDisabled;
    TextureAsset m_background;
    TextureAsset m_clouds;
    float m_scroll = 0.0f;  // in entries
    u32 m_count = 0;
    // Per track.
    TextureAsset* m_menuTextures = nullptr;
    TrackSelectMenuItem** m_items = nullptr;
    u32* m_materials = nullptr;
    // The array's destructor in the scope reports lists never released.
    OwnId<ResourceListId>* m_resourceLists = nullptr;
};

class TrackSelectMenu {
public:
    // names and locked are of one length (the hub asserts it).
    TrackSelectMenu(Scope& scope, LuaState* lua, const HubTaskSections& sections, const ArrayData<rde::string>& names,
                    const ArrayData<bool>& locked);
    TrackSelectMenu(const TrackSelectMenu&) = delete;
    TrackSelectMenu& operator=(const TrackSelectMenu&) = delete;

    // The look from HubMenu: "CurvedMenuSetup", "TrackSelectQuad",
    // "TrackSelectedHoloEdgeGlow", "TrackHoloEdgeGlow", "TrackItemData".
    void ReloadLuaData(LuaState& lua);
    // Once, before InitializeGraphics.
    void Precache(LuaState* lua, TextureFactory* textures, AssetScope* assets);
    // Per entry: its caption target "TrackSelectMenuItemRML", a "GameMode"
    // list of the screen textures and that target, and an edge-glow material
    // over the track's picture.
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    void ShutdownGraphics(gx::GpuDevice& device);
    // Per entry: its reload request cleared, a context and the document.
    void InitializeMarkup(Scope& scope);
    // Every caption reloads its document at the next markup pass.
    void ReloadMarkup();
    void DisposeMarkup();

    // One flag per track; the selection and the scroll stay where they were.
    void Activate(const ArrayData<bool>& trackDisabled);
    void Close() { m_model->m_active = false; }
    bool IsActive() const { return m_model->m_active; }
    // The selection moved by the frame's left and right, and the record.
    void Update(Scope& frameScope, const MenuUserInput& input, const FrameTimeSample& time,
                TrackSelectMenuVisual& visual);
    // The selected track's name: its script table's name.
    const char* SelectedTrackName() const { return m_model->GetSelectedName(); }
    bool SelectedTrackLocked() const { return m_model->IsSelectedLocked(); }

    Ptr<TrackSelectMenuM> m_model;
    Ptr<TrackSelectMenuV> m_view;
    // The hub's sections for its own use; the carousel does not enter them.
    TaskSection m_sections[3];
    bool dbg_precached = false;
    u32 m_luaLoads = 0;
};

}  // namespace tavik
