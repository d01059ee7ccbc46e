// The hub menu's construction and markup, and its tutorial select page's
// precache and graphics, as the main menu scene's loading runs them.
#include "loop/game_systems.h"
#include "menu/hub_menu.h"
#include "render/menu_config.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/profile.h"
#include "tavik/gx/model_factory.h"

namespace tavik {

HubMenu::HubMenu(Scope& scope, GameSystems& systems, LuaState* lua, bool vrDevice, ExpoCompetition* competition)
    : m_lua(lua), m_vrDevice(vrDevice), m_competition(competition) {
    m_tutorialSelect = scope.New<TutorialSelectMenu>();
    InitializeLua(scope, systems, lua, vrDevice);
}

void HubMenu::InitializeLua(Scope&, GameSystems&, LuaState* lua, bool hasVr) {
    m_lua = lua;
    m_vrDevice = hasVr;
    ++m_luaLoads;
}

void HubMenu::InitializeMarkup(Scope& scope, gx::GpuDevice*) {
    m_markup.Create(scope, kMarkupWidth, kMarkupHeight, "HubMenu", "hubmenu.rml");
}

void HubMenu::DisposeMarkup() {
    tqPROFILE_ZONE("HubMenu_DisposeMarkup");
    m_markup.Dispose();
}

void TutorialSelectMenu::Precache(GameSystems& systems, AssetScope& assets) {
    m_precached = true;
    LuaState* lua = systems.m_lua.Get();
    if (!lua || !systems.m_modelFactory) return;
    const MenuConfig config = ReadMenuConfig(*lua);
    const char* names[2] = {config.geo, config.vehicleSelectGeo};
    for (u32 i = 0; i < 2; ++i)
        if (names[i][0]) m_models[i] = systems.m_modelFactory->Load(AssetName(names[i]), assets);
}

void TutorialSelectMenu::InitializeGraphics(Scope&, gx::ModelList&, gx::GpuDevice&, MenuRenderer*) {
    m_graphicsInitialised = true;
}

}  // namespace tavik
