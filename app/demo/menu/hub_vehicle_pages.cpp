#include "menu/hub_vehicle_pages.h"

#include <lua.hpp>

#include "game/ui/hub_script_calls.h"
#include "menu/stacked_menu.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"

namespace tavik {

HubPlatform::HubPlatform(Scope&) {}

void HubPlatform::ReloadLuaData(LuaState&) { ++m_luaLoads; }

HubVehicle::HubVehicle(Scope&, HubPlatform& platform, Camera* camera) : m_platform(&platform), m_camera(camera) {}

VehicleSelectInfo::VehicleSelectInfo(Scope& scope, LuaState*) {
    for (Ptr<RMLQuad>& details : m_details)
        details = scope.New<RMLQuad>(scope, "VehicleSelectVehicleDetails.rml", "CurvedVehicleSelectVehicleDetailsSetup",
                                     "VehicleSelectVehicleDetailsQuad", 600, 120);
}

VehicleSelectMenu::VehicleSelectMenu(Scope& scope, LuaState* lua, HubVehicle& vehicle) : m_vehicle(&vehicle) {
    m_info = scope.New<VehicleSelectInfo>(scope, lua);
    m_prompt = scope.New<RMLQuad>(scope, "VehicleSelectPrompt.rml", "CurvedVehicleSelectPromptSetup",
                                  "VehicleSelectPrompt", 1000, 83);
    m_customisePrompt = scope.New<RMLQuad>(scope, "VehicleSelectCustomisePrompt.rml",
                                           "CurvedVehicleSelectCustomizePromptSetup", "VehicleSelectCustomizePrompt",
                                           500, 40);
}

void VehicleSelectMenu::SetInitialVehicles(const char* preDefined, const char* fixed, const char* built) {
    if (preDefined && preDefined[0]) m_selectedPredefinedVehicle = preDefined;
    m_initialFixedVehicle = fixed ? fixed : "";
    m_initialBuiltVehicle = built ? built : "";
}

RMLQuad* VehicleSelectMenu::Quad(u32 i) const {
    if (i < 2) return m_info->m_details[i].Get();
    return i == 2 ? m_prompt.Get() : i == 3 ? m_customisePrompt.Get() : nullptr;
}

namespace {

struct HubZoomData {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
};

void FetchHubZoomData(lua_State* L, int index, HubZoomData& out, LuaErrorSink sink) {
    if (lua_type(L, index) != LUA_TTABLE) {
        LuaArgTypeError(L, index, "struct tavik::HubZoomData", lua_typename(L, lua_type(L, index)), sink);
        return;
    }
    float* fields[3] = {&out.a, &out.b, &out.c};
    const char* names[3] = {"a", "b", "c"};
    for (u32 i = 0; i < 3; ++i) {
        lua_getfield(L, index, names[i]);
        if (lua_type(L, -1) == LUA_TNUMBER) *fields[i] = float(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}

}  // namespace

void HubZoom::ReloadLuaData(LuaState& lua, const LuaTableReference& hub) {
    const HubZoomData data =
        LuaPCallResult<0>(lua, LuaTableFunction(&hub, "HubZoomData"), 1, HubZoomData(), &FetchHubZoomData);
    tqAssertMsg(0.0f < data.a, "0.0f < hubZoomData.a");
    tqAssertMsg(0.0f < data.b, "0.0f < hubZoomData.b");
    tqAssertMsg(0.0f < data.c, "0.0f < hubZoomData.c");
    zoomFov = data.a;
    zoomHalfLife = data.b * 0.5f;
    dollyDistance = data.c;
}

VehicleEditorMenu::VehicleEditorMenu(Scope& scope, GameSystems*, LuaState*) {
    m_stackedMenu = scope.New<StackedMenu>(scope, kDocument);
}

void VehicleEditorMenu::ReloadLuaData(LuaState& lua) {
    ++m_luaLoads;
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->InitializeLua(lua);
}

void VehicleEditorMenu::ReloadMarkup() {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->m_reloadRequested = true;
}

bool VehicleEditorMenu::IsActive() const { return m_stackedMenu->m_state == StackedMenu::kActive; }

}  // namespace tavik
