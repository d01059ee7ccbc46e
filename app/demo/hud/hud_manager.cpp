// The HUD manager's script reload.
#include "hud/hud_manager.h"
#include "game/gameframedata.h"
#include "render/camera_data.h"
#include "render/hologram_material.h"
#include "render/menu_renderer.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

namespace {
struct ResetHudTimes {
    float delay = 0.0f;
    float slideTime = 0.0f;
};
}  // namespace

void ResetHud::LoadLua(LuaState& lua, const LuaTableReference& uidata) {
    ResetHudTimes times;
    if (lua.L && !uidata.Empty()) {
        times = LuaPCallResult<0>(lua, LuaTableKey(&uidata, "ResetHudStateTimes"), 2, ResetHudTimes{},
                                  [](lua_State* L, int first, ResetHudTimes& out, LuaErrorSink sink) {
                                      internal::FetchNumber(L, first, lua_type(L, first), out.delay, sink);
                                      internal::FetchNumber(L, first + 1, lua_type(L, first + 1), out.slideTime,
                                                            sink);
                                  });
    }
    m_delay = times.delay;
    m_slideTime = times.slideTime;
    m_reloadQuad = true;
}

void ResetHud::UpdateScene(const RMLQuad2DVisual* record, const CameraData& camera, MenuRenderer* menu) {
    m_sceneUpdates.Note(RenderTime(), camera.viewMask);
    if (!record) return;
    if (menu && record->material >= 0) menu->Materials().SetUnrevealedTint(u32(record->material), {0.0f, 1.0f, 0.0f, 1.0f});
    m_quad.UpdateScene(*record, camera, menu);
}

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

}  // namespace tavik
