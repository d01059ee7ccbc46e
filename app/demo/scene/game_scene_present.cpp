// The scene's answers to its stepping: the interface objects it owns (the
// hub, the pause and results menus, the pause prompt, the HUD manager and the
// billboards) and the render pipe, stepped and reloaded when the physics task
// and the ticks ask.
#include "config/game_systems.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "hud/results_menu.h"
#include "hud/vehicle_hud.h"
#include "menu/hub_menu.h"
#include "render/game_render_pipe.h"
#include "scene/game_scene.h"
#include "scene/sim_paused_window.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/imgui/imgui_lock.h"

namespace tavik {

// The reload needs a press of both cheat and unlockCell by user 0 in the same frame, and a hub to
// reload. Holding cheat from an earlier frame is not enough, since both tests read presses.
bool GameScene::TakeHubReloadKey(const UserInputs& inputs) {
    HubMenu* hub = m_ui.m_hubMenu;
    if (!hub) return false;
    // unlockCell counts presses of this frame only: one reload a press.
    const MenuUserInput& menu = inputs.users[0].menu;
    if (menu.cheat.presses == 0 || menu.unlockCell.presses == 0) return false;
    // Answering true also changes the hub: its hidden items are shown from here on, and this
    // method does not hide them again.
    hub->m_hideHiddenItems = false;
    return true;
}

void GameScene::ReloadRenderScripts(GameSystems& systems, LuaState& lua) {
    if (GameRenderPipe* pipe = systems.m_renderPipe.Get()) pipe->ReloadLuaData(lua);
}

// Hands the script tables to each interface object that exists. Any of them may be missing,
// depending on the scene, so each is tested on its own and a missing one does not stop the rest.
void GameScene::ReloadUiScripts(GameSystems& systems, LuaState& lua) {
    // Static because uidata and sectorUpgrades are references: without gameplay data they bind to
    // this object, which therefore has to outlive the statement that picks it.
    static const LuaTableReference kNoTable;
    const LuaTableReference& uidata = m_gameplay ? m_gameplay->m_luaUiData : kNoTable;
    const LuaTableReference& sectorUpgrades = m_gameplay ? m_gameplay->m_luaSectorUpgrades : kNoTable;
    if (PauseMenu* pause = m_ui.m_pauseMenu) pause->m_view->LoadLuaData(lua, uidata);
    for (VehicleHuds* huds : m_ui.m_vehicleHud) {
        if (!huds) continue;
        for (VehicleHud* hud : huds->m_huds) {
            if (!hud) continue;
            hud->m_reloadMarkup = true;
            hud->LoadLuaData(lua, uidata);
        }
    }
    if (HubMenu* hub = m_ui.m_hubMenu) {
        // The hub takes its Lua state before its markup is reloaded. The last argument only says
        // whether a headset object is present.
        hub->InitializeLua(m_luaScope, systems, &lua, bool(systems.m_hmd));
        hub->ReloadMarkup();
    }
    if (HudManager* hud = m_ui.m_hudManager) hud->ReloadLua(m_luaScope, lua, uidata, sectorUpgrades);
    for (TrackSectorBillboards* billboards : m_ui.m_trackSectorBillboards)
        if (billboards) billboards->ReloadLuaData(&lua, &uidata);
    if (PlayerNameBillboards* names = m_ui.m_playerNameBillboards) names->ReloadRML(lua, uidata);
}

// The count is capped by the size of the menu array, so a larger number of players cannot index
// past it. Empty slots are skipped.
void GameScene::LoadResultsLayouts(u32 players) {
    for (u32 p = 0; p < players && p < kMaxLocalPlayers; ++p)
        if (ResultsMenu* results = m_ui.m_resultsMenu[p]) results->LoadLuaData();
}

bool GameScene::IsPauseMenuOpen() const { return m_ui.m_pauseMenu && m_ui.m_pauseMenu->m_model->IsOpen(); }

// The ImGui lock is held for the whole update and released on return. Only kShown answers true;
// without a window the answer is false, the same as for a window that is not shown.
bool GameScene::UpdateSimPausedWindow(bool escapePressed) {
    if (!m_simPausedWindow) return false;
    ImGuiLock lock;
    return m_simPausedWindow->Update(&lock, escapePressed) == SimPausedWindow::kShown;
}

// The existence of the hub menu is the whole test. The pre-update callback uses it to pause the
// controller feedback.
bool GameScene::InHub() const { return m_ui.m_hubMenu != nullptr; }

// Converting to the hooks interface needs the full HudManager type, which is included above. A
// null manager stays null.
RaceHudHooks* GameScene::TickHud() { return m_ui.m_hudManager; }

HubMenu* GameScene::TickHub() { return m_ui.m_hubMenu; }

bool GameScene::IsHubVehicleShown() const { return m_ui.m_hubMenu && m_ui.m_hubMenu->IsVehicleShown(); }

// Vehicles may be null: the tick callback passes null when the scene has no gameplay data.
void GameScene::StepHubTick(GameVehicleSystem* vehicles, const FixedTime& fixedTime) {
    if (HubMenu* hub = m_ui.m_hubMenu) hub->UpdateTick(vehicles, fixedTime);
}

void GameScene::StepHubFrame(Scope& frameScope, UserInputs& inputs, const FixedTime& fixedTime, GameVisual& visual,
                             GameSystems* systems) {
    if (HubMenu* hub = m_ui.m_hubMenu) UpdateHubMenu(*hub, frameScope, inputs, fixedTime, visual, systems);
}

// The gameplay data must exist, as it is used here without a test. OnPreUpdate keeps this rule by
// returning before the hub step when there is none.
void GameScene::UpdateHubMenu(HubMenu& hub, Scope& frameScope, UserInputs& inputs, const FixedTime& fixedTime,
                              GameVisual& visual, GameSystems* systems) {
    const PlayerSystem* players = m_gameplay->m_playerSystem;
    const Player* first = players ? players->GetPlayer(0) : nullptr;
    // A missing player system or a missing player 0 both end up as -1, so one range test below
    // covers them. On that path visual.hubMenu is left as it was.
    const s32 controller = first ? first->localController : -1;
    tqAssertMsg(0 <= controller, "0 <= controllerIdx");
    // No controller of this machine: the hub has no inputs to read.
    if (controller < 0 || u32(controller) >= inputs.Capacity()) {
        tqLogWarn("GameScene", "Hub player without a local controller (%d): hub not updated", controller);
        return;
    }
    // The first pre-update: the scene's vehicles and model nodes are in place.
    if (!hub.m_sceneReady && systems) hub.OnSceneReady(hub.m_readyScope, systems, m_gameplay->m_vehicles);
    // The inputs are picked by the player's local controller, not by the player's row. Without
    // systems the hub gets null for audio and Lua.
    visual.hubMenu = hub.Update(frameScope, *m_gameplay, inputs.users[controller], fixedTime,
                                systems ? systems->m_audio.Get() : nullptr, systems ? systems->m_lua.Get() : nullptr);
}

void GameScene::StepPauseMenu(Scope& frameScope, const UserInputs& inputs, u32 numLocalPlayers, AudioSystem* audio,
                              bool blockOpen, const PlayerSystem* players, GameVisual& visual) {
    PauseMenu* pause = m_ui.m_pauseMenu;
    if (!pause) return;
    tqPROFILE_ZONE("PauseMenu_Update");
    // OnPostUpdate reads this pointer later in the same frame and leaves out the race HUD while it
    // is set, so the pause menu has to be stepped before that.
    visual.pauseMenu = pause->m_model->Update(frameScope, inputs, numLocalPlayers, audio, blockOpen, players);
}

// The range test comes first and guards the array access. It also turns away a negative number
// cast to unsigned: -1 becomes 4294967295.
bool GameScene::HasResultsMenu(u32 controller) const {
    return controller < kMaxLocalPlayers && m_ui.m_resultsMenu[controller];
}

// Callers ask HasResultsMenu first. A call for a controller without a menu trips the check and
// gives null instead of reading the array.
ResultsMenuVisual* GameScene::StepResultsMenu(u32 controller, const ResultsMenuInput& input) {
    if (!tqVerify(HasResultsMenu(controller))) return nullptr;
    return m_ui.m_resultsMenu[controller]->Update(input);
}

// A controller without a menu is never done, so it cannot count towards ending the results.
bool GameScene::IsResultsMenuDone(u32 controller) const {
    return HasResultsMenu(controller) && m_ui.m_resultsMenu[controller]->IsDone();
}

void GameScene::StepRaceHud(Scope& frameScope, GameVisual& visual, const PlayerSystem* players, bool hideSelects,
                            const UserInputs& inputs) {
    if (HudManager* hud = m_ui.m_hudManager)
        visual.hudManager = hud->OnPostUpdate(frameScope, visual, visual.players.Get(), players, hideSelects, inputs);
}

// Slot i of the visual belongs to billboards i. A missing entry leaves its slot untouched and does
// not shift the later ones.
void GameScene::StepSectorBillboards(Scope& frameScope, GameVisual& visual, u32 players) {
    for (u32 i = 0; i < players && i < kMaxLocalPlayers; ++i) {
        if (TrackSectorBillboards* billboards = m_ui.m_trackSectorBillboards[i])
            visual.m_trackSectorBillboardsVisual[i] = billboards->Update(frameScope);
    }
}

// Lets OnPostUpdate skip building the list of names when nothing would draw it.
bool GameScene::HasNameBillboards() const { return m_ui.m_playerNameBillboards != nullptr; }

void GameScene::StepNameBillboards(Scope& frameScope, GameVisual& visual, ArrayView<PlayerNamePos> names) {
    if (PlayerNameBillboards* billboards = m_ui.m_playerNameBillboards)
        visual.playerNameBillboards = billboards->Update(frameScope, names, 1.0f);
}

}  // namespace tavik
