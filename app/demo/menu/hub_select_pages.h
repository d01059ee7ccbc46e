#pragma once
// The hub's select pages: the information page of the current menu item
// (hub_info.h), the track select page (track_select_menu.h: one for the
// tracks, one for the mod tracks) and the tutorial (video) select page.
//
// Least form of the tutorial page: what the hub builds, reloads and reads of
// it. Its carousel, quads and markup come with the page's own work.
//
// Threads: construction and the Lua reloads on the Lua thread; the rest in
// the hub's update; the graphics steps in the scene's set-up.
#include "game/components/user_input.h"
#include "menu/hub_info.h"
#include "menu/track_select_menu.h"
#include "tavik/core/array.h"
#include "tavik/core/ptr.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tavik/ui/markup_context.h"

namespace tavik {

class AssetScope;
class GameSystems;
class LuaState;
class MenuRenderer;
class Scope;
class Twitch;
struct HubTaskSections;
struct TaskSection;
namespace gx {
class GpuDevice;
class ModelAsset;
class ModelList;
}  // namespace gx

// What a page's update shows; the least pages show nothing.
struct HubPageVisual {
    bool visible = false;
};

// One tutorial entry's markup document, rendered into its own texture.
class TutorialSelectMenuItem {
public:
    static constexpr const char* kDocument = "tutorialselectitem.rml";

    TutorialSelectMenuItem(const char* label, u32 index) : m_label(label ? label : ""), m_index(index) {}
    TutorialSelectMenuItem(const TutorialSelectMenuItem&) = delete;
    TutorialSelectMenuItem& operator=(const TutorialSelectMenuItem&) = delete;

    // The context (in scope) and the document; the owned document must be empty.
    void InitializeMarkup(Scope& scope);
    void DisposeMarkup();

    OwnId<TextureId> m_texture;
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_document;
    rde::string m_documentName = kDocument;
    rde::string m_label;
    u32 m_index;
    bool m_reloadRequested = false;
};

// The tutorial page's entries as drawn: the screen textures, every entry's
// loading picture, item, menu material and resource list.
struct TutorialSelectMenuV {
    TutorialSelectMenuV(Scope& scope, const ArrayData<rde::string>& labels);
    TutorialSelectMenuV(const TutorialSelectMenuV&) = delete;
    TutorialSelectMenuV& operator=(const TutorialSelectMenuV&) = delete;

    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    // Per entry: the item's texture and the resource list, each slot emptied first.
    void DisposeGraphics(gx::GpuDevice& device);

    rde::string m_loadingTextureName;  // "GetTutorialLoadingTexture"
    TextureAsset m_background;
    TextureAsset m_clouds;
    u32 m_count = 0;
    TextureAsset* m_loadingTextures = nullptr;  // per entry, all of the one name
    TutorialSelectMenuItem** m_items = nullptr;
    s32* m_materials = nullptr;  // -1 until the graphics set-up
    OwnId<ResourceListId>* m_resourceLists = nullptr;
};

// The tutorial (video) select page.
class TutorialSelectMenu {
public:
    static constexpr u32 kItemWidth = 800;
    static constexpr u32 kItemHeight = 450;

    TutorialSelectMenu(Scope& scope, const HubTaskSections& sections, const ArrayData<rde::string>& labels,
                       const ArrayData<rde::string>& ids, Twitch* twitch);
    TutorialSelectMenu(const TutorialSelectMenu&) = delete;
    TutorialSelectMenu& operator=(const TutorialSelectMenu&) = delete;

    bool IsActive() const { return m_active; }
    // Also asks the video list for the tutorials' videos.
    void Open();
    void Close() { m_active = false; }
    const char* SelectedId() const;
    void ReloadLuaData(LuaState& lua);
    // Every item reloads its document on the next markup pass.
    void ReloadMarkup();

    // The screen textures and every entry's loading picture; once per page.
    // Without a texture factory or assets nothing is requested.
    void Precache(TextureFactory* textures, AssetScope* assets);
    void InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu);
    // Per item: its reload request cleared, its context and document.
    void InitializeMarkup(Scope& scope);
    void DisposeMarkup();
    void DisposeGraphics(gx::GpuDevice& device) { m_view->DisposeGraphics(device); }

    rde::vector<rde::string> m_labels;
    rde::vector<rde::string> m_ids;
    Ptr<TutorialSelectMenuV> m_view;
    Ptr<Twitch> m_twitch;
    s32 m_selected = 0;
    bool m_active = false;
    u32 m_luaLoads = 0;
    bool dbg_precached = false;
};

}  // namespace tavik
