// The scene's own loading-stage bodies: the precache of everything the scene
// and its interface need, the interface's markup, the GPU objects, and the
// render scenes with the script parts that need them.
#include <lua.hpp>

#include <cstdio>

#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "hud/results_menu.h"
#include "hud/vehicle_hud.h"
#include "config/game_systems.h"
#include "menu/hub_menu.h"
#include "menu/hub_select_pages.h"
#include "gameplay/user_input_config.h"
#include "render/menu_config.h"
#include "render/menu_renderer.h"
#include "render/vehicle_dashboard_initializer.h"
#include "scene/game_scene.h"
#include "scene/game_scene_billboards.h"
#include "tavik/core/alloc/scope_reflect.h"
#include "tavik/core/assert.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua_call.h"
#include "tavik/ui/gui_asset_scope.h"
#include "tavik/ui/gui_lua_types.h"

namespace tavik {

namespace {

// Holds the work that the loading stages and the teardown call on the scene: creating the HUDs or
// the hub menu and requesting their assets, building markup, making GPU objects, then creating the
// render scenes and recording and submitting a Lua graphics context. The steps share m_ui, where a
// null pointer means the scene lacks that part, so they test a slot before using it.
// PrecacheInterface fills the vehicle HUD slots and the later steps only walk what it left there.
// The model lists that InitializeGraphics fills are handed on to InitializeLuaGraphics. The
// dispose methods release graphics and markup but leave the m_ui pointers set.
constexpr u32 kSceneHudsPerPlayer = 3;

// The rules instance's method, when it has one; nothing is reported when it
// has not.
bool SceneRulesHaveMethod(lua_State* L, const LuaTableReference& rules, const char* method) {
    if (!L || rules.Empty()) return false;
    const int top = lua_gettop(L);
    internal::PushValue(L, rules);
    bool found = false;
    // lua_getfield raises an error on a value that cannot be indexed, and no protected call
    // surrounds this one, so the table test has to come first. The lookup follows __index, so a
    // method the instance inherits through its metatable is found too.
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, method);
        found = lua_isfunction(L, -1);
    }
    // Drops one value when the rules were no table and two when the field was read, so both paths
    // leave the stack as they found it.
    lua_settop(L, top);
    return found;
}

template <class F>
void ForEachVehicleHud(GameScene::Ui& ui, F&& f) {
    // Slots are indexed by controller, so an empty one can precede a filled one: with a single
    // driver on controller 2, slots 0 and 1 are null. The walk therefore skips nulls and does not
    // stop at the first.
    for (VehicleHuds* huds : ui.m_vehicleHud) {
        if (!huds) continue;
        for (VehicleHud* hud : huds->m_huds)
            if (hud) f(*hud);
    }
}

}  // namespace

GameScene::VehicleHudSwitches GameScene::GetVehicleHudSwitches(const RaceRules& rules) {
    // Pad upgrades need both conditions: with the type set to Pads but sector capture off, the
    // switch is false.
    return {rules.sectorCaptureAllowed && rules.sectorUpgradeType == SectorUpgradeType::Pads, rules.plasma};
}

// Without m_assets nothing here runs, so neither vehicle HUDs nor a hub menu are created. The
// later stages still go ahead, because InitTask::Update does not wait for a missing asset scope.
void GameScene::Precache(GameSystems& systems) {
    // Closing the scope starts the loads in the background.
    if (!m_assets) return;
    if (m_gameplay) m_gameplay->Precache(GetWorkerScope(), systems, m_config, *m_assets);
    m_renderData.Precache(systems, *m_assets);
    PrecacheInterface(systems, *m_assets);
    // Must stay last: the three calls above are still adding their requests to the scope.
    m_assets->Close();
}

// A scene with a game type gets vehicle HUDs for its local drivers; one without gets the hub menu
// instead. The pause menu is precached in both cases when it exists.
void GameScene::PrecacheInterface(GameSystems& systems, AssetScope& assets) {
    Scope& scope = GetWorkerScope();
    if (m_ui.m_pauseMenu) m_ui.m_pauseMenu->Precache(systems, assets);

    LuaState* lua = systems.m_lua.Get();
    const PlayerSystem* players = m_gameplay ? m_gameplay->m_playerSystem : nullptr;
    if (!m_config.raceRules.HasNoGameType()) {
        // The gameplay's own rules take precedence; the configured ones serve only when there is
        // no gameplay.
        const VehicleHudSwitches switches = GetVehicleHudSwitches(m_gameplay ? m_gameplay->m_raceRules
                                                                              : m_config.raceRules);
        const u32 numLocal = m_gameplay ? m_gameplay->GetNumLocalPlayers() : 1;
        // This bounds how many local players there are, while the slots below are chosen by
        // controller number, so the range test in the loop is needed as well.
        tqAssertMsg(kMaxLocalPlayers >= numLocal,
                    "sizeof( ArraySize_( m_ui.m_vehicleHud ).elems ) >= m_game.GetNumLocalPlayers()");
        tqAssertMsg(kMaxLocalPlayers >= numLocal,
                    "sizeof( ArraySize_( m_ui.m_resultsMenu ).elems ) >= m_game.GetNumLocalPlayers()");
        const LuaTableReference* uidata = m_gameplay ? &m_gameplay->m_luaUiData : nullptr;
        // Without a player system the scene has one local driver, on controller 0.
        const u32 numRows = players ? players->NumPlayers() : 1;
        // Rows cover the whole player list, and those without a local driver are skipped. If row 0
        // is not local and row 1 drives with controller 2, the HUDs go into slot 2.
        for (u32 row = 0; row < numRows; ++row) {
            if (players && !players->IsLocalDriver(int(row))) continue;
            const s32 p = players ? players->GetPlayer(int(row))->localController : 0;
            // The slots are by controller: a fifth controller has none.
            if (p < 0 || p >= s32(kMaxLocalPlayers)) {
                tqLogWarn("GameScene", "Local controller %d has no HUD slot", p);
                continue;
            }
            // A slot that is already filled keeps its HUDs, so two rows naming the same controller
            // do not allocate twice.
            if (m_ui.m_vehicleHud[p]) continue;
            VehicleHuds* huds = scope.New<VehicleHuds>();
            m_ui.m_vehicleHud[p] = huds;
            for (u32 kind = 0; kind < kSceneHudsPerPlayer; ++kind)
                huds->m_huds[kind] = scope.New<VehicleHud>(scope, s32(kind), u32(p), lua, uidata, switches.padUpgrades,
                                                         switches.plasma);
            // Entries are used without a null test, so kSceneHudsPerPlayer has to cover every
            // element of m_huds.
            for (VehicleHud* hud : huds->m_huds) hud->Precache(systems, assets);
            if (ResultsMenu* results = m_ui.m_resultsMenu[p]) results->Precache(systems, assets);
        }
    } else {
        // The hub's controls pages follow the devices connected at its making.
        ArrayView<const UserInputDeviceId> devices;
        // Without an input config the view stays empty and the hub is made with no devices.
        if (UserInputConfig* input = systems.m_userInputConfig.Get())
            devices = {input->ConnectedDeviceIds().data(), u32(input->ConnectedDeviceIds().size())};
        m_ui.m_hubMenu = scope.New<HubMenu>(scope, systems, nullptr, lua, bool(systems.m_hmd),
                                            systems.m_expoCompetition.Get(), devices);
        // The hub's requests still get in because the caller closes the asset scope only after
        // this method returns.
        m_ui.m_hubMenu->Precache(scope, systems, assets);
    }
}

void GameScene::InitializeGui(GameSystems&) {
    tqPROFILE_ZONE("InitializeGui");
    Scope& scope = GetWorkerScope();
    // Simple HUDs are counted by local viewport and fill slots from 0 without gaps, unlike the
    // vehicle HUDs. The clamp below keeps the index inside the array.
    u32 simple = m_gameplay ? m_gameplay->GetNumLocalPlayers() : 1;
    if (simple > Ui::kMaxSimpleHuds) {
        tqLogWarn("GameScene", "%u local viewports: simple HUDs for the first %u", simple, Ui::kMaxSimpleHuds);
        simple = Ui::kMaxSimpleHuds;
    }
    const float raceEndsDisplayTime = m_gameplay ? float(m_gameplay->m_raceRules.raceEndsDisplayTime) : 0.0f;
    const float finishCountdown = m_gameplay ? float(m_gameplay->m_raceRules.finishCountdown) : 0.0f;
    for (u32 i = 0; i < simple; ++i)
        if (!m_ui.m_simpleVehicleHud[i])
            m_ui.m_simpleVehicleHud[i] = scope.New<SimpleVehicleHud>(scope, raceEndsDisplayTime, finishCountdown);
    // Does nothing for a hub scene, where PrecacheInterface left the vehicle slots empty.
    ForEachVehicleHud(m_ui, [&](VehicleHud& hud) { hud.InitializeMarkup(scope); });
    if (m_ui.m_hubMenu) m_ui.m_hubMenu->InitializeMarkup(scope);
    if (m_ui.m_pauseMenu) m_ui.m_pauseMenu->InitializeMarkup(scope);
    if (m_ui.m_hudManager) m_ui.m_hudManager->InitializeMarkup(scope);
    for (ResultsMenu* results : m_ui.m_resultsMenu)
        if (results) results->InitializeMarkup(scope);
    if (m_ui.m_playerNameBillboards) m_ui.m_playerNameBillboards->InitializeMarkup(scope);
    InitializeSectorBillboardsMarkup(*this, scope);
}

void GameScene::InitializeGraphics(GameSystems& systems, gx::ModelList& staticModels, gx::ModelList& sceneModels) {
    tqPROFILE_ZONE("InitializeGraphics");
    // The game's console lines end CR LF, as every other line it writes.
    fputs("initGraphics\r\n", stdout);
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    // Without a device the stage still completes, with both model lists untouched.
    if (!gpu) return;
    Scope& scope = GetWorkerScope();
    MenuRenderer* menu = m_renderData.m_menuRenderer;
    // Comes before the calls below that receive the same pointer. It may be null and is then
    // passed on as null.
    if (menu) menu->InitializeGraphics(*gpu);
    if (VehicleDashboardInitializer* dashboard = m_renderData.m_vehicleDashboardInitializer)
        staticModels.m_meshInitializers.Append(dashboard->MeshInitializer(), 0);
    if (m_gameplay) m_gameplay->InitializeGraphics(scope, systems, menu, nullptr, &staticModels);
    m_renderData.InitializeGraphics(scope, systems, staticModels);
    ForEachVehicleHud(m_ui, [&](VehicleHud& hud) { hud.InitializeGraphics(*gpu); });
    // The hub gets the static list after the render data has seen it; the whole list goes to
    // CreateScenes in the next stage.
    if (HubMenu* hub = m_ui.m_hubMenu) hub->InitializeGraphics(scope, staticModels, *gpu, menu);
    for (ResultsMenu* results : m_ui.m_resultsMenu)
        if (results) results->InitializeGraphics(*gpu, sceneModels);
    if (PlayerNameBillboards* names = m_ui.m_playerNameBillboards) names->InitializeGraphics(scope, *gpu, menu);
    InitializeSectorBillboardsGraphics(*this, scope, *gpu, menu);
    if (m_ui.m_hudManager) m_ui.m_hudManager->InitializeGraphics(*gpu, menu);
    // After the HUD's: the menu renderer's earlier material indices stay put.
    if (PauseMenu* pause = m_ui.m_pauseMenu) pause->InitializeGraphics(*gpu, sceneModels, menu);
}

// Returns a finished context for SubmitLuaGraphics, or null without GUI assets, a device or a free
// context. The render scenes are created even when the result is null.
gx::GpuContext* GameScene::InitializeLuaGraphics(GameSystems& systems, gx::ModelList& staticModels,
                                                 gx::ModelList& sceneModels) {
    tqPROFILE_ZONE("InitializeLuaGraphics");
    Scope& scope = GetWorkerScope();
    // Runs before InitializeScene, whose world group argument is read from the render data only
    // after this returns.
    m_renderData.CreateScenes(scope, systems, staticModels, sceneModels);
    if (m_gameplay) m_gameplay->InitializeScene(scope, systems, m_renderData.m_worldGroup, &sceneModels);

    LuaState* lua = systems.m_lua.Get();
    if (lua && m_gameplay && SceneRulesHaveMethod(lua->L, m_gameplay->m_luaRules, "GetStartingLine")) {
        m_renderData.m_startLine = ReadStartingLine(*lua, m_gameplay->m_luaRules, &scope);
    }

    GuiAssetScope* guiAssets = m_renderData.m_guiAssetScope;
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    if (!guiAssets || !gpu) return nullptr;
    gx::GpuContext* context = gpu->AcquireDeferredContext();
    if (!context) return nullptr;
    if (lua && IsLuaFunction(lua->L, "BaseGui", "FinishFontLoading")) {
        LuaTableReference baseGui;
        TryGetGlobal(baseGui, lua->L, LuaGlobalKey("BaseGui", true));
        LuaPCall3(*lua, LuaTableKey(&baseGui, "FinishFontLoading"), &scope, context, guiAssets);
        if (!baseGui.Empty()) baseGui.Release(lua->L);
    }
    // The context is finished whether or not the script function existed, so an empty one is
    // returned and submitted like any other.
    context->Finish();
    return context;
}

void GameScene::SubmitLuaGraphics(GameSystems& systems, InitTask& task) {
    gx::GpuContext* context = task.m_luaGraphicsContext;
    // Cleared before the checks, so a second call finds null and a context is submitted at most
    // once. The counter below counts real submissions only.
    task.m_luaGraphicsContext = nullptr;
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    if (!context || !gpu) return;
    gpu->Submit(*context);
    ++task.m_luaGraphicsSubmits;
}

void GameScene::DisposeInterfaceGraphics(gx::GpuDevice& device) {
    ForEachVehicleHud(m_ui, [&](VehicleHud& hud) { hud.DisposeGraphics(device); });
    if (m_ui.m_playerNameBillboards) m_ui.m_playerNameBillboards->DisposeGraphics(device);
    if (m_ui.m_pauseMenu) m_ui.m_pauseMenu->m_view->DisposeGraphics(device);
    for (ResultsMenu* results : m_ui.m_resultsMenu)
        if (results) results->m_view.DisposeGraphics(device);
    if (m_ui.m_hudManager) m_ui.m_hudManager->ReleaseGraphics(device);
    DisposeSectorBillboardsGraphics(*this, device);
    // The hub's materials live in the menu renderer, which goes with the render data.
    if (m_ui.m_hubMenu) m_ui.m_hubMenu->DisposeGraphics(device);
    // Comes last, after every interface part has released what it holds.
    m_renderData.DisposeGraphics(device);
}

// The objects stay allocated in their scope; only their markup goes. Simple HUDs appear here and
// not in DisposeInterfaceGraphics, as InitializeGraphics makes nothing for them.
void GameScene::DisposeInterfaceMarkup() {
    for (SimpleVehicleHud* hud : m_ui.m_simpleVehicleHud)
        if (hud) hud->DisposeMarkup();
    ForEachVehicleHud(m_ui, [](VehicleHud& hud) { hud.DisposeMarkup(); });
    if (m_ui.m_hubMenu) m_ui.m_hubMenu->DisposeMarkup();
    if (m_ui.m_pauseMenu) m_ui.m_pauseMenu->DisposeMarkup();
    if (m_ui.m_hudManager) m_ui.m_hudManager->DisposeMarkup();
    for (ResultsMenu* results : m_ui.m_resultsMenu)
        if (results) results->DisposeMarkup();
    if (m_ui.m_playerNameBillboards) m_ui.m_playerNameBillboards->DisposeMarkup();
    DisposeSectorBillboardsMarkup(*this);
}

}  // namespace tavik
