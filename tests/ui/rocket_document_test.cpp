// The libRocket stand-in: markup in and out, the element tree, contexts and
// the kit's life.
#include "rocket_fixture.h"

namespace tavik::test {
namespace {

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;
using Rocket::Core::Factory;

using RocketDocumentTest = RocketFixture;

// The caller owns the returned reference and must drop it, also after AppendChild, since the
// parent takes one of its own.
Element* NewDiv() { return Factory::InstanceElement(nullptr, "div", "div", {}); }

TEST_F(RocketDocumentTest, InnerRmlIsReadAndWrittenBack) {
    // Output is normalised, not echoed. Attributes come back in double quotes, runs of white space
    // shrink to one space, comments and stray closing tags vanish, and open elements are closed.
    // Unknown entities stay as text with their ampersand escaped. An invalid or cut-off UTF-8 byte
    // becomes U+FFFD, the bytes EF BF BD. One input literal is split because the letter b after
    // the hex escape would otherwise be read as another hex digit.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"x &amp; y &lt;z&gt; &quot;q&quot; &apos;", "x &amp; y &lt;z&gt; \"q\" '"},
        {"<p class='c'  id = \"q\">a<br>b</p>", "<p class=\"c\" id=\"q\">a<br/>b</p>"},
        {"&#65;&#x42;&nbsp;&foo; &#xZZ;", "AB\xC2\xA0&amp;foo; &amp;#xZZ;"},
        {"a\xff" "b\xC3", "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"a \n\t b", "a b"},
        {"a<!-- <div> -->b", "ab"},
        {"a</span>b", "ab"},
        {"<span>a<b>c", "<span>a<b>c</b></span>"},
        {"<div><span>a</div>b", "<div><span>a</span></div>b"},
        {"<img src=\"x.png\" width=10/>", "<img src=\"x.png\" width=\"10\"/>"},
        {"<div title='say \"hi\"'></div>", "<div title=\"say &quot;hi&quot;\"></div>"},
        {"1 < 2", "1 &lt; 2"},
        {"<self/>after", "<self></self>after"},
    };
    for (const auto& c : cases) {
        // A loose element without a document, which is enough to parse and write markup.
        Element* e = NewDiv();
        e->SetInnerRML(c.in);
        EXPECT_EQ(e->GetInnerRML(), c.out) << c.in;
        // What is written reads back the same.
        e->SetInnerRML(e->GetInnerRML());
        EXPECT_EQ(e->GetInnerRML(), c.out) << c.in;
        e->RemoveReference();
    }
}

TEST_F(RocketDocumentTest, DamagedDocuments) {
    // A root element with a body in it is what makes a document load. Unclosed elements, broken
    // style rules or a missing sheet inside it do not stop it, and the element "a" must still be
    // found.
    const struct {
        const char* source;
        bool loads;
    } cases[] = {
        {"", false},
        {"<body>no root</body>", false},
        {"just text", false},
        {"<rml><body><div id='a'>open", true},
        {"<rml><body><<<>>><div id='a'></body></rml>", true},
        {"<rml><head><style>div { color: }}}{{ #a { width: 5px </style></head><body><div id='a'/></body></rml>", true},
        {"<rml><head><link type='text/rcss' href='missing.rcss'/></head><body><div id='a'/></body></rml>", true},
        {"<rml><body><div id='a' style='width: ; : ; height: 5px'>", true},
    };
    for (const auto& c : cases) {
        // The same name is rewritten for each case, so the check relies on every load reading the
        // file anew.
        m_files.files["bad.rml"] = c.source;
        ElementDocument* d = m_context->LoadDocument("bad.rml");
        EXPECT_EQ(d != nullptr, c.loads) << c.source;
        if (!d) continue;
        // Updating and rendering show that the repaired tree can also be styled and drawn, not
        // just built.
        m_context->Update();
        m_context->Render();
        EXPECT_NE(d->GetElementById("a"), nullptr) << c.source;
        // These documents are not in m_loaded, so both the context's hold and the reference from
        // LoadDocument are given up here.
        m_context->UnloadDocument(d);
        d->RemoveReference();
    }
    EXPECT_EQ(m_context->LoadDocument("absent.rml"), nullptr);
    EXPECT_EQ(m_system.Count("Failed to open file absent.rml"), 1);
}

TEST_F(RocketDocumentTest, DeepNestingStaysBounded) {
    // Every pass recurses over the tree and shrinking boxes lay out twice:
    // deep markup must neither exhaust the stack nor take exponential time.
    std::string body;
    for (int i = 0; i < 20000; ++i) body += "<span>";
    body += "<em id='leaf'>x</em>";
    // Inline blocks shrink to their content, and the selector with four ancestors makes matching
    // climb the tree, so layout and styling both meet the deep nesting.
    ElementDocument* d = Load(body, "span { display: inline-block; padding: 1px; } span span span span em { color: red; }");
    ASSERT_NE(d, nullptr);
    m_context->Render();
    Element* leaf = d->GetElementById("leaf");
    ASSERT_NE(leaf, nullptr);
    int depth = 0;
    for (Element* up = leaf->GetParentNode(); up; up = up->GetParentNode()) ++depth;
    // Far below the 20,000 levels written. Depth is limited but content is not lost, since the
    // leaf was found above.
    EXPECT_LE(depth, 130);
    // The flattened rest still lays out: 20000 padded boxes in lines.
    EXPECT_GT(leaf->GetParentNode()->GetOffsetHeight(), 1000);
}

TEST_F(RocketDocumentTest, HeadSheetsTitleAndLinkedFolders) {
    // The sheet lies beside the page and is linked by bare name, so it is found only if the link
    // resolves against the document's folder.
    m_files.files["ui/menu/look.rcss"] = "#a { width: 30px; height: 5px; }";
    m_files.files["ui/menu/page.rml"] =
        "<rml><head><title>Menu</title><link type=\"text/rcss\" href=\"look.rcss\"/></head>"
        "<body class='page'><div id='a'></div></body></rml>";
    ElementDocument* d = m_context->LoadDocument("ui/menu/page.rml");
    ASSERT_NE(d, nullptr);
    // Loaded without the Load helper, so it is registered here for TearDown to drop its reference.
    m_loaded.push_back(d);
    m_context->Update();
    EXPECT_EQ(d->GetTitle(), "Menu");
    EXPECT_EQ(d->GetClassNames(), "page");
    EXPECT_EQ(Box(d->GetElementById("a")), "0,0,30,5");
    // The test does not ask for focus: the document has it after loading.
    EXPECT_TRUE(d->IsPseudoClassSet("focus"));
}

TEST_F(RocketDocumentTest, SheetsAndImagesOutsideTheDocumentsFoldersAreRefusedAlike) {
    // The ways out of a folder: straight up, down and then further up, an absolute path, a
    // backslash, and a drive letter.
    for (const std::string source : {"../x", "sub/../../x", "/etc/x", "..\\x", "c:x"}) {
        // Both are where the kit would look, so only the refusal keeps them out.
        m_files.files["ui/menu/" + source + ".rcss"] = "#a { width: 30px; height: 5px; }";
        m_render.images["ui/menu/" + source + ".png"] = {4, 4};
        m_files.files["ui/menu/page.rml"] = "<rml><head><link type='text/rcss' href='" + source +
                                            ".rcss'/></head><body><div id='a'></div><img src='" + source +
                                            ".png'/></body></rml>";
        // The checks count log lines and loads, so what earlier rounds left has to go first.
        m_system.lines.clear();
        m_render.loads.clear();
        ElementDocument* d = m_context->LoadDocument("ui/menu/page.rml");
        ASSERT_NE(d, nullptr) << source;
        m_loaded.push_back(d);
        m_context->Update();
        EXPECT_NE(Box(d->GetElementById("a")), "0,0,30,5") << source;
        // The refusal comes before the render interface is asked, so not even an attempt is
        // recorded.
        EXPECT_TRUE(m_render.loads.empty()) << source;
        for (const char* kind : {"style sheet", "image"}) {
            const std::string file = source + (kind[0] == 'i' ? ".png" : ".rcss");
            EXPECT_EQ(m_system.Count(std::string("Refused ") + kind + " source " + file +
                                     ": outside the document's folders."),
                      1)
                << file;
        }
    }
}

TEST_F(RocketDocumentTest, ElementTreeAttributesAndLookup) {
    // Two details matter here: the doubled space between the classes, which must shrink to one,
    // and the id "b" given to two elements.
    ElementDocument* d = Load("<div id='a' class='x  y'><span id='b' class='y'>t</span></div><p id='b' class='y'/>");
    Element* a = d->GetElementById("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetClassNames(), "x y");
    // First in document order.
    EXPECT_EQ(d->GetElementById("b")->GetTagName(), "span");
    std::vector<Element*> found;
    d->GetElementsByClassName(found, "y");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], a);
    EXPECT_EQ(found[1]->GetTagName(), "span");

    // Setting the class names replaces the whole list and keeps the class attribute in step with
    // it.
    a->SetClassNames("z");
    EXPECT_FALSE(a->IsClassSet("x"));
    EXPECT_EQ(a->GetAttribute("class"), "z");
    a->SetAttribute("id", "renamed");
    EXPECT_EQ(d->GetElementById("a"), nullptr);
    EXPECT_EQ(d->GetElementById("renamed"), a);
    a->SetAttribute("style", "height: 7px");
    m_context->Update();
    EXPECT_EQ(a->GetOffsetHeight(), 7);
    // The id, class and style attributes. The id stays first although it was rewritten, so
    // changing a value does not move its entry.
    ASSERT_EQ(a->GetAttributes().size(), 3u);
    EXPECT_EQ(a->GetAttributes()[0].first, "id");

    // Non-DOM children stay out of the markup and outlive inner RML changes.
    Element* extra = NewDiv();
    // Passing false adds a non-DOM child, which GetNumChildren leaves out unless given true.
    a->AppendChild(extra, false);
    extra->RemoveReference();
    EXPECT_EQ(a->GetNumChildren(), 1);
    EXPECT_EQ(a->GetNumChildren(true), 2);
    a->SetInnerRML("<em>new</em><em>two</em>");
    EXPECT_EQ(a->GetNumChildren(), 2);
    // Non-DOM children are stored after the others, so with two DOM children the extra one has
    // index 2.
    EXPECT_EQ(a->GetChild(2), extra);
    EXPECT_EQ(a->GetInnerRML(), "<em>new</em><em>two</em>");
    EXPECT_EQ(extra->GetParentNode(), a);

    EXPECT_TRUE(a->RemoveChild(a->GetChild(0)));
    // The document is not a child of this element, so nothing is removed and the call says so.
    EXPECT_FALSE(a->RemoveChild(d));
    EXPECT_EQ(a->GetInnerRML(), "<em>two</em>");
    // An element never becomes its own descendant.
    a->GetChild(0)->AppendChild(a);
    EXPECT_EQ(a->GetParentNode(), d);
}

TEST_F(RocketDocumentTest, CloneIsADeepCopyOutsideTheDocument) {
    ElementDocument* d = Load("<div id='a' class='k' style='height: 4px'><span id='s'>x</span></div>");
    Element* a = d->GetElementById("a");
    // Set from code and absent from the markup, so the copy can have it only if Clone carries over
    // state as well as attributes.
    a->SetPseudoClass("selected", true);
    Element* copy = a->Clone();
    EXPECT_EQ(copy->GetOwnerDocument(), nullptr);
    EXPECT_EQ(copy->GetParentNode(), nullptr);
    EXPECT_EQ(copy->GetInnerRML(), a->GetInnerRML());
    EXPECT_TRUE(copy->IsPseudoClassSet("selected"));
    // Changing the copy must leave the source as it was, which shows that the children were copied
    // and not shared.
    copy->SetInnerRML("changed");
    EXPECT_EQ(a->GetInnerRML(), "<span id=\"s\">x</span>");
    d->AppendChild(copy);
    copy->RemoveReference();
    m_context->Update();
    // Both elements now have the id "a", and the lookup returns the earlier one.
    EXPECT_EQ(d->GetElementById("a"), a);
    // The copy sits below the 4 pixels of the first element, spans the context's width of 800, and
    // got its height from the copied style attribute.
    EXPECT_EQ(Box(copy), "0,4,800,4");
}

TEST_F(RocketDocumentTest, UnloadedDocumentsGoAtTheNextUpdate) {
    ElementDocument* d = Load("<div/>");
    d->AddReference();  // the test's own, to watch it
    m_context->UnloadDocument(d);
    EXPECT_EQ(m_context->GetNumDocuments(), 0);
    EXPECT_EQ(m_context->GetNumUnloadedDocuments(), 1);
    // Three holders: this test, the reference LoadDocument returned, which m_loaded keeps, and the
    // context, which lets go at its next update.
    EXPECT_EQ(d->GetReferenceCount(), 3);
    m_context->Update();
    EXPECT_EQ(d->GetReferenceCount(), 2);
    // Leaves the reference that TearDown drops.
    d->RemoveReference();
}

// Does without the fixture because it has to run Initialise and Shutdown itself.
TEST(RocketKitTest, InitialiseContextsAndShutdown) {
    RocketLogSystem system;
    RocketRecordingRender render;
    // Before Initialise and without a renderer: no kit, no contexts.
    EXPECT_EQ(Rocket::Core::CreateContext("early", {10, 10}), nullptr);
    Rocket::Core::SetSystemInterface(&system);
    // A system interface alone is not enough. The same call succeeds once a renderer is set.
    EXPECT_FALSE(Rocket::Core::Initialise());
    Rocket::Core::SetRenderInterface(&render);
    ASSERT_TRUE(Rocket::Core::Initialise());
    // The one reference is the kit's own, so the count has to be back at 0 after Shutdown.
    EXPECT_EQ(system.GetReferenceCount(), 1);

    Rocket::Core::Context* a = Rocket::Core::CreateContext("menu", {10, 10});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Rocket::Core::CreateContext("menu", {20, 20}), nullptr);
    EXPECT_EQ(system.Count("Failed to create context 'menu', context already exists."), 1);
    // An empty name and a size with a zero side are both refused.
    EXPECT_EQ(Rocket::Core::CreateContext("", {20, 20}), nullptr);
    EXPECT_EQ(Rocket::Core::CreateContext("flat", {20, 0}), nullptr);
    Rocket::Core::Context* b = Rocket::Core::CreateContext("hud", {20, 20});
    ASSERT_NE(b, nullptr);
    // The reference from CreateContext was the last one, so dropping it removes the context and
    // leaves just "menu".
    b->RemoveReference();
    EXPECT_EQ(Rocket::Core::GetNumContexts(), 1);

    // A new interface takes the slot's reference from the old one.
    RocketRecordingRender other;
    Rocket::Core::SetRenderInterface(&other);
    EXPECT_EQ(render.GetReferenceCount(), 0);
    EXPECT_EQ(other.GetReferenceCount(), 1);

    Rocket::Core::Shutdown();
    EXPECT_EQ(system.GetReferenceCount(), 0);
    EXPECT_EQ(other.GetReferenceCount(), 0);
    EXPECT_EQ(Rocket::Core::GetNumContexts(), 0);
    EXPECT_FALSE(Rocket::Core::IsInitialised());
    (void)a;  // destroyed by Shutdown
}

TEST(RocketKitTest, ShutdownReportsLiveContexts) {
    RocketLogSystem system;
    RocketRecordingRender render;
    Rocket::Core::SetSystemInterface(&system);
    Rocket::Core::SetRenderInterface(&render);
    ASSERT_TRUE(Rocket::Core::Initialise());
    // The returned pointer is not kept, so nobody drops its reference and the context is still
    // alive at Shutdown.
    ASSERT_NE(Rocket::Core::CreateContext("left", {10, 10}), nullptr);
    // The kit's log goes through the system interface, which Shutdown releases last.
    Rocket::Core::Shutdown();
    EXPECT_EQ(system.Count("Context 'left' still active on shutdown."), 1);
}

}  // namespace
}  // namespace tavik::test
