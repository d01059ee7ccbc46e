/*
 * Runs a script-defined stacked menu with a panel beside it and reports a chosen action to the
 * caller. The constructor turns the scripts' entry tree into menu definitions; InitializeLua makes
 * the panel and may be called again. Update returns an action once, after which m_finished keeps
 * the page closed until Activate.
 */
#include "menu/hub_league_menu.h"

#include <cstring>

#include "menu/hub_script_calls.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/lua/lua.h"

namespace tavik {

namespace {

// Recurses through the tree, one array per level. Two entries, the first with three children, give
// an array of 2 with an array of 3 under its first element. An entry without children gets an
// empty view, which ends the recursion.
ArrayView<StackedMenuDef> ConvertLeagueMenu(Scope& scope, const ArrayData<HubLeagueMenuDef>& entries) {
    const u32 n = entries.Length();
    if (!n) return {};
    StackedMenuDef* defs = scope.New<StackedMenuDef[]>(n);
    for (u32 i = 0; i < n; ++i) {
        defs[i].name = entries[i].menuId;
        defs[i].subMenus = ConvertLeagueMenu(scope, entries[i].subMenuIds);
    }
    return ArrayView<StackedMenuDef>(defs, n);
}

// Exact and case-sensitive. Comparing lengths first keeps memcmp inside both strings and stops a
// longer name from matching by its beginning.
bool IsAction(const rde::string& name, const char* action) {
    return name.length() == std::strlen(action) && std::memcmp(name.c_str(), action, name.length()) == 0;
}

}  // namespace

HubLeagueMenu::HubLeagueMenu(Scope& scope, LuaState* lua) {
    m_stackedMenu = scope.New<StackedMenu>(scope, kDocument);
    if (lua && lua->L) {
        LuaTableReference hub;
        TryGetGlobal(hub, lua->L, LuaGlobalKey("HubMenu", true));
        ArrayData<HubLeagueMenuDef> series =
            LuaCallArray<HubLeagueMenuDef, 0>(*lua, LuaTableFunction(&hub, "GetOstrelSeriesMenu"));
        m_menuDef.subMenuIds = std::move(series);
        if (!hub.Empty()) hub.Release(lua->L);
    }
    // Outside the script branch, so without scripts the root simply gets an empty level.
    m_stackedMenu->m_root.subMenus = ConvertLeagueMenu(scope, m_menuDef.subMenuIds);
}

void HubLeagueMenu::InitializeLua(Scope& scope, LuaState& lua) {
    LuaTableReference hub;
    TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu", true));
    m_panelData = LuaCallRecord<HubLeagueMenuPanelData, 0>(lua, LuaTableFunction(&hub, "HubLeagueMenuPanelData"));
    if (!hub.Empty()) hub.Release(lua.L);
    const ArrayView<const rde::string> rmls(m_panelData.rmls.Data(), m_panelData.rmls.Length());
    // The panel is made once. On later calls a changed size, spacing or curve function does not
    // reach it; the names do, through SlideUp.
    if (!m_panel)
        m_panel = scope.New<HubHome>(scope, &lua, m_panelData.textureWidth, m_panelData.textureHeight,
                                     m_panelData.multiItemOffset, m_panelData.spacing, m_panelData.curveFn.c_str(),
                                     m_panelData.quadFn.c_str(), rmls, HubHomeUpdates(), HubHomePresses(),
                                     HubHomeNames(), ArrayView<const HubHomeChildNames>(),
                                     ArrayView<const HubHomeChildUpdates>(), -1);
    m_panel->SlideUp(rmls);
    m_panel->ReloadLuaData(lua);
    m_stackedMenu->m_quad->InitializeLua(lua);
}

void HubLeagueMenu::Activate() {
    m_stackedMenu->Activate(nullptr);
    m_finished = 0;
    if (m_panel)
        m_panel->SlideUp(ArrayView<const rde::string>(m_panelData.rmls.Data(), m_panelData.rmls.Length()));
}

u32 HubLeagueMenu::Update(Scope& frameScope, MenuUserInput& input, const FrameTimeSample& time,
                          HubLeagueVisual& visual) {
    // The panel sees leagueVisible as the caller passed it in, before the code below sets it for
    // this frame.
    if (m_panel) m_panel->Update(visual.leagueHome, frameScope, input, time, visual.leagueVisible);
    auto finish = [&](u32 result) {
        m_finished = 1;
        m_stackedMenu->m_state = StackedMenu::kClosed;
        visual.leagueVisible = false;
        return result;
    };
    if (m_finished == 1) {
        m_stackedMenu->m_state = StackedMenu::kClosed;
        visual.leagueVisible = false;
        return kNone;
    }
    const StackedMenuDef* level = m_stackedMenu->Current();
    const s32 selection = m_stackedMenu->m_selection;
    // An empty level has no selected entry to act on.
    if (IsActive() && (input.ok.presses || input.right.presses) && level && selection >= 0 &&
        u32(selection) < level->subMenus.Size()) {
        const rde::string& name = level->subMenus[u32(selection)].name;
        if (IsAction(name, "Race")) return finish(kRace);
        if (IsAction(name, "Select Vehicle")) return finish(kSelectVehicle);
    }
    const u32 code = m_stackedMenu->Update(frameScope, input, time, visual.leagueMenu, true, false, false);
    if (code == StackedMenu::kInactive) {
        visual.leagueVisible = false;
        return kNone;
    }
    // Leaving still counts as visible for this frame; the next update takes the finished branch
    // and hides the page.
    if (code == StackedMenu::kLeave) m_finished = 1;
    visual.leagueVisible = true;
    return kNone;
}

}  // namespace tavik
