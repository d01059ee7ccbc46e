// The hub's construction, its Lua configuration pass, its markup reload and
// its home tiles' callbacks.
#include "menu/hub_script_calls.h"
#include "config/game_systems.h"
#include "menu/game_mode_select_menu.h"
#include "menu/hub_best_times.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_home.h"
#include "menu/hub_leaderboard.h"
#include "menu/hub_league_menu.h"
#include "menu/hub_menu.h"
#include "menu/hub_menu_window.h"
#include "menu/hub_select_pages.h"
#include "menu/hub_vehicle_pages.h"
#include "menu/vehicle_editor_menu.h"
#include "menu/stacked_menu.h"
#include "online/expo_competition.h"
#include "online/twitch.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"

namespace tavik {

namespace {

// Builds the hub's pages and fills them from the Lua scripts, at the start and again at each
// script reload. The constructor makes the pages that do not depend on script data, then calls
// InitializeLua, which resets the menu tree, creates the script-dependent pages on the first pass
// and has the existing ones read their data again. ReloadMarkup mostly sets request flags, and the
// GoTo callbacks hand control from the home page to another page or leave a flag on the hub. The
// task sections gathered here carry the Lua, GUI and window threads, in that order, to the track
// and tutorial pages.
HubTaskSections SectionsOf(GameSystems& systems) {
    HubTaskSections s;
    s.sections[0] = &systems.m_luaThread;
    s.sections[1] = &systems.m_guiThread;
    s.sections[2] = &systems.m_windowThread;
    return s;
}

}  // namespace

HubMenu::HubMenu() { m_rootItem.name = "MainMenu"; }

HubMenu::~HubMenu() = default;

// Turns the systems into a pointer plus task sections for the next constructor, which also accepts
// a null pointer.
HubMenu::HubMenu(Scope& scope, GameSystems& systems, Camera* camera, LuaState* lua, bool hasVr,
                 ExpoCompetition* expoCompetition, ArrayView<const UserInputDeviceId> inputDevices)
    : HubMenu(scope, &systems, SectionsOf(systems), camera, lua, hasVr, expoCompetition, inputDevices) {}

// Starts from the default constructor, so the root item already has its name. Pages are created in
// order of dependence, then the scripts are read, and last the home page is given the current
// item's documents. The pages are allocated in the scope, which has to outlive the hub's use of
// them.
HubMenu::HubMenu(Scope& scope, GameSystems* systems, const HubTaskSections& sections, Camera* camera, LuaState* lua,
                 bool hasVr, ExpoCompetition* expoCompetition, ArrayView<const UserInputDeviceId> inputDevices)
    : HubMenu() {
    m_vrDevice = hasVr;
    m_competition = expoCompetition;
    // A failed load is treated as a first run. The flag is set before the save, so the stored
    // preferences carry it too.
    if (!m_preferences.Load()) {
        m_preferences.firstRun = true;
        m_preferences.Save();
    }

    // The order matters: the vehicle takes a reference to the platform, and the select page takes
    // one to the vehicle.
    m_hubPlatform = scope.New<HubPlatform>(scope);
    m_hubVehicle = scope.New<HubVehicle>(scope, *m_hubPlatform, camera);
    m_vehicleSelectMenu = scope.New<VehicleSelectMenu>(scope, lua, *m_hubVehicle);
    m_hubZoom = scope.New<HubZoom>();
    m_vehicleEditorMenu = scope.New<VehicleEditorMenu>(scope, systems, lua);
    m_hubLeagueMenu = scope.New<HubLeagueMenu>(scope, lua);
    m_hubInfo = scope.New<HubInfo>(scope, lua);
    m_hubBestTimes = scope.New<HubBestTimes>(scope, lua, expoCompetition);
    m_gameModeSelectMenu = scope.New<GameModeSelectMenu>();
    // Has to exist before InitializeLua runs, because the tutorial page created there is given
    // this pointer. Without systems it gets neither a device nor a job queue.
    m_twitch = scope.New<Twitch>(systems ? systems->m_gpuDevice.Get() : nullptr,
                                 systems ? &systems->m_ioJobs : nullptr);
    m_readyWarningQuad = scope.New<RMLQuad>(scope, "racereadywarning.rml", "CurvedRaceReadyWarningSetup",
                                            "ReadyWarningQuad", 300, 90);
    m_hubError = scope.New<HubError>(scope);

    // The player details are cleared even when there are no scripts to ask for a name.
    if (expoCompetition) {
        expoCompetition->ClearPlayerDetails();
        if (lua && lua->L) {
            // Without a name from the scripts the hub keeps its placeholder.
            const LuaText name = LuaCallText<0>(*lua, LuaGlobalKey("GetCompetitionName"));
            if (name.present) m_competitionName = name.text;
        }
    }
    // Gets the address of the texture id, not its value: the texture itself is only created later,
    // in InitializeGraphics.
    m_devWindow = scope.New<ImGuiHubMenuWindow>(&m_menuTexture);
    m_spacerText = "";
    m_inputDevices.clear();
    for (u32 i = 0; i < inputDevices.Size(); ++i) m_inputDevices.push_back(inputDevices[i]);

    // Runs after the pages above are in place, since it passes script data to those that are not
    // null.
    InitializeLua(scope, sections, lua, hasVr);
    if (m_hubHome && CurrentItem()) {
        const ArrayData<rde::string>& rmls = CurrentItem()->homeRMLs;
        m_hubHome->SlideUp(ArrayView<const rde::string>(rmls.Data(), rmls.Length()));
    }
}

// Reload entry for callers that hold the systems; the sections are built anew from them.
void HubMenu::InitializeLua(Scope& scope, GameSystems& systems, LuaState* lua, bool hasVr) {
    InitializeLua(scope, SectionsOf(systems), lua, hasVr);
}

// Reads the whole script configuration under the hub's lock. It can run many times: pages that
// already exist are kept and only told to reload, and missing ones are created in the scope.
// Without a Lua state it leaves an empty root as the current menu and creates nothing.
void HubMenu::InitializeLua(Scope& scope, const HubTaskSections& sections, LuaState* lua, bool hasVr) {
    FutexLock lock(m_lock);
    m_lua = lua;
    m_vrDevice = hasVr;
    // Counts passes, including those that return early for want of a Lua state.
    ++m_luaLoads;

    // The stack holds pointers into the tree under m_rootItem, so replacing the root leaves the
    // old entries dangling until the stack is cleared just below. Nothing may read the stack
    // between these steps.
    m_rootItem = MenuItem();
    m_rootItem.name = "MainMenu";
    m_menuStack.clear();
    m_menuStack.push_back(&m_rootItem);
    if (!lua || !lua->L) return;

    LuaTableReference hub;
    TryGetGlobal(hub, lua->L, LuaGlobalKey("HubMenu", true));
    m_fullscreenControlsFade = LuaCallFloat<0>(*lua, LuaTableFunction(&hub, "FullscreenControlsFade"), 1.0f);
    m_tutorialVehicle = LuaCallText<0>(*lua, LuaTableFunction(&hub, "GetTutorialVehicle")).text;
    m_tutorialVehicleSet = LuaCallText<0>(*lua, LuaTableFunction(&hub, "GetTutorialVehicleSet")).text;
    m_competitionVehicle = LuaCallText<0>(*lua, LuaTableFunction(&hub, "GetCompetitionVehicle")).text;

    // Fills the root's children. The stack then stores the address of the first child, so the
    // children must not grow or be replaced until the next pass clears the stack.
    ReadLuaMenu(scope, *lua, hub, m_rootItem, hasVr);
    // An empty menu leaves the root current: nothing to walk until a reload
    // brings items.
    if (m_rootItem.children.empty())
        tqLogError("HubMenu", "The script menu is empty: the hub waits for a reload");
    else
        m_menuStack.push_back(&m_rootItem.children[0]);

    // Names and locks are read once, when the page is created; a later pass keeps m_trackNames and
    // only calls the page's own reload. The home page is built in the same step and so also once.
    if (!m_trackSelectMenu) {
        m_trackNames = LuaCallArray<rde::string, 0>(*lua, LuaTableFunction(&hub, "GetTrackNames"));
        const ArrayData<bool> locked = LuaCallArray<bool, 0>(*lua, LuaTableFunction(&hub, "GetTrackLocked"));
        // The two lists are parallel: entry i of the locks belongs to track i. Three names with
        // two locks would trip this check.
        tqAssertMsg(m_trackNames.Length() == locked.Length(), "numTracks == trackLocked.Size()");
        m_trackSelectMenu = scope.New<TrackSelectMenu>(scope, lua, sections, m_trackNames, locked);
        BuildHomePage(scope, *lua, hub);
    }
    if (!m_modTrackSelectMenu) {
        m_modTrackNames = LuaCallArray<rde::string, 0>(*lua, LuaTableFunction(&hub, "GetModTrackNames"));
        const ArrayData<bool> locked = LuaCallArray<bool, 0>(*lua, LuaTableFunction(&hub, "GetModTrackLocked"));
        tqAssertMsg(m_modTrackNames.Length() == locked.Length(), "m_modTrackNames.Size() == modTrackLocked.Size()");
        m_modTrackSelectMenu = scope.New<TrackSelectMenu>(scope, lua, sections, m_modTrackNames, locked);
    }
    if (m_hubBestTimes) m_hubBestTimes->ReloadLuaData(*lua, hub);
    if (m_hubLeaderboards)
        for (u32 i = 0; i < m_hubLeaderboards->Size(); ++i) (*m_hubLeaderboards)[i]->ReloadLuaData(*lua, hub);
    if (!m_tutorialSelect) {
        const ArrayData<rde::string> labels = LuaCallArray<rde::string, 0>(*lua, LuaTableFunction(&hub, "GetTutorialLabels"));
        const ArrayData<rde::string> ids = LuaCallArray<rde::string, 0>(*lua, LuaTableFunction(&hub, "GetTutorialIds"));
        m_tutorialSelect = scope.New<TutorialSelectMenu>(scope, sections, labels, ids, m_twitch.Get());
    }
    // A hub with a VR device gets no splash page. One that already exists is kept if a later pass
    // has hasVr set.
    if (!m_hubSplash && !hasVr) {
        const ArrayData<HubSplashConfig> configs =
            LuaCallArray<HubSplashConfig, 0>(*lua, LuaTableFunction(&hub, "GetHubSplashConfigs"));
        m_hubSplash = scope.New<HubSplash>(scope, configs, m_preferences);
    }
    // The loop below uses m_gamePadMenus without a null check, so the pages must be built first.
    if (!m_gamePadMenus) BuildControlsPages(scope, *lua, hub);
    for (u32 i = 0; i < m_gamePadMenus->Size(); ++i) {
        (*m_gamePadMenus)[i]->m_quad->InitializeLua(*lua);
        if (FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i]) full->m_layout.ReloadLuaData(*lua);
    }
    ReadCameraData(*lua, hub);
    ReadDisabledRaceModes(*lua);

    if (m_hubSplash) m_hubSplash->ReloadLuaData(*lua);
    if (m_hubInfo) m_hubInfo->ReloadLuaData(*lua);
    if (m_hubHome) m_hubHome->ReloadLuaData(*lua);
    if (m_vehicleSelectMenu)
        for (u32 i = 0; i < VehicleSelectMenu::kQuads; ++i) m_vehicleSelectMenu->Quad(i)->InitializeLua(*lua);
    // These three pages need no null check, because the steps above have created them if they were
    // missing.
    m_trackSelectMenu->ReloadLuaData(*lua);
    m_modTrackSelectMenu->ReloadLuaData(*lua);
    m_tutorialSelect->ReloadLuaData(*lua);
    if (m_hubPlatform) m_hubPlatform->ReloadLuaData(*lua);
    if (m_hubZoom) m_hubZoom->ReloadLuaData(*lua, hub);
    if (m_vehicleEditorMenu) m_vehicleEditorMenu->ReloadLuaData(*lua);
    if (m_hubLeagueMenu) m_hubLeagueMenu->InitializeLua(scope, *lua);
    if (m_readyWarningQuad) m_readyWarningQuad->InitializeLua(*lua);

    // The reference is given back after its last user, the zoom page's reload. A new step that
    // takes hub has to go above this line.
    if (!hub.Empty()) hub.Release(lua->L);
    // The stack holds at least the root by now, so there is a current item even when the script
    // menu is empty.
    if (m_hubInfo) m_hubInfo->Select(CurrentItem()->infoRML.c_str());
}

// Marks the hub and its quads for a reload or passes the request on to the page. The hub's own
// markup is not rebuilt in this call: m_reloadMarkup only records that it is wanted.
void HubMenu::ReloadMarkup() {
    m_reloadMarkup = true;
    if (m_fullscreenControlsMenus)
        for (u32 i = 0; i < m_fullscreenControlsMenus->Size(); ++i)
            if (FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i]) {
                // A fullscreen page carries two requests, one on the page and one on its quad, and
                // both are set.
                full->m_reloadMarkup = true;
                full->m_quad->m_reloadRequested = true;
            }
    if (m_hubSplash) m_hubSplash->ReloadMarkup();
    if (m_vehicleSelectMenu)
        for (u32 i = 0; i < VehicleSelectMenu::kQuads; ++i) m_vehicleSelectMenu->Quad(i)->m_reloadRequested = true;
    if (m_trackSelectMenu) m_trackSelectMenu->ReloadMarkup();
    if (m_modTrackSelectMenu) m_modTrackSelectMenu->ReloadMarkup();
    if (m_tutorialSelect) m_tutorialSelect->ReloadMarkup();
    if (m_vehicleEditorMenu) m_vehicleEditorMenu->ReloadMarkup();
    if (m_hubLeagueMenu && m_hubLeagueMenu->m_stackedMenu->m_quad)
        m_hubLeagueMenu->m_stackedMenu->m_quad->m_reloadRequested = true;
    if (m_readyWarningQuad) m_readyWarningQuad->m_reloadRequested = true;
    if (m_hubError) m_hubError->m_quad->m_reloadRequested = true;
}

// Callback for a home tile. The untyped pointer must be the hub itself, and the home page must be
// active. Home is made inactive before the league page is activated, so the two are not active
// together.
void HubMenu::GoToLeague(void* self) {
    HubMenu& hub = *static_cast<HubMenu*>(self);
    tqAssertMsg(hub.m_hubHome->IsActive(), "m_hubHome->IsActive()");
    hub.m_hubHome->m_state = HubHome::kInactive;
    // No tile stays selected on the home page.
    hub.m_hubHome->m_selectedIdx = -1;
    hub.m_hubLeagueMenu->Activate();
}

// Only leaves a request: the home page becomes inactive and m_goToTutorial is raised, while
// StartTutorial is not called from here.
void HubMenu::GoToTutorial(void* self) {
    HubMenu& hub = *static_cast<HubMenu*>(self);
    tqAssertMsg(hub.m_hubHome->IsActive(), "_this->m_hubHome->IsActive()");
    hub.m_hubHome->m_state = HubHome::kInactive;
    hub.m_goToTutorial = true;
}

// Works like the tutorial callback, but raises m_goToEvent.
void HubMenu::GoToEvent(void* self) {
    HubMenu& hub = *static_cast<HubMenu*>(self);
    tqAssertMsg(hub.m_hubHome->IsActive(), "_this->m_hubHome->IsActive()");
    hub.m_hubHome->m_state = HubHome::kInactive;
    hub.m_goToEvent = true;
}

}  // namespace tavik
