// The hub's markup pass on the markup stand-in: the menu rows and entries it
// creates in "hubmenu.rml", the selection flags along the menu path, the
// cached places of the entries and the frames on which it draws.
#include <gtest/gtest.h>

#include <string>

#include "app/menu/hub_menu_tree.h"
#include "app/menu/markup_pass_fixture.h"
#include "menu/hub_controls_pages.h"
#include "menu/hub_menu.h"
#include "support/harness.h"
#include "tavik/ui/markup_document.h"

namespace tavik::test {
namespace {

// Runs the hub's markup pass over a small menu, Race with Solo and Pair beside Quit, and checks
// the elements, pseudo-classes and draw counts it leaves behind. SetUp loads the document first
// and then adds the items, so no element exists until a pass creates it. PassAt turns child
// indices into a path of item pointers, hands it to the visual and returns 1 for a pass that drew
// and 0 for one that had nothing to change. The hub keeps its elements and flags between passes,
// so the order of the calls inside a test matters.
class HubMenuMarkup : public MarkupPassFixture {
protected:
    void SetUp() override {
        MarkupPassFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so this check is what
        // stops the rest from running.
        if (HasFatalFailure()) return;
        // Two spans of 100 pixels fit on one line of the 8192 pixel body, which lets a test
        // compare their left offsets.
        m_files.files["hubmenu.rml"] =
            "<rml><head><style>body { width: 8192px; } span { display: inline-block; height: 40px; width: 100px; }"
            "</style></head><body></body></rml>";
        m_hub.m_markup.context = MarkupDeferredContext::New(m_scope, 8192, 4096, "HubMenu");
        ASSERT_NE(m_hub.m_markup.context, nullptr);
        m_hub.m_markup.Load("hubmenu.rml");
        ASSERT_TRUE(m_hub.m_markup.document);
        m_hub.m_menuTexture = Target("HubMenu");
        HubMenu::MenuItem& root = m_hub.m_rootItem;
        HubMenu::MenuItem& race = AddHubMenuItem(root, "Race");
        AddHubMenuItem(race, "Solo");
        AddHubMenuItem(race, "Pair");
        // The race reference is not used after this call, so it does not matter whether adding to
        // the root moves its items.
        AddHubMenuItem(root, "Quit");
        m_hub.m_spacerText = "__";
    }
    void DisposeMarkupOwners() override {
        MarkupView::Unload(m_hub.m_markup.context, m_hub.m_markup.document);
        // The update follows the unload while the context still exists. The check covers a SetUp
        // that returned before making the context.
        if (m_hub.m_markup.context) m_hub.m_markup.context->Update();
        m_hub.m_menuTexture = TextureId();  // the fixture releases its targets
    }
    // One pass with the path root and the items at these child indices.
    u32 PassAt(std::initializer_list<u32> at) {
        // Starts again from the root on each call: {0, 1} gives root, Race, Pair.
        m_path.assign(1, &m_hub.m_rootItem);
        for (u32 i : at) m_path.push_back(&m_path.back()->children[i]);
        // The view is taken after the last push_back, because a growing vector may move its
        // storage. The vector is a member so that the pointers outlive this call.
        m_visual.menuLocation = ArrayView<HubMenu::MenuItem* const>(m_path.data(), u32(m_path.size()));
        return Pass([&](Scope& scratch, MarkupDrawList& list) { m_hub.RenderUi(scratch, list, m_visual); });
    }
    MarkupElement* Element(const char* id) { return MarkupDocument::GetElementById(m_hub.m_markup.document.Get(), id); }
    // An item without an element counts as not focused, so a false result alone does not prove
    // that the element exists.
    bool Focus(const HubMenu::MenuItem& item) { return item.element && item.element->IsPseudoClassSet("focus"); }
    bool Selected(const HubMenu::MenuItem& item) {
        return item.element && item.element->IsPseudoClassSet("selected");
    }

    HubMenu m_hub;
    HubMenuVisual m_visual;
    std::vector<HubMenu::MenuItem*> m_path;
};

TEST_F(HubMenuMarkup, TheFirstPassCreatesEveryRowAndEntryAndCachesTheirPlaces) {
    EXPECT_EQ(PassAt({0}), 1u) << "created: laid out and drawn";
    HubMenu::MenuItem& race = m_hub.m_rootItem.children[0];
    HubMenu::MenuItem& quit = m_hub.m_rootItem.children[1];
    ASSERT_NE(Element("menu_MainMenu"), nullptr);
    ASSERT_NE(Element("menu_Race"), nullptr);
    EXPECT_EQ(Element("menu_MainMenu")->GetAttribute("class"), "menudiv");
    ASSERT_NE(race.element, nullptr);
    EXPECT_EQ(race.element->GetAttribute("class"), "menu_item");
    const std::string inner = race.element->GetInnerRML();
    EXPECT_EQ(inner.find("Race"), 0u) << inner;
    EXPECT_NE(inner.find("spacer"), std::string::npos) << inner;
    // An item's menuDiv is the row that holds its children, not the row the item itself stands in,
    // which is menu_MainMenu here.
    EXPECT_EQ(race.menuDiv, Element("menu_Race"));
    EXPECT_FALSE(m_hub.m_createMenuMarkup);

    float left = 0.0f, top = 0.0f, w = 0.0f, h = 0.0f;
    quit.element->GetAbsoluteOffset(left, top);
    quit.element->GetOffsetSize(w, h);
    // The cached numbers are compared exactly, as nothing has changed the layout since the pass
    // stored them.
    EXPECT_EQ(quit.absoluteLeft, left);
    EXPECT_EQ(quit.offsetTop, top);
    EXPECT_EQ(quit.offsetHeight, h);
    EXPECT_GT(quit.absoluteLeft, race.absoluteLeft) << "the second entry stands to the right";

    EXPECT_TRUE(Focus(race));
    EXPECT_FALSE(Focus(quit));
    EXPECT_EQ(PassAt({0}), 0u) << "nothing changed: the texture keeps its content";
    EXPECT_EQ(PassAt({1}), 1u) << "the focus moved";
    EXPECT_TRUE(Focus(quit));
    EXPECT_FALSE(Focus(race));
}

TEST_F(HubMenuMarkup, AncestorsAreSelectedAndTheCurrentRowHasTheFocus) {
    // This pass gives Race the focus, so the next one has to take it away as well as set the
    // selected flag.
    PassAt({0});
    PassAt({0, 1});
    HubMenu::MenuItem& race = m_hub.m_rootItem.children[0];
    HubMenu::MenuItem& quit = m_hub.m_rootItem.children[1];
    EXPECT_TRUE(Selected(race));
    EXPECT_FALSE(Focus(race));
    EXPECT_FALSE(Selected(quit));
    EXPECT_TRUE(Focus(race.children[1]));
    EXPECT_FALSE(Focus(race.children[0]));

    // The root alone: no flag written.
    PassAt({});
    // Race keeps the flag from the pass before, since a path of the root alone clears nothing
    // either.
    EXPECT_TRUE(Selected(race));
}

TEST_F(HubMenuMarkup, ACompleteDocumentCreatesNothingAndSharedNamesShareOneElement) {
    PassAt({0});
    // The return value tells whether anything was added, and the pass above already made every row
    // and entry.
    EXPECT_FALSE(m_hub.CreateMenuMarkup(m_hub.m_rootItem)) << "everything is there";

    // Another menu's item of the same name finds the first span.
    HubMenu::MenuItem& quit = m_hub.m_rootItem.children[1];
    // Quit had no children and so no row until now. The row is new, but the entry's name is
    // already taken by Race's Solo.
    HubMenu::MenuItem& twin = AddHubMenuItem(quit, "Solo");
    EXPECT_TRUE(m_hub.CreateMenuMarkup(m_hub.m_rootItem)) << "the Quit row is new";
    EXPECT_EQ(twin.element, m_hub.m_rootItem.children[0].children[0].element);
}

TEST_F(HubMenuMarkup, AReloadCreatesAndCachesAgain) {
    PassAt({0});
    MarkupElement* before = m_hub.m_rootItem.children[0].element;
    ASSERT_NE(before, nullptr);
    m_hub.m_reloadMarkup = true;
    EXPECT_EQ(PassAt({0}), 1u);
    EXPECT_FALSE(m_hub.m_reloadMarkup);
    EXPECT_FALSE(m_hub.m_createMenuMarkup);
    ASSERT_NE(m_hub.m_rootItem.children[0].element, nullptr);
    // The lookup in the current document is the proof. The old pointer is not compared, because a
    // new element could get the same address.
    EXPECT_EQ(m_hub.m_rootItem.children[0].element, Element("Race")) << "an element of the new document";
}

// Each full-screen controls page draws its strip once after its build, on the
// first pass whose record shows it; a device without pages is skipped.
TEST_F(HubMenuMarkup, AFullscreenStripIsDrawnOnceItsRecordShows) {
    FullscreenControlsMenu first(m_scope, "first_full.png", "first.rml");
    FullscreenControlsMenu second(m_scope, "second_full.png", "second.rml");
    // All three gamepad pages are null, so the pass also has to skip those.
    GamePadMenu* pads[3] = {};
    FullscreenControlsMenu* fulls[3] = {&first, nullptr, &second};
    ArrayView<GamePadMenu*> padView(pads, 3);
    ArrayView<FullscreenControlsMenu*> fullView(fulls, 3);
    // The hub stores the addresses of these local views. It outlives the test body, which is why
    // both pointers are cleared at the end.
    m_hub.m_gamePadMenus = &padView;
    m_hub.m_fullscreenControlsMenus = &fullView;
    GamePadMenuVisual padRecords[3];
    FullscreenControlsVisual fullRecords[3];
    m_visual.gamePads = ArrayView<GamePadMenuVisual>(padRecords, 3);
    m_visual.fullscreenControls = ArrayView<FullscreenControlsVisual>(fullRecords, 3);

    // Pages and records match by index: record 2 shows the second page, past the null entry at 1.
    fullRecords[2].visible = true;
    PassAt({0});
    EXPECT_TRUE(first.m_reloadMarkup) << "not shown: left for a later pass";
    EXPECT_FALSE(second.m_reloadMarkup);
    fullRecords[0].visible = true;
    PassAt({0});
    EXPECT_FALSE(first.m_reloadMarkup);
    m_hub.m_gamePadMenus = nullptr;
    m_hub.m_fullscreenControlsMenus = nullptr;
}

}  // namespace
}  // namespace tavik::test
