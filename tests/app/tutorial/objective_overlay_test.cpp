// The objective overlay on the markup stand-in: its slots, the setting
// directives, the fill order, unloading, and the results page of an exercise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tutorial/lesson_fixture.h"
#include "app/ui/markup_fixture.h"
#include "support/harness.h"
#include "tavik/lua/bindlua.h"
#include "tutorial/tutorial_lua_types.h"
#include "tutorial/uioverlay.h"

namespace tavik::test {
namespace {

// Each overlay here is built from lists of documents, settings and fills, and the loaded elements
// are then read back by id. Construction loads nothing. The first Update or a direct
// RunPendingInitialisation sizes the slots, loads the pages and applies settings and fills, so a
// page's text has to be in m_files before that step. The last tests drive the same overlay through
// an exercise's results screen and from Lua tables.
constexpr const char* kPage =
    "<rml><body><div id='title'>x</div><div class='caption'>c</div><div id='list'></div>"
    "<div id='x'>x</div><div id='sub' style='visibility: hidden'></div><div id='t'></div></body></rml>";

class ObjectiveOverlayTest : public MarkupFixture {
protected:
    // The vectors are by-value parameters that end with this call, while the overlay lives on in
    // m_scope and initialises later, so the constructor has to copy what the views show it.
    ObjectiveUiOverlay& Overlay(std::vector<ObjectiveUiOverlay::Document> documents,
                                std::vector<ObjectiveUiOverlay::Settings> settings = {},
                                std::vector<ObjectiveUiOverlay::Fill> fills = {}) {
        return *m_scope.New<ObjectiveUiOverlay>(
            m_scope, ArrayView<const ObjectiveUiOverlay::Document>(documents.data(), u32(documents.size())), 1280,
            720, ArrayView<const ObjectiveUiOverlay::Settings>(settings.data(), u32(settings.size())),
            ArrayView<const ObjectiveUiOverlay::Fill>(fills.data(), u32(fills.size())));
    }
    // False means either hidden or not found, so an expected false proves hiding when the id is
    // known to be on the page. The slot is indexed directly, so initialisation must have run
    // first.
    static bool Visible(ObjectiveUiOverlay& o, u32 slot, const char* id) {
        MarkupElement* e = MarkupDocument::GetElementById(o.m_documents[slot], id);
        return e && e->IsVisible();
    }
    Rocket::Core::Element* Element(ObjectiveUiOverlay& o, u32 slot, const char* id) {
        return Native(MarkupDocument::GetElementById(o.m_documents[slot], id));
    }
};

TEST_F(ObjectiveOverlayTest, IdsZeroAndThreeMakeFourSlotsLoadedAtTheFirstUpdate) {
    m_files.files["a.rml"] = kPage;
    m_files.files["b.rml"] = kPage;
    // The highest id sizes the table, whatever the list order: 3 + 1 = 4 slots. Id 2 is not
    // listed, so its slot exists but stays null.
    ObjectiveUiOverlay& o = Overlay({{3, "b.rml"}, {0, "a.rml"}, {1, ""}});
    EXPECT_TRUE(o.m_documents.empty()) << "nothing loaded before it is drawn";
    o.Unload();  // before the first update: nothing, still pending
    EXPECT_TRUE(o.m_pendingInitialisation);
    // False says that nothing was drawn, yet the same call has run the pending load, as the slots
    // checked below show.
    EXPECT_FALSE(o.Update(LessonUiPass{}));  // no list to draw into
    ASSERT_EQ(o.m_documents.size(), 4u);
    EXPECT_NE(o.m_documents[0], nullptr);
    EXPECT_EQ(o.m_documents[1], nullptr);
    EXPECT_EQ(o.m_documents[2], nullptr);
    EXPECT_NE(o.m_documents[3], nullptr);
    EXPECT_FALSE(o.m_pendingInitialisation);
    EXPECT_TRUE(o.m_context);
    o.Unload();
    EXPECT_FALSE(o.m_context);

    // Shown again after its unload: reported, nothing drawn.
    ExpectAssertions expect;
    // The pending flag was cleared by the first load and Unload does not set it again, so this
    // update does not reload the page and meets the missing context instead.
    EXPECT_FALSE(o.Update(LessonUiPass{}));
    EXPECT_TRUE(expect.Saw("m_context"));
}

TEST_F(ObjectiveOverlayTest, SettingDirectivesOfTheirDocument) {
    m_files.files["page.rml"] = kPage;
    // The part before '=' picks the element. After it, plain text or ':text' replaces the content,
    // 'name:value' sets an attribute, and 'tag#name:value+name:value' appends a child. So the
    // third entry puts a div with class row and id row1 inside list. The fourth names no target,
    // and the row made just before it keeps its class.
    const char* texts[] = {"title=Lap one",  "caption=Lap two", "list=div#class:row+id:row1",
                           "=class:big",     "x=:Hello",        "sub=class:big",
                           "t=id:renamed"};
    const char* other[] = {"title=Not this document"};
    ObjectiveUiOverlay& o = Overlay({{0, "page.rml"}},
                                    {{"other.rml", ArrayView<const char* const>(other, 1)},
                                     {"page.rml", ArrayView<const char* const>(texts, 7)}});
    o.RunPendingInitialisation();
    ASSERT_NE(o.m_documents[0], nullptr);
    EXPECT_EQ(Element(o, 0, "title")->GetInnerRML(), "Lap one");
    std::vector<MarkupElement*> captions;
    rde::vector<MarkupElement*> found;
    MarkupDocument::GetElementsByClassName(o.m_documents[0], found, "caption");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Native(found[0])->GetInnerRML(), "Lap two") << "by class when no id matches";
    Rocket::Core::Element* row = Element(o, 0, "row1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetTagName(), "div");
    EXPECT_EQ(row->GetClassNames(), "row");
    EXPECT_EQ(row->GetParentNode(), Element(o, 0, "list"));
    EXPECT_TRUE(Visible(o, 0, "row1"));
    EXPECT_EQ(Element(o, 0, "x")->GetInnerRML(), "Hello");
    EXPECT_EQ(Element(o, 0, "sub")->GetClassNames(), "big");
    // The page gives this element an inline hidden style and the directive sets just a class, so
    // applying a setting also makes its target visible.
    EXPECT_TRUE(Visible(o, 0, "sub"));
    EXPECT_NE(Element(o, 0, "renamed"), nullptr);
    o.Unload();
}

TEST_F(ObjectiveOverlayTest, MalformedSettingsAreSkipped) {
    m_files.files["page.rml"] = kPage;
    const char* texts[] = {"no equals sign", "title=After"};
    ObjectiveUiOverlay& o = Overlay({{0, "page.rml"}}, {{"page.rml", ArrayView<const char* const>(texts, 2)}});
    // Has to exist before initialisation, because the entry without '=' is reported while the
    // settings are being applied. The valid entry after it must still take effect.
    ExpectAssertions expect;
    o.RunPendingInitialisation();
    EXPECT_TRUE(expect.Saw("pos >= 0"));
    EXPECT_EQ(Element(o, 0, "title")->GetInnerRML(), "After");
    LogCapture log;
    // Called directly because a setting such as 'title=plain' has no ':' and would be taken as
    // text, never reaching this message.
    ObjectiveUiOverlay::SetAttributePair(MarkupDocument::GetElementById(o.m_documents[0], "title"), "plain");
    EXPECT_TRUE(log.Has("MarkupSetAttributePair expected string (plain) to contain ':'."));
    EXPECT_EQ(Element(o, 0, "title")->GetInnerRML(), "After");
    o.Unload();
}

TEST_F(ObjectiveOverlayTest, FillsWithMoreMarkupGoFirst) {
    m_files.files["page.rml"] = kPage;
    struct Case {
        const char* what;
        std::vector<ObjectiveUiOverlay::Fill> fills;
        const char* expected;
    };
    // All fills target the same element and each replaces its content, so the one applied last is
    // what remains. In the second case list order would leave the two-element fill; sorting puts
    // that first and leaves '<b>one</b>'.
    const Case cases[] = {
        {"plain last", {{"t", "plain"}, {"t", "<b>one</b>"}, {"t", "<i>a</i><b>two</b>"}}, "plain"},
        {"one before plain", {{"t", "<b>one</b>"}, {"t", "<i>a</i><b>two</b>"}}, "<b>one</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectiveUiOverlay& o = Overlay({{0, "page.rml"}}, {}, c.fills);
        o.RunPendingInitialisation();
        EXPECT_EQ(Element(o, 0, "t")->GetInnerRML(), c.expected);
        o.Unload();
    }
}

TEST_F(ObjectiveOverlayTest, AMissingDocumentLeavesItsSlotEmpty) {
    ExpectAssertions expect;
    LogCapture log;
    ObjectiveUiOverlay& o = Overlay({{0, "missing.rml"}});
    o.RunPendingInitialisation();
    // The failed load is reported, but the table keeps its size of one with a null entry, and
    // Unload has to cope with that entry.
    EXPECT_TRUE(expect.Saw("m_documents[i] != nullptr"));
    ASSERT_EQ(o.m_documents.size(), 1u);
    EXPECT_EQ(o.m_documents[0], nullptr);
    o.Unload();
}

TEST_F(ObjectiveOverlayTest, TheResultsPageOfAPassedExercise) {
    m_files.files["results.rml"] =
        "<rml><body><div id='attempts'>again <span id='attempts_count'></span></div><div id='expassed'/>"
        "<div id='modpassed'/><div id='results'/></body></rml>";
    ObjectiveUiOverlay& o = Overlay({{0, "results.rml"}});
    ScriptedObjective pass;
    pass.results = {TutorialObjective::Pass};
    TutorialObjective* list[] = {&pass};
    const ObjectiveTrack track(list);
    SimulationActivity* a = m_scope.New<SimulationActivity>();
    // The 3 passed here is the number of runs wanted: one passed run leaves 2, the count the page
    // shows below.
    a->Init(m_scope, 1, "Results", nullptr, {}, {}, {}, 3, 1, ArrayView<const ObjectiveTrack>(&track, 1), {}, &o,
            false);
    GameplayData gameplay;
    CountingHooks hooks;
    VehicleUserInput input{};
    TutorialModule* m = m_scope.New<TutorialModule>(m_scope, ArrayView<TutorialActivity* const>(), "L", nullptr,
                                                    nullptr);
    // Start must come before Update, and the objective's scripted Pass ends the exercise in that
    // single update. UpdateUi shows the results page once the state is Passed.
    a->Start(false, gameplay, nullptr, LessonTime(0.0));
    a->Update(m_scope, *m, gameplay, nullptr, LessonTime(1.0), input, hooks.hooks);
    ASSERT_EQ(a->m_state, SimulationActivity::Passed);
    EXPECT_TRUE(a->UpdateUi(LessonUiPass{}));
    EXPECT_EQ(pass.results_shown, 1);
    EXPECT_TRUE(Visible(o, 0, "attempts"));
    EXPECT_EQ(Element(o, 0, "attempts_count")->GetInnerRML(), "2");
    // Nothing in the markup hides these three blocks, so it is UpdateUi that hides them while
    // repeats remain.
    EXPECT_FALSE(Visible(o, 0, "expassed"));
    EXPECT_FALSE(Visible(o, 0, "modpassed"));
    EXPECT_FALSE(Visible(o, 0, "results"));

    // Setting the counter directly stands for the remaining runs. The page is already loaded, so
    // the next UpdateUi just switches which blocks are visible.
    a->m_repeatsLeft = 0;
    EXPECT_TRUE(a->UpdateUi(LessonUiPass{}));
    EXPECT_FALSE(Visible(o, 0, "attempts"));
    EXPECT_TRUE(Visible(o, 0, "expassed"));
    // Hiding shuts the objective down and unloads the overlay too, so this overlay needs no Unload
    // of its own.
    a->HideUi();
    EXPECT_EQ(pass.shutdowns, 1);
    EXPECT_FALSE(o.m_context);

    // Without a loaded first page there is no results screen.
    ObjectiveUiOverlay& empty = Overlay({{0, "absent.rml"}});
    // The exercise is still Passed, so the null first slot is what makes UpdateUi return false.
    a->m_overlay = &empty;
    ExpectAssertions expect;
    EXPECT_FALSE(a->UpdateUi(LessonUiPass{}));
    empty.Unload();
}

// The overlay a script builds: documents by id, each document's settings in
// the order of their numbers, fills by target. It keeps copies, so the
// script's strings may be collected before the first frame draws it.
TEST_F(ObjectiveOverlayTest, AScriptsOverlayFromItsLists) {
    m_files.files["page.rml"] = kPage;
    LuaState lua(nullptr, nullptr);
    lua_State* L = lua.L;
    RegisterTutorialLuaTypes(L);
    LuaPushPointer(L, &m_scope);
    lua_setglobal(L, "scope");
    // GcNew takes the scope once, as a constructor argument, and gives Lua a collectable box. The
    // Scope form takes it twice: first as the allocator, then as that argument. Lua tables have no
    // promised iteration order, so the settings keys must be sorted: 5, 7, 10 makes 'title=Late'
    // the last one applied.
    const char* const source =
        "local names = {[2] = 'page' .. '.rml'} "
        "local settings = {['page.rml'] = {[10] = 'title=Late', [5] = 'title=Early', [7] = 'x=:Middle'}, "
        "                  ['other.rml'] = {[1] = 'title=Not this document'}} "
        "return GcNew.ObjectiveUiOverlay(scope, names, 1280, 720, settings, {t = '<b>' .. 'filled</b>'}), "
        "       Scope.ObjectiveUiOverlay(scope, scope, {}, 1280, 720, {}, {})";
    ASSERT_EQ(luaL_dostring(L, source), 0) << lua_tostring(L, -1);
    // Both results stay on the stack while they are used; slot 1 is what keeps the boxed overlay
    // alive through the collection below.
    ObjectiveUiOverlay* boxed = FetchLuaPointer<ObjectiveUiOverlay>(L, 1, lua_type(L, 1));
    ObjectiveUiOverlay* empty = FetchLuaPointer<ObjectiveUiOverlay>(L, 2, lua_type(L, 2));
    ASSERT_TRUE(boxed && empty);
    lua_gc(L, LUA_GCCOLLECT, 0);
    boxed->RunPendingInitialisation();
    ASSERT_EQ(boxed->m_documents.size(), 3u);
    EXPECT_EQ(boxed->m_documents[0], nullptr);
    ASSERT_NE(boxed->m_documents[2], nullptr);
    EXPECT_EQ(Element(*boxed, 2, "title")->GetInnerRML(), "Late");
    EXPECT_EQ(Element(*boxed, 2, "x")->GetInnerRML(), "Middle");
    EXPECT_EQ(Element(*boxed, 2, "t")->GetInnerRML(), "<b>filled</b>");
    boxed->Unload();
    empty->RunPendingInitialisation();
    // Even an empty document list gives one slot, so code reading the first page finds a null
    // entry rather than an empty table.
    EXPECT_EQ(empty->m_documents.size(), 1u);
    EXPECT_EQ(empty->m_documents[0], nullptr);
    empty->Unload();

    // An id sizes the slot table: one past the last slot is refused.
    LogCapture log;
    ASSERT_EQ(luaL_dostring(L,
                            "far = Scope.ObjectiveUiOverlay(scope, scope, {[0] = 'page.rml', [256] = 'far.rml'}, "
                            "1, 1, {}, {})"),
              0);
    lua_getglobal(L, "far");
    ObjectiveUiOverlay* far = FetchLuaPointer<ObjectiveUiOverlay>(L, -1, lua_type(L, -1));
    lua_pop(L, 1);
    // The refusal is logged while the script constructs the overlay, before any loading. The
    // refused id does not count towards the size, so the highest id left is 0 and the table has
    // one slot.
    EXPECT_TRUE(log.Has("Document id 256 of far.rml is past the last slot (255)"));
    far->RunPendingInitialisation();
    EXPECT_EQ(far->m_documents.size(), 1u);
    EXPECT_NE(far->m_documents[0], nullptr);
    far->Unload();
    // The box's overlay goes with the state.
    lua_settop(L, 0);
}

}  // namespace
}  // namespace tavik::test
