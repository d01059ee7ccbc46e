// The stacked menu: navigation as a table of presses, activation, the
// smoothed depth, and the markup step against a real document (heading and
// row positions, packing, the warning, selectedOnly, too many entries and
// levels, missing elements).
#include "menu/stacked_menu.h"

#include <string>

#include "app/ui/markup_fixture.h"
#include "support/harness.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik::test {
namespace {

// root: A {A1, A2}, B, C {C1 {C1a}}
struct MenuTree {
    // The sub lists are linked by views over these member arrays, so a tree has to stay where it
    // was built: a copy's views would still point into the first tree. Writes through the menu
    // land in these arrays, which the sub item test relies on.
    StackedMenuDef c1Children[1];
    StackedMenuDef cChildren[1];
    StackedMenuDef aChildren[2];
    StackedMenuDef top[3];

    MenuTree() {
        c1Children[0].name = "C1a";
        cChildren[0].name = "C1";
        cChildren[0].subMenus = ArrayView<StackedMenuDef>(c1Children);
        aChildren[0].name = "A1";
        aChildren[1].name = "A2";
        top[0].name = "A";
        top[0].subMenus = ArrayView<StackedMenuDef>(aChildren);
        top[1].name = "B";
        // B carries the tree's own address, so the query for the selected data has a known pointer
        // to return.
        top[1].userData = this;
        top[2].name = "C";
        top[2].subMenus = ArrayView<StackedMenuDef>(cChildren);
    }
};

// Ids count from 1 while entries count from 0, so entry i is shown by "submenuitem" i + 1. There
// is room for three headings and ten rows, the limits that the test with eleven entries goes past.
std::string Document() {
    std::string rml = "<rml><body>";
    for (int j = 1; j <= 3; ++j) rml += "<div id=\"submenu" + std::to_string(j) + "\"></div>";
    for (int i = 1; i <= 10; ++i) rml += "<div id=\"submenuitem" + std::to_string(i) + "\"></div>";
    return rml + "<div id=\"warning\"></div></body></rml>";
}

class StackedMenuTest : public MarkupFixture {
protected:
    void SetUp() override {
        MarkupFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // asked for here before the half-built fixture is used.
        if (HasFatalFailure()) return;
        // The document has to be in the in-memory files before InitializeMarkup looks for it.
        m_files.files["stacked.rml"] = Document();
        m_menu = m_scope.New<StackedMenu>(m_scope, "stacked.rml");
        m_menu->m_quad->InitializeMarkup(m_scope);
        ASSERT_NE(m_menu->m_quad->m_document.Get(), nullptr);
        m_menu->m_root.subMenus = ArrayView<StackedMenuDef>(m_tree.top);
    }
    void TearDown() override {
        // m_menu is still null when SetUp stopped early. The markup is disposed before the base
        // fixture takes down what it was made with.
        if (m_menu) m_menu->m_quad->DisposeMarkup();
        MarkupFixture::TearDown();
    }
    // Activated and past its first frame.
    void Open(const char* start = nullptr) {
        // Activation is followed by one hidden frame that ignores input. Taking that frame here
        // means the next Step or Press is one the menu answers.
        m_menu->Activate(start);
        Step();
    }
    // With the default dt of one second the smoothed depth reaches its target in a single step, so
    // tests can read whole depths. The result stays in m_visual, from which Render later draws.
    u32 Step(bool extraLevel = false, float dt = 1.0f) {
        m_time.dt = dt;
        return m_menu->Update(m_scope, m_input, m_time, m_visual, true, extraLevel, m_allowCustomise);
    }
    // The slot is a reference into m_input, so a caller can see afterwards whether Update cleared
    // the press. A press that was not consumed stays for the next Step.
    u32 Press(InputSlot& slot) {
        slot.presses = 1;
        return Step();
    }
    void Render(const char* warning = nullptr, bool selectedOnly = false) {
        MarkupDrawList list(nullptr);  // the quad has no target: it records nothing
        m_menu->RenderMarkup(m_scope, list, m_visual, warning, selectedOnly);
    }
    // The format may have no placeholder, as with "warning"; n is then ignored. The longest id,
    // "submenuitem10", takes 14 bytes with its terminator and fits the buffer.
    Rocket::Core::Element* Element(const char* format, int n = 0) {
        char id[32];
        snprintf(id, sizeof(id), format, n);
        return Native(MarkupDocument::GetElementById(m_menu->m_quad->m_document.Get(), id));
    }
    std::string Top(const char* format, int n = 0) { return Element(format, n)->GetPropertyText("top"); }
    bool Shown(const char* format, int n = 0) {
        // Element gives the native libRocket type; the cast goes back to the wrapper type, which
        // has the visibility query.
        return reinterpret_cast<MarkupElement*>(Element(format, n))->IsVisible();
    }
    // The stack counts the root list, so this is 1 at the root and 2 inside A. The smoothed
    // m_visual.depth settles one lower, at 0 and 1.
    u32 Depth() const { return u32(m_menu->m_menuStack.size()); }

    MenuTree m_tree;
    StackedMenu* m_menu = nullptr;
    MenuUserInput m_input{};
    FrameTimeSample m_time;
    StackedMenuVisual m_visual;
    bool m_allowCustomise = false;
};

TEST_F(StackedMenuTest, TheActivationFrameIsHiddenAndLeavesInputAlone) {
    EXPECT_EQ(m_menu->m_state, StackedMenu::kClosed);
    EXPECT_EQ(Step(), StackedMenu::kInactive);
    m_menu->Activate("C");
    EXPECT_EQ(Depth(), 2u);
    // Activation puts the depth straight on its target instead of easing it in: two lists on the
    // stack give 1.
    EXPECT_EQ(m_menu->m_depth, 1.0f);
    m_input.down.presses = 1;
    EXPECT_EQ(Step(), StackedMenu::kInactive);
    EXPECT_FALSE(m_visual.visible);
    EXPECT_EQ(m_input.down.presses, 1) << "not consumed";
    EXPECT_EQ(m_menu->m_state, StackedMenu::kActive);
    // The hidden frame left the press in the slot, so it is cleared by hand before testing a frame
    // without input.
    m_input.down.presses = 0;
    EXPECT_EQ(Step(), StackedMenu::kNothing);
    EXPECT_TRUE(m_visual.visible);
    ASSERT_EQ(m_visual.menuStack.Size(), 2u);
    EXPECT_EQ(m_visual.menuStack[1], &m_tree.top[2]);

    m_menu->m_state = StackedMenu::kClosed;
    EXPECT_EQ(Step(), StackedMenu::kInactive);
    EXPECT_FALSE(m_visual.visible);

    // A name no entry has (or a longer one) opens the root list.
    for (const char* name : {"D", "CC", ""}) {
        // The menu still has C open when the first of these names arrives, so a depth of 1 also
        // shows that Activate rebuilds the stack instead of adding to it. "CC" checks that an
        // entry name which is merely a prefix does not match.
        m_menu->Activate(name);
        EXPECT_EQ(Depth(), 1u) << name;
    }
}

TEST_F(StackedMenuTest, PressesAsATable) {
    struct Case {
        const char* what;
        const char* start;  // top-level entry opened by Activate
        s32 selection;      // before the press
        u32 disabledMask;   // flags cleared before the press
        bool allowCustomise;
        // A pointer to member lets each row name its slot; the loop applies it to m_input.
        InputSlot MenuUserInput::*press;
        u32 code;
        s32 selectionAfter;
        u32 depthAfter;
    };
    using M = MenuUserInput;
    // Rows worth tracing: up from 0 with mask 0b100 wraps to 2, finds it disabled and goes on to
    // 1. 0x3FF clears all ten flags, so down has nowhere to go and the selection stays. Going back
    // from C selects entry 0, not C's own index 2: the parent's selection is reset, not restored.
    const Case cases[] = {
        {"down moves", nullptr, 0, 0, false, &M::down, StackedMenu::kMoved, 1, 1},
        {"down wraps", nullptr, 2, 0, false, &M::down, StackedMenu::kMoved, 0, 1},
        {"down skips disabled", nullptr, 0, 0b010, false, &M::down, StackedMenu::kMoved, 2, 1},
        {"down with none enabled", nullptr, 1, 0x3FF, false, &M::down, StackedMenu::kNothing, 1, 1},
        {"up wraps", nullptr, 0, 0, false, &M::up, StackedMenu::kMoved, 2, 1},
        {"up skips disabled", nullptr, 0, 0b100, false, &M::up, StackedMenu::kMoved, 1, 1},
        {"ok enters", nullptr, 0, 0, false, &M::ok, StackedMenu::kEntered, 0, 2},
        {"right enters", nullptr, 2, 0, false, &M::right, StackedMenu::kEntered, 0, 2},
        {"ok on a leaf", nullptr, 1, 0, false, &M::ok, StackedMenu::kNothing, 1, 1},
        {"cancel at the root", nullptr, 1, 0, false, &M::cancel, StackedMenu::kLeave, 1, 1},
        {"left goes back", "A", 1, 0, false, &M::left, StackedMenu::kWentBack, 0, 1},
        {"cancel goes back", "C", 0, 0, false, &M::cancel, StackedMenu::kWentBack, 0, 1},
        {"customise at the root", nullptr, 1, 0, true, &M::customise, StackedMenu::kCustomise, 1, 1},
        {"customise not allowed", nullptr, 1, 0, false, &M::customise, StackedMenu::kNothing, 1, 1},
        {"customise below the root", "A", 0, 0, true, &M::customise, StackedMenu::kNothing, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One menu serves the whole table and its flags outlast an activation, so all ten are
        // rewritten for every case. The shift binds before the mask: 0b010 clears the flag of
        // entry 1 alone.
        for (u32 i = 0; i < StackedMenuVisual::MaxItems; ++i) m_menu->SetItemEnabled(i, !(c.disabledMask >> i & 1));
        m_allowCustomise = c.allowCustomise;
        Open(c.start);
        // Set after Open, so this is exactly the selection that the press starts from.
        m_menu->m_selection = c.selection;
        InputSlot& slot = m_input.*c.press;
        EXPECT_EQ(Press(slot), c.code);
        EXPECT_EQ(m_menu->m_selection, c.selectionAfter);
        EXPECT_EQ(Depth(), c.depthAfter);
        EXPECT_EQ(m_visual.selection, c.selectionAfter);
        // A press the menu acts on is consumed; customise outside the root is not its press.
        const bool consumed = c.press != &M::customise || c.code == StackedMenu::kCustomise;
        EXPECT_EQ(slot.presses, consumed ? 0 : 1);
        // An unconsumed customise press would otherwise still be in m_input during the next case.
        slot.presses = 0;
    }
}

TEST_F(StackedMenuTest, TheDepthFollowsTheStackSmoothly) {
    Open();
    EXPECT_EQ(m_visual.depth, 0.0f);
    Press(m_input.ok);  // into A
    EXPECT_EQ(m_visual.depth, 1.0f) << "dt x 10 >= 1 jumps";
    // The extra level makes the target 2. The step is 0.05 x 10 = 0.5 of the gap, so the depth
    // goes from 1 to 1 + 0.5 x (2 - 1) = 1.5.
    Step(true, 0.05f);
    EXPECT_FLOAT_EQ(m_visual.depth, 1.5f) << "halfway to the extra level";
    // The target is back at 1 here, but with dt 0 the depth does not move towards it.
    Step(false, 0.0f);
    EXPECT_FLOAT_EQ(m_visual.depth, 1.5f) << "a paused frame keeps it";
}

TEST_F(StackedMenuTest, OutOfRangeQueriesAssertAndAnswerSafely) {
    Open();
    ExpectAssertions expect;
    // The root has entries 0 to 2, so 3 is the first index outside. This call, the two with
    // selections 7 and 5, and the flag index 10 account for the four assertions counted below.
    EXPECT_FALSE(m_menu->HasSubmenus(3));
    m_menu->GoToSelection(7);
    EXPECT_EQ(Depth(), 1u);
    m_menu->m_selection = 5;
    EXPECT_EQ(m_menu->GetSelectedData(), nullptr);
    m_menu->SetItemEnabled(10, false);
    EXPECT_EQ(expect.Count(), 4);
    // Back in range, the same query returns B's user data, so the null above came from the
    // selection and not from missing data.
    m_menu->m_selection = 1;
    EXPECT_EQ(m_menu->GetSelectedData(), &m_tree);
}

TEST_F(StackedMenuTest, AnEmptyListAnswersNothingToUpAndDown) {
    m_menu->m_root.subMenus = ArrayView<StackedMenuDef>();
    Open();
    EXPECT_EQ(Press(m_input.down), StackedMenu::kNothing);
    EXPECT_EQ(Press(m_input.up), StackedMenu::kNothing);
    // Declared after the up and down presses, so it covers ok and cancel. The test reads their
    // codes and does not pin a count.
    ExpectAssertions expect;
    EXPECT_EQ(Press(m_input.ok), StackedMenu::kNothing);
    EXPECT_EQ(Press(m_input.cancel), StackedMenu::kLeave);
}

TEST_F(StackedMenuTest, SelectedSubItemsAreFilledAndTheRestCleared) {
    Open();
    m_menu->m_selection = 0;  // A with two entries
    int x = 0;
    const char* names[] = {"first"};
    void* data[] = {&x, &x};
    // One name with two data pointers: the names decide how many entries are filled. The second
    // entry ends with null data although data[1] is set.
    m_menu->SetSelectedSubItems(ArrayView<const char* const>(names), ArrayView<void* const>(data));
    EXPECT_STREQ(m_tree.aChildren[0].name.c_str(), "first");
    EXPECT_EQ(m_tree.aChildren[0].userData, &x);
    EXPECT_STREQ(m_tree.aChildren[1].name.c_str(), "");
    EXPECT_EQ(m_tree.aChildren[1].userData, nullptr);
    const char* two[] = {"x", "y"};
    // The view is cut to one pointer, the opposite mismatch: both names are written and the second
    // entry gets null data.
    m_menu->SetSelectedSubItems(ArrayView<const char* const>(two), ArrayView<void* const>(data, 1));
    EXPECT_STREQ(m_tree.aChildren[1].name.c_str(), "y");
    EXPECT_EQ(m_tree.aChildren[1].userData, nullptr) << "no data past the data list";
    // The variant without data clears the names past its list in the same way, so "y" must be
    // gone.
    m_menu->SetSelectedSubItemNames(ArrayView<const char* const>(names));
    EXPECT_STREQ(m_tree.aChildren[0].name.c_str(), "first");
    EXPECT_STREQ(m_tree.aChildren[1].name.c_str(), "");
}

// Tops between whole depths are interpolated and rounded. Depth 0.25 lies a quarter of the way
// from 200 to the 135 of depth 1: 200 - 0.25 x 65 = 183.75, which gives 184. Depths outside 0 to 4
// assert once and take the nearest end.
TEST_F(StackedMenuTest, HeadingTopsAcrossDepths) {
    struct Case {
        float depth;
        int top;
        int assertions;
    } const cases[] = {{0.0f, 200, 0},  {1.5f, 108, 0}, {3.0f, 35, 0},  {4.0f, 0, 0},
                       {0.25f, 184, 0}, {5.0f, 0, 1},   {-1.0f, 200, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        // Made anew for every case so that its count starts at zero.
        ExpectAssertions expect;
        EXPECT_EQ(StackedMenuHeadingTop(c.depth), c.top);
        EXPECT_EQ(expect.Count(), c.assertions);
    }
}

TEST_F(StackedMenuTest, RowsArePackedBelowTheHeadingsWithTheWarning) {
    Open("A");  // depth 1: one heading
    m_menu->SetItemEnabled(0, false);
    Step();
    // "A2" is the name of the one row still showing, so the warning's place can be checked against
    // that row.
    Render("A2");
    EXPECT_TRUE(Shown("submenu%d", 1));
    EXPECT_EQ(Element("submenu%d", 1)->GetInnerRML(), "A");
    EXPECT_EQ(Top("submenu%d", 1), "200px");  // 135 + 65
    EXPECT_FALSE(Shown("submenu%d", 2));
    EXPECT_FALSE(Shown("submenuitem%d", 1)) << "disabled";
    EXPECT_TRUE(Shown("submenuitem%d", 2));
    // The first shown row sits 60 below the last heading, 200 + 60. Hiding A1 moves A2 up to that
    // place, but A2 keeps the element of its own index.
    EXPECT_EQ(Top("submenuitem%d", 2), "260px") << "packed: the hidden row takes no place";
    EXPECT_EQ(Element("submenuitem%d", 2)->GetInnerRML(), "A2");
    EXPECT_EQ(Element("submenuitem%d", 2)->GetPropertyText("margin-left"), "30");
    for (int k = 3; k <= 10; ++k) EXPECT_FALSE(Shown("submenuitem%d", k)) << k;
    EXPECT_TRUE(Shown("warning"));
    // 5 below the top of the row, 260 + 5.
    EXPECT_EQ(Top("warning"), "265px");
    EXPECT_FALSE(Element("submenuitem%d", 2)->IsPseudoClassSet("selected")) << "selection 0 is row 1";
    // The selected mark follows the entry's index even onto a row that is hidden, so packing must
    // not shift it.
    EXPECT_TRUE(Element("submenuitem%d", 1)->IsPseudoClassSet("selected"));
    EXPECT_TRUE(m_menu->m_quad->m_needsRender) << "the quad has no target to render into";

    // selectedOnly: the selected entry alone, one level less margin.
    m_menu->SetItemEnabled(0, true);
    Render(nullptr, true);
    EXPECT_TRUE(Shown("submenuitem%d", 1));
    EXPECT_FALSE(Shown("submenuitem%d", 2));
    EXPECT_EQ(Element("submenuitem%d", 1)->GetPropertyText("margin-left"), "20");
    EXPECT_FALSE(Shown("warning"));
}

TEST_F(StackedMenuTest, ElevenEntriesAndFourLevelsStayInsideTheDocument) {
    // The menu is handed views of these local arrays, so they have to live through every Step and
    // Render below.
    StackedMenuDef many[11];
    for (int i = 0; i < 11; ++i) many[i].name = ("e" + std::to_string(i)).c_str();
    StackedMenuDef end[1];
    end[0].name = "end";
    StackedMenuDef deepest[1];
    deepest[0].name = "leaf";
    deepest[0].subMenus = ArrayView<StackedMenuDef>(end);
    m_tree.c1Children[0].subMenus = ArrayView<StackedMenuDef>(deepest);
    m_menu->m_root.subMenus = ArrayView<StackedMenuDef>(m_tree.top);

    Open();
    {
        ExpectAssertions expect;
        // Swapped in after Open, so that the one expected assertion comes from the Step and Render
        // over the long list.
        m_menu->m_root.subMenus = ArrayView<StackedMenuDef>(many);
        Step();
        Render();
        EXPECT_EQ(expect.Count(), 1);
    }
    EXPECT_TRUE(Shown("submenuitem%d", 10));
    EXPECT_EQ(Element("submenuitem%d", 10)->GetInnerRML(), "e9");
    // Down from the tenth wraps past the eleventh, which has no flag.
    m_menu->m_selection = 9;
    EXPECT_EQ(Press(m_input.down), StackedMenu::kMoved);
    EXPECT_EQ(m_menu->m_selection, 0);

    // Root, C, C1, C1a, leaf: four levels below the root, three headings.
    m_menu->m_root.subMenus = ArrayView<StackedMenuDef>(m_tree.top);
    m_menu->Activate("C");
    Step();
    // The presses enter C1, C1a and leaf. With the root and C already on the stack that makes five
    // lists, hence depth 4.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Press(m_input.ok), StackedMenu::kEntered);
    ASSERT_EQ(Depth(), 5u);
    {
        ExpectAssertions expect;
        EXPECT_EQ(m_visual.depth, 4.0f);
        Render();
        EXPECT_EQ(expect.Count(), 0);
    }
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(Shown("submenu%d", j)) << j;
    // The headings are filled from the top level down, C, C1 and C1a. The fourth level, leaf, has
    // no element left and goes without a heading, while its entry "end" still gets a row at 195 +
    // 60.
    EXPECT_EQ(Element("submenu%d", 3)->GetInnerRML(), "C1a");
    EXPECT_EQ(Top("submenu%d", 3), "195px");  // 0 + 3 x 65
    EXPECT_EQ(Top("submenuitem%d", 1), "255px");
    EXPECT_EQ(Element("submenuitem%d", 1)->GetInnerRML(), "end");
    ExpectAssertions expect;
    // Written straight into the visual because another Step would replace it. The depth is held at
    // the table's end, where the base is 0, so the first heading lands at 0 + 65.
    m_visual.depth = 4.5f;  // past the table
    Render();
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_EQ(Top("submenu%d", 1), "65px");
}

TEST_F(StackedMenuTest, MissingElementsAreSkipped) {
    m_files.files["bare.rml"] = "<rml><body><div id=\"submenuitem1\"></div></body></rml>";
    StackedMenu* bare = m_scope.New<StackedMenu>(m_scope, "bare.rml");
    bare->m_quad->InitializeMarkup(m_scope);
    bare->m_root.subMenus = ArrayView<StackedMenuDef>(m_tree.top);
    // This menu is not m_menu, so the fixture's helpers cannot drive it. The first Update is the
    // hidden activation frame and the second fills the visual that is drawn.
    bare->Activate("A");
    m_time.dt = 1.0f;
    bare->Update(m_scope, m_input, m_time, m_visual, true, false, false);
    bare->Update(m_scope, m_input, m_time, m_visual, true, false, false);
    MarkupDrawList list(nullptr);
    // A heading, a second row and a warning are all wanted here but have no element. The one row
    // that exists must still receive its text.
    bare->RenderMarkup(m_scope, list, m_visual, "A1", false);
    EXPECT_EQ(Native(MarkupDocument::GetElementById(bare->m_quad->m_document.Get(), "submenuitem1"))->GetInnerRML(),
              "A1");
    // TearDown disposes m_menu alone, so this menu's markup is disposed here.
    bare->m_quad->DisposeMarkup();
}

}  // namespace
}  // namespace tavik::test
