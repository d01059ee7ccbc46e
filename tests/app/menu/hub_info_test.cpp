// The info page: which panel each transition slides out and in, the frame's
// records, its graphics and drawing over the menu renderer on the Direct3D
// 11 stand-in, and the look and documents from the scripts.
#include "menu/hub_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu/markup_pass_fixture.h"
#include "app/menu/menu_time.h"
#include "app/render/menu_frame_fixture.h"
#include "lua/lua_support.h"
#include "render/menu_renderer.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/ui/markup_draw_list.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Offsets and lengths that tell every transition apart.
HubInfoAnimation DistinctAnimation() {
    HubInfoAnimation a;
    a.upOutOffset = 1;
    a.upInOffset = 2;
    a.downOutOffset = -3;
    a.downInOffset = -4;
    a.rightOffset = 5;
    a.leftOffset = -6;
    a.verticalOutTime = 0.1f;
    a.horizontalOutTime = 0.2f;
    a.verticalInTime = 0.3f;
    a.horizontalInTime = 0.4f;
    return a;
}

// A page of the documents from HubMenu.GetInfoRMLs, its look set by hand.
class HubInfoPage : public LuaFixture {
protected:
    // The script types are registered before any page is built, as the page reads its scripts
    // already in its constructor.
    HubInfoPage() { RegisterGameLuaTypes(L); }
    // documents is Lua source for the table that GetInfoRMLs returns. Each call replaces HubMenu
    // before the page is built, so one test can make several pages with different documents.
    HubInfo& Page(const char* documents = "{ 'a.rml', 'b.rml', 'a.rml', 'c.rml' }") {
        Run((std::string("HubMenu = { GetInfoRMLs = function() return ") + documents + " end }").c_str());
        HubInfo* page = m_scope.Get().New<HubInfo>(m_scope.Get(), state.get());
        page->m_look.animation = DistinctAnimation();
        return *page;
    }
    // A reference to the live animation; a test that needs an earlier state has to copy it.
    static const HubAnimation& Of(const HubInfo& page, u32 i) { return *page.m_items[i]->m_animation; }

    HeapScope m_scope{1 << 20};
    HeapScope m_frame{1 << 20};
};

// Duplicate names show the first item, every time.
TEST_F(HubInfoPage, ItemsPerNameAndTheFirstOfTwoEqualNamesIsShown) {
    HubInfo& page = Page();
    // Equal names are not merged: the second "a.rml" keeps an item of its own at index 2, though
    // no lookup by name reaches it.
    ASSERT_EQ(page.m_count, 4u);
    EXPECT_EQ(page.m_items[3]->m_rml, "c.rml");
    EXPECT_EQ(page.m_items[0]->m_width, 800u);
    EXPECT_EQ(page.m_items[0]->m_height, 500u);
    EXPECT_EQ(page.m_selected, -1);
    // The second round starts with item 0 already shown. A search that went on from the current
    // item would then pick item 2.
    for (int twice = 0; twice < 2; ++twice) {
        page.ShowItemUp("a.rml");
        EXPECT_EQ(page.m_selected, 0);
        EXPECT_EQ(Of(page, 2).alpha, 0.0f);
        EXPECT_EQ(Of(page, 2).endAlpha, 0.0f) << "never slides in";
    }
    page.Select("c.rml");
    EXPECT_EQ(page.m_selected, 3);
    // A name that is not found also clears the selection, so item 3 does not stay selected.
    page.Select("C.rml");
    EXPECT_EQ(page.m_selected, -1) << "names compare exactly";
}

// Per transition: where the leaving panel goes and where the arriving one
// comes from, over which lengths.
TEST_F(HubInfoPage, EachTransitionSlidesTheShownPanelOutAndTheNamedOneIn) {
    // The in offsets are named after the side a panel comes from. Going up, the old panel leaves
    // to upOutOffset, 1, and the new one starts at downInOffset, -4; going down uses -3 and 2.
    // Sideways, one pair serves both ways: towards the left, the panel leaves to -6 and the new
    // one comes from 5.
    const struct {
        const char* name;
        void (*show)(HubInfo&, const char*);
        float outX, outY, outTime;
        float inX, inY, inTime;
    } cases[] = {
        {"up", [](HubInfo& p, const char* n) { p.ShowItemUp(n); }, 0, 1, 0.1f, 0, -4, 0.3f},
        {"down", [](HubInfo& p, const char* n) { p.ShowItemDown(n); }, 0, -3, 0.1f, 0, 2, 0.3f},
        {"towards the left", [](HubInfo& p, const char* n) { p.ShowItemSideways(n, true); }, -6, 0, 0.2f, 5, 0, 0.4f},
        {"towards the right", [](HubInfo& p, const char* n) { p.ShowItemSideways(n, false); }, 5, 0, 0.2f, -6, 0,
         0.4f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HubInfo& page = Page();
        page.ShowItemUp("b.rml");
        // 0.15 s is half of verticalInTime, 0.3 s, so the panel is caught at a position and alpha
        // strictly between its ends.
        page.Update(m_frame.Get(), MenuDt(0.15f), *m_frame.Get().New<HubInfoVisual>());  // half way in
        // Copied, because the transition below overwrites the animation with a new start and end.
        const HubAnimation before = Of(page, 1);
        ASSERT_GT(before.alpha, 0.0f);
        ASSERT_LT(before.alpha, 1.0f);

        c.show(page, "c.rml");
        EXPECT_EQ(page.m_selected, 3);
        const HubAnimation& out = Of(page, 1);
        // The outgoing slide has to start from the current position and alpha. Starting from the
        // resting place would make a panel jump when it is interrupted half way in.
        EXPECT_EQ(out.startPosition.y, before.position.y) << "goes on from where it is";
        EXPECT_EQ(out.startAlpha, before.alpha);
        EXPECT_EQ(out.endPosition.x, c.outX);
        EXPECT_EQ(out.endPosition.y, c.outY);
        EXPECT_EQ(out.endAlpha, 0.0f);
        EXPECT_EQ(out.duration, c.outTime);
        // The arriving panel is put at its start offset at once, with alpha 0, before any update
        // has run.
        const HubAnimation& in = Of(page, 3);
        EXPECT_EQ(in.position.x, c.inX);
        EXPECT_EQ(in.position.y, c.inY);
        EXPECT_EQ(in.alpha, 0.0f);
        EXPECT_EQ(in.endPosition.x, 0.0f);
        EXPECT_EQ(in.endPosition.y, 0.0f);
        EXPECT_EQ(in.endAlpha, 1.0f);
        EXPECT_EQ(in.duration, c.inTime);
    }
}

TEST_F(HubInfoPage, TheShownNameAgainRestartsItAndAnUnknownNameOnlySlidesOut) {
    HubInfo& page = Page();
    page.ShowItemSideways("b.rml", false);
    // 1 s is longer than the 0.4 s slide, so the panel is at rest and fully visible before the
    // name is shown again.
    page.Update(m_frame.Get(), MenuDt(1.0f), *m_frame.Get().New<HubInfoVisual>());
    ASSERT_EQ(Of(page, 1).alpha, 1.0f);

    page.ShowItemSideways("b.rml", false);
    EXPECT_EQ(page.m_selected, 1);
    // The shown panel is both the leaving and the arriving one here, and arriving wins: it ends
    // with alpha 1 and not 0.
    EXPECT_EQ(Of(page, 1).position.x, -6.0f) << "back at its start offset";
    EXPECT_EQ(Of(page, 1).alpha, 0.0f);
    EXPECT_EQ(Of(page, 1).endAlpha, 1.0f);

    page.Update(m_frame.Get(), MenuDt(1.0f), *m_frame.Get().New<HubInfoVisual>());
    page.ShowItemDown("missing.rml");
    EXPECT_EQ(page.m_selected, -1);
    EXPECT_EQ(Of(page, 1).endAlpha, 0.0f) << "the old panel still leaves";
    // None of the other panels may be brought in as a substitute for the unknown name.
    for (u32 i : {0u, 2u, 3u}) EXPECT_EQ(Of(page, i).endAlpha, 0.0f) << i;
    // With the selection at -1 there is no panel to slide out, and the arriving one must still be
    // found.
    page.ShowItemUp("a.rml");
    EXPECT_EQ(page.m_selected, 0) << "from nothing shown";
}

// A record per visible panel, in item order, only the shown one selected;
// a panel that has left gives none.
TEST_F(HubInfoPage, TheFrameHoldsTheLeavingAndTheArrivingPanel) {
    HubInfo& page = Page();
    page.m_look.quad = {-1, 2, 1, -2};
    page.m_look.setup.radiusBase = 7.0f;
    page.m_look.selectedGlow.emissive = 3.0f;
    page.ShowItemUp("c.rml");
    HubInfoVisual visual;
    page.Update(m_frame.Get(), MenuDt(1.0f), visual);
    page.ShowItemUp("a.rml");

    // 0.05 s is half of verticalOutTime, 0.1 s, so c.rml is still visible while a.rml is on its
    // way in.
    page.Update(m_frame.Get(), MenuDt(0.05f), visual);
    EXPECT_TRUE(visual.visible);
    EXPECT_EQ(visual.setup.radiusBase, 7.0f);
    EXPECT_EQ(visual.selectedGlow.emissive, 3.0f);
    // a.rml is item 0 and c.rml item 3, so the arriving panel comes first although it was shown
    // last.
    ASSERT_EQ(visual.quads.Size(), 2u);
    EXPECT_TRUE(visual.quads[0].selected) << "a.rml, arriving";
    EXPECT_FALSE(visual.quads[1].selected) << "c.rml, leaving";
    EXPECT_EQ(visual.quads[0].material, HubInfo::kNoMaterial) << "no graphics yet";
    EXPECT_EQ(visual.quads[1].radiusOffset, 0.0f);
    const MenuRendererQuad& q = visual.quads[1].quads[0];
    const HubAnimation& leaving = Of(page, 3);
    // The quad's corner is the look's quad plus the animated position: x from -1 and y from 2.
    EXPECT_EQ(q.x0, leaving.position.x - 1.0f) << "no shift of its own";
    EXPECT_EQ(q.y0, leaving.position.y + 2.0f);

    // Both slides have ended by now. The panel that left has alpha 0 and drops out of the records.
    page.Update(m_frame.Get(), MenuDt(1.0f), visual);
    ASSERT_EQ(visual.quads.Size(), 1u);
    EXPECT_TRUE(visual.quads[0].selected);
}

TEST_F(HubInfoPage, WithoutDocumentsEveryStepDoesNothing) {
    // An empty table and no table at all must both give a page with no items, whose steps neither
    // index an item nor fail.
    for (const char* documents : {"{}", "nil"}) {
        SCOPED_TRACE(documents);
        HubInfo& page = Page(documents);
        EXPECT_EQ(page.m_count, 0u);
        page.ShowItemUp("a.rml");
        page.ShowItemSideways("a.rml", true);
        EXPECT_EQ(page.m_selected, -1);
        HubInfoVisual visual;
        page.Update(m_frame.Get(), MenuDt(0.1f), visual);
        // Visibility belongs to the page and not to its panels, so it is reported even with
        // nothing to draw.
        EXPECT_TRUE(visual.visible);
        EXPECT_EQ(visual.quads.Size(), 0u);
        page.DisposeMarkup();
    }
}

// The page's look comes through the panels' reload with its own function
// names (here the sample script's); every document reloads at the next
// markup pass.
TEST_F(HubInfoPage, ALuaReloadReadsTheLookAndRequestsEveryDocument) {
    HubInfo& page = Page("{ 'a.rml', 'b.rml' }");
    // Run after the page has taken its two documents, so the reload below reads the sample's look
    // while the items stay those of the page.
    Run(ReadFile(TAVIK_SAMPLE_DATA "/game/hub.lua").c_str());
    // Wraps the two look functions so that each call is logged with its argument before it is
    // passed on. The log shows the order, that each runs once, and that the first is called
    // without an argument and the second with 0.
    Run(R"(
        calls = {}
        for _, name in ipairs({ 'CurvedMenuSetup', 'LevelSelectQuad' }) do
            local f = HubMenu[name]
            HubMenu[name] = function(a) calls[#calls + 1] = name .. '(' .. tostring(a) .. ')' return f(a) end
        end
    )");
    page.ReloadLuaData(*state);
    EXPECT_EQ(JoinLuaStrings(L, "calls"), "CurvedMenuSetup(nil) LevelSelectQuad(0)");
    EXPECT_EQ(page.m_look.setup.radiusBase, 4.0f);
    EXPECT_EQ(page.m_look.quad.x, -1.0f);
    EXPECT_EQ(page.m_look.selectedGlow.emissive, 1.0f);
    EXPECT_EQ(page.m_look.animation.verticalInTime, 0.35f);
    for (u32 i = 0; i < page.m_count; ++i) EXPECT_TRUE(page.m_items[i]->m_reloadRequested) << i;
    EXPECT_EQ(errors.Calls(), 0);
}

// ---- Graphics and drawing --------------------------------------------------------

constexpr u16 kInfoBackground = 40, kInfoClouds = 41;
// Byte offsets in the sample "cb_hologram" of the edge-glow technique.
constexpr u32 kInfoEmissive = 16, kInfoEdgeGlow = 32;

// Graphics tests on one page with two documents. SetUp leaves the textures out, so that a test can
// choose between GiveTextures and the refused set-up.
class HubInfoGraphics : public MenuFrameFixture {
protected:
    void SetUp() override {
        MenuFrameFixture::SetUp();
        // A fatal failure in the base returns only from the base's SetUp, so it has to be checked
        // here before going on without a working device.
        if (HasFatalFailure()) return;
        m_lua = std::make_unique<LuaState>(nullptr, &m_handler);
        RegisterGameLuaTypes(m_lua->L);
        ASSERT_TRUE(LuaDoString(*m_lua, "HubMenu = { GetInfoRMLs = function() return { 'a.rml', 'b.rml' } end }", "t"));
        m_storage[0].m_data = TextureFactory::DataOf(TextureId(kInfoBackground));
        m_storage[1].m_data = TextureFactory::DataOf(TextureId(kInfoClouds));
        m_page = GetScope().New<HubInfo>(GetScope(), m_lua.get());
    }
    void DisposeOwnGraphics() override {
        // Disposal also runs when SetUp stopped early, and then there is no page yet.
        if (m_page) m_page->ReleaseGraphics(*m_device);
    }
    void GiveTextures() {
        m_page->m_background = TextureAsset(&m_storage[0]);
        m_page->m_clouds = TextureAsset(&m_storage[1]);
    }

    ErrorAnswers m_errors;
    // Declared before m_lua and therefore destroyed after it, as the Lua state holds a pointer to
    // this handler.
    LuaErrorHandler m_handler{&m_errors, &ErrorAnswers::OnError};
    std::unique_ptr<LuaState> m_lua;
    AssetStorage m_storage[2];
    HubInfo* m_page = nullptr;
};

TEST_F(HubInfoGraphics, EachItemGetsItsTargetAndMaterialAndTheReleaseGivesThemBack) {
    GiveTextures();
    m_page->InitializeGraphics(GetScope(), *m_device, *m_menu);
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TextureId texture = m_page->m_items[i]->m_texture.Get();
        ASSERT_TRUE(texture.IsValid());
        const gx::TextureInfo info = m_device->GetTextureInfo(texture);
        EXPECT_STREQ(info.name, "HubInfoItemRML");
        EXPECT_EQ(info.width, 800u);
        EXPECT_EQ(info.height, 500u);
        EXPECT_EQ(Items(m_page->m_resourceLists[i].Get()), (std::vector<u16>{kInfoBackground, kInfoClouds, 0}));
        EXPECT_NE(m_page->m_materials[i], HubInfo::kNoMaterial);
    }
    // Each item draws its own texture, so the two must not share a material.
    EXPECT_NE(m_page->m_materials[0], m_page->m_materials[1]);

    m_page->ReleaseGraphics(*m_device);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_FALSE(m_page->m_items[i]->m_texture.Get().IsValid());
        EXPECT_FALSE(m_page->m_resourceLists[i].Get().IsValid());
        EXPECT_EQ(m_page->m_materials[i], HubInfo::kNoMaterial);
    }
}

// GiveTextures is left out on purpose: both handles are empty and the set-up must stop before it
// makes any device object.
TEST_F(HubInfoGraphics, WithoutItsTexturesThePageMakesNothing) {
    const u32 before = m_device->NumLiveIds();
    ExpectAssertions expect;
    m_page->InitializeGraphics(GetScope(), *m_device, *m_menu);
    EXPECT_TRUE(expect.Saw("m_background && m_clouds"));
    EXPECT_EQ(m_device->NumLiveIds(), before);
}

// Every record is drawn, the shown panel with the selected glow, the other
// with the unselected one; a hidden record draws nothing.
TEST_F(HubInfoGraphics, EveryRecordIsDrawnWithTheGlowOfItsSelection) {
    GiveTextures();
    m_page->InitializeGraphics(GetScope(), *m_device, *m_menu);
    m_page->m_look.selectedGlow.emissive = 3.0f;
    m_page->m_look.selectedGlow.edgeGlow = {1, 1, 1, 1};
    m_page->m_look.unselectedGlow.emissive = 0.5f;
    m_page->m_look.unselectedGlow.edgeGlow = {2, 2, 2, 2};
    m_page->m_look.quad = {-1, 1, 1, -1};
    m_page->m_look.setup.radiusBase = 4.0f;
    m_page->m_look.setup.curveSegmentSize = 0.5f;
    // Both lengths are 1 s, so after the 0.5 s step below b.rml is half way out and a.rml half way
    // in, which gives two records to draw.
    m_page->m_look.animation.verticalOutTime = m_page->m_look.animation.verticalInTime = 1.0f;
    m_page->ShowItemUp("b.rml");
    HubInfoVisual visual;
    m_page->Update(GetScope(), MenuDt(1.0f), visual);
    m_page->ShowItemUp("a.rml");
    m_page->Update(GetScope(), MenuDt(0.5f), visual);
    ASSERT_EQ(visual.quads.Size(), 2u);

    // The records stay in place and only the flag changes, so it must be the flag that stops the
    // drawing.
    visual.visible = false;
    const size_t before = m_ring->m_batches.size();
    m_page->RenderGraphics(visual, *m_menu);
    EXPECT_EQ(m_ring->m_batches.size(), before);
    visual.visible = true;
    m_page->RenderGraphics(visual, *m_menu);
    EXPECT_EQ(m_ring->m_batches.size(), before + 2);
    // Materials go by item and not by record or selection: index 0 is a.rml, now shown, and index
    // 1 is b.rml, on its way out.
    const s32 shown = s32(m_page->m_materials[0]), leaving = s32(m_page->m_materials[1]);
    EXPECT_EQ(Constants(shown, kInfoEmissive, 1), std::vector<float>{3.0f});
    EXPECT_EQ(Constants(shown, kInfoEdgeGlow, 4), (std::vector<float>{1, 1, 1, 1}));
    EXPECT_EQ(Constants(leaving, kInfoEmissive, 1), std::vector<float>{0.5f});
    EXPECT_EQ(Constants(leaving, kInfoEdgeGlow, 4), (std::vector<float>{2, 2, 2, 2}));
}

// ---- Markup ------------------------------------------------------------------------

class HubInfoMarkup : public MarkupPassFixture {
protected:
    void DisposeMarkupOwners() override {
        if (!m_page) return;
        // The documents are disposed before the targets they render into are released. The test
        // may have disposed them already, so a second call has to do nothing.
        m_page->DisposeMarkup();
        for (HubInfoItem* item : m_page->Items()) Release(item->m_texture);
    }

    ErrorAnswers m_errors;
    LuaErrorHandler m_handler{&m_errors, &ErrorAnswers::OnError};
    HubInfo* m_page = nullptr;
};

// Documents render while the page is shown, once after loading and once
// after a Lua reload.
TEST_F(HubInfoMarkup, DocumentsRenderWhileVisibleOnlyWhenTheyChanged) {
    LuaState lua(nullptr, &m_handler);
    RegisterGameLuaTypes(lua.L);
    // The same document twice still makes two items with a target each, which is why a full pass
    // counts 2.
    ASSERT_TRUE(LuaDoString(lua, "HubMenu = { GetInfoRMLs = function() return { 'page.rml', 'page.rml' } end }", "t"));
    m_page = m_scope.New<HubInfo>(m_scope, &lua);
    // The targets are made by hand and not by InitializeGraphics, so no menu renderer is needed;
    // in return the fixture has to release them.
    for (HubInfoItem* item : m_page->Items()) item->m_texture = rml_quad::CreateTarget(*m_device, "HubInfoItemRML", 64, 32);
    m_page->InitializeMarkup(m_scope);
    const auto pass = [&](const HubInfoVisual& visual) {
        return Pass([&](Scope& s, MarkupDrawList& l) { m_page->RenderMarkup(s, l, visual); });
    };
    HubInfoVisual hidden, shown;
    shown.visible = true;
    // A pass while the page is hidden renders nothing and must not use up the pending render
    // either: the shown pass after it still counts 2.
    EXPECT_EQ(pass(hidden), 0u);
    EXPECT_EQ(pass(shown), 2u);
    EXPECT_EQ(pass(shown), 0u);
    {
        ExpectAssertions expect;  // the look's functions are missing
        // Reading the look fails with this script, yet the documents must still be marked for a
        // reload, which the next pass shows.
        m_page->ReloadLuaData(lua);
    }
    EXPECT_EQ(pass(shown), 2u);
    m_page->DisposeMarkup();
    for (HubInfoItem* item : m_page->Items()) EXPECT_EQ(item->Document(), nullptr);
}

}  // namespace
}  // namespace tavik::test
