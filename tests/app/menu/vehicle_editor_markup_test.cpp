// The vehicle editor's panels in the markup pass: what each writes, and that
// only a reload or a change renders.
#include "menu/vehicle_editor_markup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/menu/markup_pass_fixture.h"
#include "menu/rml_quad.h"
#include "menu/vehicle_editor_menu.h"
#include "menu/rml_quad_2d.h"
#include "support/harness.h"
#include "tavik/ui/markup_document.h"
#include "ui/markup_cache.h"

namespace tavik::test {
namespace {

namespace vem = vehicle_editor_markup;

// The label starts as "x", so a test can tell a prompt that was never written from one that was.
constexpr const char* kEditorPromptPage = "<rml><body><div id=\"abort\">A</div><div id=\"label\">x</div></body></rml>";
// The message, one ok pair and the yes and no pairs, all empty. The tests look these elements up
// by id, so the ids must match what the popup's render function writes to.
constexpr const char* kEditorPopupPage =
    "<rml><body><div id=\"message\"/><div id=\"ok_prompt\"/><div id=\"ok_button\"/><div id=\"yes_prompt\"/>"
    "<div id=\"yes_button\"/><div id=\"no_prompt\"/><div id=\"no_button\"/></body></rml>";
constexpr const char* kEditorDetailsPage =
    "<rml><body><div id=\"vehicle_make\"/><div id=\"vehicle_model\"/><div id=\"vehicle_name\"/>"
    "<div id=\"vehicle_loadout\"/></body></rml>";

// Ids count from 1: slot1_icon and slot1_text up to slot5_icon and slot5_text, while the arrays
// passed to the render call count from 0.
std::string EditorSlotsPage() {
    std::string rml = "<rml><body>";
    for (int k = 1; k <= 5; ++k)
        rml += "<div id=\"slot" + std::to_string(k) + "_icon\"/><div id=\"slot" + std::to_string(k) + "_text\"/>";
    return rml + "</body></rml>";
}

// Runs the panels' render functions against small pages held in memory. A panel made here gets a
// texture first and its document second, and is remembered in a member so that DisposeMarkupOwners
// can give both back.
class VehicleEditorMarkup : public MarkupPassFixture {
protected:
    void SetUp() override {
        MarkupPassFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before m_files is used.
        if (HasFatalFailure()) return;
        m_files.files["prompt.rml"] = kEditorPromptPage;
        m_files.files["bare_prompt.rml"] = "<rml><body><div id=\"label\"/></body></rml>";
        m_files.files["popup.rml"] = kEditorPopupPage;
        m_files.files["slots.rml"] = EditorSlotsPage();
        m_files.files["details.rml"] = kEditorDetailsPage;
    }
    // For each panel the document is disposed before its texture is released. The null checks are
    // needed because a test makes only the panels it uses.
    void DisposeMarkupOwners() override {
        for (RMLQuad* q : m_quads) {
            q->DisposeMarkup();
            Release(q->m_rmlTextureId);
        }
        if (m_popup) {
            m_popup->DisposeMarkup();
            Release(m_popup->m_rmlTextureId);
        }
        if (m_editor) {
            m_editor->m_closePrompt->DisposeMarkup();
            m_editor->m_messagePopup->DisposeMarkup();
            Release(m_editor->m_closePrompt->m_rmlTextureId);
            Release(m_editor->m_messagePopup->m_rmlTextureId);
        }
    }
    // An editor whose close prompt and popup have their documents and
    // textures; its other panels stay without.
    VehicleEditorMenu& Editor() {
        // The editor's prompt and popup load documents under these names, so the test pages must
        // be registered before InitializeMarkup runs.
        m_files.files["VehicleEditorPartClosePrompt.rml"] = kEditorPromptPage;
        m_files.files["vehicleeditorerror.rml"] = kEditorPopupPage;
        // An empty context and no Lua state are enough here, since only the markup pass is run and
        // never an update.
        m_editor = m_scope.New<VehicleEditorMenu>(m_scope, VehicleEditorContext{}, nullptr);
        RMLQuad& prompt = *m_editor->m_closePrompt;
        prompt.m_rmlTextureId = rml_quad::CreateTarget(*m_device, "prompt", 64, 32);
        prompt.InitializeMarkup(m_scope);
        RMLQuad2D& popup = *m_editor->m_messagePopup;
        popup.m_rmlTextureId = rml_quad::CreateTarget(*m_device, "popup", 64, 32);
        popup.InitializeMarkup(m_scope);
        return *m_editor;
    }
    RMLQuad& Quad(const char* document) {
        RMLQuad* q = m_scope.New<RMLQuad>(m_scope, document, "Setup", "Quad", 64, 32);
        q->m_rmlTextureId = rml_quad::CreateTarget(*m_device, "quad", 64, 32);
        q->InitializeMarkup(m_scope);
        // Without this entry the quad's document and texture would not be given back by
        // DisposeMarkupOwners.
        m_quads.push_back(q);
        return *q;
    }
    // Call it at most once in a test: m_popup remembers a single popup, and that one alone is
    // disposed.
    RMLQuad2D& Popup() {
        m_popup = m_scope.New<RMLQuad2D>(m_scope, "popup.rml", 64, 32);
        m_popup->m_rmlTextureId = rml_quad::CreateTarget(*m_device, "popup", 64, 32);
        m_popup->InitializeMarkup(m_scope);
        return *m_popup;
    }
    // A missing element gives "(none)", which keeps it apart from an element that exists but is
    // empty.
    static std::string EditorInner(MarkupDocument* d, const char* id) {
        MarkupElement* e = MarkupDocument::GetElementById(d, id);
        return e ? e->GetInnerRML() : "(none)";
    }
    // A missing element counts as not visible.
    static bool EditorVisible(MarkupDocument* d, const char* id) {
        MarkupElement* e = MarkupDocument::GetElementById(d, id);
        return e && e->IsVisible();
    }

    // The panels themselves are made in m_scope. These pointers serve the tests and the disposal.
    std::vector<RMLQuad*> m_quads;
    RMLQuad2D* m_popup = nullptr;
    VehicleEditorMenu* m_editor = nullptr;
    // One cache serves all passes of a test, so a repeated call with the same values can be
    // recognised as unchanged.
    MarkupCache m_cache;
};

TEST_F(VehicleEditorMarkup, TheClosePromptSavesOnTheRootAndGoesBackDeeper) {
    RMLQuad& q = Quad("prompt.rml");
    MarkupDocument* d = q.m_document.Get();
    bool rendered = false;
    // The last argument is the menu depth: 1 is the root page, 2 is one page deeper. Pass returns
    // the number of draws, while the function's own result says whether it rendered.
    u32 draws = Pass([&](Scope& s, MarkupDrawList& l) { rendered = vem::RenderClosePrompt(s, l, q, m_cache, 1); });
    EXPECT_TRUE(rendered);
    EXPECT_EQ(draws, 1u);
    // Inner RML comes back as markup, so the ampersand reads as an entity.
    EXPECT_EQ(EditorInner(d, "label"), "Save &amp; Close");
    EXPECT_TRUE(EditorVisible(d, "abort"));

    draws = Pass([&](Scope& s, MarkupDrawList& l) { rendered = vem::RenderClosePrompt(s, l, q, m_cache, 1); });
    EXPECT_FALSE(rendered) << "unchanged";
    EXPECT_EQ(draws, 0u);

    // One page deeper the label changes and the abort element is hidden, so the panel renders
    // again.
    Pass([&](Scope& s, MarkupDrawList& l) { rendered = vem::RenderClosePrompt(s, l, q, m_cache, 2); });
    EXPECT_TRUE(rendered);
    EXPECT_EQ(EditorInner(d, "label"), "Back");
    EXPECT_FALSE(EditorVisible(d, "abort"));
}

TEST_F(VehicleEditorMarkup, AClosePromptWithoutAbortIsReportedAndLeftAlone) {
    RMLQuad& q = Quad("bare_prompt.rml");
    ExpectAssertions expect;
    // Starts as true, so the false checked below must come from the call.
    bool rendered = true;
    Pass([&](Scope& s, MarkupDrawList& l) { rendered = vem::RenderClosePrompt(s, l, q, m_cache, 1); });
    EXPECT_TRUE(expect.Saw("e"));
    EXPECT_FALSE(rendered);
    // This page does have a label. It stays empty because the missing abort element stops the call
    // before any text is written.
    EXPECT_EQ(EditorInner(q.m_document.Get(), "label"), "");
}

TEST_F(VehicleEditorMarkup, ThePopupShowsThePromptsOfItsKind) {
    RMLQuad2D& q = Popup();
    // The name doubles as the popup's message, so the text differs from case to case and each one
    // has to render.
    struct Case {
        const char* name;
        bool ok, question;
        bool okVisible, yesVisible;
    };
    // With neither flag set the popup shows its message alone. The ok flag brings up the ok pair,
    // the question flag the yes and no pairs.
    const Case cases[] = {{"busy", false, false, false, false},
                          {"message", true, false, true, false},
                          {"question", false, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool rendered = false;
        const u32 draws = Pass(
            [&](Scope& s, MarkupDrawList& l) { rendered = vem::RenderPopup(s, l, q, m_cache, c.name, c.ok, c.question); });
        EXPECT_TRUE(rendered);
        EXPECT_EQ(draws, 1u);
        MarkupDocument* d = q.m_document.Get();
        EXPECT_EQ(EditorInner(d, "message"), c.name);
        EXPECT_EQ(EditorVisible(d, "ok_prompt"), c.okVisible);
        EXPECT_EQ(EditorVisible(d, "ok_button"), c.okVisible);
        for (const char* id : {"yes_prompt", "yes_button", "no_prompt", "no_button"})
            EXPECT_EQ(EditorVisible(d, id), c.yesVisible) << id;
    }
    // Repeats the last case of the loop with the same text and flags, so nothing may render or
    // draw.
    bool rendered = true;
    const u32 draws = Pass(
        [&](Scope& s, MarkupDrawList& l) { rendered = vem::RenderPopup(s, l, q, m_cache, "question", false, true); });
    EXPECT_FALSE(rendered);
    EXPECT_EQ(draws, 0u);
}

TEST_F(VehicleEditorMarkup, LoadoutSlotsWithoutAnIconHideItAndStillNameTheSlot) {
    RMLQuad& q = Quad("slots.rml");
    // An empty string and a null both mean no icon: indexes 1 and 3, which are slots 2 and 4 on
    // the page.
    const char* const icons[5] = {"boost.png", "", "shield.png", nullptr, "x.png"};
    const char* const names[5] = {"Boost", "Empty", "Shield", "None", "X"};
    bool rendered = false;
    Pass([&](Scope& s, MarkupDrawList& l) { rendered = vem::RenderLoadoutSlots(s, l, q, m_cache, icons, names); });
    EXPECT_TRUE(rendered);
    MarkupDocument* d = q.m_document.Get();
    // The icon is written as markup inside the element, with images/ put before the file name.
    EXPECT_NE(EditorInner(d, "slot1_icon").find("images/boost.png"), std::string::npos) << EditorInner(d, "slot1_icon");
    EXPECT_FALSE(EditorVisible(d, "slot2_icon"));
    EXPECT_FALSE(EditorVisible(d, "slot4_icon"));
    EXPECT_TRUE(EditorVisible(d, "slot3_icon"));
    EXPECT_EQ(EditorInner(d, "slot2_text"), "Empty");
    EXPECT_EQ(EditorInner(d, "slot5_text"), "X");

    Pass([&](Scope& s, MarkupDrawList& l) { rendered = vem::RenderLoadoutSlots(s, l, q, m_cache, icons, names); });
    EXPECT_FALSE(rendered) << "unchanged";
    // A reload renders again although nothing changed.
    q.m_reloadRequested = true;
    const u32 draws =
        Pass([&](Scope& s, MarkupDrawList& l) { rendered = vem::RenderLoadoutSlots(s, l, q, m_cache, icons, names); });
    EXPECT_TRUE(rendered);
    EXPECT_EQ(draws, 1u);
}

TEST_F(VehicleEditorMarkup, VehicleDetailsWriteTheirFourTextsAndRenderOnlyOnAChange) {
    RMLQuad& q = Quad("details.rml");
    // Each call adds its bool result, so this counts the passes that rendered.
    u32 renders = 0;
    auto pass = [&](const char* name) {
        Pass([&](Scope& s, MarkupDrawList& l) {
            renders += vem::RenderVehicleDetails(s, l, q, m_cache, "Korvo", "Viraze", name, "Sprint");
        });
    };
    pass("Mine");
    pass("Mine");
    pass("Mine");
    // The first of the three equal passes rendered and the other two did not.
    EXPECT_EQ(renders, 1u);
    // A change in one of the four texts is enough to render again, and the other three are still
    // in place afterwards.
    pass("Yours");
    EXPECT_EQ(renders, 2u);
    MarkupDocument* d = q.m_document.Get();
    EXPECT_EQ(EditorInner(d, "vehicle_make"), "Korvo");
    EXPECT_EQ(EditorInner(d, "vehicle_model"), "Viraze");
    EXPECT_EQ(EditorInner(d, "vehicle_name"), "Yours");
    EXPECT_EQ(EditorInner(d, "vehicle_loadout"), "Sprint");
}

// The editor's pass chooses the close prompt or the popup from the record.
TEST_F(VehicleEditorMarkup, TheEditorsPassDrawsThePromptOrThePopupTheRecordAsksFor) {
    VehicleEditorMenu& editor = Editor();
    MarkupDocument* prompt = editor.m_closePrompt->m_document.Get();
    MarkupDocument* popup = editor.m_messagePopup->m_document.Get();
    StackedMenuDef root;
    // Both entries point to the same page, because the cases vary only how many entries the pass
    // sees.
    const StackedMenuDef* stack[] = {&root, &root};
    struct Case {
        const char* name;
        bool active;
        EditorPopupKind kind;
        bool nameInput;
        u32 pages;
        u32 draws;
        const char* label;    // the close prompt's after the pass
        const char* message;  // the popup's after the pass
    };
    // The order matters: all cases run on one editor, and a panel that is not drawn keeps its
    // text. The label goes from "x" to the root text, holds while the name prompt is open although
    // two pages are stacked, turns to "Back" in the fifth case, and is still "Back" when only the
    // popup is drawn.
    const Case cases[] = {
        {"inactive: nothing", false, EditorPopupKind::None, false, 1, 0, "x", ""},
        {"root page", true, EditorPopupKind::None, false, 1, 1, "Save &amp; Close", ""},
        {"unchanged", true, EditorPopupKind::None, false, 1, 0, "Save &amp; Close", ""},
        {"name prompt open: the close prompt untouched", true, EditorPopupKind::None, true, 2, 0, "Save &amp; Close", ""},
        {"one page deeper", true, EditorPopupKind::None, false, 2, 1, "Back", ""},
        {"busy: the popup alone", true, EditorPopupKind::Busy, false, 1, 1, "Back", "Saving..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleEditorMenuVisual visual;
        visual.active = c.active;
        visual.popupKind = c.kind;
        visual.nameInputActive = c.nameInput;
        // Shows the pass the first one or two entries of the stack, which decides between the root
        // label and "Back".
        visual.stackedMenu.menuStack = ArrayView<const StackedMenuDef* const>(stack, c.pages);
        std::snprintf(visual.message, sizeof visual.message, "%s", c.kind == EditorPopupKind::Busy ? "Saving..." : "");
        EXPECT_EQ(Pass([&](Scope& s, MarkupDrawList& l) { editor.RenderMarkup(s, l, visual); }), c.draws);
        EXPECT_EQ(EditorInner(prompt, "label"), c.label);
        EXPECT_EQ(EditorInner(popup, "message"), c.message);
    }
    // The last case left the busy popup up, which offers the player nothing to press.
    EXPECT_FALSE(EditorVisible(popup, "ok_prompt"));
    EXPECT_FALSE(EditorVisible(popup, "yes_prompt"));
}

}  // namespace
}  // namespace tavik::test
