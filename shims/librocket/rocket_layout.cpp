/*
 * Computes where the elements of a styled document sit, in context pixels, and stores the boxes
 * and text runs in their ElementLayout. Layout wipes the old result and starts Block on the
 * document; Block settles the width, and Children stacks block children while Collect turns other
 * content into atoms that Inline breaks into lines. Boxes inside a line are laid out at the origin
 * first and shifted once their place is known. Absolute elements are set aside during the flow and
 * placed after the size of the block that gathered them is final. Work lists are kept per nesting
 * level and reused by later layouts.
 */
#include <algorithm>
#include <cmath>
#include <deque>
#include <string_view>

#include "librocket/rocket_internal.h"

namespace Rocket::Core {

namespace {

// The box that percentages and offsets resolve against, passed down the recursion. With h at -1,
// Block treats a percentage height as auto.
struct LayoutRect {
    float x = 0, y = 0, w = 0, h = -1;  // h < 0: not known
};

bool IsBlank(char c) { return c == ' '; }

// An explicit line height wins, then the font's own; with no face at all, the rounded font size
// stands in, so 13.4 gives 13.
float TextLineHeight(const ElementStyle& s) {
    if (s.lineHeight >= 0) return s.lineHeight;
    if (FontSize* font = FindFont(s.fontFamily, s.bold, s.fontSize)) return float(font->lineHeight);
    return std::round(s.fontSize);
}

}  // namespace

struct RocketLayoutPass::Impl {
    // Number of shrink-to-fit Block calls now running inside one another.
    static inline int s_shrinkDepth = 0;
    // One part of an inline run: a word, a blank or a box.
    struct Atom {
        Element* element = nullptr;  // text node or box
        std::string_view text;       // in the text node's text
        float width = 0;
        float height = 0;
        bool blank = false;
        bool box = false;
        bool breakAfter = false;  // a br follows
        bool nowrap = false;
        float x = 0, y = 0;  // placed, relative to the line origin
        // Set to -1 for a blank dropped at the start or end of a line, which keeps it from being
        // placed.
        int line = 0;
    };

    // What one block lays out with, kept per nesting level for the thread's
    // next layout: a relayout then takes nothing from the heap.
    struct Level {
        // The pending inline run, emptied whenever Children flushes it, while absolutes gathers
        // over the whole block.
        std::vector<Atom> atoms;
        std::vector<Element*> absolutes;
    };
    static inline thread_local std::deque<Level> s_levels;  // grows without moving a level
    static inline thread_local std::size_t s_depth = 0;
    // Claims the list pair of the current depth and gives it back at scope end. Clearing the
    // vectors keeps their capacity. Nested blocks claim deeper levels, so a block's reference to
    // its own lists stays valid while its children are laid out. Copying is barred because a
    // second destructor would lower s_depth twice.
    struct LevelInUse {
        Level& level;
        LevelInUse() : level(s_depth < s_levels.size() ? s_levels[s_depth] : s_levels.emplace_back()) {
            ++s_depth;
            level.atoms.clear();
            level.absolutes.clear();
        }
        ~LevelInUse() { --s_depth; }
        LevelInUse(const LevelInUse&) = delete;
        LevelInUse& operator=(const LevelInUse&) = delete;
    };

    // An element without a style counts as display none, so the layout skips it instead of reading
    // a null style.
    static const ElementStyle& StyleOf(const Element& e) {
        static const ElementStyle kNone = [] {
            ElementStyle s;
            s.display = Display::None;
            return s;
        }();
        return e.m_style ? *e.m_style : kNone;
    }

    // Empties the boxes of a whole subtree. Content that is no longer displayed would otherwise
    // keep its size and runs from the last layout.
    static void Clear(Element& e) {
        RocketRenderPass::ReleaseGeometry(e);
        ElementLayout& l = *e.m_layout;
        l.position = {};
        l.size = {};
        l.runs.clear();
        for (Element* child : e.m_children) Clear(*child);
    }

    // Positions are absolute, so moving a box means moving its text runs and its whole subtree
    // with it.
    static void Shift(Element& e, float dx, float dy) {
        ElementLayout& l = *e.m_layout;
        l.position.x += dx;
        l.position.y += dy;
        for (ElementLayout::Run& run : l.runs) {
            run.at.x += dx;
            run.at.y += dy;
        }
        for (Element* child : e.m_children) Shift(*child, dx, dy);
    }

    // Sides run top, right, bottom, left. Percentages resolve against the width on all four, so
    // padding of 10% in a block 200 wide is 20 at the top as well. Margins may be negative;
    // padding and border may not.
    static void Edges(Element& e, float cbWidth) {
        const ElementStyle& s = StyleOf(e);
        ElementLayout& l = *e.m_layout;
        for (int side = 0; side < 4; ++side) {
            l.margin[side] = s.margin[side].unit == Length::Auto ? 0 : ResolveLength(s.margin[side], s.fontSize, cbWidth);
            l.padding[side] = std::max(0.0f, ResolveLength(s.padding[side], s.fontSize, cbWidth));
            l.border[side] = std::max(0.0f, s.border[side]);
        }
    }

    // Space that two opposite sides take around the content: 1 and 3 for the horizontal, 0 and 2
    // for the vertical. Edges must have filled the layout first.
    static float Frame(const ElementLayout& l, int a, int b) {
        return l.margin[a] + l.margin[b] + l.border[a] + l.border[b] + l.padding[a] + l.padding[b];
    }

    // Lays e out as a block with its margin box at (x, y). fixedWidth >= 0
    // forces the content width (shrink-to-fit second pass).
    static void Block(Element& e, float x, float y, const LayoutRect& cb, const LayoutRect& absCb, bool shrink,
                      float fixedWidth = -1, float fixedHeight = -1) {
        // Keeps the nesting count right on both ways out of Block. The outermost shrinking box
        // gets depth 1, and its count still stands during its second pass, so nested boxes see the
        // same depth in both passes.
        struct ShrinkDepth {
            bool counted;
            int depth;
            explicit ShrinkDepth(bool shrink) : counted(shrink), depth(s_shrinkDepth += shrink ? 1 : 0) {}
            ~ShrinkDepth() { s_shrinkDepth -= counted ? 1 : 0; }
        } shrinking(shrink);
        const ElementStyle& s = StyleOf(e);
        ElementLayout& l = *e.m_layout;
        Edges(e, cb.w);
        float width;
        if (fixedWidth >= 0)
            width = fixedWidth;
        else if (s.width.unit != Length::Auto)
            width = ResolveLength(s.width, s.fontSize, cb.w);
        else
            width = cb.w - Frame(l, 1, 3);
        width = std::max(0.0f, width);
        // x and y name the corner of the margin box, while l.position holds the border box; cx and
        // cy below are the content corner.
        l.position = {x + l.margin[3], y + l.margin[0]};
        const float cx = l.position.x + l.border[3] + l.padding[3];
        const float cy = l.position.y + l.border[0] + l.padding[0];
        // A negative height means that the content decides. It stays so for a percentage of an
        // unknown height.
        float height = fixedHeight;
        if (height < 0 && s.height.unit != Length::Auto && (s.height.unit != Length::Percent || cb.h >= 0))
            height = std::max(0.0f, ResolveLength(s.height, s.fontSize, cb.h));
        const bool positioned = s.position != Positioning::Static || &e == e.m_document;
        LevelInUse lists;
        std::vector<Element*>& absolutes = lists.level.absolutes;
        float used = 0;
        const float contentHeight = Children(e, cx, cy, width, height, absCb, lists.level, used);
        // Shrinking lays the box out twice; nested shrinking boxes would double
        // it at every level, so deep ones keep the width they were offered.
        if (shrink && fixedWidth < 0 && s.width.unit == Length::Auto && used < width && shrinking.depth <= 4) {
            // Lays out again at the width the content needed: offered 300 and using 120, the box
            // becomes 120 wide and its text is aligned within that. The second call has a fixed
            // width, so it does not repeat itself. It also gathers and places the absolute
            // elements anew, which is why this pass returns without placing its own.
            Clear(e);
            Block(e, x, y, cb, absCb, false, used, fixedHeight);
            return;
        }
        // An auto width reports the extent of its content, not the width it filled, so that a
        // shrinking ancestor can become narrower.
        l.usedWidth = s.width.unit == Length::Auto && fixedWidth < 0 ? used : width;
        if (height < 0) height = contentHeight;
        l.size = {width + l.border[1] + l.border[3] + l.padding[1] + l.padding[3],
                  height + l.border[0] + l.border[2] + l.padding[0] + l.padding[2]};
        // The padding box: the border box without its borders.
        LayoutRect padding{l.position.x + l.border[3], l.position.y + l.border[0], l.size.x - l.border[1] - l.border[3],
                           l.size.y - l.border[0] - l.border[2]};
        // Placed last because right and bottom offsets need the final size. A block that is not
        // positioned passes on the rectangle of its nearest positioned ancestor.
        for (Element* a : absolutes) Absolute(*a, positioned ? padding : absCb);
    }

    static void Absolute(Element& e, const LayoutRect& cb) {
        const ElementStyle& s = StyleOf(e);
        ElementLayout& l = *e.m_layout;
        // Read before Block overwrites it: the place noted during the flow, used where no offset
        // is set.
        const Vector2f staticAt = l.position;
        Edges(e, cb.w);
        float off[4];
        bool set[4];
        for (int side = 0; side < 4; ++side) {
            set[side] = s.offset[side].unit != Length::Auto;
            // Odd sides are right and left and take percentages of the width; top and bottom take
            // them of the height.
            off[side] = ResolveLength(s.offset[side], s.fontSize, side % 2 ? cb.w : cb.h);
        }
        float width = -1, height = -1;
        // With both left and right set, an auto width fills the space between them: 300 with
        // offsets 10 and 20 and no frame leaves 270. Otherwise it stays -1 and the box shrinks to
        // its content.
        if (s.width.unit == Length::Auto && set[1] && set[3]) width = std::max(0.0f, cb.w - off[1] - off[3] - Frame(l, 1, 3));
        if (s.height.unit == Length::Auto && set[0] && set[2] && cb.h >= 0)
            height = std::max(0.0f, cb.h - off[0] - off[2] - Frame(l, 0, 2));
        Block(e, 0, 0, cb, cb, width < 0, width, height);
        // Left wins over right. The box was laid out with its margin corner at the origin, so x is
        // where that corner goes: with 300 wide cb at 0, right 10, a box of 50 and no margins, it
        // is 240.
        float x = set[3] ? cb.x + off[3] : set[1] ? cb.x + cb.w - off[1] - l.size.x - l.margin[1] - l.margin[3] : staticAt.x;
        float y = set[0]   ? cb.y + off[0]
                  : set[2] && cb.h >= 0 ? cb.y + cb.h - off[2] - l.size.y - l.margin[0] - l.margin[2]
                                        : staticAt.y;
        Shift(e, x, y);
    }

    static void Relative(Element& e, const LayoutRect& cb) {
        const ElementStyle& s = StyleOf(e);
        if (s.position != Positioning::Relative) return;
        auto get = [&](int side) { return ResolveLength(s.offset[side], s.fontSize, side % 2 ? cb.w : cb.h); };
        // Left wins over right and top over bottom; right and bottom move the box the opposite
        // way. The flow has already used the original place, so siblings do not move.
        const float dx = s.offset[3].unit != Length::Auto ? get(3) : s.offset[1].unit != Length::Auto ? -get(1) : 0;
        const float dy = s.offset[0].unit != Length::Auto ? get(0) : s.offset[2].unit != Length::Auto ? -get(2) : 0;
        Shift(e, dx, dy);
    }

    // Children of e in its content box; returns the content height.
    static float Children(Element& e, float cx, float cy, float width, float height, const LayoutRect& absCb,
                          Level& level, float& used) {
        const ElementStyle& s = StyleOf(e);
        const bool positioned = s.position != Positioning::Static || &e == e.m_document;
        LayoutRect cb{cx, cy, width, height};
        // Handed to descendants, so that an absolute element deeper down resolves against this
        // box's padding area when this box is positioned. Its height is -1 while the content still
        // decides it.
        LayoutRect childAbsCb = absCb;
        if (positioned) {
            const ElementLayout& l = *e.m_layout;
            const float h = height < 0 ? -1 : height + l.padding[0] + l.padding[2];
            childAbsCb = {cx - l.padding[3], cy - l.padding[0], width + l.padding[1] + l.padding[3], h};
        }
        float cursor = cy;
        std::vector<Atom>& atoms = level.atoms;
        std::vector<Element*>& absolutes = level.absolutes;
        // Turns the inline content gathered so far into lines and moves the cursor below them. It
        // has to run before a block child is placed, or the block would start on top of the text.
        auto flush = [&] {
            if (atoms.empty()) return;
            float lineWidth = 0;
            cursor += Inline(e, atoms, cx, cursor, width, lineWidth);
            used = std::max(used, lineWidth);
            atoms.clear();
        };
        for (Element* child : e.m_children) {
            const ElementStyle& cs = StyleOf(*child);
            if (cs.display == Display::None) {
                Clear(*child);
                continue;
            }
            if (cs.position == Positioning::Absolute) {
                flush();
                Clear(*child);
                // The place this element takes if its offsets stay auto: below the lines just
                // flushed. It takes no room, so the cursor stays.
                child->m_layout->position = {cx, cursor};
                absolutes.push_back(child);
                continue;
            }
            if (cs.display == Display::Block) {
                flush();
                Block(*child, cx, cursor, cb, childAbsCb, false);
                const ElementLayout& cl = *child->m_layout;
                // Vertical margins add up and do not collapse: a bottom margin of 10 followed by a
                // top margin of 10 leaves a gap of 20.
                cursor += cl.size.y + cl.margin[0] + cl.margin[2];
                const float inner = cl.border[1] + cl.border[3] + cl.padding[1] + cl.padding[3];
                const bool autoWidth = StyleOf(*child).width.unit == Length::Auto;
                // An auto-width child fills the width offered, so its content extent is counted
                // instead; its full size would keep this box from ever shrinking.
                used = std::max(used, (autoWidth ? cl.usedWidth + inner : cl.size.x) + cl.margin[1] + cl.margin[3]);
                Relative(*child, cb);
                continue;
            }
            Collect(*child, cb, childAbsCb, atoms, absolutes);
        }
        flush();
        return cursor - cy;
    }

    // Appends the inline content of e to the atoms in document order, descending through plain
    // inline elements so that their words share lines with the surrounding text.
    static void Collect(Element& e, const LayoutRect& cb, const LayoutRect& absCb, std::vector<Atom>& atoms,
                        std::vector<Element*>& absolutes) {
        const ElementStyle& s = StyleOf(e);
        if (s.display == Display::None) {
            Clear(e);
            return;
        }
        ElementLayout& l = *e.m_layout;
        // Inline appends runs, so those of the last layout must go first.
        l.runs.clear();
        if (e.m_tag == "#text") {
            const float lineHeight = TextLineHeight(s);
            std::size_t i = 0;
            const std::string_view text = e.m_text;
            while (i < text.size()) {
                Atom atom;
                atom.element = &e;
                atom.height = lineHeight;
                atom.nowrap = s.nowrap;
                std::size_t end = i;
                // Each blank is an atom of its own, so it can be dropped at a line edge, while
                // other characters group into words: "ab  c" gives "ab", two blanks and "c".
                if (IsBlank(text[i])) {
                    atom.blank = true;
                    end = i + 1;
                } else {
                    while (end < text.size() && !IsBlank(text[end])) ++end;
                }
                atom.text = text.substr(i, end - i);
                atom.width = MeasureText(atom.text, s.fontFamily, s.bold, s.fontSize);
                atoms.push_back(static_cast<Atom&&>(atom));
                i = end;
            }
            return;
        }
        if (e.m_tag == "br") {
            // The break belongs to the atom before it. With none pending, the br becomes an atom
            // of zero width that gives the empty line its height.
            if (!atoms.empty()) atoms.back().breakAfter = true;
            else {
                Atom atom;
                atom.element = &e;
                atom.height = TextLineHeight(s);
                atom.breakAfter = true;
                atom.box = true;
                atoms.push_back(atom);
            }
            return;
        }
        if (s.position == Positioning::Absolute) {
            Clear(e);
            absolutes.push_back(&e);
            return;
        }
        // A block found inside inline content is treated like an inline-block: laid out at the
        // origin, shrunk to its content and placed in the line as one box.
        if (e.m_tag == "img" || s.display == Display::InlineBlock || s.display == Display::Block) {
            if (e.m_tag == "img")
                Image(e, cb);
            else
                Block(e, 0, 0, cb, absCb, true);
            Atom atom;
            atom.element = &e;
            atom.box = true;
            // The atom covers the margin box, so margins take up room in the line.
            atom.width = l.size.x + l.margin[1] + l.margin[3];
            atom.height = l.size.y + l.margin[0] + l.margin[2];
            atom.nowrap = s.nowrap;
            atoms.push_back(atom);
            return;
        }
        // A plain inline element: its children join the run.
        Edges(e, cb.w);
        for (Element* child : e.m_children) Collect(*child, cb, absCb, atoms, absolutes);
    }

    // Starts from the texture's size, or zero without a texture, then lets the style and finally
    // the attributes override it. The axes are independent: a 64 by 32 texture with a width of 100
    // becomes 100 by 32.
    static void Image(Element& e, const LayoutRect& cb) {
        const ElementStyle& s = StyleOf(e);
        ElementLayout& l = *e.m_layout;
        Edges(e, cb.w);
        Vector2f size;
        if (e.m_image >= 0 && std::size_t(e.m_image) < RocketKit().textures.size()) {
            const KitTexture& t = RocketKit().textures[std::size_t(e.m_image)];
            size = {float(t.dimensions.x), float(t.dimensions.y)};
        }
        Length attr;
        if (s.width.unit != Length::Auto) size.x = ResolveLength(s.width, s.fontSize, cb.w);
        if (s.height.unit != Length::Auto) size.y = ResolveLength(s.height, s.fontSize, cb.h);
        if (ParseLength(e.GetAttribute("width"), attr) && attr.unit != Length::Auto)
            size.x = ResolveLength(attr, s.fontSize, cb.w);
        if (ParseLength(e.GetAttribute("height"), attr) && attr.unit != Length::Auto)
            size.y = ResolveLength(attr, s.fontSize, cb.h);
        // The same form Block leaves when called at the origin, so Inline can shift images and
        // blocks alike.
        l.position = {l.margin[3], l.margin[0]};
        l.size = {std::max(0.0f, size.x) + l.border[1] + l.border[3] + l.padding[1] + l.padding[3],
                  std::max(0.0f, size.y) + l.border[0] + l.border[2] + l.padding[0] + l.padding[2]};
        l.usedWidth = size.x;
    }

    // Places the atoms in lines from (cx, top); returns the height used.
    static float Inline(Element& container, std::vector<Atom>& atoms, float cx, float top, float width,
                        float& widest) {
        const ElementStyle& s = StyleOf(container);
        // Lines: break before a word or box that does not fit, after a br.
        // Inline never nests: the lists are the thread's, kept for its next layout.
        thread_local std::vector<float> lineWidths, lineHeights, lineTops;
        thread_local std::vector<Element*> seen;
        lineWidths.clear();
        lineHeights.clear();
        float x = 0;
        int line = 0;
        bool lineEmpty = true;
        // Records the width reached so far. The height is a placeholder until the atoms have their
        // lines.
        auto endLine = [&] {
            lineWidths.push_back(x);
            lineHeights.push_back(0);
            ++line;
            x = 0;
            lineEmpty = true;
        };
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            Atom& a = atoms[i];
            if (a.blank) {
                if (lineEmpty) {
                    a.line = -1;  // blanks at a line start are dropped
                    // The blank is dropped, but a br attached to it still ends the line.
                    if (a.breakAfter) endLine();
                    continue;
                }
                // A blank is a break point unless nowrap holds the words together.
                a.line = line;
                a.x = x;
                x += a.width;
                if (a.breakAfter) endLine();
                continue;
            }
            // Words glued without blanks wrap together.
            float glued = a.width;
            // Adds what follows up to the next blank or br: a word of 30, bold text of 20 and a
            // full stop of 5 need 55 together.
            for (std::size_t k = i + 1; k < atoms.size() && !atoms[k].blank && !atoms[k - 1].breakAfter; ++k)
                glued += atoms[k].width;
            // No break is allowed between glued words, but one is allowed on either side of a box.
            const bool canBreak = i == 0 || atoms[i - 1].blank || atoms[i - 1].box || a.box;
            // The small tolerance keeps a box shrunk to its text from wrapping the last word
            // through float rounding. A word wider than the whole line stays on an empty line and
            // overflows, since breaking again would not help.
            if (!lineEmpty && canBreak && !a.nowrap && x + glued > width + 0.01f) {
                // Trailing blanks do not count towards the line.
                while (i > 0 && x > 0) {
                    bool trimmed = false;
                    for (std::size_t k = i; k-- > 0;) {
                        if (atoms[k].line != line) break;
                        if (!atoms[k].blank) break;
                        // A line of 34 that ends in a blank of 4 is recorded as 30, so
                        // right-aligned and centred text lines up with its last word.
                        x -= atoms[k].width;
                        atoms[k].line = -1;
                        trimmed = true;
                    }
                    if (!trimmed) break;
                }
                endLine();
            }
            a.line = line;
            a.x = x;
            x += a.width;
            lineEmpty = false;
            if (a.breakAfter) endLine();
        }
        // Trailing blanks of the last line.
        for (std::size_t k = atoms.size(); k-- > 0;) {
            if (atoms[k].line != line || !atoms[k].blank) break;
            x -= atoms[k].width;
            atoms[k].line = -1;
        }
        // A br on the last atom has already closed the line.
        if (!lineEmpty) endLine();
        lineHeights.resize(lineWidths.size());
        for (const Atom& a : atoms)
            if (a.line >= 0 && std::size_t(a.line) < lineHeights.size())
                lineHeights[std::size_t(a.line)] = std::max(lineHeights[std::size_t(a.line)], a.height);
        lineTops.assign(lineHeights.size(), 0.0f);
        float y = top;
        for (std::size_t i = 0; i < lineHeights.size(); ++i) {
            lineTops[i] = y;
            y += lineHeights[i];
            widest = std::max(widest, lineWidths[i]);
        }
        for (Atom& a : atoms) {
            if (a.line < 0 || std::size_t(a.line) >= lineWidths.size()) continue;
            const float spare = width - lineWidths[std::size_t(a.line)];
            // With 200 available and a line of 150, right moves it by 50 and centre by 25; left
            // and justify start at the edge. An overflowing line has negative spare and is not
            // moved.
            const float shift = s.textAlign == TextAlign::Right ? spare : s.textAlign == TextAlign::Center ? spare / 2 : 0;
            const float ax = cx + a.x + std::max(0.0f, shift);
            // The atoms of a line share its top edge, whatever their heights.
            const float ay = lineTops[std::size_t(a.line)];
            ElementLayout& l = *a.element->m_layout;
            if (a.box) {
                // The box still sits at the origin, so shifting by the absolute place moves it and
                // its content there.
                if (a.element->m_tag != "br") Shift(*a.element, ax, ay);
                else l.position = {ax, ay};
                continue;
            }
            l.runs.push_back({a.text, {ax, ay}, a.width});
        }
        // Text nodes and plain inline elements span what they hold.
        for (Atom& a : atoms) Bounds(*a.element);
        seen.clear();
        // Collects the inline ancestors below the container once, however many atoms they hold.
        for (Atom& a : atoms)
            for (Element* up = a.element->m_parent; up && up != &container; up = up->m_parent) {
                if (std::find(seen.begin(), seen.end(), up) != seen.end()) continue;
                seen.push_back(up);
            }
        // Innermost first, so outer spans take their children's boxes.
        const auto depth = [](const Element* e) {
            int d = 0;
            for (; e; e = e->m_parent) ++d;
            return d;
        };
        StableSortInPlace(seen, [&](const Element* a, const Element* b) { return depth(a) > depth(b); });
        for (Element* e : seen) Bounds(*e);
        // Runs after the spans are computed, so an inline parent covers the place its box had in
        // the flow. The height is unknown here, hence -1.
        for (Atom& a : atoms)
            if (a.box) Relative(*a.element, LayoutRect{cx, top, width, -1});
        return y - top;
    }

    // Sizes a text node from its runs, or a plain inline element from its children. Blocks, images
    // and br return early and keep the boxes they have.
    static void Bounds(Element& e) {
        ElementLayout& l = *e.m_layout;
        if (e.m_tag == "#text") {
            if (l.runs.empty()) {
                l.size = {};
                return;
            }
            float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
            const float h = TextLineHeight(StyleOf(e));
            for (const ElementLayout::Run& r : l.runs) {
                x0 = std::min(x0, r.at.x);
                y0 = std::min(y0, r.at.y);
                x1 = std::max(x1, r.at.x + r.width);
                y1 = std::max(y1, r.at.y + h);
            }
            l.position = {x0, y0};
            l.size = {x1 - x0, y1 - y0};
            return;
        }
        const ElementStyle& s = StyleOf(e);
        if (s.display != Display::Inline || e.m_tag == "img" || e.m_tag == "br") return;
        // Starts inverted, so x0 still exceeds x1 when no child contributes a box, and the element
        // ends up with no size.
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (Element* child : e.m_children) {
            const ElementLayout& cl = *child->m_layout;
            if (StyleOf(*child).display == Display::None || StyleOf(*child).position == Positioning::Absolute) continue;
            if (cl.size.x <= 0 && cl.size.y <= 0) continue;
            x0 = std::min(x0, cl.position.x);
            y0 = std::min(y0, cl.position.y);
            x1 = std::max(x1, cl.position.x + cl.size.x);
            y1 = std::max(y1, cl.position.y + cl.size.y);
        }
        if (x0 > x1) {
            l.size = {};
            return;
        }
        l.position = {x0, y0};
        l.size = {x1 - x0, y1 - y0};
    }
};

void RocketLayoutPass::Layout(ElementDocument& document, Vector2i size) {
    Impl::Clear(document);
    const LayoutRect screen{0, 0, float(size.x), float(size.y)};
    // The body fills the context.
    Impl::Edges(document, screen.w);
    const ElementLayout& l = *document.m_layout;
    // Passed as fixed content sizes, so the document's own width and height styles have no effect.
    // A context of 800 by 600 with 10 of padding all round leaves 780 by 580.
    const float width = std::max(0.0f, screen.w - Impl::Frame(l, 1, 3));
    const float height = std::max(0.0f, screen.h - Impl::Frame(l, 0, 2));
    Impl::Block(document, 0, 0, screen, screen, false, width, height);
}

}  // namespace Rocket::Core
