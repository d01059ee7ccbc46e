#pragma once
// The hub's league series page: a stacked menu on "leaguemenu.rml" whose
// entries come from HubMenu.GetOstrelSeriesMenu, beside a panel laid out
// from HubMenu.HubLeagueMenuPanelData. Choosing "Race" or "Select Vehicle"
// hands the choice to the hub; backing out of the top level leaves the page.
//
// Threads: construction and InitializeLua on the Lua thread; Activate and
// Update in the hub's update.
#include "menu/hub_config.h"
#include "menu/hub_home.h"
#include "menu/stacked_menu.h"
#include "tavik/core/types.h"

namespace tavik {

class LuaState;
class Scope;

// The league part of the hub's frame record.
struct HubLeagueVisual {
    StackedMenuVisual leagueMenu;
    HubHomeVisual leagueHome;
    bool leagueVisible = false;
};

class HubLeagueMenu {
public:
    static constexpr const char* kDocument = "leaguemenu.rml";
    enum Result : u32 { kNone = 0, kRace = 1, kSelectVehicle = 2 };

    // The entry tree is read once, here, and kept as the stacked menu's own
    // definitions in scope.
    HubLeagueMenu(Scope& scope, LuaState* lua);
    HubLeagueMenu(const HubLeagueMenu&) = delete;
    HubLeagueMenu& operator=(const HubLeagueMenu&) = delete;

    // The panel's record from the scripts, the panel made on the first call
    // and laid out, and the panel's and the menu quad's Lua data read again.
    void InitializeLua(Scope& scope, LuaState& lua);
    // Back to the top level, unfinished.
    void Activate();
    u32 Update(Scope& frameScope, MenuUserInput& input, const FrameTimeSample& time, HubLeagueVisual& visual);
    bool IsActive() const { return m_stackedMenu->m_state == StackedMenu::kActive; }

    HubLeagueMenuPanelData m_panelData;
    HubHome* m_panel = nullptr;
    StackedMenu* m_stackedMenu = nullptr;
    HubLeagueMenuDef m_menuDef;
    u32 m_finished = 0;
};

}  // namespace tavik
