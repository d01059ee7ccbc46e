// The markup cache: binding, the text setters against a real document (ids
// found and missing, unchanged texts, formatting), the element-keyed
// setters' first call and their comparisons.
#include "ui/markup_cache.h"

#include <string>

#include "app/ui/markup_fixture.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// Exercises the markup cache against documents loaded from memory, comparing what each setter
// returns with what the native element received. A setter looks up its last value, writes to the
// element only when that differs or is not yet known, and then sets m_dirty; Bind ties these
// values to one document and drops them when the document changes. Since m_dirty stays set until
// someone clears it, the tests reset it before each step they want to observe.
constexpr const char* kDocument =
    "<rml><body id=\"page\"><div id=\"name\">old</div><div id='time'></div></body></rml>";

class MarkupCacheTest : public MarkupFixture {
protected:
    // The base must run first, as it starts the kit and makes the context that Load needs. A
    // failed ASSERT there leaves only the base's function, hence the explicit check before going
    // on.
    void SetUp() override {
        MarkupFixture::SetUp();
        if (HasFatalFailure()) return;
        m_doc = Load("page.rml", kDocument);
        ASSERT_NE(m_doc, nullptr);
        m_cache.Bind(m_doc);
        // Binding a new document marks the cache dirty, so the flag is lowered to let the tests
        // see only their own writes.
        m_cache.m_dirty = false;
    }
    Rocket::Core::Element* Element(const char* id) { return Native(MarkupDocument::GetElementById(m_doc, id)); }

    // Not owned here: the fixture's list of loaded documents keeps the reference and unloads it in
    // TearDown.
    MarkupDocument* m_doc = nullptr;
    MarkupCache m_cache;
};

TEST_F(MarkupCacheTest, TheDocumentFindsItsElementsById) {
    ASSERT_NE(Element("name"), nullptr);
    EXPECT_EQ(Element("name")->GetInnerRML(), "old");
    EXPECT_NE(Element("time"), nullptr);
    EXPECT_NE(Element("page"), nullptr);
    EXPECT_EQ(Element("missing"), nullptr);
    EXPECT_EQ(MarkupDocument::GetElementById(m_doc, nullptr), nullptr);
}

TEST_F(MarkupCacheTest, BindingTheSameDocumentKeepsAllAndAnotherClearsAll) {
    MarkupDocument* other = Load("other.rml", kDocument);
    ASSERT_NE(other, nullptr);
    // The cast gives all three entries one type; a bare nullptr would keep the list's element type
    // from being deduced.
    for (MarkupDocument* next : {m_doc, other, static_cast<MarkupDocument*>(nullptr)}) {
        SCOPED_TRACE(next == m_doc ? "same" : next ? "other" : "null");
        // The previous round may have left another document or none bound, so each round goes back
        // to m_doc and fills the three caches again before the Bind under test.
        m_cache.Bind(m_doc);
        m_cache.SetText("name", "a");
        m_cache.SetElementVisible(MarkupDocument::GetElementById(m_doc, "name"), false);
        m_cache.SetColor(MarkupDocument::GetElementById(m_doc, "name"), "red");
        m_cache.m_dirty = false;
        m_cache.Bind(next);
        const bool cleared = next != m_doc;
        EXPECT_EQ(m_cache.m_dirty, cleared);
        EXPECT_EQ(m_cache.m_texts.empty(), cleared);
        EXPECT_EQ(m_cache.m_visible.empty(), cleared);
        EXPECT_EQ(m_cache.m_colors.empty(), cleared);
        EXPECT_EQ(m_cache.m_document, next);
    }
}

TEST_F(MarkupCacheTest, TheSameTextWritesOnceAndAMissingIdIsNotSearchedAgain) {
    EXPECT_TRUE(m_cache.SetText("name", "Ada"));
    EXPECT_TRUE(m_cache.m_dirty);
    m_cache.m_dirty = false;
    EXPECT_FALSE(m_cache.SetText("name", "Ada"));
    EXPECT_FALSE(m_cache.m_dirty);
    EXPECT_EQ(Element("name")->GetChangeCount(), 1);
    EXPECT_EQ(Element("name")->GetInnerRML(), "Ada");

    EXPECT_FALSE(m_cache.SetText("missing", "x"));
    // One entry for "name" and one for "missing": the failed lookup is remembered with its text,
    // so the repeat below has nothing new to look for.
    EXPECT_EQ(m_cache.m_texts.size(), 2u);  // cached all the same
    EXPECT_FALSE(m_cache.SetText("missing", "x"));
    EXPECT_FALSE(m_cache.m_dirty);

    EXPECT_TRUE(m_cache.SetTextf("time", "%d'%.2d:%.2d", 1, 23, 45));
    EXPECT_EQ(Element("time")->GetInnerRML(), "1'23:45");
    // The tags add 7 characters, so the formatted result has 1007 and must arrive whole, not cut
    // to a small fixed buffer.
    const std::string longText(1000, 'x');
    EXPECT_TRUE(m_cache.SetTextf("time", "<b>%s</b>", longText.c_str()));
    EXPECT_EQ(Element("time")->GetInnerRML(), "<b>" + longText + "</b>");
}

// Unlike a missing id in a bound document, no document at all leaves no entry behind. The text
// setters refuse quietly, whereas SetVisible by id reports both the missing document and the
// missing element.
TEST_F(MarkupCacheTest, WithoutADocumentTheTextSettersCacheNothing) {
    MarkupCache unbound;
    EXPECT_FALSE(unbound.SetText("name", "x"));
    EXPECT_FALSE(unbound.SetTextf("name", "%d", 3));
    EXPECT_TRUE(unbound.m_texts.empty());
    ExpectAssertions expect;
    EXPECT_FALSE(unbound.SetVisible("name", true));
    EXPECT_FALSE(m_cache.SetVisible("missing", true));
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_TRUE(expect.Saw("e"));
}

// The first call reaches the document whatever it holds; later ones only on
// a change (strings byte for byte: case counts).
TEST_F(MarkupCacheTest, ElementSettersWriteOnTheFirstCallAndOnChangesOnly) {
    MarkupElement* e = MarkupDocument::GetElementById(m_doc, "name");
    Rocket::Core::Element* native = Native(e);
    struct Step {
        const char* what;
        // Captureless lambdas convert to this plain function pointer, so setters with different
        // arguments fit into one table; the colour steps ignore the value.
        bool (*call)(MarkupCache&, MarkupElement*, int);
        int value;
        bool changed;
    };
    // The order matters, as each step is compared with what earlier ones cached. "selected off" is
    // a change because nothing was cached for it, and the background counts as one although the
    // text colour already holds the same string, since the two are remembered separately.
    const Step steps[] = {
        {"visible, already so", [](MarkupCache& c, MarkupElement* x, int v) { return c.SetElementVisible(x, v); }, 1, true},
        {"visible again", [](MarkupCache& c, MarkupElement* x, int v) { return c.SetElementVisible(x, v); }, 1, false},
        {"hidden", [](MarkupCache& c, MarkupElement* x, int v) { return c.SetElementVisible(x, v); }, 0, true},
        {"focus", [](MarkupCache& c, MarkupElement* x, int v) { return c.SetFocus(x, v); }, 1, true},
        {"focus again", [](MarkupCache& c, MarkupElement* x, int v) { return c.SetFocus(x, v); }, 1, false},
        {"selected off", [](MarkupCache& c, MarkupElement* x, int v) { return c.SetSelected(x, v); }, 0, true},
        {"colour", [](MarkupCache& c, MarkupElement* x, int) { return c.SetColor(x, "#FF0000"); }, 0, true},
        {"colour again", [](MarkupCache& c, MarkupElement* x, int) { return c.SetColor(x, "#FF0000"); }, 0, false},
        {"colour in lower case", [](MarkupCache& c, MarkupElement* x, int) { return c.SetColor(x, "#ff0000"); }, 0, true},
        {"background", [](MarkupCache& c, MarkupElement* x, int) { return c.SetBackgroundColor(x, "#ff0000"); }, 0, true},
    };
    int changes = native->GetChangeCount();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        m_cache.m_dirty = false;
        EXPECT_EQ(s.call(m_cache, e, s.value), s.changed);
        EXPECT_EQ(m_cache.m_dirty, s.changed);
        // A bool adds 0 or 1, so the total grows by 7 over the ten steps and a needless write
        // shows up at the very step that made it.
        changes += s.changed;
        EXPECT_EQ(native->GetChangeCount(), changes);
    }
    EXPECT_EQ(native->GetPropertyText("visibility"), "hidden");
    EXPECT_TRUE(native->IsPseudoClassSet("focus"));
    EXPECT_FALSE(native->IsPseudoClassSet("selected"));
    EXPECT_EQ(native->GetPropertyText("color"), "#ff0000");
    EXPECT_EQ(native->GetPropertyText("background-color"), "#ff0000");
    // Setting by id reaches the same element, which the steps left hidden, so showing it is a
    // change.
    EXPECT_TRUE(m_cache.SetVisible("name", true));
    EXPECT_EQ(native->GetPropertyText("visibility"), "visible");
}

}  // namespace
}  // namespace tavik::test
