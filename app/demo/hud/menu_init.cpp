// The in-race menus' precache, markup and graphics steps, as the scene's
// loading stages and shutdown run them.
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "hud/results_menu.h"
#include "config/game_systems.h"
#include "records/camera_data.h"
#include "render/menu_config.h"
#include "render/menu_renderer.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/futex.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_format.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/state_group.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/input/game_control_config.h"
#include "tavik/input/game_input_devices.h"
#include "tavik/vr/vr_system.h"

namespace tavik {

namespace {

// "inGameGeo" of the script's menu configuration, requested in assets; null
// when the script names none.
const gx::ModelAsset* LoadInGameMenuModel(GameSystems& systems, AssetScope& assets) {
    // Both the Lua state and the model factory are needed, and without either the menu simply has
    // no model. The configuration is read from the script on each call, so the pause and results
    // menus each read it for themselves.
    LuaState* lua = systems.m_lua.Get();
    if (!lua || !systems.m_modelFactory) return nullptr;
    const MenuConfig config = ReadMenuConfig(*lua);
    if (!NamesAsset(config.inGameGeo)) return nullptr;
    return systems.m_modelFactory->Load(config.inGameGeo, assets);
}

// Whether a gamepad is connected now, as the input task lists the devices.
bool GamepadConnected(GameSystems& systems) {
    GameInputDevices* input = systems.m_input.Get();
    if (!input) return false;
    rde::vector<u64> keys;
    {
        // The lock covers only the copy of the keys into the local vector. The search below then
        // runs without holding up the input task.
        FutexLock lock(input->GetBasicInputs().GetFutex());
        input->GetDeviceKeys(keys, false, false);
    }
    for (u64 key : keys)
        if (key == DeviceClassKey(InputDeviceClass::Gamepad)) return true;
    return false;
}

}  // namespace

// ---- Pause menu ----------------------------------------------------------------

void PauseMenu::Precache(GameSystems& systems, AssetScope& assets) {
    // A second call is reported and returns before anything is requested again. The flag is set
    // ahead of the loads, so a menu whose model or texture is absent still counts as precached.
    if (!tqVerifyMsg(!dbg_precached, "!dbg_precached")) return;
    dbg_precached = true;
    m_view->m_model = LoadInGameMenuModel(systems, assets);
    const VrDevice* hmd = systems.m_hmd.Get();
    // The picture is chosen once, from the headset vendor (null without a headset) and the
    // gamepads connected at this moment. A gamepad plugged in later does not change the choice
    // made here.
    m_view->m_controlsPicture = PauseMenuV::ControlsPicture(hmd ? hmd->Vendor() : nullptr, GamepadConnected(systems));
    if (systems.m_textureFactory)
        m_view->m_controlsTexture = systems.m_textureFactory->Load(assets, AssetName(m_view->m_controlsPicture));
}

void PauseMenu::InitializeMarkup(Scope& scope) { m_view->InitializeMarkup(scope); }

void PauseMenu::InitializeGraphics(gx::GpuDevice& device, gx::ModelList& sceneModels, MenuRenderer* menu) {
    // Precache must have run first, since it sets the model and the controls texture of the view.
    tqAssertMsg(dbg_precached, "dbg_precached");
    m_view->InitializeGraphics(device, sceneModels, menu);
    m_graphicsInitialised = true;
}

void PauseMenu::DisposeMarkup() { m_view->DisposeMarkup(); }

// ---- Results menu --------------------------------------------------------------

void ResultsMenu::Precache(GameSystems& systems, AssetScope& assets) {
    // Guarded like the pause menu: the model is requested once, and InitializeGraphics below
    // relies on the flag.
    if (!tqVerifyMsg(!dbg_precached, "!dbg_precached")) return;
    dbg_precached = true;
    m_view.m_model = LoadInGameMenuModel(systems, assets);
}

void ResultsMenu::InitializeGraphics(gx::GpuDevice& device, gx::ModelList& sceneModels) {
    tqAssertMsg(dbg_precached, "dbg_precached");
    m_view.InitializeGraphics(device, sceneModels);
    m_graphicsInitialised = true;
}

// ---- Player name billboards --------------------------------------------------

void PlayerNameBillboards::InitializeMarkup(Scope& scope) {
    // The sizes become the dimensions of the markup context and rml is the document loaded into
    // it, so one missing setting is enough to leave m_markup unmade.
    if (!m_config.textureWidth || !m_config.textureHeight || m_config.rml.empty()) {
        tqLogWarn("PlayerNameBillboards", "No texture size or document: no name tags");
        return;
    }
    m_markup.Create(scope, m_config.textureWidth, m_config.textureHeight, "PlayerNameBillboards",
                    m_config.rml.c_str());
}

// Works in the order texture, depth state, materials, as both materials need the texture's id and
// the state group. An already valid texture id ends the call, so repeating it does not create a
// second texture.
void PlayerNameBillboards::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer* menu) {
    // Cleared ahead of the early returns, so a reload request counts as handled even when nothing
    // is created.
    m_reload = false;
    // Without tuning no texture of size 0 is asked for.
    if (!m_config.textureWidth || !m_config.textureHeight || m_rmlTextureId.Get().IsValid()) return;
    // The materials are made only in the call that creates this texture. DisposeGraphics clears
    // the id, after which a new call goes through all the steps again.
    m_rmlTextureId =
        device.CreateTexture(nullptr, {"PlayerNameBillboards", memory_tags::gpu::kMarkup}, kTextureFlags,
                             m_config.textureWidth, m_config.textureHeight, 1, 1, gx::TextureFormat::RGBA8);
    if (!tqVerifyMsg(m_rmlTextureId.Get().IsValid(), "m_rmlTextureId")) return;
    // Materials need the renderer's shader pack.
    if (!menu || !menu->Quads().shaders.Storage()) return;
    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    gx::DepthStencilDesc depth;
    // With greater-or-equal, larger depth values are nearer, so closer geometry hides a tag.
    // Writing is off, so a tag does not hide what is drawn after it.
    depth.depthTest = 1;
    depth.depthFunc = 6;  // greater-or-equal
    depth.depthWrite = 0;
    writer.SetDepthStencil(depth);
    const gx::StateGroup* states = writer.End();
    // Both materials share the texture and the depth state and differ only in their shader.
    m_nameMaterial = menu->AddMaterial(device, m_rmlTextureId.Get(), "hologram_menu_solid", states);
    m_teamMaterial = menu->AddMaterial(device, m_rmlTextureId.Get(), "hologram_menu_unlit", states);
}

void PlayerNameBillboards::DisposeGraphics(gx::GpuDevice& device) {
    // The id is copied and the member cleared before the release, so the member does not keep the
    // id of a released texture and a second call does nothing.
    const TextureId texture = m_rmlTextureId.Get();
    m_rmlTextureId = TextureId();
    if (texture.IsValid()) device.ReleaseTexture(texture);
}

void PlayerNameBillboards::DisposeMarkup() {
    tqPROFILE_ZONE("PlayerNameBillboards_DisposeMarkup");
    m_markup.Dispose();
}

// ---- HUD manager ---------------------------------------------------------------

namespace {
// The popups' two quads of HUD h, those that exist.
template <typename F>
void ForEachPopupQuad(const Ptr<Popups>& popups, F&& f) {
    // A HUD without popups is passed over here, so the callers need no test of their own.
    if (!popups) return;
    for (const Ptr<RMLQuad2D>& quad : popups->m_view->m_quads)
        if (quad) f(*quad);
}
}  // namespace

// Visits the team select's quad first, then those of the vehicle select. The Has tests come before
// the arrays are indexed, so a HUD with neither calls f not at all. All four lifecycle steps below
// go through it, which keeps them on the same set of quads.
template <typename F>
void HudManager::ForEachSelectQuad(u32 h, F&& f) {
    if (HasTeamSelect(h)) f(m_teamSelect[h].quad);
    if (HasVehicleSelect(h))
        for (RMLQuad2D& quad : m_vehicleSelect[h].quads) f(quad);
}

// Covers the HUDs of the local players only, and in each just the parts that exist.
void HudManager::InitializeMarkup(Scope& scope) {
    for (u32 h = 0; h < m_numLocalPlayers; ++h) {
        ForEachPopupQuad(m_popups[h], [&](RMLQuad2D& quad) { quad.InitializeMarkup(scope); });
        if (Notifications* n = m_notifications[h].Get()) n->m_view->InitializeMarkup(scope);
        if (HasResetHud(h)) m_resetHud[h].InitializeMarkup(scope);
        ForEachSelectQuad(h, [&](RMLQuad2D& quad) { quad.InitializeMarkup(scope); });
    }
}

void HudManager::InitializeGraphics(gx::GpuDevice& device, MenuRenderer* menu) {
    for (u32 h = 0; h < m_numLocalPlayers; ++h) {
        // Materials need the renderer's shader pack.
        if (menu && menu->Quads().shaders.Storage())
            ForEachPopupQuad(m_popups[h], [&](RMLQuad2D& quad) { quad.InitializeGraphics(device, *menu, nullptr); });
        // Notifications and the reset HUD receive menu as a pointer, even when it is null. The
        // quads take the renderer by reference, so the test for it and its shaders stands around
        // them alone.
        if (Notifications* n = m_notifications[h].Get()) n->m_view->InitializeGraphics(device, menu);
        if (HasResetHud(h)) m_resetHud[h].InitializeGraphics(device, menu);
        if (menu && menu->Quads().shaders.Storage())
            ForEachSelectQuad(h, [&](RMLQuad2D& quad) { quad.InitializeGraphics(device, *menu, nullptr); });
    }
    // Set even when there was no renderer and the quads were skipped, so it tells that this step
    // ran, not that every quad has its graphics.
    m_graphicsInitialised = true;
}

void HudManager::ReleaseGraphics(gx::GpuDevice& device) {
    for (u32 h = 0; h < m_numLocalPlayers; ++h) {
        ForEachPopupQuad(m_popups[h], [&](RMLQuad2D& quad) { quad.DisposeGraphics(device); });
        if (Notifications* n = m_notifications[h].Get()) n->m_view->ReleaseGraphics(device);
        ForEachSelectQuad(h, [&](RMLQuad2D& quad) { quad.DisposeGraphics(device); });
    }
    // Runs over the whole array, without the HasResetHud test and beyond the local players.
    // DisposeGraphics is therefore also called on entries that InitializeGraphics passed over.
    for (ResetHud& r : m_resetHud) r.DisposeGraphics(device);
}

void HudManager::DisposeMarkup() {
    for (u32 h = 0; h < m_numLocalPlayers; ++h) {
        ForEachPopupQuad(m_popups[h], [&](RMLQuad2D& quad) { quad.DisposeMarkup(); });
        if (Notifications* n = m_notifications[h].Get()) n->m_view->DisposeMarkup();
        ForEachSelectQuad(h, [&](RMLQuad2D& quad) { quad.DisposeMarkup(); });
    }
    // As with the graphics, this reaches entries whose markup was not initialised.
    for (ResetHud& r : m_resetHud) r.DisposeMarkup();
}

}  // namespace tavik
