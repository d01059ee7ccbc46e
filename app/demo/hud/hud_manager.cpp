// The HUD manager's script reload.
#include "hud/hud_manager.h"
#include "game/gameframedata.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "gameplay/reset_system.h"
#include "render/camera_data.h"
#include "render/hologram_material.h"
#include "render/menu_renderer.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

void PopupsModel::UpdateScene(const CameraData& camera, MenuRenderer* menu, const PopupsVisual* visual) {
    m_sceneUpdates.Note(RenderTime(), camera.viewMask);
    if (visual) m_quads[visual->large ? 1 : 0].UpdateScene(visual->draw, camera, menu);
}

void Notifications::UpdateScene(const CameraData& camera, const GameVisual& visual, MenuRenderer* menu) {
    (void)visual, (void)menu;
    m_sceneUpdates.Note(RenderTime(), camera.viewMask);
}

void HudManager::InGameVehicleSelect::UpdateScene(const InGameVehicleSelectVisual& visual, const CameraData& camera,
                                                  MenuRenderer* menu) {
    m_sceneUpdates.Note(RenderTime(), camera.viewMask);
    if (!visible) return;
    for (u32 i = 0; i < 3; ++i) quads[i].UpdateScene(visual.draws[i], camera, menu);
}

static_assert(sizeof(HudManager::InGameVehicleSelect::abilityTextures) / sizeof(u32) == HudAbilities::kSlots);

void HudManager::SetHudAbilities(u32 hudIdx, const HudAbilities& abilities) {
    if (hudIdx >= kMaxLocalControllers || !HasVehicleSelect(hudIdx)) return;
    InGameVehicleSelect& select = m_vehicleSelect[hudIdx];
    select.abilitiesVehicle = abilities.vehicle;
    for (u32 i = 0; i < HudAbilities::kSlots; ++i) select.abilityTextures[i] = abilities.iconTextures[i];
    select.quads[1].SetDocument(abilities.infoRML);
    select.quads[2].SetDocument(abilities.slotsRML);
    select.quads[1].m_reloadRequested = true;
    select.quads[2].m_reloadRequested = true;
}

void HudManager::ReloadLua(Scope& scope, LuaState& lua, const LuaTableReference& uidata,
                           const LuaTableReference& sectorUpgrades) {
    tqPROFILE_ZONE("HudManager_ReloadLua");
    for (u32 h = 0; h < m_numLocalPlayers; ++h) {
        m_popups[h].ReloadLua(scope, lua, uidata);
        m_notifications[h].ReloadLua(lua, uidata);
        m_resetHud[h].LoadLua(lua, uidata);
        m_teamSelect[h].ReloadLua(scope, lua, uidata, sectorUpgrades);
        m_vehicleSelect[h].ReloadLua(scope, lua, uidata, sectorUpgrades);
    }
}

void HudManager::UpdateResetHuds(Scope& frameScope, const GameVisual& visual, const PlayerVisual* players) {
    for (u32 h = 0; h < kMaxLocalControllers; ++h) {
        m_visual.resetHud[h] = nullptr;
        if (!HasResetHud(h) || !players || h >= players->viewports.Size()) continue;
        const s32 v = players->viewports[h].vehicleIndex;
        if (v < 0 || u32(v) >= visual.resets.Size()) continue;
        const ResetData& reset = visual.resets[u32(v)];
        m_visual.resetHud[h] = m_resetHud[h].Update(frameScope, visual, reset.resetRequestedTimer,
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
        const bool shown = raceLive && u32(v) < visual.checkpoints.Size() && !visual.checkpoints[u32(v)].finished;
        if (shown) m_resetHud[h].RenderMarkup(frameScope, list, widgets->resetHud[h]);
    }
}

}  // namespace tavik
