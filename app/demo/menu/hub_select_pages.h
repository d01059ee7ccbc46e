#pragma once
// The hub's select pages: the information page of the current menu item
// (hub_info.h), the track select page (track_select_menu.h: one for the
// tracks, one for the mod tracks) and the tutorial (video) select page here.
//
// The tutorial page is a carousel like the track page: one curved quad per
// tutorial video, showing the video's thumbnail from the video list once it
// has arrived and the loading picture until then, under a caption with the
// tutorial's label. The picture is chosen per frame, so the entries'
// materials carry no texture of their own.
//
// Threads: construction, ReloadLuaData and Precache on the Lua thread;
// Activate, Deactivate and Update in the hub's update (frame memory only, the
// video list read there too); the graphics steps and UpdateScene on the
// render side; the markup steps in the markup pass.
#include "gameplay/user_input.h"
#include "gameplay/frame_time_sample.h"
#include "menu/hub_info.h"
#include "menu/track_select_menu.h"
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
class MarkupDrawList;
class MenuRenderer;
class Scope;
class TutorialSelectMenuItem;
class Twitch;
struct HubTaskSections;
namespace gx {
class GpuDevice;
}  // namespace gx

// What a page's update shows; the least pages show nothing.
struct HubPageVisual {
    bool visible = false;
};

// The tutorial page's view of the video list: the fetch, and the videos in
// the list's order with their thumbnails.
class TutorialVideoList {
public:
    virtual ~TutorialVideoList() = default;
    // Nothing while a fetch is pending or the list holds videos.
    virtual void RequestVideos(ArrayView<const rde::string> ids) = 0;
    virtual u32 VideoCount() const = 0;
    virtual const char* VideoId(u32 i) const = 0;
    // 0 while the picture has not arrived (or never will).
    virtual TextureId Thumbnail(u32 i) = 0;
};

// The streaming service's video list as the tutorial page sees it.
class TwitchTutorialVideos final : public TutorialVideoList {
public:
    explicit TwitchTutorialVideos(Twitch* twitch) : m_twitch(twitch) {}
    void RequestVideos(ArrayView<const rde::string> ids) override;
    u32 VideoCount() const override;
    const char* VideoId(u32 i) const override;
    TextureId Thumbnail(u32 i) override;

    Ptr<Twitch> m_twitch;
};

// One entry's draw record.
struct TutorialQuad {
    u16 texture = 0;  // the picture on the quad
    u32 material = ~0u;
    ArrayView<MenuRendererQuad> quads;  // exactly one
    bool selected = false;
    bool locked = false;  // never: every tutorial is open
    float radiusOffset = 0.0f;
};

// The carousel's frame record; only an update makes it valid.
struct TutorialSelectMenuVisual {
    CurvedMenuSetup setup;
    ArrayView<TutorialQuad> quads;  // farthest entry first
    HoloEdgeGlowSetup selectedGlow;
    HoloEdgeGlowSetup unselectedGlow;
    s32 selectedIdx = 0;
    bool valid = false;
};

// An entry's developer window "TutorialSelectMenuItem <index>": its caption.
class ImGuiTutorialSelectMenuItemWindow final : public ImGuiRMLQuadWindowBase {
public:
    static constexpr int kWindowFlags = 64;  // always auto-resize

    ImGuiTutorialSelectMenuItemWindow(const char* title, TutorialSelectMenuItem* item, u32 index,
                                      const OwnId<TextureId>* texture)
        : ImGuiRMLQuadWindowBase(title, nullptr, "TutorialSelectMenuItem details", texture),
          m_item(item),
          m_index(index) {}
    ~ImGuiTutorialSelectMenuItemWindow() override { Unregister(); }
    int GetWindowFlags() const override { return kWindowFlags; }

    TutorialSelectMenuItem* m_item;
    u32 m_index;
};

// One entry's caption: "tutorialselectitem.rml" with the tutorial's label,
// rendered only after a load or a change.
class TutorialSelectMenuItem {
public:
    static constexpr const char* kDocument = "tutorialselectitem.rml";

    TutorialSelectMenuItem(const char* label, Scope& scope, u32 index);
    TutorialSelectMenuItem(const TutorialSelectMenuItem&) = delete;
    TutorialSelectMenuItem& operator=(const TutorialSelectMenuItem&) = delete;

    // The context (in scope) and the document; the owned document must be empty.
    void InitializeMarkup(Scope& scope);
    // Nothing unless the record is valid: reloads when asked, writes the
    // label, and renders when the document changed.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const TutorialSelectMenuVisual& visual);
    void DisposeMarkup();

    OwnId<TextureId> m_texture;
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_document;
    MarkupCache m_cache;
    rde::string m_documentName = kDocument;
    rde::string m_label;
    u32 m_index;
    bool m_reloadRequested = false;
    ImGuiTutorialSelectMenuItemWindow* m_window = nullptr;
};

class TutorialSelectMenuM {
public:
    explicit TutorialSelectMenuM(const ArrayData<rde::string>& ids);

    // Left and right move the selection, clamped to the ends.
    void MoveSelection(const MenuUserInput& input);
    // The selected video's id; "" when there is none to name (reported).
    const char* GetSelectedId() const;

    rde::vector<rde::string> m_tutorialIds;
    s32 m_selectedIdx = 0;  // kept across activations
    bool m_active = false;
};

struct alignas(16) TutorialSelectMenuV {
    static constexpr u32 kNoMaterial = ~0u;
    static constexpr u32 kItemWidth = 800;
    static constexpr u32 kItemHeight = 450;

    // One item per label; labels and ids are of one length.
    TutorialSelectMenuV(Scope& scope, const ArrayData<rde::string>& labels, const ArrayData<rde::string>& ids,
                        TutorialVideoList* videos);
    TutorialSelectMenuV(const TutorialSelectMenuV&) = delete;
    TutorialSelectMenuV& operator=(const TutorialSelectMenuV&) = delete;

    void ReloadLuaData(LuaState& lua);
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    // Per entry: the item's texture and the resource list, each slot emptied first.
    void DisposeGraphics(gx::GpuDevice& device);

    // The scroll one step towards the selection and the records, farthest first.
    void Update(Scope& frameScope, const FrameTimeSample& time, TutorialSelectMenuVisual& visual);
    void UpdateScene(const TutorialSelectMenuVisual& visual, MenuRenderer& menu) const;
    void RenderMarkup(Scope& scratch, MarkupDrawList& list, const TutorialSelectMenuVisual& visual);

    // The first video of entry i's id with its picture, else the loading picture.
    u16 Picture(u32 i) const;

    CurvedMenuSetup m_setup;
    TVec4<float> m_quad;  // x0, y0, x1, y1 around an entry's centre
    HoloEdgeGlowSetup m_selectedGlow;
    HoloEdgeGlowSetup m_unselectedGlow;
    TrackItemData m_itemData;          // "TutorialItemData"
    rde::string m_loadingTextureName;  // "GetTutorialLoadingTexture"
    TextureAsset m_background;
    TextureAsset m_clouds;
    rde::vector<rde::string> m_tutorialIds;
    // Per entry.
    TextureAsset* m_loadingTextures = nullptr;  // all of the one name
    TutorialSelectMenuItem** m_items = nullptr;
    u32* m_materials = nullptr;
    OwnId<ResourceListId>* m_resourceLists = nullptr;
    Ptr<TutorialVideoList> m_videos;
    u32 m_count = 0;
    float m_scroll = 0.0f;  // in entries
};

// The tutorial (video) select page.
class TutorialSelectMenu {
public:
    // Over the streaming service's video list.
    TutorialSelectMenu(Scope& scope, const HubTaskSections& sections, const ArrayData<rde::string>& labels,
                       const ArrayData<rde::string>& ids, Twitch* twitch);
    // Over any video list (kept by the caller).
    TutorialSelectMenu(Scope& scope, const HubTaskSections& sections, const ArrayData<rde::string>& labels,
                       const ArrayData<rde::string>& ids, TutorialVideoList* videos);
    TutorialSelectMenu(const TutorialSelectMenu&) = delete;
    TutorialSelectMenu& operator=(const TutorialSelectMenu&) = delete;

    // Asks the video list for the tutorials' videos; the selection and the
    // scroll stay where they were.
    void Activate();
    void Deactivate() { m_model->m_active = false; }
    bool IsActive() const { return m_model->m_active; }
    const char* GetSelectedId() const { return m_model->GetSelectedId(); }
    // The look from HubMenu: the track carousel's curve, quad and glows,
    // "TutorialItemData" and "GetTutorialLoadingTexture".
    void ReloadLuaData(LuaState& lua);
    // Every item reloads its document on the next markup pass.
    void ReloadMarkup();

    // The screen textures and every entry's loading picture; once, after
    // ReloadLuaData. Without a texture factory or assets nothing is requested.
    void Precache(TextureFactory* textures, AssetScope* assets);
    // Per entry: its caption target "TutorialSelectMenuItemRML", a "GameMode"
    // list of the screen textures and that target, and an edge-glow material
    // without a picture.
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    // Per item: its reload request cleared, its context and document.
    void InitializeMarkup(Scope& scope);
    void DisposeMarkup();
    void DisposeGraphics(gx::GpuDevice& device) { m_view->DisposeGraphics(device); }

    // The selection moved by the frame's left and right, and the record.
    void Update(Scope& frameScope, const MenuUserInput& input, const FrameTimeSample& time,
                TutorialSelectMenuVisual& visual);

    Ptr<TutorialSelectMenuM> m_model;
    Ptr<TutorialSelectMenuV> m_view;
    // The hub's sections for its own use; the carousel does not enter them.
    TaskSection m_sections[3];
    bool dbg_precached = false;
    u32 m_luaLoads = 0;
};

}  // namespace tavik
