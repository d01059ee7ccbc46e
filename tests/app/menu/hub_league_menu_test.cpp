// The league page: the series menu from the scripts as stacked-menu
// entries, the two actions by exact name, backing out, empty and broken
// menus, and the panel beside it.
#include "menu/hub_league_menu.h"

#include <string>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Builds a HubLeagueMenu from short Lua scripts and drives it one Update at a time, checking the
// action that comes back and what is left in the shared visual record. A test that presses buttons
// first runs its script, then creates the menu through the fixture, calls Activate and spends one
// Step on the activation frame. Input, time and visual live in the fixture, so what one Step
// leaves there is still there for the next. Some tests write the selection or the finished flag
// directly instead of navigating to that state.
const char kSeries[] = R"(
HubMenu = {}
local function Leaf(name) return { menuId = name, subMenuIds = {} } end
function HubMenu.GetOstrelSeriesMenu()
  return { [0] = { menuId = 'Season', subMenuIds = { Leaf('Race'), Leaf('race') } },
           Leaf('Select Vehicle'), Leaf('Garage'), Leaf('Rules') }
end
function HubMenu.HubLeagueMenuPanelData()
  return { textureWidth = 800, textureHeight = 500, multiItemOffset = -0.5, spacing = 8.25,
           curveFn = 'CurvedMenuSetup', quadFn = 'LevelSelectQuad', rmls = { 'a.rml', 'b.rml' } }
end
)";

class HubLeagueMenuTest : public LuaFixture {
protected:
    void Load(const char* script) {
        RegisterGameLuaTypes(L);
        Run(script);
    }
    // Built on the first call from whatever the Lua state holds by then, so Load has to come
    // first. Later calls return the same menu until m_menu is set back to null.
    HubLeagueMenu& Menu() {
        if (!m_menu) m_menu = m_scope.Get().New<HubLeagueMenu>(m_scope, state.get());
        return *m_menu;
    }
    u32 Step() { return Menu().Update(m_scope, m_input, m_time, m_visual); }
    // The press lasts exactly one Update: the count is 0 again before this returns, so a following
    // Step sees no button.
    u32 Press(InputSlot& slot) {
        slot.presses = 1;
        const u32 result = Step();
        slot.presses = 0;
        return result;
    }
    const StackedMenuDef& Top(u32 i) { return Menu().m_stackedMenu->m_root.subMenus[i]; }

    HeapScope m_scope;
    HubLeagueMenu* m_menu = nullptr;
    MenuUserInput m_input{};
    FrameTimeSample m_time{0.0, 1.0f, 0.0, 0};
    HubLeagueVisual m_visual;
};

TEST_F(HubLeagueMenuTest, TheSeriesBecomesTheStackedMenusEntries) {
    Load(kSeries);
    HubLeagueMenu& menu = Menu();
    // Season sits at Lua index 0 and the three bare entries take 1 to 3, so four must arrive.
    // Lua's own length count starts at 1 and would miss Season.
    ASSERT_EQ(menu.m_menuDef.subMenuIds.Length(), 4u);
    ASSERT_EQ(menu.m_stackedMenu->m_root.subMenus.Size(), 4u);
    EXPECT_STREQ(Top(0).name.c_str(), "Season") << "index 0 first";
    EXPECT_STREQ(Top(3).name.c_str(), "Rules");
    ASSERT_EQ(Top(0).subMenus.Size(), 2u);
    // This inner list has no index 0: Race is at Lua index 1 and race at 2, and they arrive as 0
    // and 1. A list may thus start at either index.
    EXPECT_STREQ(Top(0).subMenus[1].name.c_str(), "race");
    EXPECT_TRUE(Top(1).subMenus.Empty());
    EXPECT_EQ(menu.m_stackedMenu->m_state, StackedMenu::kClosed);
    EXPECT_FALSE(menu.IsActive());
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(HubLeagueMenuTest, ActionsByExactNameFinishThePage) {
    Load(kSeries);
    Menu().Activate();
    EXPECT_EQ(Step(), HubLeagueMenu::kNone);
    EXPECT_FALSE(m_visual.leagueVisible) << "the activation frame";
    EXPECT_EQ(Step(), HubLeagueMenu::kNone);
    EXPECT_TRUE(m_visual.leagueVisible);
    EXPECT_TRUE(Menu().IsActive());

    // Into "Season"; "race" (another case) is a leaf, no action.
    EXPECT_EQ(Press(m_input.ok), HubLeagueMenu::kNone);
    Menu().m_stackedMenu->m_selection = 1;
    EXPECT_EQ(Press(m_input.ok), HubLeagueMenu::kNone);
    EXPECT_EQ(Menu().m_finished, 0u);
    EXPECT_TRUE(m_visual.leagueVisible);
    // "Race" inside the sub-menu.
    Menu().m_stackedMenu->m_selection = 0;
    // Unlike backing out, an action takes full effect within its own Update: the result is
    // returned, the page hidden and the stacked menu closed together.
    EXPECT_EQ(Press(m_input.ok), HubLeagueMenu::kRace);
    EXPECT_EQ(Menu().m_finished, 1u);
    EXPECT_FALSE(m_visual.leagueVisible);
    EXPECT_EQ(Menu().m_stackedMenu->m_state, StackedMenu::kClosed);
    EXPECT_EQ(Press(m_input.ok), HubLeagueMenu::kNone) << "finished until activated";

    Menu().Activate();
    Step();
    // Activation has put the menu back at its top level, where entry 1 is Select Vehicle; in the
    // sub-menu left earlier, entry 1 was race.
    Menu().m_stackedMenu->m_selection = 1;
    EXPECT_EQ(Press(m_input.right), HubLeagueMenu::kSelectVehicle);
    EXPECT_EQ(Step(), HubLeagueMenu::kNone);
    EXPECT_FALSE(m_visual.leagueVisible);
}

TEST_F(HubLeagueMenuTest, BackAtTheTopClosesFromTheNextFrame) {
    Load(kSeries);
    Menu().Activate();
    Step();
    EXPECT_EQ(Press(m_input.cancel), HubLeagueMenu::kNone);
    EXPECT_TRUE(m_visual.leagueVisible) << "still shown this frame";
    EXPECT_EQ(Menu().m_finished, 1u);
    EXPECT_EQ(Step(), HubLeagueMenu::kNone);
    EXPECT_FALSE(m_visual.leagueVisible);
    EXPECT_FALSE(Menu().IsActive());
}

TEST_F(HubLeagueMenuTest, MissingAndBrokenMenusAreEmpty) {
    const struct {
        const char* what;
        const char* script;
        bool reported;
    } cases[] = {
        {"missing", "HubMenu = {}", true},
        {"error", "HubMenu = {} function HubMenu.GetOstrelSeriesMenu() error('no') end", true},
        {"holds itself",
         "HubMenu = {} function HubMenu.GetOstrelSeriesMenu() local t = { menuId = 'x' } t.subMenuIds = { t } "
         "return { t } end",
         true},
        {"not a record", "HubMenu = {} function HubMenu.GetOstrelSeriesMenu() return { 5 } end", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open(nullptr);
        // New counters and a null m_menu keep the cases apart. Without them the counts would carry
        // over and Menu would hand back the first case's menu.
        errors = ErrorAnswers();
        m_menu = nullptr;
        Load(c.script);
        ExpectAssertions expect;  // a missing function is reported as one
        HubLeagueMenu& menu = Menu();
        EXPECT_TRUE(menu.m_stackedMenu->m_root.subMenus.Empty());
        EXPECT_EQ(errors.Calls() + expect.Count() > 0, c.reported);
        menu.Activate();
        Step();
        EXPECT_EQ(Press(m_input.ok), HubLeagueMenu::kNone) << "an empty level takes no action";
        EXPECT_EQ(Press(m_input.down), HubLeagueMenu::kNone);
    }
}

TEST_F(HubLeagueMenuTest, ThePanelIsMadeOnceAndItsRecordCopiedEachUpdate) {
    Load(kSeries);
    HubLeagueMenu& menu = Menu();
    ExpectAssertions quadSetUp;  // the menu quad's set-up functions are not in this script
    menu.InitializeLua(m_scope, *state);
    ASSERT_NE(menu.m_panel, nullptr);
    HubHome* panel = menu.m_panel;
    EXPECT_EQ(menu.m_panelData.textureWidth, 800u);
    ASSERT_EQ(panel->m_items.size(), 2u);
    EXPECT_STREQ(panel->m_items[1]->m_rml.c_str(), "b.rml");
    EXPECT_EQ(panel->m_activeCount, 2u);
    EXPECT_TRUE(panel->m_items[0]->m_reloadRequested);
    menu.InitializeLua(m_scope, *state);
    EXPECT_EQ(menu.m_panel, panel);

    menu.Activate();
    // Reset before each of the two Steps, so the flag read afterwards was written by that Update
    // and not left over from an earlier one.
    m_visual.leagueHome = HubHomeVisual();
    Step();
    EXPECT_TRUE(m_visual.leagueHome.visible);
    m_visual.leagueHome = HubHomeVisual();
    // Set by hand to put the page in its finished state without a button press.
    menu.m_finished = 1;
    Step();
    EXPECT_TRUE(m_visual.leagueHome.visible) << "also while finished";
}

}  // namespace
}  // namespace tavik::test
