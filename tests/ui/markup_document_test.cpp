// Markup documents, elements and contexts over the libRocket stand-in: the
// document and element functions on a small page, a null document, context
// names, refused contexts, unloading, recording renders and text changes
// that take nothing from the heap.
#include <string>

#include "markup_render_fixture.h"
#include "rocket_fixture.h"
#include "support/harness.h"
#include "support/heap_block_count.h"
#include "tavik/ui/markup_document.h"

namespace tavik::test {
namespace {

// Exercises markup documents through their public calls and checks the outcome on the native
// Rocket elements behind them. The page tests start from this small page, loaded afresh for each
// test, and pass between the wrapper and native views of one element by casting its pointer. The
// context tests make contexts of their own, where an unloaded document stays queued until the next
// update. The render test records a one-box page into draw lists and compares the items of two
// renders.
constexpr const char* kPage =
    "<div id='menu'>"
    "<div id='a' class='item first'>A</div><div id='b' class='item'>B</div><div id='c' class='item'>C</div>"
    "<div id='title' class='heading'>T</div>"
    "</div>";

// Each test gets its own fixture and so its own copy of the page, which lets it rename, add or
// overwrite elements without affecting the others.
class MarkupDocumentTest : public RocketFixture {
protected:
    void SetUp() override {
        RocketFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so it has to be
        // checked here before Load uses what the base prepared.
        if (HasFatalFailure()) return;
        m_doc = ToMarkupDocument(Load(kPage));
        ASSERT_NE(m_doc, nullptr);
    }
    MarkupElement* Get(const char* id) { return MarkupDocument::GetElementById(m_doc, id); }
    // An absent element gives "missing" instead of a null dereference, so a wrong id shows up as a
    // failed comparison and is not mistaken for empty text.
    std::string Inner(const char* id) {
        MarkupElement* e = Get(id);
        return e ? e->GetInnerRML() : "missing";
    }
    // Reads the same address as the native type, with no lookup or check; a null wrapper stays
    // null.
    static Rocket::Core::Element* Native(MarkupElement* e) { return reinterpret_cast<Rocket::Core::Element*>(e); }

    MarkupDocument* m_doc = nullptr;
};

TEST_F(MarkupDocumentTest, SetInnerRmlfByIdElseByClass) {
    struct Case {
        const char* target;
        const char* a;
        const char* b;
        const char* title;
    };
    // Each row gives the target and the texts expected afterwards. For "item", a and b both become
    // "x" while the title keeps "T"; for "first", only a changes, since b does not carry that
    // class.
    const Case cases[] = {
        {"title", "A", "B", "x"},       // an id: that element only
        {"item", "x", "x", "T"},        // a class three elements share
        {"first", "x", "B", "T"},       // a class among several of one element
        {"nothing", "A", "B", "T"},     // neither
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // Puts every text back before each row, picking it by the first letter of the id. Without
        // this the "x" written to the title by the first row would still be there in the second,
        // which expects "T".
        for (const char* id : {"a", "b", "c", "title"}) Get(id)->SetInnerRML(id[0] == 't' ? "T" : id[0] == 'a' ? "A" : id[0] == 'b' ? "B" : "C");
        MarkupDocument::SetInnerRMLf(m_doc, c.target, "%s", "x");
        EXPECT_EQ(Inner("a"), c.a);
        EXPECT_EQ(Inner("b"), c.b);
        EXPECT_EQ(Inner("title"), c.title);
    }
}

// Both 512-byte forms cut a long text at 511 characters; the element forms
// take any length.
TEST_F(MarkupDocumentTest, FormattedTexts) {
    const std::string longText(700, 'y');
    MarkupDocument::SetInnerRMLf(m_doc, "a", "%s", longText.c_str());
    EXPECT_EQ(Inner("a"), longText.substr(0, 511));
    // Hidden through the native element first, so the visibility check below shows that the
    // formatted call itself reveals the element.
    Native(Get("b"))->SetProperty("visibility", "hidden");
    MarkupDocument::SetVisibleInnerRMLf(m_doc, Get("b"), "%d-%s", 7, longText.c_str());
    // The cut applies to the finished text, not to the argument: "7-" takes two of the 511
    // characters and leaves room for 509 of the 700.
    EXPECT_EQ(Inner("b"), ("7-" + longText).substr(0, 511));
    EXPECT_TRUE(Get("b")->IsVisible());
    MarkupDocument::SetVisibleInnerRMLf(m_doc, nullptr, "%d", 1);  // nothing to do

    Get("c")->SetInnerRMLf("<b>%s</b>", longText.c_str());
    EXPECT_EQ(Inner("c"), "<b>" + longText + "</b>");
    Get("c")->SetPropertyf("width", "%dpx", 40);
    EXPECT_EQ(Native(Get("c"))->GetPropertyText("width"), "40px");
    Get("c")->SetProperty("width", "wide");  // does not parse: kept
    EXPECT_EQ(Native(Get("c"))->GetPropertyText("width"), "40px");
    Get("c")->SetVisible(false);
    EXPECT_EQ(Native(Get("c"))->GetPropertyText("visibility"), "hidden");
    EXPECT_FALSE(Get("c")->IsVisible());
}

TEST_F(MarkupDocumentTest, AttributesIdsClassesAndChildren) {
    MarkupElement* b = Get("b");
    // An id written as a plain attribute must also reach the lookup: the old name finds nothing
    // and the new one gives the very same element.
    b->SetAttribute("id", "renamed");
    EXPECT_EQ(Get("b"), nullptr);
    EXPECT_EQ(Get("renamed"), b);
    b->SetAttribute("class", "item last");
    EXPECT_EQ(Native(b)->GetClassNames(), "item last");
    b->SetAttribute("data-x", "1");
    EXPECT_EQ(Native(b)->GetAttribute("data-x"), "1");

    MarkupElement* menu = Get("menu");
    // The whole class string is compared, order included, so "item last" finds b and "last item"
    // finds nothing. For "item" the search passes over a and b, whose strings hold a second class,
    // and ends at c.
    EXPECT_EQ(menu->FindChildByClass("item last"), b);
    EXPECT_EQ(menu->FindChildByClass("item first"), Get("a"));
    EXPECT_EQ(menu->FindChildByClass("item"), Get("c"));  // exactly, not contains
    EXPECT_EQ(menu->FindChildByClass("last item"), nullptr);

    rde::vector<MarkupElement*> items;
    // Here an element matches when the class is one among several, so all three are gathered, in
    // page order. The capacity check expects room for at least 16 although only three are found.
    MarkupDocument::GetElementsByClassName(m_doc, items, "item");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0], Get("a"));
    EXPECT_EQ(items[2], Get("c"));
    EXPECT_GE(items.capacity(), 16u);

    MarkupElement* made = MarkupDocument::CreateElement(m_doc, "menu", "span", "new", "item fresh");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Get("new"), made);
    EXPECT_EQ(Native(made)->GetParentNode(), Native(menu));
    EXPECT_EQ(Native(made)->GetClassNames(), "item fresh");
    // An unknown parent id falls back to the document itself, and a null id and null classes are
    // accepted.
    MarkupElement* top = MarkupDocument::CreateElement(m_doc, "absent", "div", nullptr, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Native(top)->GetParentNode(), static_cast<Rocket::Core::Element*>(ToRocketDocument(m_doc)));
}

TEST_F(MarkupDocumentTest, CloneWithIdJoinsTheParentWithEveryAttribute) {
    MarkupElement* a = Get("a");
    // Set after loading, so the copy has to take the element's present attributes and not just
    // those written in the page.
    a->SetAttribute("data-n", "5");
    MarkupElement* copy = a->CloneWithId("a2");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Get("a2"), copy);
    EXPECT_EQ(Get("a"), a);
    Rocket::Core::Element* menu = Native(Get("menu"));
    EXPECT_EQ(menu->GetChild(menu->GetNumChildren() - 1), Native(copy));
    EXPECT_EQ(Native(copy)->GetAttribute("data-n"), "5");
    EXPECT_EQ(Native(copy)->GetClassNames(), "item first");
    EXPECT_EQ(copy->GetInnerRML(), "A");

    // A copy of an element outside any tree would belong to nobody.
    Rocket::Core::Element* lone = Rocket::Core::Factory::InstanceElement(nullptr, "div", "div", {});
    EXPECT_EQ(reinterpret_cast<MarkupElement*>(lone)->CloneWithId("x"), nullptr);
    EXPECT_EQ(Get("x"), nullptr);
    // With no parent, the reference from InstanceElement is the only one, and the test has to give
    // it back.
    lone->RemoveReference();
}

TEST_F(MarkupDocumentTest, InnerRmlKeepsNonDomChildren) {
    Rocket::Core::Element* menu = Native(Get("menu"));
    Rocket::Core::Element* bar = Rocket::Core::Factory::InstanceElement(nullptr, "scrollbar", "scrollbar", {});
    // The false adds the bar as a non-DOM child, outside the content that SetInnerRML replaces.
    menu->AppendChild(bar, false);
    // The menu holds its own reference from here on, which keeps the pointer valid for the
    // comparison at the end.
    bar->RemoveReference();
    Get("menu")->SetInnerRML("<p>one</p>");
    // The new paragraph replaces the four page children. Counting non-DOM children as well gives
    // two, with the bar moved to index 1, behind the DOM child.
    EXPECT_EQ(menu->GetNumChildren(false), 1);
    EXPECT_EQ(menu->GetNumChildren(true), 2);
    EXPECT_EQ(menu->GetChild(1), bar);
}

// A HUD sets its texts in every frame: once a first round of changes has been
// laid out, a change to a text no longer than one the element held takes
// nothing from the heap, and lays out as the same page loaded afresh.
TEST_F(MarkupDocumentTest, RepeatedTextChangesTakeNoHeapBlocks) {
    // Puts one text in three layouts: inline in a positioned panel, in an inline-block, and in a
    // paragraph 60px wide where it has to wrap.
    const auto body = [](const std::string& text) {
        return "<div id='panel' style='position: absolute; left: 4px; top: 4px'><span id='time'>" + text +
               "</span> <div id='lap' style='display: inline-block'>" + text +
               "</div></div><div style='width: 60px'><p id='line'>" + text + "</p></div>";
    };
    const char* ids[] = {"time", "lap", "line"};
    // Short and long texts, words wider than a line, collapsed blanks, entities.
    const char* texts[] = {"01:02.345 behind the leader", "Lap 2/3", "a_name_longer_than_one_line  wraps",
                           " spaced\t out ", "&lt;1&gt; &amp; more", "x"};
    auto* doc = ToMarkupDocument(Load(body("0")));
    ASSERT_NE(doc, nullptr);
    // Round 0 lets the elements grow to the longest text; round 1 repeats the same texts, so none
    // is longer than what its element has held, and only then must the count be zero.
    for (int round = 0; round < 2; ++round) {
        for (const char* text : texts) {
            SCOPED_TRACE(std::string(round ? "counted: " : "warm: ") + text);
            s64 blocks = 0;
            {
                // The count covers the lookups, the text changes and the layout in Update. It
                // stops before the fresh page is loaded, as that load may allocate.
                HeapBlockCount count;
                for (const char* id : ids) MarkupDocument::GetElementById(doc, id)->SetInnerRML(text);
                m_context->Update();
                blocks = count.Stop();
            }
            if (round) {
                EXPECT_EQ(blocks, 0);
            }
            Rocket::Core::ElementDocument* fresh = Load(body(text), "", "fresh.rml");
            ASSERT_NE(fresh, nullptr);
            for (const char* id : ids) {
                Rocket::Core::Element* changed = ToRocketDocument(doc)->GetElementById(id);
                Rocket::Core::Element* loaded = fresh->GetElementById(id);
                EXPECT_EQ(changed->GetInnerRML(), loaded->GetInnerRML()) << id;
                EXPECT_EQ(Box(changed), Box(loaded)) << id;
                EXPECT_EQ(Box(changed->GetChild(0)), Box(loaded->GetChild(0))) << id;
            }
            // Unloading only queues the document; the Update after it lets it go before the next
            // text loads another under the same name.
            m_context->UnloadDocument(fresh);
            m_context->Update();
        }
    }
}

TEST_F(MarkupDocumentTest, ANullDocumentIsLoggedAndChangesNothing) {
    LogCapture log;
    rde::vector<MarkupElement*> out;
    EXPECT_EQ(MarkupDocument::GetElementById(nullptr, "a"), nullptr);
    MarkupDocument::GetElementsByClassName(nullptr, out, "item");
    EXPECT_EQ(MarkupDocument::CreateElement(nullptr, nullptr, "div", "n", nullptr), nullptr);
    MarkupDocument::SetInnerRMLf(nullptr, "a", "x");
    EXPECT_TRUE(out.empty());
    // Exactly one line for each name also shows that CreateElement and SetInnerRMLf, given a null
    // document, do not log through the lookup functions.
    for (const char* f : {"GetElementById", "GetElementsByClassName", "CreateElement"})
        EXPECT_EQ(log.Count(std::string("MarkupDocument::") + f + " - Error - Doc was Null"), 1) << f;
}

TEST_F(MarkupDocumentTest, ContextsNamesLoadingAndUnloading) {
    RocketContext one(320, 200, "RMLQuad");
    RocketContext two(320, 200, "RMLQuad");
    ASSERT_NE(one.m_context, nullptr);
    ASSERT_NE(two.m_context, nullptr);
    // Two live contexts given the same name must still differ. The name is kept as a prefix, which
    // rfind from position 0 tests, and a suffix opening with "(0x" follows it.
    EXPECT_NE(one.m_context->GetName(), two.m_context->GetName());
    EXPECT_EQ(one.m_context->GetName().rfind("RMLQuad(0x", 0), 0u);

    m_files.files["p.rml"] = "<rml><body><div id='x'>x</div></body></rml>";
    LogCapture log;
    EXPECT_EQ(one.LoadDocument("absent.rml"), nullptr);
    EXPECT_EQ(log.Count("Failed to load document absent.rml"), 1);
    MarkupDocument* doc = one.LoadDocument("p.rml");
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(ToRocketDocument(doc)->IsShown());
    one.UnloadDocument(doc);
    // The unloaded document is still counted here; the next Update releases it and both counts
    // fall to zero.
    EXPECT_EQ(one.m_context->GetNumUnloadedDocuments(), 1);
    one.Update();
    EXPECT_EQ(one.m_context->GetNumUnloadedDocuments(), 0);
    EXPECT_EQ(one.m_context->GetNumDocuments(), 0);
}

// Before the kit starts there is no context: every call says so and does
// nothing.
TEST(MarkupContextTest, ARefusedContextDoesNothing) {
    ExpectAssertions expect;
    {
        // The inner block ends the context while assertions are still being captured, so the total
        // of three covers its construction and destruction as well as the three calls.
        RocketContext refused(10, 10, "Early");
        EXPECT_EQ(refused.m_context, nullptr);
        EXPECT_EQ(refused.LoadDocument("p.rml"), nullptr);
        refused.Update();
        refused.UnloadDocument(nullptr);
    }
    EXPECT_EQ(expect.Count(), 3);
    EXPECT_TRUE(expect.Saw("m_context"));
    EXPECT_TRUE(expect.Saw("m_context && &doc"));
}

// Runs the library on the render fixture, with a page whose single coloured box should give a
// single draw item.
class MarkupContextRenderTest : public MarkupRenderFixture {
protected:
    void SetUp() override {
        MarkupRenderFixture::SetUp();
        if (HasFatalFailure()) return;
        Render();
        // Both interfaces must be set before Initialise, which uses them. The library keeps the
        // bare pointers, so the objects are fixture members and outlive Shutdown.
        Rocket::Core::SetSystemInterface(&m_system);
        Rocket::Core::SetFileInterface(&m_files);
        ASSERT_TRUE(Rocket::Core::Initialise());
        m_files.files["box.rml"] =
            "<rml><body><div style='width: 10px; height: 10px; background-color: #ff0000'/></body></rml>";
    }
    void TearDown() override {
        // The library goes down first, while the render interface it may still call exists.
        Rocket::Core::Shutdown();
        MarkupRenderFixture::TearDown();
    }
    RocketLogSystem m_system;
    RocketMemoryFiles m_files;
};

// A render into a scope other than the frame's scratch is reported and still
// recorded; the items are copied out of the interface's reused list.
TEST_F(MarkupContextRenderTest, RenderRecordsIntoTheListAndChecksTheScope) {
    MarkupDeferredContext* context = MarkupDeferredContext::New(GetScope(), kW, kH, "Box");
    MarkupDocument* doc = context->LoadDocument("box.rml");
    ASSERT_NE(doc, nullptr);
    context->Update();
    MarkupDrawList list(m_device);
    Scope& scratch = Scratch();
    context->Render(scratch, list, m_target, kW, kH, true);
    ASSERT_EQ(list.NumDrawData(), 1u);
    const MarkupDrawData* first = list.DrawData(0);
    ASSERT_EQ(first->numItems, 1u);
    EXPECT_NE(first->items, m_render->m_drawItems.data());
    // Kept to show that the second render makes an item of its own and does not hand out this one
    // again.
    const gx::DrawItem* item = first->items[0];

    // A scope named "Frame" fails the name comparison in Render, whose expression is the text
    // looked for below.
    Scope& other = Scratch("Frame");
    MarkupDrawList second(m_device);
    {
        ExpectAssertions expect;
        context->Render(other, second, m_target, kW, kH, false);
        EXPECT_TRUE(expect.Saw("0==strcmp( ((_Scope&)a).name, \"Scratch\" )"));
    }
    EXPECT_EQ(second.NumDrawData(), 1u);
    EXPECT_EQ(second.DrawData(0)->numItems, 1u);
    EXPECT_NE(second.DrawData(0)->items[0], item);
    context->UnloadDocument(doc);
    context->Update();
    GetScope().Delete(context);
}

}  // namespace
}  // namespace tavik::test
