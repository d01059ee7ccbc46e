// The hub's vehicle pages at play: the platform under the shown vehicle, the
// vehicle carried along by it, and the vehicle select page with its info
// panel and scanner; their set-up once the scene's vehicles exist, their
// frame step, their scene step and their markup.
#include "gameplay/gameplay_data.h"
#include "config/game_systems.h"
#include "menu/hub_menu.h"
#include "menu/hub_vehicle_pages.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/gx/model_group.h"

namespace tavik {

void HubMenu::OnVehiclePagesReady(Scope& scope, GameSystems& systems, GameVehicleSystem& vehicles) {
    m_vehicleServices = HubVehicleServicesOf(systems);
    if (m_hubVehicle) {
        rde::string message;
        if (m_hubVehicle->OnReady(scope, m_vehicleServices, vehicles, message) && m_hubError)
            m_hubError->Raise(message.c_str());
    }
    if (m_vehicleSelectMenu && m_vehicleSelectMenu->m_allVehicles.Empty())
        m_vehicleSelectMenu->OnVehiclesReady(m_vehicleServices, vehicles);
}

HubVehicleServices HubMenu::VehicleServices(LuaState* lua) const {
    HubVehicleServices services = m_vehicleServices;
    if (!services.lua) services.lua = lua;  // before the scene's ready step
    return services;
}

void HubMenu::InstantiatePlatform(Scope& sceneScope, PhysicsApi& api, PhysXScene& scene) {
    // Scripts that name no platform model ask for no body.
    if (m_hubPlatform && m_hubPlatform->m_models[0]) m_hubPlatform->InstantiateScene(sceneScope, api, scene);
}

void HubMenu::UpdateVehicleSelect(Scope& frameScope, GameplayData& game, const MenuUserInput& in,
                                  const FrameTimeSample& time, LuaState* lua, HubMenuVisual& v) {
    VehicleSelectMenu* select = m_vehicleSelectMenu.Get();
    if (!select) return;
    const bool wasOpen = select->IsOpen();
    HubVehicleServices services = VehicleServices(lua);
    select->Update(v.vehicleSelect, frameScope, services, game, in, time, m_audio, lua);
    if (select->WaitingForCustomise()) {
        select->ClearCustomise();
        OpenVehicleEditor("Customise Vehicle");
    }
    if (wasOpen && !select->IsOpen()) {
        SaveVehiclePreference();
        if (select->IsLeagueOnly() && m_hubLeagueMenu) m_hubLeagueMenu->Activate();
    }
}

void HubMenu::OpenVehicleSelect(bool forLeague) {
    if (m_vehicleSelectMenu) m_vehicleSelectMenu->Activate(forLeague);
}

void HubMenu::UpdatePlatform(GameplayData& game, const MenuUserInput& in, const FrameTimeSample& time,
                             bool platformPage) {
    if (!m_hubPlatform) return;
    HubPlatform& platform = *m_hubPlatform;
    if (!platform.SetSpinInput(in, platformPage)) platform.m_spinTarget = 0.0f;
    // A settings menu lowers the platform out of sight, as the home page does.
    const bool lowered = (m_hubHome && m_hubHome->IsActive()) ||
                         (!m_menuStack.empty() && PathStartsWith(m_menuStack.back()->path, "Settings."));
    const bool turned = m_vehicleEditorMenu && m_vehicleEditorMenu->IsMechanicalView();
    const Mat4 motion = platform.Update(time, lowered, turned);
    if (m_hubVehicle && game.m_vehicles) m_hubVehicle->FollowPlatform(*game.m_vehicles, motion);
}

void HubMenu::UpdateVehiclePagesScene(gx::GpuContext& context, const HubMenuVisual& v, MenuRenderer* menu,
                                      gx::ModelGroup& models) {
    if (m_hubPlatform) m_hubPlatform->UpdateScene(v.platformAlternate, models);
    if (m_vehicleSelectMenu && menu) m_vehicleSelectMenu->UpdateScene(context, v.vehicleSelect, *menu, models);
}

void HubMenu::RenderVehicleSelectMarkup(Scope& scratch, MarkupDrawList& list, const HubMenuVisual& visual) {
    if (!m_vehicleSelectMenu) return;
    m_vehicleSelectMenu->RenderMarkup(scratch, list, visual.vehicleSelect);
    m_vehicleSelectMenu->m_prompt->RenderMarkup(scratch, list);
    m_vehicleSelectMenu->m_customisePrompt->RenderMarkup(scratch, list);
}

}  // namespace tavik
