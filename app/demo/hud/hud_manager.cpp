// The HUD manager's script reload.
#include "hud/hud_manager.h"
#include "gameplay/user_input.h"
#include "gameplay/controller_task.h"
#include "scene/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/frame_time_sample.h"
#include "hud/pause_menu.h"
#include "gameplay/player_system.h"
#include "gameplay/reset_system.h"
#include "online/expo_competition.h"
#include "records/camera_data.h"
#include "render/hologram_material.h"
#include "render/menu_renderer.h"
#include "config/race_rules.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert_log.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

// The index is tested against the array bound before HasVehicleSelect sees it. A HUD without a
// vehicle select ignores the abilities.
void HudManager::SetHudAbilities(u32 hudIdx, const HudAbilities& abilities) {
    if (hudIdx >= kMaxLocalControllers || !HasVehicleSelect(hudIdx)) return;
    m_vehicleSelect[hudIdx].SetAbilities(abilities);
}

HudManager::HudManager(Scope& scope, const TaskSection& windowThread, const TaskSection& luaThread,
                       const TaskSection& guiThread, LuaState* lua, const LuaTableReference* uidata,
                       u32 numLocalPlayers, const RaceRules& rules, const PlayerSystem* players,
                       gx::GpuDevice* device, GuiAssetScope* guiAssets, ExpoCompetition* competition,
                       const LuaTableReference* sectorUpgrades)
    : HudManager(numLocalPlayers) {
    tqVerifyMsgBreakLog(0 < numLocalPlayers, "0 < numLocalPlayers",
                        "Why are you making a HUD manager for zero players?");
    if (numLocalPlayers > kMaxLocalControllers) {
        static const char* const kTooMany[] = {
            "sizeof( ArraySize_( m_popups ).elems ) >= numLocalPlayers",
            "sizeof( ArraySize_( m_notifications ).elems ) >= numLocalPlayers",
            "sizeof( ArraySize_( m_sectorHud ).elems ) >= numLocalPlayers",
            "sizeof( ArraySize_( m_flightHud ).elems ) >= numLocalPlayers",
            "sizeof( ArraySize_( m_lapTimeHud ).elems ) >= numLocalPlayers",
            "sizeof( ArraySize_( m_playerNameHud ).elems ) >= numLocalPlayers",
            "sizeof( ArraySize_( m_resetHud ).elems ) >= numLocalPlayers",
            "sizeof( ArraySize_( m_teamSelects ).elems ) >= numLocalPlayers",
            "sizeof( ArraySize_( m_vehicleSelects ).elems ) >= numLocalPlayers"};
        for (const char* text : kTooMany) tqAssertMsg(false, text);
    }
    // Kept for the destructor, which must release the table references in the same state that made
    // them.
    m_lua = lua;
    if (lua) LuaPCall1(m_layout, *lua, internal::LuaGlobalNewKey{lua_hud_widgets::kLayout}, &scope);

    // HUD h is the h-th local driver's, as the viewports number them.
    u32 h = 0;
    // Local drivers may sit in any row, so the whole capacity is searched and h advances only on a
    // match: with local drivers in rows 2 and 5, row 2 gets HUD 0 and row 5 gets HUD 1. Without a
    // player system, HUD and row numbers are the same.
    const u32 slots = players ? players->Capacity() : m_numLocalPlayers;
    for (u32 i = 0; i < slots && h < m_numLocalPlayers; ++i) {
        if (players && !(players->IsLocal(int(i)) && players->GetVehicle(int(i)).Value() != 0)) continue;
        m_popups[h] = scope.New<Popups>(scope, windowThread, luaThread, guiThread, lua, uidata);
        m_notifications[h] = scope.New<Notifications>(scope, windowThread, luaThread, guiThread, lua, uidata, h);
        if (lua) BuildWidgets(scope, *lua, h, rules, device, guiAssets);
        m_resetHud[h].m_exists = !rules.sectorCaptureAllowed;
        const Player* row = players ? players->GetPlayer(int(i)) : nullptr;
        BuildSelects(scope, lua, uidata, sectorUpgrades, h, rules, row ? row->teamId : 0, competition, device,
                     guiAssets);
        ++h;
    }
    if (lua) BuildSharedWidgets(scope, *lua, rules, device, guiAssets);
}

// The layout and the PIN tables are script references that are given back here by hand. This needs
// a live Lua state, so the manager has to be destroyed before the state is closed; with a null
// state nothing is released.
HudManager::~HudManager() {
    if (!m_lua || !m_lua->L) return;
    if (!m_layout.Empty()) m_layout.Release(m_lua->L);
    for (PinEntry& p : m_pinEntry)
        if (!p.m_table.Empty()) p.m_table.Release(m_lua->L);
}

// Widgets the rules left out are null and skipped. The sector, controls and leaderboard HUDs are
// only told that the race has started and keep their m_enabled, so a sector HUD switched off
// earlier stays off. Lap times, sector boxes and race time are switched on as well, which
// overrides an earlier SetLapTimeHUDEnabled(false).
void HudManager::ShowRaceHuds() {
    for (u32 h = 0; h < m_numLocalPlayers; ++h) {
        if (SectorHud2* s = m_sectorHud[h].Get()) s->m_raceStarted = true;
        if (ControlsHud* c = m_controlsHud[h].Get()) c->m_raceStarted = true;
        if (LapTimeHud2* l = m_lapTimeHud[h].Get()) l->m_enabled = l->m_raceStarted = true;
    }
    if (SectorBoxesHud2* b = m_sectorBoxesHud.Get()) b->m_enabled = b->m_raceStarted = true;
    if (LeaderboardHud2* l = m_leaderboardHud.Get()) l->m_raceStarted = true;
    if (RaceTimeHud2* r = m_raceTimeHud.Get()) r->m_enabled = r->m_raceStarted = true;
    m_raceHudsShown = true;
}

namespace {

constexpr const char* kPinEntry = "PinEntry";
constexpr const char* kBeginLayout = "BeginLayout";
constexpr const char* kEndLayout = "EndLayout";

// A layout the scripts did not make frames nothing.
void CallLayout(LuaState& lua, const LuaTableReference& layout, const char* method) {
    // The layout is also passed as the argument, so the script function receives it as its self.
    if (!layout.Empty()) LuaPCall1(lua, LuaTableKey(&layout, method), layout);
}

}  // namespace

// Calls the script widgets between BeginLayout and EndLayout: first those shared by all players in
// the full-screen context, then each viewport's own set in its context. The PIN entry runs last
// for each viewport, because its result may open a select.
void HudManager::UpdateGui(Scope& frameScope, LuaState& lua, ArrayView<Ptr<GuiContext>> contexts,
                           const FrameTimeSample& time, const GameVisual& visual, u32 numLaps,
                           const UserInputs& inputs, const JoystickDatabase* joysticks, ExpoCompetition* competition,
                           PlayerSystem* players, ArrayView<LeaderboardScore> leaderboard) {
    tqPROFILE_ZONE("HudManager_UpdateGui");
    // Leaving before BeginLayout keeps the begin and end calls paired.
    if (visual.pauseMenu && visual.pauseMenu->visible) return;
    const u32 n = contexts.Size();
    // The last context is the full-screen one: of three, 0 and 1 belong to viewports and 2 to the
    // shared widgets. A single context serves both.
    const u32 viewportContexts = n > 1 ? n - 1 : 1;
    GuiContext* fullScreen = n ? contexts[n - 1].Get() : nullptr;
    const PlayerVisual* pv = visual.players.Get();
    const u32 numViewports = pv ? pv->viewports.Size() : 0;

    CallLayout(lua, m_layout, kBeginLayout);
    // A finish time of exactly 0.0 means the race has not finished. The sector boxes below are
    // updated regardless of this flag; the leaderboard and the race time need it.
    const bool raceRunning = visual.raceStarted && visual.raceFinishTime == 0.0;
    if (m_sectorBoxesHud && fullScreen)
        m_sectorBoxesHud->UpdateGui(frameScope, lua, fullScreen, m_layout, time, visual, numLaps);
    if (raceRunning) {
        // The leaderboard is shared but follows the vehicle of the first viewport, hence the test
        // that there is one.
        if (m_leaderboardHud && fullScreen && numViewports > 0)
            m_leaderboardHud->UpdateGui(lua, fullScreen, m_layout, time, visual, pv->viewports[0].vehicleIndex,
                                        competition, leaderboard);
        if (m_raceTimeHud && fullScreen) m_raceTimeHud->UpdateGui(frameScope, lua, fullScreen, m_layout, time, visual);
    }
    for (u32 i = 0; i < numViewports; ++i) {
        const PlayerVisual::Viewport& v = pv->viewports[i];
        // h selects the HUD set and the context, k the vehicle's data. Neither has to equal the
        // loop index, and a negative value in either skips the viewport.
        const s32 h = v.viewportIndex, k = v.vehicleIndex;
        if (k < 0 || h < 0 || h > 3 || u32(h) > viewportContexts || u32(h) >= n) continue;
        GuiContext* gui = contexts[u32(h)].Get();
        if (!gui) continue;
        // Done outside the shown test, so the loadout is up to date before the race starts.
        // Vehicle ids count from 1 and k from 0: k = 2 matches vehicle 3. The first match ends the
        // search.
        if (ControlsHud* w = m_controlsHud[h].Get())
            for (const HudAbilities& a : visual.hudAbilities)
                if (s32(a.vehicle) == k + 1) {
                    w->SetLoadout(lua, ArrayView<const char* const>(a.names, HudAbilities::kSlots),
                                  ArrayView<const char* const>(a.icons, HudAbilities::kSlots));
                    break;
                }
        // The finished flag is the vehicle's own, so one driver's panels disappear at his finish
        // while the others keep theirs. A vehicle without a checkpoint record shows none.
        const bool shown = raceRunning && u32(k) < visual.checkpoints.Size() && !visual.checkpoints[u32(k)].finished;
        if (shown) {
            if (PlayerNameHud* w = m_playerNameHud[h].Get()) w->UpdateGui(lua, gui, m_layout, time, visual, k);
            if (ControlsHud* w = m_controlsHud[h].Get())
                w->Update(lua, gui, m_layout, time, visual, k, v.playerIndex, inputs, joysticks);
            if (LapTimeHud2* w = m_lapTimeHud[h].Get()) w->UpdateGui(frameScope, lua, gui, m_layout, time, visual, k);
            if (SectorHud2* w = m_sectorHud[h].Get()) w->UpdateGui(frameScope, lua, gui, m_layout, time, visual, k);
            if (FlightHud* w = m_flightHud[h].Get()) w->UpdateGui(lua, gui, m_layout, time, visual, k);
        }
        PinEntry& pin = m_pinEntry[h];
        if (!pin.exists || !pin.visible || !HasHud(u32(h))) continue;
        // Once the PIN entry's update returns true, the next step opens: the team select if this
        // race has one, otherwise the vehicle select for team 0.
        if (!pin.UpdateGui(lua, gui, m_layout, time, visual, inputs, competition, players, v.playerIndex)) continue;
        if (m_teamSelect[h].exists)
            m_teamSelect[h].visible = true;
        else if (m_vehicleSelect[h].exists)
            m_vehicleSelect[h].SetActive(0);
    }
    CallLayout(lua, m_layout, kEndLayout);
}

namespace {

// A widget over the object "New" of table makes with the scene scope.
template <class W, class... A>
Ptr<W> NewWidget(Scope& scope, LuaState& lua, const char* table, gx::GpuDevice* device, GuiAssetScope* guiAssets,
                 A... args) {
    // Made in two steps: the script object comes first and receives the device and the assets,
    // then the C++ widget in scope takes it over together with its own arguments.
    LuaTableReference object;
    NewLuaHudWidget(object, lua, table, &scope, device, guiAssets);
    return scope.New<W>(lua, object, args...);
}

// The value 1 has no name of its own: a race without the race panels.
bool IsBareRace(GameRules w) { return u32(w) == 1; }

}  // namespace

// The win condition decides which widgets HUD h gets; the others stay null, and the code that uses
// them tests for that. A time trial gets all five, a bare race only the flight and player name
// HUDs.
void HudManager::BuildWidgets(Scope& scope, LuaState& lua, u32 h, const RaceRules& rules, gx::GpuDevice* device,
                              GuiAssetScope* guiAssets) {
    namespace names = lua_hud_widgets;
    const GameRules w = rules.winCondition;
    if (!IsBareRace(w))
        m_sectorHud[h] = NewWidget<SectorHud2>(scope, lua, names::kSectorHud, device, guiAssets,
                                               rules.sectorCaptureAllowed);
    if (w == GameRules::FreeForAll || w == GameRules::TimeTrial)
        m_lapTimeHud[h] = NewWidget<LapTimeHud2>(scope, lua, names::kLapTimeHud, device, guiAssets);
    m_flightHud[h] = NewWidget<FlightHud>(scope, lua, names::kFlightHud, device, guiAssets);
    m_playerNameHud[h] = NewWidget<PlayerNameHud>(scope, lua, names::kPlayerNameHud, device, guiAssets);
    if (!IsBareRace(w)) m_controlsHud[h] = NewWidget<ControlsHud>(scope, lua, names::kControlsHud, device, guiAssets);
}

// Prepares the steps a driver passes before racing: PIN entry, team select, vehicle select. In
// each, exists says whether the race has the step at all and visible whether it is open now. The
// order matters, because the competition block at the end closes what the earlier lines opened.
void HudManager::BuildSelects(Scope& scope, LuaState* lua, const LuaTableReference* uidata,
                              const LuaTableReference* sectorUpgrades, u32 h, const RaceRules& rules, s32 team,
                              ExpoCompetition* competition, gx::GpuDevice* device, GuiAssetScope* guiAssets) {
    const GameRules w = rules.winCondition;
    const bool teamRace = w == GameRules::TeamRace || w == GameRules::TeamSectorsCaptured;
    TeamSelect& teamSelect = m_teamSelect[h];
    teamSelect.exists = teamRace && rules.inGameTeamSelect;
    if (teamSelect.exists && !tqVerifyMsg(TeamSelect::MAX_TEAMS > team, "MAX_TEAMS > m_team")) {
        tqLogWarn("HudManager", "HUD %u: team %d has no select, team 0 instead", h, team);
        team = 0;
    }
    // The choice starts from the player's own team: confirming at once keeps it.
    teamSelect.chosenTeam = team;
    teamSelect.visible = teamSelect.exists;
    InGameVehicleSelect& vehicleSelect = m_vehicleSelect[h];
    // A forced vehicle leaves nothing to choose, so the rule that allows the select is then
    // ignored.
    vehicleSelect.exists = rules.forcedVehicle.empty() && rules.inGameVehicleSelect;
    vehicleSelect.m_teamGame = teamRace;
    vehicleSelect.visible = false;
    vehicleSelect.team = -1;
    // Without script data the panels stay empty.
    const LuaTableReference kNoTable;
    if (lua) {
        const LuaTableReference& ui = uidata ? *uidata : kNoTable;
        const LuaTableReference& sectors = sectorUpgrades ? *sectorUpgrades : kNoTable;
        if (teamSelect.exists) teamSelect.ReloadLua(scope, *lua, ui, sectors);
        if (vehicleSelect.exists) vehicleSelect.ReloadLua(scope, *lua, ui, sectors);
        // Without teams there is nothing to choose first: the car choice opens at once.
        if (vehicleSelect.exists && !teamRace) vehicleSelect.SetActive(team);
    }

    PinEntry& pin = m_pinEntry[h];
    // The PIN step needs both a competition race and a competition whose configuration looks
    // players up by PIN.
    pin.exists = rules.isCompetition && competition && competition->Config().LooksUpPlayersByPin();
    pin.visible = pin.exists;
    pin.m_lastPin = "";
    if (pin.exists && lua) NewLuaHudWidget(pin.m_table, *lua, kPinEntry, &scope, device, guiAssets);
    // In a competition the selects wait for the PIN entry.
    if (rules.isCompetition && competition) {
        // Closing one is enough: a team select exists only in team races, and there the vehicle
        // select has not been opened yet.
        if (teamSelect.exists)
            teamSelect.visible = false;
        else if (vehicleSelect.exists)
            vehicleSelect.visible = false;
    }
}

// These widgets exist once for all local players, so they are built after the loop over the HUDs.
// Which of them are made depends only on the rules.
void HudManager::BuildSharedWidgets(Scope& scope, LuaState& lua, const RaceRules& rules, gx::GpuDevice* device,
                                    GuiAssetScope* guiAssets) {
    namespace names = lua_hud_widgets;
    const GameRules w = rules.winCondition;
    if (w == GameRules::TimeTrial)
        m_leaderboardHud = NewWidget<LeaderboardHud2>(scope, lua, names::kLeaderboardHud, device, guiAssets);
    if (w != GameRules::TimeTrial && !IsBareRace(w)) {
        // This widget draws on two script objects, while NewWidget makes just one, so both are
        // created here by hand.
        LuaTableReference boxes, teamStats;
        NewLuaHudWidget(boxes, lua, names::kSectorBoxesHud, device, guiAssets);
        NewLuaHudWidget(teamStats, lua, names::kTeamStatsHud, device, guiAssets);
        m_sectorBoxesHud = scope.New<SectorBoxesHud2>(lua, boxes, teamStats);
    }
    // Free drive gets the clock even without a time limit; the widget then receives a limit of 0.
    if (!IsBareRace(w) && (rules.timeLimit > 0 || w == GameRules::FreeDrive))
        m_raceTimeHud = NewWidget<RaceTimeHud2>(scope, lua, names::kRaceTimeHud, device, guiAssets,
                                                float(rules.timeLimit));
}

HudManagerVisual* HudManager::OnPostUpdate(Scope& frameScope, GameVisual& visual, const PlayerVisual* players,
                                           const PlayerSystem* playerSystem, bool hideSelects,
                                           const UserInputs& inputs) {
    // The frame's own record: the render task of this frame reads it while
    // the next frame's post-update runs.
    HudManagerVisual* out = frameScope.New<HudManagerVisual>();
    out->numLocalPlayers = m_numLocalPlayers;
    for (u32 i = 0; i < kMaxLocalControllers; ++i) {
        // Taken for the full array, not just the HUDs in use, and before UpdateSelects runs: a
        // panel that opens or closes there changes these flags only in the next frame.
        out->teamSelectOpen[i] = m_teamSelect[i].visible;
        out->vehicleSelectOpen[i] = m_vehicleSelect[i].visible;
    }
    // HUD sets are numbered as the local drivers are, so HUD h is theirs.
    for (u32 h = 0; h < m_numLocalPlayers; ++h) {
        if (Popups* popups = m_popups[h].Get()) {
            // The model may return null. Only a real record is placed by the view, but the result
            // is stored either way, so a frame without a popup carries null to RenderMarkup.
            PopupsVisual* r = popups->m_model->Update(frameScope, visual);
            if (r) PlacePopup(*popups->m_view, *r);
            out->popups[h] = r;
        }
        if (Notifications* n = m_notifications[h].Get()) out->notifications[h] = n->m_model->UpdateQueue(frameScope, visual);
    }
    UpdateResetHuds(frameScope, visual, players, *out);
    UpdateSelects(frameScope, playerSystem, hideSelects, inputs, *out);
    // The record is copied, but the popups and selects it refers to still live in frameScope, so
    // they must not be followed through m_visual once that scope has ended.
    m_visual = *out;
    ++m_postUpdates;
    return out;
}

// Produces the select records of the frame, counting HUDs by walking the player rows as the
// constructor does.
void HudManager::UpdateSelects(Scope& frameScope, const PlayerSystem* players, bool hideSelects,
                               const UserInputs& inputs, HudManagerVisual& out) {
    u32 h = 0;
    const u32 slots = players ? players->Capacity() : m_numLocalPlayers;
    for (u32 i = 0; i < slots && h < m_numLocalPlayers; ++i) {
        if (players && !(players->IsLocalDriver(int(i)) && players->GetVehicle(int(i)).Value() != 0)) continue;
        // Counted before hideSelects is looked at, so hiding does not shift the numbering. The
        // null records written next are what keep a hidden select from being drawn.
        const u32 hud = h++;
        out.teamSelect[hud] = nullptr;
        out.vehicleSelect[hud] = nullptr;
        if (hideSelects) continue;
        const Player* row = players ? players->GetPlayer(int(i)) : nullptr;
        const char* name = row ? row->name.c_str() : "";
        if (HasTeamSelect(hud)) {
            // The menu input belongs to the driver's controller, whose number can differ from the
            // HUD's. An index outside the inputs leaves the team select without a record this
            // frame. The vehicle select takes no input here and is updated regardless.
            const s32 controller = row ? row->localController : s32(hud);
            if (tqVerifyMsg(0 <= controller && u32(controller) < inputs.Capacity(),
                            "0 <= controllerIdx && controllerIdx < (int)con.Capacity()"))
                out.teamSelect[hud] = m_teamSelect[hud].Update(frameScope, name, inputs.users[controller].menu);
        }
        if (HasVehicleSelect(hud)) out.vehicleSelect[hud] = m_vehicleSelect[hud].Update(frameScope, name);
    }
}

// Draws from the record in visual, not from m_visual, so rendering stays with the frame it was
// given even if a later post-update has already replaced the manager's copy.
void HudManager::RenderMarkup(Scope& frameScope, MarkupDrawList& list, const GameVisual& visual) {
    const HudManagerVisual* widgets = visual.hudManager;
    const PlayerVisual* players = visual.players.Get();
    if (!widgets || !players) return;
    const bool raceRunning = visual.raceStarted && visual.raceFinishTime == 0.0;
    for (u32 i = 0; i < players->viewports.Size(); ++i) {
        const PlayerVisual::Viewport& p = players->viewports[i];
        const s32 h = p.viewportIndex;
        const s32 k = p.vehicleIndex;
        if (h < 0 || h > 3 || k < 0 || !HasHud(u32(h))) continue;
        if (Popups* popups = m_popups[h].Get())
            popups->m_view->RenderMarkup(frameScope, list, visual.visualTime.time, widgets->popups[h]);
        const bool shown =
            raceRunning && u32(k) < visual.checkpoints.Size() && !visual.checkpoints[u32(k)].finished;
        // Only notifications depend on the running race. Popups and selects are drawn before the
        // start and after the finish too.
        if (Notifications* n = m_notifications[h].Get(); n && shown)
            n->m_view->RenderUi(frameScope, list, widgets->notifications[h]);
        if (HasTeamSelect(u32(h)) && widgets->teamSelect[h])
            m_teamSelect[h].RenderMarkup(frameScope, list, *widgets->teamSelect[h]);
        if (HasVehicleSelect(u32(h)) && widgets->vehicleSelect[h])
            m_vehicleSelect[h].RenderMarkup(frameScope, list, *widgets->vehicleSelect[h]);
    }
}

// Returns the id that RemoveHighPriorityNotification takes. If the index is out of range, the HUD
// has no notifications or they are disabled, nothing is added and the result is 0.
s32 HudManager::AddHighPriorityNotification(u32 hudIdx, const char* text, float lifeTime, float endFlashTime,
                                            s32 team) {
    if (!tqVerifyMsg(hudIdx < m_numLocalPlayers, "hudIdx < m_numLocalPlayers")) return 0;
    Notifications* n = m_notifications[hudIdx].Get();
    if (!tqVerifyMsg(n, "m_notifications[hudIdx]")) return 0;
    if (!n->m_model->m_enabled) return 0;
    const s32 id = n->m_model->AddHighPriority(text, lifeTime, endFlashTime, team);
    if (NotificationsM::s_log) tqLogInfo("NotificationsM", "AddHighPriority id = %d", id);
    return id;
}

// A HUD without notifications is passed over silently here, whereas adding to one is reported.
void HudManager::RemoveHighPriorityNotification(u32 hudIdx, s32 id) {
    if (!tqVerifyMsg(hudIdx < m_numLocalPlayers, "hudIdx < m_numLocalPlayers")) return;
    Notifications* n = m_notifications[hudIdx].Get();
    if (!n) return;
    if (NotificationsM::s_log) tqLogInfo("NotificationsM", "RemoveHighPriority id = %d", id);
    n->m_model->Remove(id);
}

void HudManager::SetNotificationEnabled(u32 hudIdx, bool enabled) {
    if (!tqVerifyMsg(hudIdx < m_numLocalPlayers, "hudIdx < m_numLocalPlayers")) return;
    Notifications* n = m_notifications[hudIdx].Get();
    if (!n) return;
    n->m_model->m_enabled = enabled;
    // Clearing keeps old notifications from coming back when they are enabled again. While
    // disabled, the high-priority call above adds none.
    if (!enabled) n->m_model->Clear();
}

// The sector HUD is the player's own, but the sector boxes are shared: switching them off for HUD
// 1 switches them off for everyone, and the last call decides.
void HudManager::SetSectorHUDEnabled(u32 hudIdx, bool enabled) {
    if (!tqVerifyMsg(hudIdx < m_numLocalPlayers, "hudIdx < m_numLocalPlayers")) return;
    if (SectorHud2* s = m_sectorHud[hudIdx].Get()) s->m_enabled = enabled;
    if (SectorBoxesHud2* b = m_sectorBoxesHud.Get()) b->m_enabled = enabled;
}

void HudManager::SetLapTimeHUDEnabled(u32 hudIdx, bool enabled) {
    if (!tqVerifyMsg(hudIdx < m_numLocalPlayers, "hudIdx < m_numLocalPlayers")) return;
    if (LapTimeHud2* l = m_lapTimeHud[hudIdx].Get()) l->m_enabled = enabled;
}

// The result is empty for an index out of range and for a HUD that was never built, so callers
// have to test it.
Ptr<Popups> HudManager::GetPopups(u32 hudIdx) const {
    if (!tqVerifyMsg(hudIdx < m_numLocalPlayers, "hudIdx < m_numLocalPlayers")) return Ptr<Popups>();
    return m_popups[hudIdx];
}

// Hands the new tables to the parts that read them directly. The script widgets, the layout and
// the PIN tables are not rebuilt. Popups and notifications may be null; the reset HUD and the
// selects are held by value and reload even where they do not exist in this race.
void HudManager::ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata,
                           const LuaTableReference& sectorUpgrades) {
    tqPROFILE_ZONE("HudManager_ReloadLua");
    for (u32 h = 0; h < m_numLocalPlayers; ++h) {
        if (m_popups[h]) m_popups[h]->ReloadLua(scope, lua, uidata);
        if (m_notifications[h]) m_notifications[h]->ReloadLua(lua, uidata);
        m_resetHud[h].LoadLua(lua, uidata);
        m_teamSelect[h].ReloadLua(scope, lua, uidata, sectorUpgrades);
        m_vehicleSelect[h].ReloadLua(scope, lua, uidata, sectorUpgrades);
    }
}

// Here h is the position in the viewport list and also the HUD number, and RenderResetHudsMarkup
// counts the same way, so each record meets the HUD that made it. Each record starts as null and
// stays so without a viewport, a vehicle or reset data.
void HudManager::UpdateResetHuds(Scope& frameScope, const GameVisual& visual, const PlayerVisual* players,
                                 HudManagerVisual& out) {
    for (u32 h = 0; h < kMaxLocalControllers; ++h) {
        out.resetHud[h] = nullptr;
        if (!HasResetHud(h) || !players || h >= players->viewports.Size()) continue;
        const s32 v = players->viewports[h].vehicleIndex;
        if (v < 0 || u32(v) >= visual.resets.Size()) continue;
        const ResetData& reset = visual.resets[u32(v)];
        out.resetHud[h] = m_resetHud[h].Update(frameScope, visual, reset.resetRequestedTimer,
                                               reset.restartLapHoldTime);
    }
}

void HudManager::RenderResetHudsMarkup(Scope& frameScope, MarkupDrawList& list, const GameVisual& visual) {
    const HudManagerVisual* widgets = visual.hudManager;
    const PlayerVisual* players = visual.players.Get();
    if (!widgets || !players) return;
    const bool raceLive = visual.raceStarted && visual.raceFinishTime == 0.0;
    for (u32 h = 0; h < players->viewports.Size() && h < kMaxLocalControllers; ++h) {
        const s32 v = players->viewports[h].vehicleIndex;
        if (v < 0 || !HasResetHud(h)) continue;
        // The same condition as for the other race panels: the reset HUD is drawn only while the
        // race runs and this vehicle has not finished, even though its record is updated outside
        // that time too.
        const bool shown = raceLive && u32(v) < visual.checkpoints.Size() && !visual.checkpoints[u32(v)].finished;
        if (shown) m_resetHud[h].RenderMarkup(frameScope, list, widgets->resetHud[h]);
    }
}

}  // namespace tavik
