// Markup quads: when the curved quad renders its document, what reloads and
// missing pieces leave out, the sample prompt in its target with its mips,
// what the render side hands the menu renderer, the script set-up and the
// developer windows.
#include "menu/rml_quad.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/render/menu_frame_fixture.h"
#include "app/menu/markup_pass_fixture.h"
#include "menu/hub_script_calls.h"
#include "lua/lua_support.h"
#include "menu/rml_quad_2d.h"
#include "menu/rml_quad_3d.h"
#include "render/menu_depth_states.h"
#include "render/menu_renderer.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/gx/state_group.h"
#include "tavik/ui/markup_document.h"
#include "ui/markup_render_fixture.h"

namespace tavik::test {
namespace {

// Quads that show markup documents are tested here from four sides. RMLQuadMarkup runs markup
// passes over documents in memory and counts the draw data they record, and RMLQuadScene creates
// textures and materials on the menu renderer and reads back vertices and constants. RMLQuadLua
// fills a quad from script functions, and the last test draws the developer windows without a
// display. A curved quad renders when asked, the flat and world quads on every pass. Both graphics
// fixtures list their quads so that what these hold is released on teardown.
constexpr const char* kPage = kMarkupPassPage;

// Reads a sample document byte for byte. A file that cannot be opened gives an empty string, so
// callers check for that.
std::string SampleDocument(const char* name) {
    std::ifstream in(std::string(TAVIK_SAMPLE_SOURCE) + "/packs/uidata/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Markup quads made in the fixture's scope.
class RMLQuadMarkup : public MarkupPassFixture {
protected:
    // A failed ASSERT in the base only leaves the base's own SetUp, hence the check before going
    // on. The world quad always loads the document named by its class, so a page is stored under
    // that name.
    void SetUp() override {
        MarkupPassFixture::SetUp();
        if (HasFatalFailure()) return;
        m_files.files[RMLQuad3D::kDocument] = kPage;
    }
    // The base TearDown calls this before it unwinds the scope and shuts libRocket down. Documents
    // of all three kinds go first, then the textures they were drawn into; a quad without a
    // texture is passed over by Release.
    void DisposeMarkupOwners() override {
        for (auto* q : m_quads) q->DisposeMarkup();
        for (auto* q : m_quads2D) q->DisposeMarkup();
        for (auto* q : m_quads3D) q->DisposeMarkup();
        for (auto* q : m_quads) Release(q->m_rmlTextureId);
        for (auto* q : m_quads2D) Release(q->m_rmlTextureId);
        for (auto* q : m_quads3D) Release(q->m_rmlTextureId);
    }
    TextureId NewTarget(u32 w, u32 h) { return rml_quad::CreateTarget(*m_device, "quad", w, h); }
    // Either piece can be left out to test a quad without it. The scope owns the quad; the list
    // only remembers it for the teardown, so every quad made by hand has to be added to its list
    // as well.
    RMLQuad& Quad(const char* document = "page.rml", bool texture = true, bool markup = true) {
        RMLQuad* q = m_scope.New<RMLQuad>(m_scope, document, "Setup", "Quad", 64, 32);
        if (texture) q->m_rmlTextureId = NewTarget(64, 32);
        if (markup) q->InitializeMarkup(m_scope);
        m_quads.push_back(q);
        return *q;
    }
    using MarkupPassFixture::Pass;
    // This overload would hide the base's template of the same name, which is why the base's Pass
    // is brought in above and can be called here.
    u32 Pass(RMLQuad& q) {
        return Pass([&](Scope& s, MarkupDrawList& l) { q.RenderMarkup(s, l); });
    }
    // A missing document or element gives a marker text, so a failed load shows up as a mismatch
    // instead of a null access.
    static std::string Text(MarkupDocument* d) {
        MarkupElement* e = d ? MarkupDocument::GetElementById(d, "t") : nullptr;
        return e ? e->GetInnerRML() : "(none)";
    }

    std::vector<RMLQuad*> m_quads;
    std::vector<RMLQuad2D*> m_quads2D;
    std::vector<RMLQuad3D*> m_quads3D;
};

// A new quad starts with its render due. The pass that renders clears the request, so the next one
// records nothing until m_needsRender or a reload asks again.
TEST_F(RMLQuadMarkup, ACurvedQuadRendersOnceThenOnlyWhenAskedAndReloadsOncePerRequest) {
    RMLQuad& q = Quad();
    EXPECT_EQ(Pass(q), 1u);
    EXPECT_EQ(Pass(q), 0u) << "nothing changed";
    q.m_needsRender = true;
    EXPECT_EQ(Pass(q), 1u);
    EXPECT_EQ(Pass(q), 0u);

    // Two requests before a pass: one reload, which also renders.
    m_files.files["page.rml"] = "<rml><body><div id=\"t\">two</div></body></rml>";
    // The request is a flag and not a counter, so a second one before the pass changes nothing.
    q.m_reloadRequested = true;
    q.m_reloadRequested = true;
    EXPECT_EQ(Pass(q), 1u);
    EXPECT_FALSE(q.m_reloadRequested);
    EXPECT_EQ(Text(q.m_document.Get()), "two");
    // The stored page changes but no reload is asked for. Had the earlier requests left one over,
    // this pass would read "three".
    m_files.files["page.rml"] = "<rml><body><div id=\"t\">three</div></body></rml>";
    EXPECT_EQ(Pass(q), 0u);
    EXPECT_EQ(Text(q.m_document.Get()), "two") << "no second reload";
    EXPECT_FALSE(q.ReloadRML());
}

// Missing pieces: nothing is recorded, and a reload after a failed load
// loads again instead of unloading nothing.
TEST_F(RMLQuadMarkup, WithoutTextureContextOrDocumentNothingIsRecorded) {
    // A pass without a target must not clear the request, or the quad would stay blank once its
    // texture exists.
    RMLQuad& noTexture = Quad("page.rml", false);
    EXPECT_EQ(Pass(noTexture), 0u);
    EXPECT_TRUE(noTexture.m_needsRender) << "the render stays due";
    // InitializeMarkup was skipped, so the pass has to cope with a reload request while there is
    // nothing to load into.
    RMLQuad& noContext = Quad("page.rml", true, false);
    noContext.m_reloadRequested = true;
    EXPECT_EQ(Pass(noContext), 0u);

    RMLQuad* missing = nullptr;
    {
        // The curved quad asserts when its document is missing, unlike the two other kinds below.
        // The capture ends with this block, so the assertion does not count towards the next one.
        ExpectAssertions expect;
        missing = &Quad("later.rml");
        EXPECT_TRUE(expect.Saw("m_document"));
    }
    // Watches the rest of the test: from here on neither a late load nor a missing document may
    // assert.
    ExpectAssertions none;
    m_files.files["later.rml"] = kPage;
    // The file exists now, so the reload performs the first load and the same pass renders it.
    missing->m_reloadRequested = true;
    EXPECT_EQ(Pass(*missing), 1u);
    EXPECT_EQ(Text(missing->m_document.Get()), "one");
    EXPECT_EQ(none.Count(), 0);

    auto* flat = m_scope.New<RMLQuad2D>(m_scope, "later2d.rml", 64u, 32u);
    m_quads2D.push_back(flat);
    flat->InitializeMarkup(m_scope);  // a missing document is no error
    EXPECT_EQ(flat->m_document.Get(), nullptr);
    EXPECT_EQ(Pass([&](Scope& s, MarkupDrawList& l) { flat->RenderMarkup(s, l); }), 0u) << "no texture";

    auto* screen = m_scope.New<RMLQuad3D>(m_scope, "screen");
    m_quads3D.push_back(screen);
    // SetUp stored this page, so it is removed for the first load and put back before the reload.
    m_files.files.erase(RMLQuad3D::kDocument);
    screen->InitializeMarkup(m_scope);
    m_files.files[RMLQuad3D::kDocument] = kPage;
    screen->m_reloadRequested = true;
    // Nothing is recorded for want of a texture, but the reload still happens, as the document
    // found afterwards shows.
    EXPECT_EQ(Pass([&](Scope& s, MarkupDrawList& l) { screen->RenderMarkup(s, l); }), 0u) << "no texture";
    EXPECT_NE(screen->Document(), nullptr);
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(RMLQuadMarkup, FlatAndWorldQuadsRenderEveryPass) {
    auto* flat = m_scope.New<RMLQuad2D>(m_scope, "page.rml", 64u, 32u);
    m_quads2D.push_back(flat);
    flat->m_rmlTextureId = NewTarget(64, 32);
    flat->InitializeMarkup(m_scope);
    auto* screen = m_scope.New<RMLQuad3D>(m_scope, "screen");
    m_quads3D.push_back(screen);
    screen->m_rmlTextureId = NewTarget(RMLQuad3D::kWidth, RMLQuad3D::kHeight);
    screen->InitializeMarkup(m_scope);
    for (int pass = 0; pass < 2; ++pass) {
        // One draw data from each quad. The second pass gives two again although no render was
        // requested in between.
        EXPECT_EQ(Pass([&](Scope& s, MarkupDrawList& l) {
                      flat->RenderMarkup(s, l);
                      screen->RenderMarkup(s, l);
                  }),
                  2u);
    }
}

TEST_F(RMLQuadMarkup, TheSamplePromptRendersIntoItsTargetWhoseMipsAreRegenerated) {
    m_files.files["HomeLayerPrompt.rml"] = SampleDocument("HomeLayerPrompt.rml");
    ASSERT_FALSE(m_files.files["HomeLayerPrompt.rml"].empty());
    RMLQuad* q = m_scope.New<RMLQuad>(m_scope, "HomeLayerPrompt.rml", "CurvedHomeLayerPromptSetup",
                                      "HomeLayerPromptQuad", 1200, 60);
    m_quads.push_back(q);
    q->m_rmlTextureId = rml_quad::CreateTarget(*m_device, "HubInfoItemRML", 1200, 60);
    q->InitializeMarkup(m_scope);
    ASSERT_NE(q->m_document.Get(), nullptr);
    const gx::TextureInfo info = m_device->GetTextureInfo(q->m_rmlTextureId.Get());
    // Halving 1200 and rounding down gives 1200, 600, 300, 150, 75, 37, 18, 9, 4, 2, 1: eleven
    // levels, set by the longer side.
    EXPECT_EQ(info.mipCount, 11u) << "the full chain of 1200 x 60";

    Scope& scratch = Scratch();
    // Made by hand instead of through Pass, which deletes its list before returning; here the draw
    // data is inspected and submitted first.
    MarkupDrawList* list = scratch.New<MarkupDrawList>(m_device);
    q->RenderMarkup(scratch, *list);
    ASSERT_EQ(list->NumDrawData(), 1u);
    const MarkupDrawData* data = list->DrawData(0);
    EXPECT_EQ(data->target, q->m_rmlTextureId.Get());
    EXPECT_NE(data->clear, nullptr);
    EXPECT_GT(data->numItems, 0u) << "the panel's background";
    // The first constant is one over the target's width.
    EXPECT_FLOAT_EQ(data->constants[0], 1.0f / 1200.0f);
    // Drops the calls recorded while setting up, so that the journal holds those of the submit.
    ClearJournals();
    DeferredGuiSubmit(Context(), *list);
    std::vector<std::string> order;
    for (const std::string& call : d3d11shim::Journal())
        if (call == "GenerateMips" || call == "DrawIndexed") order.push_back(call);
    ASSERT_FALSE(order.empty());
    // The mips have to come after the last draw, since levels built earlier would lack whatever
    // was drawn later. Once is enough for the whole target.
    EXPECT_EQ(order.back(), "GenerateMips");
    EXPECT_EQ(std::count(order.begin(), order.end(), "GenerateMips"), 1);
    scratch.Delete(list);
}

// ---- The render side -------------------------------------------------------------

class RMLQuadScene : public MenuFrameFixture {
protected:
    // The quads' textures live on the device, so they are handed back through it before the
    // fixture takes it down.
    void DisposeOwnGraphics() override {
        for (RMLQuad* q : m_quads) q->DisposeGraphics(*m_device);
    }
    // InitializeGraphics creates the target and adds a material to the menu renderer, so the first
    // quad made in a test gets material index 0.
    RMLQuad& Quad() {
        RMLQuad* q = GetScope().New<RMLQuad>(GetScope(), "page.rml", "Setup", "Quad", 64, 32);
        q->InitializeGraphics(GetScope(), *m_device, *m_menu);
        m_quads.push_back(q);
        return *q;
    }
    // Reads one constant of a material; the offset depends on the kind of material.
    float Emissive(s32 material, u32 offset) { return Constants(material, offset, 1)[0]; }

    std::vector<RMLQuad*> m_quads;
};

TEST_F(RMLQuadScene, TheCurvedQuadsTextureAndMaterial) {
    RMLQuad& q = Quad();
    const gx::TextureInfo info = m_device->GetTextureInfo(q.m_rmlTextureId.Get());
    EXPECT_EQ(info.width, 64u);
    EXPECT_EQ(info.height, 32u);
    // 64, 32, 16, 8, 4, 2, 1: seven levels for a width of 64.
    EXPECT_EQ(info.mipCount, 7u);
    EXPECT_NE(info.flags & gx::TextureFlags::GenerateMips, 0u);
    ASSERT_EQ(q.m_materialIndex, 0);
    // The material's merged states must carry both the shared depth test and, in the first
    // resource slot, the quad's own texture.
    const gx::StateGroup* merged = m_menu->Quads().materials[0].stateGroup.Get();
    EXPECT_EQ(merged->DepthStencil(), MenuDepthTestedStates(GetScope(), *m_device)->DepthStencil());
    EXPECT_EQ(gx::GetResList(*merged, 0), gx::AsResourceList(q.m_rmlTextureId.Get()).Value());

    // Lives on the stack and is not in m_quads, so the test disposes of its graphics itself. Its
    // material index is 1 because the curved quad took 0.
    RMLQuad2D flat(GetScope(), "flat.rml", 32, 16);
    EXPECT_EQ(flat.InitializeGraphics(*m_device, *m_menu, nullptr), 1);
    const gx::StateGroup* flatStates = m_menu->Quads().materials[1].stateGroup.Get();
    EXPECT_NE(flatStates->DepthStencil(), merged->DepthStencil()) << "no depth test of its own";
    flat.DisposeGraphics(*m_device);
}

// The offsets (5, 6) move both corners of the rectangle: 10 and 110 become 15 and 115, 20 and 70
// become 26 and 76. The angle offset adds to the set-up's rotation, 30 + 90 = 120 degrees.
TEST_F(RMLQuadScene, ExportColoursByAlphaAndOffsetsTheRotation) {
    RMLQuad& q = Quad();
    q.m_quad = {10, 20, 110, 70};
    q.m_setup.rotation = 30.0f;
    struct Case {
        float alpha;
        u32 byte;
    };
    // Alpha is clamped to 0..1, scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so
    // 127, 0.999 gives 254.7 and so 254.
    for (const Case& c : {Case{0.5f, 127}, Case{1.0f, 255}, Case{0.0f, 0}, Case{0.999f, 254}, Case{2.0f, 255},
                          Case{-1.0f, 0}}) {
        SCOPED_TRACE(c.alpha);
        RMLQuadVisual v;
        EXPECT_EQ(q.ExportVisualData(GetScope(), v, 5.0f, 6.0f, c.alpha, 90.0f), q.m_materialIndex);
        ASSERT_EQ(v.quads.Size(), 1u);
        const MenuRendererQuad& m = v.quads[0].quads[0];
        // The multiplication copies the byte into all four channels, so 127 gives 0x7F7F7F7F: the
        // colour fades together with the alpha.
        EXPECT_EQ(m.colour, c.byte * 0x01010101u);
        EXPECT_EQ(v.setup.rotation, 120.0f);
        EXPECT_EQ(q.m_setup.rotation, 30.0f) << "the quad's own setup is left alone";
        EXPECT_EQ(m.x0, 15.0f);
        EXPECT_EQ(m.y0, 26.0f);
        EXPECT_EQ(m.x1, 115.0f);
        EXPECT_EQ(m.y1, 76.0f);
        // The texture runs upside down against the rectangle, with v 1 at y0 and 0 at y1.
        EXPECT_EQ(m.v0, 1.0f);
        EXPECT_EQ(m.v1, 0.0f);
    }
}

// The curved quad lands where a direct call with the offset rotation in
// radians puts it, and the three kinds set their emissive.
TEST_F(RMLQuadScene, TheRenderSideDrawsWithTheOffsetRotationAndEachKindsEmissive) {
    RMLQuad& q = Quad();
    q.m_quad = {0, 0, 0.5f, 0.25f};
    q.m_setup.radiusBase = 2.0f;
    q.m_setup.radiusSecondary = 2.0f;
    q.m_setup.up = {0, 1, 0};
    q.m_setup.curveSegmentSize = 0.1f;
    q.m_setup.rotation = 30.0f;
    RMLQuadVisual v;
    q.ExportVisualData(GetScope(), v, 0.0f, 0.0f, 1.0f, 90.0f);
    // Set on the exported visual and not on the quad. It widens both radii, 2.0 + 0.5 = 2.5, as
    // the direct call below uses.
    v.quads[0].radiusOffset = 0.5f;
    RMLQuad::UpdateScene(v, *m_menu);
    // Read before the direct call, so that each batch holds the vertices of one way of drawing.
    const std::vector<MenuVertex> drawn = Batch();
    ASSERT_FALSE(drawn.empty());
    MenuRenderer::CurvedPlacement direct;
    direct.quads = {v.quads[0].quads, 1};
    direct.radiusBase = direct.radiusSecondary = 2.5f;
    direct.circlePosition = {0, 0, 0, 1};
    // 30 + 90 = 120 degrees, about 2.094 radians. Worked out in double and then narrowed, because
    // the vertices are compared for exact equality.
    direct.rotation = float(120.0 * 3.14159265358979323846 / 180.0);
    m_menu->AddQuadsCurved3D(q.m_materialIndex, direct, 0.1f, 0.0f, 0.0f);
    const std::vector<MenuVertex> expected = Batch();
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(drawn[i].x, expected[i].x) << i;
        EXPECT_EQ(drawn[i].z, expected[i].z) << i;
    }

    // The two kinds of material keep their emissive at different offsets, so each has to be read
    // with its own.
    constexpr u32 kUnlitEmissive = 16, kSolidEmissive = 32;
    EXPECT_EQ(Emissive(q.m_materialIndex, kUnlitEmissive), 1.0f);

    // Made without a scope and never initialized: UpdateScene takes the material from the visual
    // passed in.
    RMLQuad2D flat("flat.rml", 32, 16);
    RMLQuad2DVisual flatVisual;
    flatVisual.material = m_menu->AddMaterial(*m_device, TextureId(), "hologram_menu_unlit");
    CameraData camera;
    camera.fovY = 1.0f;
    camera.aspect = 1.0f;
    flat.UpdateScene(flatVisual, camera, m_menu);
    EXPECT_EQ(Emissive(flatVisual.material, kUnlitEmissive), 1.0f);

    const s32 solid = m_menu->AddMaterial(*m_device, TextureId(), "hologram_menu_solid");
    RMLQuad3DQuad world;
    MenuRendererQuad worldQuad{0, 0, 1, 1, 0, 0, 1, 1, ~0u};
    world.materialId = solid;
    // The world quad only points at worldQuad, which therefore has to live until UpdateScene has
    // run.
    world.quads = &worldQuad;
    world.numQuads = 1;
    RMLQuad3D::UpdateScene(ArrayView<const RMLQuad3DQuad>(&world, 1), *m_menu, 1);
    // World quads on the solid material get an emissive of 100, where the curved and flat ones on
    // the unlit material get 1.
    EXPECT_EQ(Emissive(solid, kSolidEmissive), 100.0f);
}

// ---- Script set-up -----------------------------------------------------------------

class RMLQuadLua : public LuaFixture {
protected:
    RMLQuadLua() { RegisterGameLuaTypes(L); }
};

TEST_F(RMLQuadLua, TheBandAndRectangleComeFromTheHubTable) {
    // Quad returns its argument plus one as the first value, so an x of 1 shows that it was called
    // with 0.
    Run(R"(
        HubMenu = {
            Setup = function()
                return { circlePosition = {1, 2, 3}, up = {0, 1, 0}, radiusBase = 4, radiusSecondary = 5,
                         heightSecondary = 6, rotation = 7, curveSegmentSize = 8, innerBevel = 9, outerBevel = 10 }
            end,
            Quad = function(i) return {i + 1, 2, 3, 4} end,
        }
    )");
    LocalScope<4096> scope("lua quad");
    RMLQuad q(scope.Get(), "page.rml", "Setup", "Quad", 64, 32);
    q.InitializeLua(*state);
    EXPECT_EQ(q.m_setup.circlePosition.z, 3.0f);
    EXPECT_EQ(q.m_setup.up.y, 1.0f);
    EXPECT_EQ(q.m_setup.radiusBase, 4.0f);
    EXPECT_EQ(q.m_setup.rotation, 7.0f);
    EXPECT_EQ(q.m_setup.outerBevel, 10.0f);
    EXPECT_EQ(q.m_quad.x, 1.0f) << "called with 0";
    EXPECT_EQ(q.m_quad.w, 4.0f);
    // InitializeLua must leave the Lua stack as it found it, or repeated set-ups would pile up
    // values.
    EXPECT_EQ(lua_gettop(L), 0);

    // Missing functions give zeros, each call reported.
    RMLQuad other(scope.Get(), "page.rml", "NoSetup", "NoQuad", 64, 32);
    // Filled with nines so that the zeros afterwards prove that the rectangle was overwritten and
    // not just left at its default.
    other.m_quad = {9, 9, 9, 9};
    ExpectAssertions expect;
    other.InitializeLua(*state);
    // One assertion for each of the two missing functions; neither reaches the Lua error handler,
    // as the last check of this test shows.
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_EQ(other.m_setup.radiusBase, 0.0f);
    EXPECT_EQ(other.m_quad.x, 0.0f);
    EXPECT_EQ(errors.Calls(), 0);
}

// ---- Developer windows -------------------------------------------------------------

std::string DrawnText(ImGuiDeveloperWindow& window) {
    ImGuiHeadless gui;
    std::string text;
    gui.Frame([&] {
        ImGui::Begin(window.GetName());
        ImGui::LogToBuffer();
        window.Draw();
        text = GImGui->LogBuffer.c_str();
        ImGui::LogFinish();
        ImGui::End();
    });
    return text;
}

TEST(RMLQuadWindows, TitlesCategoriesAndWhatTheyShow) {
    LocalScope<8192> scope("quad windows");
    RMLQuad curved(scope.Get(), std::string(200, 'x').c_str(), "S", "Q", 8, 8);
    RMLQuad2D flat(scope.Get(), "flat.rml", 8, 8);
    RMLQuad3D world(scope.Get(), "screen_sector_1");
    // The prefix "RMLQuad " takes 8 characters, so 119 of the 200 remain in a title of 127.
    EXPECT_EQ(std::string(curved.m_window->GetName()), "RMLQuad " + std::string(119, 'x')) << "cut at 127";
    EXPECT_STREQ(flat.m_window->GetName(), "RMLQuad2D flat.rml");
    EXPECT_STREQ(world.m_window->GetName(), "screen_sector_1");
    struct Case {
        ImGuiDeveloperWindow* window;
        const char* kind;
        const char* details;
    };
    for (const Case& c : {Case{curved.m_window, "RMLQuad", "RMLQuad details"},
                          Case{flat.m_window, "RMLQuad2D", "RMLQuad2D details"},
                          Case{world.m_window, "RMLQuad3D", "RMLQuad3D details"}}) {
        SCOPED_TRACE(c.kind);
        EXPECT_STREQ(c.window->GetCategory(0), "Game");
        EXPECT_STREQ(c.window->GetCategory(1), "Menu");
        EXPECT_STREQ(c.window->GetCategory(2), c.kind);
        // The null after the third category marks the end of the path.
        EXPECT_EQ(c.window->GetCategory(3), nullptr);
        EXPECT_EQ(DrawnText(*c.window), c.details) << "no texture: only the details";
    }
    // With a texture the viewer's heading follows.
    world.m_rmlTextureId = TextureId(5);
    EXPECT_NE(DrawnText(*world.m_window).find("Menu Texture"), std::string::npos);
    // The id is taken back so that the quad does not end its life holding a texture that was never
    // created.
    world.m_rmlTextureId = TextureId();
}

}  // namespace
}  // namespace tavik::test
