#include "menu/hub_vehicle_pages.h"

#include <lua.hpp>

#include "config/text_compare.h"
#include "game/ui/hub_script_calls.h"
#include "menu/hub_model_nodes.h"
#include "menu/stacked_menu.h"
#include "render/menu_config.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_list.h"

namespace tavik {

VehicleEditorMenu::VehicleEditorMenu(Scope& scope, GameSystems*, LuaState*) {
    m_stackedMenu = scope.New<StackedMenu>(scope, kDocument);
    m_vehicleDetails = scope.New<RMLQuad>(scope, "VehicleEditorVehicleDetails.rml",
                                          "CurvedVehicleEditorVehicleDetailsSetup", "VehicleEditorVehicleDetailsQuad",
                                          300, 60);
    m_closePrompt = scope.New<RMLQuad>(scope, "VehicleEditorPartClosePrompt.rml",
                                       "CurvedVehicleEditorPartClosePromptSetup", "VehicleEditorPartClosePrompt", 600,
                                       80);
    m_messagePopup = scope.New<RMLQuad2D>(scope, "vehicleeditorerror.rml", 800, 300);
}

void VehicleEditorMenu::ReloadLuaData(LuaState& lua) {
    ++m_luaLoads;
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->InitializeLua(lua);
    m_vehicleDetails->InitializeLua(lua);
    m_closePrompt->InitializeLua(lua);
}

void VehicleEditorMenu::ReloadMarkup() {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->m_reloadRequested = true;
    m_vehicleDetails->m_reloadRequested = true;
    m_closePrompt->m_reloadRequested = true;
    m_messagePopup->m_reloadRequested = true;
}

void VehicleEditorMenu::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->InitializeGraphics(scope, device, menu);
    m_vehicleDetails->InitializeGraphics(scope, device, menu);
    m_closePrompt->InitializeGraphics(scope, device, menu);
    m_messagePopup->InitializeGraphics(device, menu, nullptr);
}

void VehicleEditorMenu::InitializeMarkup(Scope& scope) {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->InitializeMarkup(scope);
    m_vehicleDetails->InitializeMarkup(scope);
    m_closePrompt->InitializeMarkup(scope);
    m_messagePopup->InitializeMarkup(scope);
}

void VehicleEditorMenu::DisposeMarkup() {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->DisposeMarkup();
    m_vehicleDetails->DisposeMarkup();
    m_closePrompt->DisposeMarkup();
    m_messagePopup->DisposeMarkup();
}

void VehicleEditorMenu::ReleaseGraphics(gx::GpuDevice& device) {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->DisposeGraphics(device);
    m_vehicleDetails->DisposeGraphics(device);
    m_closePrompt->DisposeGraphics(device);
    m_messagePopup->DisposeGraphics(device);
}

bool VehicleEditorMenu::IsActive() const { return m_stackedMenu->m_state == StackedMenu::kActive; }

}  // namespace tavik
