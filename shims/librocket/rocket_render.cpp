/*
 * Draws a styled and laid-out element tree through a RenderInterface. Draw goes parent before
 * children, lets Build turn an element's style and layout into textured quads on first use, offers
 * each batch once for compiling and then draws it at the element's position. The clip rectangles
 * of its ancestors travel down the recursion as a stack. Built quads stay in ElementLayout until
 * ReleaseGeometry drops them, so a changed style, text or size shows up only after that call.
 */
#include <algorithm>
#include <cmath>

#include "librocket/rocket_internal.h"

namespace Rocket::Core {

namespace {

struct ScissorRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Adds two triangles for one rectangle. One without area is dropped, so callers can pass
// zero-width borders and blank glyphs unchecked. Indices are offset by the vertices already
// present: a second quad in the batch gets 4, 5, 6, 4, 6, 7.
void AddQuad(ElementLayout::Batch& batch, float x0, float y0, float x1, float y1, Colourb colour, float u0 = 0,
             float v0 = 0, float u1 = 0, float v1 = 0) {
    if (x1 <= x0 || y1 <= y0) return;
    const int base = int(batch.vertices.size());
    batch.vertices.push_back({{x0, y0}, colour, {u0, v0}});
    batch.vertices.push_back({{x1, y0}, colour, {u1, v0}});
    batch.vertices.push_back({{x1, y1}, colour, {u1, v1}});
    batch.vertices.push_back({{x0, y1}, colour, {u0, v1}});
    for (int i : {0, 1, 2, 0, 2, 3}) batch.indices.push_back(base + i);
}

// Batches are drawn in the order in which their textures were first asked for. Use the returned
// reference before the next call, as adding a batch may move the others.
ElementLayout::Batch& BatchFor(ElementLayout& l, TextureHandle texture) {
    for (ElementLayout::Batch& b : l.batches)
        if (b.texture == texture) return b;
    l.batches.emplace_back();
    l.batches.back().texture = texture;
    return l.batches.back();
}

// Decodes one code point; the text is clean UTF-8.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    std::uint32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return code;
}

}  // namespace

struct RocketRenderPass::Impl {
    static const ElementStyle* StyleOf(const Element& e) { return e.m_style.get(); }

    // Quads are relative to l.position, which Draw passes as the translation. The built flag is
    // set before the early returns, so a hidden element or one without a font is not tried again
    // until ReleaseGeometry clears it.
    static void Build(Element& e, RenderInterface& render) {
        ElementLayout& l = *e.m_layout;
        l.geometryBuilt = true;
        const ElementStyle& s = *e.m_style;
        if (!s.visible) return;
        if (e.m_tag == "#text") {
            FontSize* font = FindFont(s.fontFamily, s.bold, s.fontSize);
            if (!font) return;
            if (!font->textureMade || !font->texture) return;
            ElementLayout::Batch& batch = BatchFor(l, font->texture);
            const float lineHeight = s.lineHeight >= 0 ? s.lineHeight : float(font->lineHeight);
            for (const ElementLayout::Run& run : l.runs) {
                float pen = run.at.x - l.position.x;
                // The font's height is centred in the line: with a line height of 20, a font
                // height of 16 and an ascender of 12, the baseline lies 2 + 12 = 14 below the
                // run's top.
                const float baseline =
                    run.at.y - l.position.y + std::round((lineHeight - float(font->lineHeight)) / 2) + float(font->ascender);
                for (std::size_t i = 0; i < run.text.size();) {
                    std::uint32_t code = NextCodePoint(run.text, i);
                    // The glyph table is indexed from code 32 to 126. A no-break space draws as a
                    // blank and other codes outside become '?', which keeps the index in range.
                    if (code == 0xA0) code = ' ';
                    if (code < 32 || code > 126) code = '?';
                    const FontGlyph& g = font->glyphs[code - 32];
                    AddQuad(batch, pen + float(g.left), baseline - float(g.top), pen + float(g.left + g.width),
                            baseline - float(g.top) + float(g.rows), s.colour, g.u0, g.v0, g.u1, g.v1);
                    pen += float(g.advance);
                }
            }
            return;
        }
        const float w = l.size.x, h = l.size.y;
        const float* b = l.border;
        ElementLayout::Batch& plain = BatchFor(l, 0);
        // Sides run top, right, bottom, left. The strips and the background do not overlap, which
        // would show with translucent colours: a 100 by 50 box with borders of 2 has its
        // background from (2, 2) to (98, 48) and its side strips from row 2 to 48.
        if (s.background.alpha > 0) AddQuad(plain, b[3], b[0], w - b[1], h - b[2], s.background);
        AddQuad(plain, 0, 0, w, b[0], s.borderColour[0]);
        AddQuad(plain, w - b[1], b[0], w, h - b[2], s.borderColour[1]);
        AddQuad(plain, 0, h - b[2], w, h, s.borderColour[2]);
        AddQuad(plain, 0, b[0], b[3], h - b[2], s.borderColour[3]);
        if (e.m_tag == "img" && e.m_image >= 0 && std::size_t(e.m_image) < RocketKit().textures.size()) {
            const KitTexture& texture = RocketKit().textures[std::size_t(e.m_image)];
            if (texture.loaded) {
                const float x0 = b[3] + l.padding[3], y0 = b[0] + l.padding[0];
                AddQuad(BatchFor(l, texture.handle), x0, y0, w - b[1] - l.padding[1], h - b[2] - l.padding[2],
                        s.colour, 0, 0, 1, 1);
            }
        }
        // BatchFor made the untextured batch before it was known whether a quad would land in it.
        l.batches.erase(std::remove_if(l.batches.begin(), l.batches.end(),
                                       [](const ElementLayout::Batch& batch) { return batch.vertices.empty(); }),
                        l.batches.end());
        (void)render;
    }

    static void Draw(Element& e, RenderInterface& render, std::vector<ScissorRect>& scissors) {
        const ElementStyle* s = StyleOf(e);
        if (!s || s->display == Display::None) return;
        ElementLayout& l = *e.m_layout;
        if (e.m_tag == "#text" && s->visible) {
            // Glyph textures are made on first use, before the geometry names them.
            if (FontSize* font = FindFont(s->fontFamily, s->bold, s->fontSize); font && !font->textureMade)
                MakeFontTexture(*font, render);
        }
        if (!l.geometryBuilt) Build(e, render);
        for (ElementLayout::Batch& batch : l.batches) {
            // Compiling is tried once. A zero handle sends the batch through RenderGeometry in
            // later frames too, so its vectors must be kept.
            if (!batch.compileTried) {
                batch.compileTried = true;
                batch.compiled = render.CompileGeometry(batch.vertices.data(), int(batch.vertices.size()),
                                                        batch.indices.data(), int(batch.indices.size()), batch.texture);
            }
            if (batch.compiled)
                render.RenderCompiledGeometry(batch.compiled, l.position);
            else
                render.RenderGeometry(batch.vertices.data(), int(batch.vertices.size()), batch.indices.data(),
                                      int(batch.indices.size()), batch.texture, l.position);
        }
        const bool clip = s->overflowHidden && e.m_tag != "#text";
        if (clip) {
            ScissorRect r{int(std::floor(l.position.x + l.border[3])), int(std::floor(l.position.y + l.border[0])),
                          int(std::ceil(l.size.x - l.border[1] - l.border[3])),
                          int(std::ceil(l.size.y - l.border[0] - l.border[2]))};
            if (!scissors.empty()) {
                const ScissorRect& o = scissors.back();
                // The right and bottom edges are taken before r.x and r.y move: 10 to 60 inside 30
                // to 50 gives x = 30, w = 20. Disjoint boxes end with size 0.
                const int x1 = std::min(r.x + r.w, o.x + o.w), y1 = std::min(r.y + r.h, o.y + o.h);
                r.x = std::max(r.x, o.x);
                r.y = std::max(r.y, o.y);
                r.w = std::max(0, x1 - r.x);
                r.h = std::max(0, y1 - r.y);
            }
            if (scissors.empty()) render.EnableScissorRegion(true);
            render.SetScissorRegion(r.x, r.y, std::max(0, r.w), std::max(0, r.h));
            scissors.push_back(r);
        }
        for (Element* child : e.m_children) Draw(*child, render, scissors);
        if (clip) {
            scissors.pop_back();
            if (scissors.empty())
                render.EnableScissorRegion(false);
            else
                render.SetScissorRegion(scissors.back().x, scissors.back().y, scissors.back().w, scissors.back().h);
        }
    }
};

void RocketRenderPass::Render(ElementDocument& document, RenderInterface& render) {
    std::vector<ScissorRect> scissors;
    Impl::Draw(document, render, scissors);
}

// Covers this element alone, not its children. The compiled handles are stored in l.batches, so
// this must run before that list is cleared or replaced. Build appends to the list and relies on
// finding it empty.
void RocketRenderPass::ReleaseGeometry(Element& element) {
    ElementLayout& l = *element.m_layout;
    RenderInterface* render = RocketKit().render;
    for (ElementLayout::Batch& batch : l.batches)
        if (batch.compiled && render) render->ReleaseCompiledGeometry(batch.compiled);
    l.batches.clear();
    l.geometryBuilt = false;
}

}  // namespace Rocket::Core
