#pragma once
// What the stand-in's files share: kit state, styles, layout
// boxes, style sheets, fonts and textures.
#include <string_view>
#include <utility>
#include <vector>

#include "librocket/rocket_core.h"

namespace Rocket::Core {

// Sorts the few items of a node in place, equal ones keeping their order:
// std::stable_sort would take a buffer from the heap on every restyle.
template <class T, class Before>
void StableSortInPlace(std::vector<T>& items, Before before) {
    for (std::size_t i = 1; i < items.size(); ++i)
        for (std::size_t j = i; j > 0 && before(items[j], items[j - 1]); --j) std::swap(items[j - 1], items[j]);
}

struct Length {
    enum Unit : std::uint8_t { Auto, Px, Em, Percent };
    Unit unit = Px;
    float value = 0;
};

enum class Display : std::uint8_t { None, Block, Inline, InlineBlock };
enum class Positioning : std::uint8_t { Static, Relative, Absolute };
enum class TextAlign : std::uint8_t { Left, Right, Center, Justify };

// What an element draws and lays out with, after cascade and inheritance.
struct ElementStyle {
    Display display = Display::Inline;
    Positioning position = Positioning::Static;
    Length offset[4] = {{Length::Auto}, {Length::Auto}, {Length::Auto}, {Length::Auto}};  // top right bottom left
    Length width{Length::Auto};
    Length height{Length::Auto};
    Length margin[4];
    Length padding[4];
    float border[4] = {};
    Colourb borderColour[4] = {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
    Colourb colour{255, 255, 255, 255};
    Colourb background{0, 0, 0, 0};
    String fontFamily;
    float fontSize = 12;
    bool bold = false;
    TextAlign textAlign = TextAlign::Left;
    float lineHeight = -1;  // < 0: from the font
    bool nowrap = false;
    bool overflowHidden = false;
    bool visible = true;
};

// Boxes of the last layout, in context pixels.
struct ElementLayout {
    Vector2f position;  // border box, absolute
    Vector2f size;      // border box
    float margin[4] = {};
    float border[4] = {};
    float padding[4] = {};
    // Text nodes: the words placed, each with its line position.
    struct Run {
        std::string_view text;  // in the text node's text, which outlives the layout
        Vector2f at;  // absolute top-left
        float width = 0;
    };
    std::vector<Run> runs;
    // Drawn geometry, relative to position; rebuilt after each layout.
    struct Batch {
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        TextureHandle texture = 0;
        CompiledGeometryHandle compiled = 0;
        bool compileTried = false;
    };
    std::vector<Batch> batches;
    bool geometryBuilt = false;
    float usedWidth = 0;  // content extent, for shrink-to-fit boxes
};

struct Selector {
    struct Compound {
        String tag;  // "" any
        String id;
        StringList classes;
        StringList pseudos;
        bool child = false;  // '>' before it
    };
    std::vector<Compound> parts;
    int specificity = 0;
};

struct StyleRule {
    Selector selector;
    int order = 0;
    std::vector<std::pair<String, String>> declarations;
};

struct StyleSheet {
    std::vector<StyleRule> rules;
};

// Declarations of "a: b; c: d" as longhands; bad ones are dropped.
void ParseDeclarations(const String& text, std::vector<std::pair<String, String>>& out);
// A longhand pair per side or part; false when the value does not parse.
bool ExpandProperty(const String& name, const String& value, std::vector<std::pair<String, String>>& out);
void ParseStyleSheet(const String& text, StyleSheet& sheet, int& order);
const StyleSheet& BaseStyleSheet();
bool ParseColour(const String& text, Colourb& colour);
bool ParseLength(const String& text, Length& length);
// Pixels; a percentage of an unknown (negative) base and auto are 0.
float ResolveLength(const Length& length, float fontSize, float percentOf);

// Builds the children of parent from RML text; the root's head fills the
// document's sheets and title. Returns false when a document has no rml root.
bool ParseRml(const String& text, Element& parent, ElementDocument* document);
void WriteInnerRml(const Element& element, String& out);
// Plain text (no tags) in place of parent's lone text child, keeping the
// node and its storage: the result is the same as a parse. False, nothing
// changed, when the markup or the child is anything else.
bool ReplaceLoneText(const String& rml, Element& parent);
String ReadKitFile(const String& path, bool& ok);
// Sources named by documents (images, linked sheets) stay inside the
// document's folders: false, logged, for absolute names, drive or scheme
// prefixes and ".." parts.
bool AcceptDocumentSource(const char* kind, const String& source);

struct RocketStylePass {
    static void Restyle(ElementDocument& document);
    struct Impl;
};
struct RocketLayoutPass {
    static void Layout(ElementDocument& document, Vector2i size);
    struct Impl;
};
struct RocketRenderPass {
    static void Render(ElementDocument& document, RenderInterface& render);
    static void ReleaseGeometry(Element& element);
    struct Impl;
};

struct FontGlyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// One family and weight at one pixel size, with its glyph texture.
struct FontSize {
    String family;
    bool bold = false;
    int size = 0;
    int ascender = 0;
    int lineHeight = 0;
    FontGlyph glyphs[96];  // ' ' to '~'
    std::vector<byte> atlas;  // RGBA, white with the glyphs' coverage
    Vector2i atlasSize;
    TextureHandle texture = 0;
    bool textureMade = false;
};

// Null when the family has no face (logged once per family).
FontSize* FindFont(const String& family, bool bold, float size);
// Width in pixels; with no face, half the size per code point.
float MeasureText(std::string_view text, const String& family, bool bold, float size);
// Through GenerateTexture, once per size; no text shows when refused.
void MakeFontTexture(FontSize& font, RenderInterface& render);
// Sizes and their textures; the faces stay.
void ReleaseFontSizes();
// Faces too, at Shutdown.
void ReleaseFonts();

struct KitTexture {
    String source;
    TextureHandle handle = 0;
    Vector2i dimensions;
    bool loaded = false;
    int users = 0;
};

struct RocketKitState {
    bool initialised = false;
    SystemInterface* system = nullptr;
    FileInterface* files = nullptr;
    RenderInterface* render = nullptr;
    std::vector<Context*> contexts;
    std::vector<KitTexture> textures;
    // Glyph textures made with GenerateTexture.
    std::vector<TextureHandle> generated;
};
RocketKitState& RocketKit();
void ReleaseKitTextures(RenderInterface* render);
// Shared per source; the index into RocketKit().textures, -1 when refused.
int AcquireKitTexture(const String& source);
void ReleaseKitTexture(int index);

}  // namespace Rocket::Core
