// The libRocket stand-in's drawing: quads at their translation, compiled
// and immediate geometry, shared image textures, glyphs, scissors.
#include <fstream>
#include <sstream>

#include "rocket_fixture.h"
#include "support/harness.h"
#include "tavik/ui/markup_system.h"

namespace tavik::test {
namespace {

using Rocket::Core::Element;
using Rocket::Core::ElementDocument;

using RocketRenderTest = RocketFixture;

// Checks the recorded draws: each test loads a page, renders it and reads the vertices, textures,
// scissors and counters that the fixture's render interface kept. A box is drawn as a quad in its
// own coordinates, and the translation carries its place, here the margins 10 and 20. Draws pile
// up over several renders until a test clears them, so counts cover all frames since then. Tests
// that call Shutdown themselves give up the documents and set m_context to null, because the
// library is gone by then.
TEST_F(RocketRenderTest, BackgroundQuadAtItsTranslation) {
    Load("<div style='margin: 20px 0 0 10px; width: 30px; height: 40px; background-color: #ff000080'></div>");
    m_context->Render();
    ASSERT_EQ(m_render.draws.size(), 1u);
    const auto& d = m_render.draws[0];
    EXPECT_EQ(d.texture, 0u);
    EXPECT_EQ(d.translation.x, 10);
    EXPECT_EQ(d.translation.y, 20);
    ASSERT_EQ(d.vertices.size(), 4u);
    ASSERT_EQ(d.indices.size(), 6u);
    EXPECT_EQ(d.vertices[0].position.x, 0);
    EXPECT_EQ(d.vertices[2].position.x, 30);
    EXPECT_EQ(d.vertices[2].position.y, 40);
    EXPECT_EQ(d.vertices[0].colour, (Rocket::Core::Colourb{255, 0, 0, 128}));
}

// Visibility and display differ: a hidden element still takes its place and lets a visible child
// draw, while "display: none" drops the whole element. Only two of the four boxes therefore reach
// the renderer.
TEST_F(RocketRenderTest, BordersHiddenAndInvisibleElements) {
    Load("<div style='border: 2px blue; width: 10px; height: 10px'></div>"
         "<div style='visibility: hidden; background-color: red; height: 5px'>"
         "<div style='visibility: visible; background-color: lime; height: 5px'></div></div>"
         "<div style='display: none; background-color: red; height: 5px'></div>");
    m_context->Render();
    ASSERT_EQ(m_render.draws.size(), 2u);
    // Four border quads in one batch; the visible child of a hidden parent.
    EXPECT_EQ(m_render.draws[0].vertices.size(), 16u);
    EXPECT_EQ(m_render.draws[0].vertices[0].colour, (Rocket::Core::Colourb{0, 0, 255, 255}));
    EXPECT_EQ(m_render.draws[1].vertices[0].colour, (Rocket::Core::Colourb{0, 255, 0, 255}));
    // The first box is 10 high plus two 2px borders, so the next one starts at 14.
    EXPECT_EQ(m_render.draws[1].translation.y, 14);
}

// Runs the same steps with a renderer that refuses compiled geometry and with one that accepts it.
// Geometry is built once per layout and kept over frames; only a new layout compiles again, and it
// then releases the old handle.
TEST_F(RocketRenderTest, CompiledOncePerLayout) {
    for (bool compile : {false, true}) {
        // The recorder lives through both passes, so its lists and counter start again here.
        m_render.draws.clear();
        m_render.compiledGeometry.clear();
        m_render.releasedGeometry = 0;
        m_render.compile = compile;
        ElementDocument* d = Load("<div id='a' style='background-color: red; height: 5px'></div>");
        m_context->Render();
        m_context->Render();
        // Two frames give two draws but at most one compile; the second frame reuses the handle.
        EXPECT_EQ(m_render.draws.size(), 2u);
        EXPECT_EQ(m_render.compiledGeometry.size(), compile ? 1u : 0u);
        EXPECT_EQ(m_render.draws[1].compiled, compile);
        // A margin change forces a new layout, which is what makes the geometry stale.
        d->GetElementById("a")->SetProperty("margin-top", "7px");
        m_context->Render();
        EXPECT_EQ(m_render.draws.back().translation.y, 0);  // moved only by the next Update
        m_context->Update();
        m_context->Render();
        EXPECT_EQ(m_render.draws.back().translation.y, 7);
        // The second layout adds one compile and one release, so a single handle stays live.
        EXPECT_EQ(m_render.compiledGeometry.size(), compile ? 2u : 0u);
        EXPECT_EQ(m_render.releasedGeometry, compile ? 1 : 0);
        // Otherwise the next pass would draw this document as well and the count of 2 would fail.
        m_context->UnloadDocument(d);
    }
}

// Sources are resolved against the document's folder, so "pic.png" in ui/page.rml becomes
// "ui/pic.png". A path that climbs out of the folder or starts at the root is refused with a log
// line and draws nothing.
TEST_F(RocketRenderTest, ImagesShareATextureFreedAtShutdown) {
    m_render.images["ui/pic.png"] = {16, 8};
    m_files.files["ui/page.rml"] =
        "<rml><body><img src='pic.png'/><img src='pic.png' width='32'/><img id='bad' src='../secret.png'/>"
        "<img src='/etc/passwd'/></body></rml>";
    // Loaded straight from the context and not through Load, so the test must lay it out with
    // Update and drop its reference itself.
    ElementDocument* d = m_context->LoadDocument("ui/page.rml");
    ASSERT_NE(d, nullptr);
    m_context->Update();
    m_context->Render();
    // Two images name the file, yet it is loaded once.
    ASSERT_EQ(m_render.loads, std::vector<std::string>{"ui/pic.png"});
    EXPECT_EQ(m_system.Count("Refused image source"), 2);
    ASSERT_EQ(m_render.draws.size(), 2u);
    EXPECT_EQ(m_render.draws[0].texture, m_render.draws[1].texture);
    EXPECT_NE(m_render.draws[0].texture, 0u);
    // The width attribute changes the quad and not the shared texture.
    EXPECT_EQ(m_render.draws[1].vertices[2].position.x, 32);
    // "src" reloads: the old source goes when no image uses it any longer.
    m_render.images["ui/other.png"] = {4, 4};
    d->GetElementById("bad")->SetAttribute("src", "other.png");
    // Setting "src" loads at once, without waiting for an Update or Render.
    EXPECT_EQ(m_render.loads.size(), 2u);

    d->RemoveReference();
    // The context is deliberately not released first: Shutdown must report that once and still
    // free both textures, pic.png and other.png.
    Rocket::Core::Shutdown();
    m_context = nullptr;
    EXPECT_EQ(m_system.Count("still active on shutdown"), 1);
    EXPECT_EQ(m_render.released.size(), 2u);
    EXPECT_TRUE(std::find(m_render.released.begin(), m_render.released.end(), m_render.draws[0].texture) !=
                m_render.released.end());
}

// The region is the box inside the border: margin 10 plus border 1 gives 11,1. The inner 500 by 10
// box is cut to the outer one, leaving 100 by 10. When the inner element is done the outer region
// must be set again, or what follows it would be clipped too tightly; scissoring goes off at the
// end.
TEST_F(RocketRenderTest, OverflowHiddenSetsNestedScissors) {
    Load("<div style='overflow: hidden; margin-left: 10px; width: 100px; height: 50px; border-width: 1px'>"
         "<div style='overflow: hidden; width: 500px; height: 10px'></div></div>");
    m_context->Render();
    EXPECT_EQ(m_render.scissor,
              (std::vector<std::string>{"on", "11,1,100,50", "11,1,100,10", "11,1,100,50", "off"}));
}

// Gives an empty string when the face is not installed, which the callers use to skip.
std::string ReadDejaVu() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A face that is missing or cannot be parsed makes LoadFontFace return false and logs one line.
// Glyphs are made per loaded face, so the same file loaded under two families yields two textures.
TEST_F(RocketRenderTest, GlyphsOnTheirFamilysTexture) {
    const std::string face = ReadDejaVu();
    if (face.empty()) GTEST_SKIP() << "no DejaVu face on this machine";
    m_files.files["font/sans.ttf"] = face;
    m_files.files["font/broken.ttf"] = "not a font";
    EXPECT_TRUE(Rocket::Core::FontDatabase::LoadFontFace("font/sans.ttf"));
    EXPECT_FALSE(Rocket::Core::FontDatabase::LoadFontFace("font/broken.ttf"));
    EXPECT_FALSE(Rocket::Core::FontDatabase::LoadFontFace("font/none.ttf"));
    EXPECT_EQ(m_system.Count("Failed to load font face from font/broken.ttf."), 1);
    EXPECT_EQ(m_system.Count("Failed to load font face from font/none.ttf."), 1);

    // The same face under a family of the documents' own; a family with no
    // face is drawn with the first face loaded, after one warning.
    EXPECT_TRUE(Rocket::Core::FontDatabase::LoadFontFace("font/sans.ttf", "Viga", Rocket::Core::Font::STYLE_NORMAL,
                                                         Rocket::Core::Font::WEIGHT_NORMAL));
    ElementDocument* d = Load(
        "<div style='font-family: DejaVu Sans; font-size: 20px; color: #00ff00'>Hi <span id='w'>iii</span></div>"
        "<p style='font-family: Viga; font-size: 20px; color: #00ff00'>v</p>"
        "<p style='font-family: Nope; font-size: 20px; color: #00ff00'>a</p>"
        "<p style='font-family: Nope; font-size: 20px; color: #00ff00'>b</p>");
    m_context->Render();
    // Viga's face has its own glyphs; Nope shares the default face's.
    EXPECT_EQ(m_render.generated, 2);
    // Two batches for the first block (its own text and the span), then one for each paragraph.
    // The colour check also covers the span, which has no colour of its own.
    ASSERT_EQ(m_render.draws.size(), 5u);
    for (const auto& draw : m_render.draws) EXPECT_EQ(draw.vertices[0].colour, (Rocket::Core::Colourb{0, 255, 0, 255}));
    EXPECT_EQ(m_render.draws[0].vertices.size(), 8u);  // "Hi": the blank draws nothing
    EXPECT_EQ(m_render.draws[1].vertices.size(), 12u);
    for (size_t i = 2; i < 5; ++i) EXPECT_EQ(m_render.draws[i].vertices.size(), 4u) << i;
    // Draws 0, 3 and 4 use the first face loaded, draw 2 uses Viga's.
    EXPECT_EQ(m_render.draws[0].texture, m_render.draws[3].texture);
    EXPECT_EQ(m_render.draws[3].texture, m_render.draws[4].texture);
    EXPECT_NE(m_render.draws[0].texture, m_render.draws[2].texture);
    // Real advances: "iii" is narrower than three half-size cells.
    const float width = d->GetElementById("w")->GetOffsetWidth();
    EXPECT_GT(width, 0);
    // The cell width without a face would be 3 * 10 = 30.
    EXPECT_LT(width, 30);
    // Two paragraphs ask for the family, but it is reported once.
    EXPECT_EQ(m_system.Count("No font face for family 'Nope': its text is drawn with 'DejaVu Sans'."), 1);

    // The glyph textures are made once and given back at Shutdown.
    m_context->Render();
    EXPECT_EQ(m_render.generated, 2);
    // Documents go before their context, and the context before Shutdown. The list is cleared so
    // that no reference is dropped twice.
    for (ElementDocument* doc : m_loaded) doc->RemoveReference();
    m_loaded.clear();
    m_context->RemoveReference();
    m_context = nullptr;
    Rocket::Core::Shutdown();
    EXPECT_EQ(m_render.released.size(), 2u);
}

// The ui pack's family list: each line loads its face under its family;
// lines out of form are named and left out.
TEST_F(RocketRenderTest, TheFamilyListLoadsItsFaces) {
    const std::string face = ReadDejaVu();
    if (face.empty()) GTEST_SKIP() << "no DejaVu face on this machine";
    m_files.files["font/sans.ttf"] = face;
    const std::string list =
        "# a comment\r\nViga|normal|font/sans.ttf\r\n\nRajdhani|bold|font/sans.ttf\n"
        "Heavy|black|font/sans.ttf\nno separators\n|normal|font/sans.ttf\nEmpty|normal|";
    LogCapture log;
    LoadFontFamilies(list.data(), u32(list.size()));
    // Only the Viga and Rajdhani lines are good; both name the same file, and each counts as a
    // face.
    EXPECT_EQ(Rocket::Core::FontDatabase::GetNumFontFaces(), 2);
    // In order: an unknown weight, no separators, an empty family, an empty file name.
    for (int line : {5, 6, 7, 8})
        EXPECT_EQ(log.Count(("fonts.txt line " + std::to_string(line) + " is not").c_str()), 1) << line;
    Load("<p style='font-family: Rajdhani; font-weight: bold; font-size: 20px'>r</p>");
    m_context->Render();
    EXPECT_EQ(m_render.draws.size(), 1u);
    // No fallback warning means that the bold face was found under its listed family.
    EXPECT_EQ(m_system.Count("No font face"), 0);
}

}  // namespace
}  // namespace tavik::test
