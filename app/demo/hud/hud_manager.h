#pragma once
// The scene's HUD as the gameplay sees it: per local controller the team
// select, the in-game vehicle select and the PIN entry, each with its
// visible flag. The scene builds it and hands its pointer to the gameplay.
#include "gameplay/race_hud_hooks.h"
#include "hud/in_game_vehicle_select.h"
#include "hud/markup_view.h"
#include "hud/reset_hud.h"
#include "hud/notifications.h"
#include "hud/pin_entry.h"
#include "hud/popups.h"
#include "hud/race_hud_widgets.h"
#include "hud/team_select.h"
#include "menu/rml_quad_2d.h"
#include "render/render_time.h"
#include "tavik/core/array.h"
#include "tavik/core/assert.h"
#include "tavik/core/ptr.h"
#include "tavik/core/thread/task_section.h"
#include "tavik/core/types.h"
#include "tavik/lua/lua.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class ExpoCompetition;
class GuiAssetScope;
class GuiContext;
class JoystickDatabase;
class MarkupDrawList;
class MenuRenderer;
class LuaState;
class LuaTableReference;
class PlayerSystem;
class Scope;
struct CameraData;
struct FrameTimeSample;
struct GameVisual;
struct LeaderboardScore;
struct HudAbilities;
struct MenuUserInput;
struct PlayerVisual;
struct RaceRules;
struct UserInputs;
namespace gx {
class GpuDevice;
}

struct HudManagerVisual {
    u32 numLocalPlayers = 0;
    bool teamSelectOpen[4] = {};
    bool vehicleSelectOpen[4] = {};
    // Per HUD, what the widgets' render side draws; null: nothing this frame.
    const PopupsVisual* popups[4] = {};
    const NotificationsVisual* notifications[4] = {};
    const RMLQuad2DVisual* resetHud[4] = {};
    const TeamSelectVisual* teamSelect[4] = {};
    const InGameVehicleSelectVisual* vehicleSelect[4] = {};
};

class HudManager final : public RaceHudHooks {
public:
    static constexpr u32 kMaxLocalControllers = kMaxLocalHuds;

    using TeamSelect = ::tavik::TeamSelect;
    using InGameVehicleSelect = ::tavik::InGameVehicleSelect;
    using PinEntry = ::tavik::PinEntry;

    // Without popups and notifications (they need the scene's scope).
    explicit HudManager(u32 numLocalPlayers)
        : m_numLocalPlayers(numLocalPlayers < kMaxLocalControllers ? numLocalPlayers : kMaxLocalControllers) {}
    // The HUD sets of the local drivers (in player-slot order; without a
    // player table HUDs 0..numLocalPlayers-1) in scope, with the elements the
    // race rules call for. Without a script state there are no script widgets
    // and no layout object. The selects get their script data; the team
    // select starts open, and so does the vehicle select of a race without
    // teams, for the player's team. In a competition race with the
    // competition service both start closed and the PIN entry opens them.
    HudManager(Scope& scope, const TaskSection& windowThread, const TaskSection& luaThread,
               const TaskSection& guiThread, LuaState* lua, const LuaTableReference* uidata, u32 numLocalPlayers,
               const RaceRules& rules, const PlayerSystem* players, gx::GpuDevice* device, GuiAssetScope* guiAssets,
               ExpoCompetition* competition = nullptr, const LuaTableReference* sectorUpgrades = nullptr);
    ~HudManager();
    HudManager(const HudManager&) = delete;
    HudManager& operator=(const HudManager&) = delete;

    // Any of the three open for this controller; controllers outside 0..3
    // have none.
    bool IsMenuOpen(s32 localController) const {
        if (localController < 0 || localController >= static_cast<s32>(kMaxLocalControllers)) return false;
        return m_teamSelect[localController].visible || m_vehicleSelect[localController].visible ||
               m_pinEntry[localController].visible;
    }

    // The script reload of every local HUD: popups, notifications, the reset
    // prompt and the two selects.
    void ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata,
                   const LuaTableReference& sectorUpgrades);

    // After the frame's ticks: the HUD's visual for rendering. With
    // hideSelects the selects give no records (nothing of them is drawn) and
    // keep their state.
    HudManagerVisual* OnPostUpdate(Scope& frameScope, GameVisual& visual, const PlayerVisual* players,
                                   const PlayerSystem* playerSystem, bool hideSelects, const UserInputs& inputs);

    // The markup pass: per local viewport its popups, while shown its
    // notifications, and the selects that gave a record.
    void RenderMarkup(Scope& frameScope, MarkupDrawList& list, const GameVisual& visual);

    // Each local HUD's reset prompt from its vehicle's reset hold: HUD i is
    // viewport i's.
    void UpdateResetHuds(Scope& frameScope, const GameVisual& visual, const PlayerVisual* players,
                         HudManagerVisual& out);
    // The markup of the reset prompts the frame shows: while the race runs
    // and the HUD's vehicle has not finished.
    void RenderResetHudsMarkup(Scope& frameScope, MarkupDrawList& list, const GameVisual& visual);

    // Whether HUD h has its popups, notifications, ... (they exist for the
    // local players' HUDs only).
    bool HasHud(u32 h) const { return h < m_numLocalPlayers; }
    bool HasResetHud(u32 h) const { return HasHud(h) && m_resetHud[h].m_exists; }
    bool HasTeamSelect(u32 h) const { return HasHud(h) && m_teamSelect[h].exists; }
    bool HasVehicleSelect(u32 h) const { return HasHud(h) && m_vehicleSelect[h].exists; }

    // A local vehicle's abilities for the vehicle select of HUD h: its info
    // and slots panels load the record's documents next. Nothing for a HUD
    // without a vehicle select.
    void SetHudAbilities(u32 hudIdx, const HudAbilities& abilities);

    // At the race start: the script widgets' start flags, and the lap time,
    // sector boxes and race clock on. The PIN entries go on as they are.
    void ShowRaceHuds() override;

    // A countdown notification ("... 12 secs") that pushes out whatever the
    // HUD showed. Its id is non-zero; 0 when that HUD's notifications are
    // off or the index names no local player (reported).
    s32 AddHighPriorityNotification(u32 hudIdx, const char* text, float lifeTime, float endFlashTime, s32 team) override;
    void RemoveHighPriorityNotification(u32 hudIdx, s32 id) override;
    // Switching off drops what is queued.
    void SetNotificationEnabled(u32 hudIdx, bool enabled);
    // HUD hudIdx's sector widget, and the shared sector boxes with it.
    void SetSectorHUDEnabled(u32 hudIdx, bool enabled);
    void SetLapTimeHUDEnabled(u32 hudIdx, bool enabled);
    // Null for an index that names no local HUD (reported).
    Ptr<Popups> GetPopups(u32 hudIdx) const;

    // The script-GUI layout pass over the frame's contexts (the viewports',
    // then the full screen's), between the layout object's "BeginLayout" and
    // "EndLayout": the shared widgets, then per local viewport its widgets
    // while its vehicle races, and its PIN entry, which opens the team or
    // vehicle select once done. Nothing while the pause menu shows.
    void UpdateGui(Scope& frameScope, LuaState& lua, ArrayView<Ptr<GuiContext>> contexts, const FrameTimeSample& time,
                   const GameVisual& visual, u32 numLaps, const UserInputs& inputs, const JoystickDatabase* joysticks,
                   ExpoCompetition* competition, PlayerSystem* players, ArrayView<LeaderboardScore> leaderboard) override;

    u32 m_numLocalPlayers;
    bool m_raceHudsShown = false;
    TeamSelect m_teamSelect[kMaxLocalControllers];
    InGameVehicleSelect m_vehicleSelect[kMaxLocalControllers];
    PinEntry m_pinEntry[kMaxLocalControllers];
    HudManagerVisual m_visual;
    u32 m_postUpdates = 0;

    // --- Markup and graphics initialisation (menu_init.cpp) ---
    // Per HUD the popups' quads' markup, and the notifications context
    // "NotificationsRML" in scope with "notifications.rml".
    void InitializeMarkup(Scope& scope);
    void InitializeGraphics(gx::GpuDevice& device, MenuRenderer* menu);
    void ReleaseGraphics(gx::GpuDevice& device);
    void DisposeMarkup();
    Ptr<Notifications> m_notifications[kMaxLocalControllers];
    Ptr<Popups> m_popups[kMaxLocalControllers];
    ResetHud m_resetHud[kMaxLocalControllers];
    bool m_graphicsInitialised = false;

    // --- The script widgets (null: not in this race) and the layout object ---
    Ptr<FlightHud> m_flightHud[kMaxLocalControllers];
    Ptr<SectorHud2> m_sectorHud[kMaxLocalControllers];
    Ptr<ControlsHud> m_controlsHud[kMaxLocalControllers];
    Ptr<SectorBoxesHud2> m_sectorBoxesHud;
    Ptr<LapTimeHud2> m_lapTimeHud[kMaxLocalControllers];
    Ptr<PlayerNameHud> m_playerNameHud[kMaxLocalControllers];
    Ptr<RaceTimeHud2> m_raceTimeHud;
    Ptr<LeaderboardHud2> m_leaderboardHud;
    LuaTableReference m_layout;
    LuaState* m_lua = nullptr;  // the state m_layout belongs to

private:
    // f(quad) for the team select's and the vehicle select's quads of HUD h
    // that exist.
    template <typename F>
    void ForEachSelectQuad(u32 h, F&& f);
    // The selects' records of the local drivers' HUDs (in player-slot order;
    // without a player table HUD h reads controller h).
    void UpdateSelects(Scope& frameScope, const PlayerSystem* players, bool hideSelects, const UserInputs& inputs,
                       HudManagerVisual& out);
    void BuildWidgets(Scope& scope, LuaState& lua, u32 h, const RaceRules& rules, gx::GpuDevice* device,
                      GuiAssetScope* guiAssets);
    // team: the player's row's.
    void BuildSelects(Scope& scope, LuaState* lua, const LuaTableReference* uidata,
                      const LuaTableReference* sectorUpgrades, u32 h, const RaceRules& rules, s32 team,
                      ExpoCompetition* competition, gx::GpuDevice* device, GuiAssetScope* guiAssets);
    void BuildSharedWidgets(Scope& scope, LuaState& lua, const RaceRules& rules, gx::GpuDevice* device,
                            GuiAssetScope* guiAssets);
};

// The race's HUD hooks are the scene's HUD manager: what sits above both (the
// lessons, the scene) takes it whole.
inline HudManager* SceneHudManager(RaceHudHooks* hooks) { return static_cast<HudManager*>(hooks); }
inline const HudManager* SceneHudManager(const RaceHudHooks* hooks) { return static_cast<const HudManager*>(hooks); }
static_assert(NotificationsVisual::kTextSize == RaceHudHooks::kNoticeTextSize);

}  // namespace tavik
