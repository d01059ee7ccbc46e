// The hub's panels: the slide-and-fade, an item's one-quad record, when an
// item renders its document, its developer window, the look read from the
// scripts and the drawing of one record.
#include "menu/hub_panel.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/render/menu_frame_fixture.h"
#include "app/menu/markup_pass_fixture.h"
#include "app/menu/menu_time.h"
#include "gameplay/frame_time_sample.h"
#include "lua/lua_support.h"
#include "render/menu_renderer.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/hash.h"

namespace tavik::test {
namespace {

// Compares x, y and alpha; z is left out, so a wrong depth would not show here.
void ExpectAt(const HubAnimation& a, float x, float y, float alpha) {
    EXPECT_FLOAT_EQ(a.position.x, x);
    EXPECT_FLOAT_EQ(a.position.y, y);
    EXPECT_FLOAT_EQ(a.alpha, alpha);
}

// ---- The slide-and-fade -----------------------------------------------------------

TEST(HubAnimation, StartsZeroFilledWithALengthOfOneSecond) {
    // Since the end opacity is zero too, an animation that was never started stays invisible
    // however long it is updated.
    LocalScope<1024> scope("animation");
    const HubAnimation* a = scope.Get().New<HubAnimation>();
    ExpectAt(*a, 0, 0, 0);
    EXPECT_EQ(a->endAlpha, 0.0f);
    EXPECT_EQ(a->time, 0.0f);
    EXPECT_EQ(a->duration, 1.0f);
}

// Halfway, t is 0.5 and the eased value (3 - 1) * 0.25 is 0.5, which gives x = 2, y = 5 and half
// opacity. The steps 0.25, 0.125 and 0.125 add up to 0.5 without rounding, so the end can be
// compared exactly.
TEST(HubAnimation, ASlideInStartsInvisibleAndArrivesExactlyAtItsEnd) {
    HubAnimation a;
    a.SlideIn({0, 10, 0}, {4, 0, 0}, 0.5f);
    ExpectAt(a, 0, 10, 0);
    a.Update(MenuDt(0.0f));
    ExpectAt(a, 0, 10, 0);  // the frame it starts
    a.Update(MenuDt(0.25f));
    ExpectAt(a, 2, 5, 0.5f);  // smoothstep's middle
    a.Update(MenuDt(0.125f));
    EXPECT_FLOAT_EQ(a.alpha, 0.84375f);  // (3 - 2t) t^2 at t = 3/4
    a.Update(MenuDt(0.125f));
    ExpectAt(a, 4, 0, 1);
    EXPECT_EQ(a.time, a.duration);
    a.Update(MenuDt(1.0f));
    ExpectAt(a, 4, 0, 1);
    EXPECT_EQ(a.time, 0.5f) << "time stops at the length";
}

// The slide out starts from the current place and opacity, not from the end of the slide in.
// Halfway through its two seconds y is 5 + (-15) * 0.5 = -2.5 and alpha is 0.25.
TEST(HubAnimation, ASlideOutMidwayGoesOnFromWhereThePanelIs) {
    HubAnimation a;
    a.SlideIn({0, 10, 0}, {0, 0, 0}, 1.0f);
    a.Update(MenuDt(0.5f));
    a.SlideOut({0, -10, 0}, 2.0f);
    // A step of no time shows that changing direction makes no jump.
    a.Update(MenuDt(0.0f));
    ExpectAt(a, 0, 5, 0.5f);
    a.Update(MenuDt(1.0f));
    ExpectAt(a, 0, -2.5f, 0.25f);
    a.Update(MenuDt(1.0f));
    ExpectAt(a, 0, -10, 0);
}

// A look the scripts failed to give has no lengths: the slide is over at once.
TEST(HubAnimation, ALengthOfZeroOrLessFinishesAtOnce) {
    for (float length : {0.0f, -1.0f}) {
        SCOPED_TRACE(length);
        HubAnimation a;
        a.SlideIn({0, 10, 0}, {3, 0, 0}, length);
        // The hardest case for a zero length: time and length are both 0, so a plain division
        // would give 0 / 0. The slide must end without waiting for time to pass.
        a.Update(MenuDt(0.0f));
        ExpectAt(a, 3, 0, 1);
        a.SlideOut({0, 0, 0}, length);
        a.Update(MenuDt(0.016f));
        ExpectAt(a, 0, 0, 0);
    }
}

// ---- The draw record of an item ---------------------------------------------------

TEST(HubPanelQuads, OnlyItemsWithOpacityCountAndTheirQuadIsWhiteAtThatOpacity) {
    LocalScope<8192> scope("quads");
    std::vector<HubInfoItem*> items;
    for (const char* name : {"a.rml", "b.rml", "c.rml"}) items.push_back(scope.Get().New<HubInfoItem>(scope.Get(), 8, 8, name));
    const ArrayView<HubInfoItem* const> view(items.data(), 3);
    // UpdateAnimations steps the items and returns how many have opacity afterwards, so an item
    // counts by its new alpha and not by whether it is moving.
    EXPECT_EQ(hub_panel::UpdateAnimations(view, MenuDt(0.1f)), 0u) << "all at 0";
    items[0]->m_animation->SlideIn({0, 0, 0}, {0, 0, 0}, 1.0f);
    // Equal start and end give a constant half opacity without a slide. This is the one item
    // counted in the next step; half a second later the first has faded in far enough to make two.
    items[1]->m_animation->endAlpha = items[1]->m_animation->startAlpha = 0.5f;
    EXPECT_EQ(hub_panel::UpdateAnimations(view, MenuDt(0.0f)), 1u) << "a slide-in's first frame is at 0";
    EXPECT_EQ(hub_panel::UpdateAnimations(view, MenuDt(0.5f)), 2u);

    HubAnimation a;
    a.position = {1, 2, 3};
    struct Case {
        float alpha;
        u32 colour;
    };
    // Opacity becomes the top byte by cutting off the fraction: 0.5 * 255 = 127.5 gives 0x7F, and
    // 0.999 * 255 = 254.7 gives 0xFE. The other three bytes stay at full white.
    for (const Case& c : {Case{1.0f, 0xFFFFFFFFu}, Case{0.5f, 0x7FFFFFFFu}, Case{0.999f, 0xFEFFFFFFu}}) {
        a.alpha = c.alpha;
        const ArrayView<MenuRendererQuad> q = hub_panel::ItemQuad(scope.Get(), a, {-1, -2, 3, 4}, {10, 20, 30});
        ASSERT_EQ(q.Size(), 1u);
        EXPECT_EQ(q[0].colour, c.colour) << c.alpha;
        // The corners equal the sum of the quad's corner, the animation's position and the last
        // argument: x0 = -1 + 1 + 10 = 10 and y1 = 4 + 2 + 20 = 26.
        EXPECT_EQ(q[0].x0, 10.0f);
        EXPECT_EQ(q[0].y0, 20.0f);
        EXPECT_EQ(q[0].x1, 14.0f);
        EXPECT_EQ(q[0].y1, 26.0f);
        EXPECT_EQ(q[0].u0, 0.0f);
        // v falls from 1 to 0 while y rises, so the texture's v = 0 edge lies on the side of the
        // larger y.
        EXPECT_EQ(q[0].v0, 1.0f);
        EXPECT_EQ(q[0].u1, 1.0f);
        EXPECT_EQ(q[0].v1, 0.0f);
    }
}

// ---- An item's document -----------------------------------------------------------

class HubInfoItemMarkup : public MarkupPassFixture {
protected:
    // The items live in the scope, but their markup and target texture must be given back by hand,
    // the markup first. It also runs for items that never had markup, so DisposeMarkup has to
    // accept those.
    void DisposeMarkupOwners() override {
        for (HubInfoItem* item : m_items) {
            item->DisposeMarkup();
            Release(item->m_texture);
        }
    }
    // Makes the render target itself, at the item's own size. With markup false the item has a
    // texture but no context, which is the state the failing reload needs.
    HubInfoItem& Item(bool markup = true) {
        HubInfoItem* item = m_scope.New<HubInfoItem>(m_scope, 64u, 32u, "page.rml");
        item->m_texture = rml_quad::CreateTarget(*m_device, "HubInfoItemRML", 64, 32);
        if (markup) item->InitializeMarkup(m_scope);
        m_items.push_back(item);
        return *item;
    }
    // Runs one markup pass with this item alone, so the result is 1 when the item rendered and 0
    // when it did not.
    u32 Pass(HubInfoItem& item) {
        return MarkupPassFixture::Pass([&](Scope& s, MarkupDrawList& l) { item.RenderMarkup(s, l); });
    }

    std::vector<HubInfoItem*> m_items;
};

TEST_F(HubInfoItemMarkup, RendersOnceAfterLoadingAndOnceMoreAfterAReloadRequest) {
    HubInfoItem& item = Item();
    EXPECT_EQ(Pass(item), 1u);
    EXPECT_EQ(Pass(item), 0u) << "nothing changed";

    // New text under the same name, so finding "two" proves that the file was read again and not
    // just drawn again.
    m_files.files["page.rml"] = "<rml><body><div id=\"t\">two</div></body></rml>";
    item.m_reloadRequested = true;
    EXPECT_EQ(Pass(item), 1u);
    EXPECT_FALSE(item.m_reloadRequested);
    // Looked up after the reload, since the element belongs to the document that the reload
    // loaded.
    MarkupElement* e = MarkupDocument::GetElementById(item.Document(), "t");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->GetInnerRML()), "two");
    EXPECT_EQ(Pass(item), 0u);

    item.m_needsRender = true;  // what an owner's callback does after a change
    EXPECT_EQ(Pass(item), 1u);
}

TEST_F(HubInfoItemMarkup, DisposeWithoutMarkupDoesNothingAndAReloadWithoutAContextIsReported) {
    HubInfoItem& item = Item(false);
    item.DisposeMarkup();
    EXPECT_EQ(item.m_context, nullptr);
    // The request can't be carried out without a context, so the pass must report it and render
    // nothing.
    item.m_reloadRequested = true;
    ExpectAssertions expect;
    EXPECT_EQ(Pass(item), 0u);
    EXPECT_TRUE(expect.Saw("m_context && &doc"));
}

TEST(HubInfoItemWindow, NameCategoriesFlagsAndDetails) {
    LocalScope<4096> scope("item window");
    HubInfoItem item(scope.Get(), 8, 8, "home_a.rml");
    ImGuiHubInfoItemWindow& w = *item.m_window;
    EXPECT_STREQ(w.GetName(), "HubInfoItem home_a.rml");
    EXPECT_STREQ(w.GetCategory(0), "Game");
    EXPECT_STREQ(w.GetCategory(1), "Menu");
    EXPECT_STREQ(w.GetCategory(2), "HubInfoItem");
    // Null ends the category list.
    EXPECT_EQ(w.GetCategory(3), nullptr);
    EXPECT_EQ(w.GetWindowFlags(), 64);
    EXPECT_EQ(w.m_item, &item);

    ImGuiHeadless gui;
    std::string text;
    gui.Frame([&] {
        ImGui::Begin(w.GetName());
        // Logging turns what the window draws into text. The buffer must be copied before
        // LogFinish, which clears it.
        ImGui::LogToBuffer();
        w.Draw();
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
    });
    EXPECT_EQ(text, "HubMenuInfo details") << "no texture: no viewer";
}

// ---- The look from the scripts ----------------------------------------------------

class HubPanelLookLua : public LuaFixture {
protected:
    // The script types must be registered before a Lua table can be read into the look's structs.
    HubPanelLookLua() { RegisterGameLuaTypes(L); }
};

TEST_F(HubPanelLookLua, FiveCallsInOrderIntoTheLook) {
    // Each function records its name and argument before it returns its table, so the log shows
    // the order as well as the arguments. A missing argument is logged as nil, as for Curve. The
    // fields of the curve and of the animation all differ, so a value read into the wrong one can
    // be noticed.
    Run(R"(
        calls = {}
        local function Log(name, arg) calls[#calls + 1] = name .. '(' .. tostring(arg) .. ')' end
        HubMenu = {
            Curve = function(a) Log('Curve', a) return { circlePosition = {1, 2, 3}, up = {0, 1, 0}, radiusBase = 4,
                radiusSecondary = 5, heightSecondary = 6, rotation = 7, curveSegmentSize = 8, innerBevel = 9,
                outerBevel = 10 } end,
            Quad = function(a) Log('Quad', a) return {-1, -2, 3, 4} end,
            GetSelectedHoloEdgeGlowSetup = function(a) Log('Selected', a)
                return { emissive = 2, holoFxTint = {1, 1, 1, 1}, edgeGlow = {2, 2, 2, 2} } end,
            GetHoloEdgeGlowSetup = function(a) Log('Unselected', a)
                return { emissive = 1, holoFxTint = {3, 3, 3, 3}, edgeGlow = {4, 4, 4, 4} } end,
            HubInfoAnimation = function(a) Log('Animation', a)
                return { upOutOffset = 1, upInOffset = 2, downOutOffset = 3, downInOffset = 4, rightOffset = 5,
                         leftOffset = 6, verticalOutTime = 7, horizontalOutTime = 8, verticalInTime = 9,
                         horizontalInTime = 10 } end,
        }
    )");
    HubPanelLook look;
    // The curve and quad functions are named by the caller, while the two glows and the animation
    // have fixed names within HubMenu.
    hub_panel::ReloadLook(*state, "Curve", "Quad", look);
    EXPECT_EQ(JoinLuaStrings(L, "calls"), "Curve(nil) Quad(0) Selected(0) Unselected(0) Animation(0)");
    EXPECT_EQ(look.setup.outerBevel, 10.0f);
    EXPECT_EQ(look.quad.x, -1.0f);
    EXPECT_EQ(look.quad.w, 4.0f);
    EXPECT_EQ(look.selectedGlow.emissive, 2.0f);
    EXPECT_EQ(look.unselectedGlow.edgeGlow.w, 4.0f);
    EXPECT_EQ(look.animation.upOutOffset, 1.0f);
    EXPECT_EQ(look.animation.leftOffset, 6.0f);
    EXPECT_EQ(look.animation.horizontalInTime, 10.0f);
    EXPECT_EQ(errors.Calls(), 0);
    // An empty stack shows that the results of the calls were popped; a leftover would pile up
    // with each reload.
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(HubPanelLookLua, WhatIsMissingOrWrongGivesZeros) {
    Run(R"(
        HubMenu = { HubInfoAnimation = function() return 'fast' end }
    )");
    HubPanelLook look;
    // Values from an earlier look, to prove that a failed reload overwrites them with zeros and
    // does not keep them.
    look.quad = {9, 9, 9, 9};
    look.animation.verticalInTime = 9.0f;
    ExpectAssertions expect;  // each missing function is reported
    hub_panel::ReloadLook(*state, "Curve", "Quad", look);
    // Curve, Quad and the two glow functions are missing. The animation function exists but
    // returns a string, which is a script error and is counted separately below.
    EXPECT_EQ(expect.Count(), 4);
    EXPECT_EQ(look.quad.x, 0.0f);
    EXPECT_EQ(look.setup.radiusBase, 0.0f);
    EXPECT_EQ(look.animation.verticalInTime, 0.0f);
    ASSERT_EQ(errors.Calls(), 1);
    EXPECT_NE(errors.messages[0].find("Expected struct tavik::HubInfoAnimation, received string"), std::string::npos)
        << errors.messages[0];
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST(HubInfoAnimationType, PrintableNameAndHash) {
    EXPECT_STREQ(TypeName<HubInfoAnimation>::Get(), "struct tavik::HubInfoAnimation");
    // The hash is taken over the same text that the error message above prints, so renaming the
    // type changes both.
    EXPECT_EQ(TypeName<HubInfoAnimation>::Hash(), Fnv32a("struct tavik::HubInfoAnimation"));
}

// ---- Drawing one record -----------------------------------------------------------

// Byte offsets in the sample "cb_hologram" of the edge-glow technique.
constexpr u32 kPanelEmissive = 16, kPanelEdgeGlow = 32, kPanelFxTint = 48;

class HubPanelDraw : public MenuFrameFixture {};

TEST_F(HubPanelDraw, TheGlowGoesOnTheMaterialAndTheQuadOnTheCurve) {
    // A negative index means that the material could not be added, so it is checked before the
    // cast to unsigned below.
    const s32 material = m_menu->AddMaterial(*m_device, TextureId(), "hologram_menu_unlit_edgeglow");
    ASSERT_GE(material, 0);
    CurvedMenuSetup setup;
    setup.up = {0, 1, 0};
    setup.radiusBase = 2.0f;
    setup.radiusSecondary = 3.0f;
    setup.rotation = 33.0f;
    setup.curveSegmentSize = 0.1f;
    setup.innerBevel = 0.01f;
    setup.outerBevel = 0.02f;
    HoloEdgeGlowSetup glow;
    glow.emissive = 3.0f;
    glow.holoFxTint = {1, 2, 3, 4};
    glow.edgeGlow = {5, 6, 7, 8};
    const MenuRendererQuad quad{0, 0, 0.5f, 0.25f, 0, 1, 1, 0, ~0u};
    // One 0.5 scales the emissive value, 3 * 0.5 = 1.5, and the other is added to both radii,
    // giving 2.5 and 3.5. The tint and the edge glow go to the material unscaled.
    hub_panel::DrawItem(*m_menu, u32(material), ArrayView<const MenuRendererQuad>(&quad, 1), 0.5f, setup, glow, 0.5f);
    const std::vector<MenuVertex> drawn = Batch();
    // Without this, two empty batches would compare as equal and the test would prove nothing.
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(Constants(material, kPanelEmissive, 1), std::vector<float>{1.5f});
    EXPECT_EQ(Constants(material, kPanelFxTint, 4), (std::vector<float>{1, 2, 3, 4}));
    EXPECT_EQ(Constants(material, kPanelEdgeGlow, 4), (std::vector<float>{5, 6, 7, 8}));

    // The same quad placed without DrawItem, with the radii already moved out and the angle
    // already in radians: 33 degrees is about 0.576.
    MenuRenderer::CurvedPlacement direct;
    direct.quads = {&quad, 1};
    direct.radiusBase = 2.5f;
    direct.radiusSecondary = 3.5f;
    direct.circlePosition = {0, 0, 0, 1};
    // Worked out in double and rounded once, because the vertices are compared for exact equality
    // and another rounding could change the last bit.
    direct.rotation = float(33.0 * 3.14159265358979323846 / 180.0);
    m_menu->AddQuadsCurved3D(material, direct, 0.1f, 0.01f, 0.02f);
    const std::vector<MenuVertex> expected = Batch();
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].x, expected[i].x) << i;
        EXPECT_EQ(drawn[i].y, expected[i].y) << i;
        EXPECT_EQ(drawn[i].z, expected[i].z) << i;
    }
}

}  // namespace
}  // namespace tavik::test
