// The libRocket stand-in: styles, values, boxes and when they change.
// Without a font face text measures half its size per character and a line
// is its size high (12px text: 6px characters, 12px lines).
#include "rocket_fixture.h"

namespace tavik::test {
namespace {

using Rocket::Core::Colourb;
using Rocket::Core::Element;

// Loads small RML pages through RocketFixture and checks what styles do to the element tree: the
// colours that get painted and the boxes that layout gives. The style tests read colours through
// Background, which renders again and looks up the quad at the element's place; the layout tests
// compare Box strings of the form "x,y,width,height". Both see the last layout, so after a
// property or pseudo-class change a test calls Update before it expects a new result. The root is
// 800 wide, which is where widths such as 780 and 760 come from.
class RocketStyleTest : public RocketFixture {
protected:
    // The background colour drawn at the element's place, or "none".
    std::string Background(const Element* e) {
        // Drops the quads of earlier renders, so that only this frame is searched. There is no
        // Update here on purpose: tests use this to show that a change is not yet visible.
        m_render.draws.clear();
        m_context->Render();
        const Rocket::Core::Vector2f at = e->GetAbsoluteOffset(Element::Box::BORDER);
        // Texture 0 keeps glyphs and images out. The match is by position alone and the first hit
        // wins, so an element that shares its corner with a painted parent would report the
        // parent's colour.
        for (const auto& d : m_render.draws)
            if (d.texture == 0 && d.translation.x == at.x && d.translation.y == at.y && !d.vertices.empty()) {
                const Colourb c = d.vertices[0].colour;
                char text[32];
                std::snprintf(text, sizeof(text), "%d,%d,%d,%d", c.red, c.green, c.blue, c.alpha);
                return text;
            }
        return "none";
    }
};

// The sheet gives several rules to the same element, so each case has a winner and a loser.
// "div.a" beats ".a" and "div", and "#x" beats "div.a" on the same kind of element. The "*" rule
// gives the empty elements a height, so there is an area to paint.
TEST_F(RocketStyleTest, SelectorsSpecificityOrderAndInlineStyle) {
    const char* sheet =
        "div { background-color: #010101; }"
        ".a { background-color: #020202; }"
        "#x { background-color: #030303; }"
        "div.a { background-color: #040404; }"
        "p > span { background-color: #050505; }"
        "body span { background-color: #060606; }"
        "/* a comment */ * { height: 10px; }"
        ".b { background-color: red; } .b { background-color: nonsense; width: 100px; }"
        "p { display: block; }";
    auto* doc = Load(
        "<div id='d1'></div><div id='d2' class='a'></div><div id='x' class='a'></div>"
        "<p><span id='s1' style='display: inline-block; width: 5px'></span></p>"
        "<div id='b' class='b'></div><div id='inl' class='a' style='background-color: #090909'></div>",
        sheet);
    ASSERT_NE(doc, nullptr);
    const struct {
        const char* id;
        const char* colour;
    } cases[] = {
        {"d1", "1,1,1,255"},  // type
        {"d2", "4,4,4,255"},  // compound beats its parts
        {"x", "3,3,3,255"},   // id beats classes
        {"s1", "6,6,6,255"},  // equal specificity: the later rule
        {"b", "255,0,0,255"}, // a bad value leaves the earlier one
        {"inl", "9,9,9,255"}, // inline last
    };
    for (const auto& c : cases) EXPECT_EQ(Background(doc->GetElementById(c.id)), c.colour) << c.id;
    // The bad declaration's neighbours still apply.
    EXPECT_EQ(doc->GetElementById("b")->GetOffsetWidth(), 100);
}

// SetPseudoClass only takes effect for rules at Update. The "body:focus .item:hover" rule is the
// most specific, so it wins over ":selected" while both classes are set: 16 (#10), then 32 (#20),
// then 48 (#30).
TEST_F(RocketStyleTest, PseudoClassSwitchesItsRuleAtTheNextUpdate) {
    auto* doc = Load("<div id='a' class='item'></div>",
                     "div { height: 10px; } .item { background-color: #101010; } .item:selected { background-color: "
                     "#202020; } body:focus .item:hover { background-color: #303030; }");
    Element* a = doc->GetElementById("a");
    EXPECT_EQ(Background(a), "16,16,16,255");
    a->SetPseudoClass("selected", true);
    // Rendered without an Update, so the old colour must still be there.
    EXPECT_EQ(Background(a), "16,16,16,255");
    m_context->Update();
    EXPECT_EQ(Background(a), "32,32,32,255");
    // The shown document has "focus", so the descendant rule applies.
    a->SetPseudoClass("hover", true);
    m_context->Update();
    EXPECT_EQ(Background(a), "48,48,48,255");
    // Both classes go before one Update, which has to fall back past two rules to the plain
    // ".item" colour.
    a->SetPseudoClass("hover", false);
    a->SetPseudoClass("selected", false);
    m_context->Update();
    EXPECT_EQ(Background(a), "16,16,16,255");
}

// The three blocks are stacked, so each y is the sum of the heights above: 40 for "n", and 40 + 10
// = 50 for "e". Widths are characters times half the font size: "abcd" at 20px is 4 * 10 = 40, "aa
// bb cc" at 10px is 8 * 5 = 40.
TEST_F(RocketStyleTest, InheritedAndNonInheritedProperties) {
    auto* doc = Load(
        "<div style='font-size: 20px; background-color: #ff0000; height: 40px; padding-left: 4px'>"
        "<em id='t'>abcd</em></div>"
        "<div style='font-size: 10px; white-space: nowrap; width: 10px'><span id='n'>aa bb cc</span></div>"
        "<div style='font-size: 10px'><span id='e' style='font-size: 2em'>ab</span></div>");
    // Font size reaches the inline child; the background does not.
    EXPECT_EQ(Box(doc->GetElementById("t")), "4,0,40,20");
    // "none" relies on the parent's padding-left of 4px. Without it both corners would be at 0,0
    // and Background would find the parent's red quad.
    EXPECT_EQ(Background(doc->GetElementById("t")), "none");
    // white-space inherits: one line however narrow the block.
    EXPECT_EQ(Box(doc->GetElementById("n")), "0,40,40,10");
    EXPECT_EQ(Box(doc->GetElementById("e")), "0,50,20,20");
}

// SetProperty reports whether a value parses, and a refused value must leave the earlier one
// standing. Short hex digits are doubled, so #abc is aa, bb, cc, or 170,187,204, and the fourth
// digit d becomes alpha 221.
TEST_F(RocketStyleTest, ValueForms) {
    auto* doc = Load("<div id='a' style='height: 10px'></div>");
    Element* a = doc->GetElementById("a");
    const struct {
        const char* name;
        const char* value;
        bool ok;
        const char* colour;  // background drawn after it, when set
    } cases[] = {
        {"background-color", "#ff000080", true, "255,0,0,128"},
        {"background-color", "rgba(255, 255, 255, 128)", true, "255,255,255,128"},
        {"background-color", "rgb(1,2,3)", true, "1,2,3,255"},
        {"background-color", "#abc", true, "170,187,204,255"},
        {"background-color", "#abcd", true, "170,187,204,221"},
        {"background-color", "#11223344", true, "17,34,51,68"},
        {"background-color", "Teal", true, "0,128,128,255"},
        {"background-color", "#12", false, "0,128,128,255"},
        {"background-color", "rgba(1,2,3)", false, "0,128,128,255"},
        {"background-color", "bluish", false, "0,128,128,255"},
        {"background-color", "transparent", true, "none"},
        {"width", "ten", false, nullptr},
        {"width", "10vw", false, nullptr},
        {"display", "flex", false, nullptr},
        {"position", "fixed", false, nullptr},
        {"margin", "1 2 3 4 5", false, nullptr},
        {"margin", "20", true, nullptr},
        {"padding", "auto", false, nullptr},
    };
    // The cases share one element and run in order, so the order matters: the three bad colours
    // after "Teal" expect Teal's 0,128,128 to be kept.
    for (const auto& c : cases) {
        EXPECT_EQ(a->SetProperty(c.name, c.value), c.ok) << c.name << ": " << c.value;
        m_context->Update();
        if (c.colour) {
            EXPECT_EQ(Background(a), c.colour) << c.value;
        }
    }
    // The five-value margin was refused and "20" accepted, and it reads back without a unit.
    EXPECT_EQ(a->GetPropertyText("margin"), "20");
    // A bare 20 counts as pixels: 800 - 2 * 20 = 760. The refused width, display, position and
    // padding values would show here if any had stuck.
    EXPECT_EQ(Box(a), "20,20,760,10");
}

// Each body is laid out alone and the box of "a" is compared exactly. Sizes are those of the
// border box: margin 10 and padding 5 give 800 - 20 = 780 wide and 20 + 10 = 30 high. An inch is
// 100 pixels here, so 72pt is 100 too.
TEST_F(RocketStyleTest, BoxesToThePixel) {
    m_render.images["pic.png"] = {64, 32};
    const struct {
        const char* body;
        // For absolute boxes the origin is the nearest positioned ancestor without its padding:
        // 100 + 7 = 107 and 50 + 5 = 55. From the right edge it is 200 - 10 - 30 = 160. A wrapped
        // span reports the union of its lines: "aaaa bbbb" is 54 wide and starts at 6, "cccc" goes
        // below, so the box is 54 by 24. In the 8192 wide block 100 + 8000 fits on one line, while
        // 8000 + 200 does not and moves to y 20.
        const char* box;  // of id "a"
    } cases[] = {
        {"<div id='a' style='margin: 10px; padding: 5px; height: 20px'></div>", "10,10,780,30"},
        {"<div id='a' style='margin: 20; height: 10'></div>", "20,20,760,10"},
        {"<div style='width: 400px'><div id='a' style='width: 50%; height: 10px'></div></div>", "0,0,200,10"},
        {"<div style='height: 300px'><div id='a' style='height: 10%; width: 1em'></div></div>", "0,0,12,30"},
        {"<div id='a' style='width: 72pt; height: 1in'></div>", "0,0,100,100"},
        {"<div id='a' style='border-width: 1px 2px; width: 50px; height: 10px'></div>", "0,0,54,12"},
        {"<div style='height: 10px'></div><div id='a' style='height: 5px; margin-top: 3px'></div>", "0,13,800,5"},
        {"<div id='a' style='position: relative; top: 5px; left: -3px; height: 10px'></div>", "-3,5,800,10"},
        {"<div style='position: relative; margin: 50px 0 0 100px; padding: 10px; height: 100px'>"
         "<div><div id='a' style='position: absolute; top: 5px; left: 7px; width: 20px; height: 30px'></div></div></div>",
         "107,55,20,30"},
        {"<div style='position: relative; width: 200px; height: 100px'>"
         "<div id='a' style='position: absolute; right: 10px; bottom: 20px; width: 30px; height: 40px'></div></div>",
         "160,40,30,40"},
        {"<div style='width: 60px; text-align: right'><span id='a'>aaaa bbbb cccc</span></div>", "6,0,54,24"},
        {"<div style='width: 60px; text-align: center'><span>aaaa bbbb</span> <span id='a'>cccc</span></div>",
         "18,12,24,12"},
        {"<div style='width: 60px'><span>aaaa</span> <span id='a'>bbbb</span></div>", "30,0,24,12"},
        {"<div><span id='a'>ab<br/>cd</span></div>", "0,0,12,24"},
        {"<div style='width: 8192px'><span style='display: inline-block; width: 100px; height: 20px'></span>"
         "<span id='a' style='display: inline-block; width: 8000px; height: 10px'></span></div>",
         "100,0,8000,10"},
        {"<div style='width: 8192px'><span style='display: inline-block; width: 8000px; height: 20px'></span>"
         "<span id='a' style='display: inline-block; width: 200px; height: 10px'></span></div>",
         "0,20,200,10"},
        {"<div><span id='a' style='display: inline-block; padding: 2px'>abc</span></div>", "0,0,22,16"},
        {"<p>ab <img id='a' src='pic.png' width='40' height='30'/></p>", "18,0,40,30"},
        {"<img id='a' src='pic.png'/>", "0,0,64,32"},
        {"<img id='a' src='pic.png' style='width: 10px'/>", "0,0,10,32"},
        {"<div id='a' style='display: none; height: 10px'>x</div>", "0,0,0,0"},
    };
    for (const auto& c : cases) {
        auto* doc = Load(c.body);
        ASSERT_NE(doc, nullptr) << c.body;
        EXPECT_EQ(Box(doc->GetElementById("a")), c.box) << c.body;
        // Unloaded before the next body, so that one document is up at a time.
        m_context->UnloadDocument(doc);
    }
}

// Setters only record the change; boxes keep their old values until Update. A relative offset
// moves just the element itself, so "b" stays at y 10 while "a" goes to 15.
TEST_F(RocketStyleTest, ChangesMoveBoxesAtTheNextUpdateOnly) {
    auto* doc = Load("<div id='a' style='position: relative; height: 10px'></div><div id='b'>x</div>");
    Element* a = doc->GetElementById("a");
    Element* b = doc->GetElementById("b");
    const int changes = doc->GetDocumentChangeCount();
    EXPECT_TRUE(a->SetProperty("top", "15px"));
    EXPECT_EQ(Box(a), "0,0,800,10");
    a->SetInnerRML("one<br/>two");
    EXPECT_EQ(Box(b), "0,10,800,12");
    // SetProperty and SetInnerRML count one change each, at once and not at the Update.
    EXPECT_EQ(doc->GetDocumentChangeCount(), changes + 2);
    m_context->Update();
    EXPECT_EQ(Box(a), "0,15,800,10");
    // The inner text does not grow a box of fixed height.
    EXPECT_EQ(Box(b), "0,10,800,12");
    // With auto height the two lines count: 2 * 12 = 24, which pushes "b" down from 10.
    a->SetProperty("height", "auto");
    m_context->Update();
    EXPECT_EQ(Box(b), "0,24,800,12");
    // The body follows the context's size.
    m_context->SetDimensions({400, 300});
    m_context->Update();
    EXPECT_EQ(Box(doc), "0,0,400,300");
}

}  // namespace
}  // namespace tavik::test
