#pragma once
// The hub's select pages: the information page of the current menu item,
// the track select page (one for the tracks, one for the mod tracks) and the
// tutorial (video) select page.
//
// Least forms: what the hub builds, reloads and reads of them; the track
// page moves its selection with left and right. Their carousels, quads and
// markup come with the pages' own work.
//
// Threads: construction and the Lua reloads on the Lua thread; the rest in
// the hub's update; the graphics steps in the scene's set-up.
#include "game/components/user_input.h"
#include "tavik/core/array.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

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

class HubInfo {
public:
    // documents: "GetInfoRMLs".
    HubInfo(Scope& scope, LuaState* lua);
    HubInfo(const HubInfo&) = delete;
    HubInfo& operator=(const HubInfo&) = delete;

    void ReloadLuaData(LuaState& lua);
    // The entry whose document is infoRML becomes the shown one; none when
    // no entry matches.
    void Select(const char* infoRML);

    ArrayData<rde::string> m_documents;
    s32 m_selected = -1;
    u32 m_luaLoads = 0;
};

class TrackSelectMenu {
public:
    TrackSelectMenu(Scope& scope, LuaState* lua, const HubTaskSections& sections, const ArrayData<rde::string>& names,
                    const ArrayData<bool>& locked);
    TrackSelectMenu(const TrackSelectMenu&) = delete;
    TrackSelectMenu& operator=(const TrackSelectMenu&) = delete;

    bool IsActive() const { return m_active; }
    // One flag per track.
    void Activate(const ArrayData<bool>& trackDisabled);
    void Close() { m_active = false; }
    // Left and right move the selection, clamped to the tracks.
    HubPageVisual Update(Scope& frameScope, const MenuUserInput& input, float frameTime);
    const char* SelectedTrackName() const;
    bool SelectedTrackLocked() const;
    void ReloadLuaData(LuaState& lua);
    void ReloadMarkup() { m_reloadMarkup = true; }

    rde::vector<rde::string> m_trackNames;
    rde::vector<u8> m_locked;
    rde::vector<u8> m_disabled;
    const TaskSection* m_sections[3] = {};
    s32 m_selected = 0;
    bool m_active = false;
    bool m_reloadMarkup = false;
    u32 m_luaLoads = 0;
};

// The tutorial select page: its models and, per item, a markup context.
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

    // "geo" and "vehicleSelectGeo" of "GetMenuConfig".
    void Precache(GameSystems& systems, AssetScope& assets);
    void InitializeGraphics(Scope& scope, gx::ModelList& staticModels, gx::GpuDevice& device, MenuRenderer* menu);

    rde::vector<rde::string> m_labels;
    rde::vector<rde::string> m_ids;
    rde::vector<u8> m_itemReload;  // per item: reload its document
    Ptr<Twitch> m_twitch;
    s32 m_selected = 0;
    bool m_active = false;
    u32 m_luaLoads = 0;
    const gx::ModelAsset* m_models[2] = {};  // the page's models; null until requested
    bool m_precached = false;
    bool m_graphicsInitialised = false;
};

}  // namespace tavik
