/*
 * Parses RCSS text into rules and computes the ElementStyle of each element in a document.
 * ParseStyleSheet splits a sheet into selectors and declarations, while ExpandProperty breaks
 * shorthands into longhands and rejects unreadable values of the properties it knows. Restyle
 * walks the tree from the document down, matches the base sheet and the document's own sheets,
 * sorts the hits by strength and lets ApplyDeclaration write them into the style. Values stay text
 * until then, so lengths and colours are parsed again at each restyle. A parent must be finished
 * before its children, which inherit from it.
 */
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "librocket/rocket_internal.h"

namespace Rocket::Core {

namespace {

String StyleTrim(const String& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

String StyleLower(String s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Blanks inside parentheses do not split, so "2px rgb(1, 2, 3)" gives two words. An unclosed '('
// takes the rest of the text into its word.
StringList StyleWords(const String& s) {
    StringList out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        std::size_t end = i;
        int depth = 0;
        while (end < s.size() && (depth > 0 || !std::isspace(static_cast<unsigned char>(s[end])))) {
            depth += s[end] == '(' ? 1 : s[end] == ')' ? -1 : 0;
            ++end;
        }
        if (end > i) out.push_back(s.substr(i, end - i));
        i = end;
    }
    return out;
}

String StripComments(const String& text) {
    String out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find("/*", i);
        if (open == String::npos) {
            out.append(text, i, String::npos);
            break;
        }
        out.append(text, i, open - i);
        const std::size_t close = text.find("*/", open + 2);
        // An unclosed comment swallows the rest of the text.
        i = close == String::npos ? text.size() : close + 2;
    }
    return out;
}

bool ParseNumber(const String& text, float& value, String& unit) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // Written as a negated range so that NaN is refused along with infinities and huge values.
    // strtod takes an 'e' as an exponent only when digits follow, so "2em" yields 2 and the unit
    // "em".
    if (end == text.c_str() || !(v > -1e7 && v < 1e7)) return false;
    value = float(v);
    unit = StyleLower(String(end));
    return true;
}

bool OneOf(const String& value, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (value == w) return true;
    return false;
}

// This order fixes the meaning of index 0 to 3 in the per-side arrays of ElementStyle, which the
// drawing code relies on as well.
const char* const kSides[4] = {"top", "right", "bottom", "left"};

// 1 to 4 values spread over top, right, bottom, left.
bool ExpandSides(const String& prefix, const String& suffix, const String& value, bool (*check)(const String&),
                 std::vector<std::pair<String, String>>& out) {
    const StringList words = StyleWords(value);
    if (words.empty() || words.size() > 4) return false;
    // The words are all checked before the first is written, so a bad one leaves out unchanged.
    for (const String& w : words)
        if (!check(w)) return false;
    // The row is the number of words less one, the column the side. "1px 2px 3px" picks 0, 1, 2,
    // 1: top 1px, right 2px, bottom 3px, left 2px.
    static const int kPick[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
    for (int side = 0; side < 4; ++side)
        out.emplace_back(prefix + kSides[side] + suffix, words[std::size_t(kPick[words.size() - 1][side])]);
    return true;
}

bool IsLength(const String& w) {
    Length l;
    return ParseLength(w, l);
}
bool IsLengthNotAuto(const String& w) {
    Length l;
    return ParseLength(w, l) && l.unit != Length::Auto;
}
bool IsColour(const String& w) {
    Colourb c;
    return ParseColour(w, c);
}

// Value check of one longhand.
bool CheckLonghand(const String& name, const String& value) {
    // Comparisons are exact, so name and value must already be in lower case, as ExpandProperty
    // passes them.
    if (name == "display") return OneOf(value, {"none", "block", "inline", "inline-block"});
    if (name == "position") return OneOf(value, {"static", "relative", "absolute"});
    if (OneOf(name, {"top", "right", "bottom", "left", "width", "height"})) return IsLength(value);
    if (name.rfind("margin-", 0) == 0) return IsLength(value);
    if (name.rfind("padding-", 0) == 0) return IsLengthNotAuto(value);
    if (name.rfind("border-", 0) == 0 && name.size() > 6 && name.compare(name.size() - 6, 6, "-width") == 0)
        return IsLengthNotAuto(value);
    if (name.rfind("border-", 0) == 0 && name.size() > 6 && name.compare(name.size() - 6, 6, "-color") == 0)
        return IsColour(value);
    if (name == "color" || name == "background-color") return IsColour(value);
    if (name == "font-family") return !value.empty();
    if (name == "font-size" || name == "line-height") return IsLengthNotAuto(value) || value == "normal";
    // Numeric weights such as "700" get through as lengths without a unit.
    if (name == "font-weight") return OneOf(value, {"normal", "bold"}) || IsLengthNotAuto(value);
    if (name == "text-align") return OneOf(value, {"left", "right", "center", "justify"});
    if (name == "white-space") return OneOf(value, {"normal", "nowrap", "pre", "pre-line", "pre-wrap"});
    if (name == "overflow") return OneOf(value, {"visible", "hidden", "auto", "scroll"});
    if (name == "visibility") return OneOf(value, {"visible", "hidden"});
    return true;  // properties the kit does not draw are kept and ignored
}

}  // namespace

bool ParseLength(const String& textIn, Length& length) {
    const String text = StyleLower(StyleTrim(textIn));
    if (text == "auto") {
        length = {Length::Auto, 0};
        return true;
    }
    float v = 0;
    String unit;
    if (!ParseNumber(text, v, unit)) return false;
    // Inches and points become pixels here, with 100 pixels per inch when no renderer is set: 36pt
    // is then 36 * 100 / 72 = 50 pixels. Em and percent are kept, as their base is known only when
    // the style is applied or laid out. On failure length is left alone.
    const float ppi = RocketKit().render ? RocketKit().render->GetPixelsPerInch() : 100.0f;
    if (unit.empty() || unit == "px")
        length = {Length::Px, v};
    else if (unit == "em")
        length = {Length::Em, v};
    else if (unit == "%")
        length = {Length::Percent, v};
    else if (unit == "in")
        length = {Length::Px, v * ppi};
    else if (unit == "pt")
        length = {Length::Px, v * ppi / 72.0f};
    else
        return false;
    return true;
}

// A negative percentOf says that there is no base to take a percentage of, and gives 0. Auto also
// gives 0, so a caller that must tell it from a real zero has to look at the unit first. 2em at a
// font size of 16 gives 32, and 50% of 200 gives 100.
float ResolveLength(const Length& l, float fontSize, float percentOf) {
    switch (l.unit) {
        case Length::Px:
            return l.value;
        case Length::Em:
            return l.value * fontSize;
        case Length::Percent:
            return percentOf < 0 ? 0 : l.value * percentOf / 100.0f;
        case Length::Auto:
            break;
    }
    return 0;
}

bool ParseColour(const String& textIn, Colourb& colour) {
    const String text = StyleLower(StyleTrim(textIn));
    if (text.empty()) return false;
    if (text[0] == '#') {
        const String hex = text.substr(1);
        if (hex.empty() || hex.find_first_not_of("0123456789abcdef") != String::npos) return false;
        auto digit = [&](std::size_t i) { return int(std::strtol(hex.substr(i, 1).c_str(), nullptr, 16)); };
        // Alpha starts at 255, so the forms without an alpha part come out opaque.
        byte parts[4] = {0, 0, 0, 255};
        if (hex.size() == 3 || hex.size() == 4) {
            // Multiplying by 17 doubles the digit: 8 becomes 136, which is 0x88, so "#f80" equals
            // "#ff8800".
            for (std::size_t i = 0; i < hex.size(); ++i) parts[i] = byte(digit(i) * 17);
        } else if (hex.size() == 6 || hex.size() == 8) {
            for (std::size_t i = 0; i < hex.size() / 2; ++i) parts[i] = byte(digit(2 * i) * 16 + digit(2 * i + 1));
        } else {
            return false;
        }
        colour = {parts[0], parts[1], parts[2], parts[3]};
        return true;
    }
    const bool rgba = text.rfind("rgba(", 0) == 0;
    if (rgba || text.rfind("rgb(", 0) == 0) {
        if (text.back() != ')') return false;
        // Cuts off the function name and the closing bracket: "rgb(1,2,3)" has 10 characters and
        // leaves the 5 from index 4. The test for ')' above guarantees that the length does not go
        // below zero.
        String inside = text.substr(rgba ? 5 : 4, text.size() - (rgba ? 6 : 5));
        // With commas turned into blanks, StyleWords can split the numbers whether or not blanks
        // follow the commas.
        std::replace(inside.begin(), inside.end(), ',', ' ');
        const StringList words = StyleWords(inside);
        if (words.size() != (rgba ? 4u : 3u)) return false;
        byte parts[4] = {0, 0, 0, 255};
        for (std::size_t i = 0; i < words.size(); ++i) {
            float v = 0;
            String unit;
            if (!ParseNumber(words[i], v, unit) || !unit.empty()) return false;
            // Clamped first, then rounded by adding a half before the cut: 127.6 gives 128, and
            // 255.5 still fits as 255. Alpha uses the same 0 to 255 scale as the colours, so half
            // transparent is 128 and not 0.5.
            parts[i] = byte(std::clamp(v, 0.0f, 255.0f) + 0.5f);
        }
        colour = {parts[0], parts[1], parts[2], parts[3]};
        return true;
    }
    static const struct {
        const char* name;
        Colourb colour;
    } kNames[] = {
        {"black", {0, 0, 0, 255}},        {"silver", {192, 192, 192, 255}}, {"gray", {128, 128, 128, 255}},
        {"white", {255, 255, 255, 255}},  {"maroon", {128, 0, 0, 255}},     {"red", {255, 0, 0, 255}},
        {"purple", {128, 0, 128, 255}},   {"fuchsia", {255, 0, 255, 255}},  {"green", {0, 128, 0, 255}},
        {"lime", {0, 255, 0, 255}},       {"olive", {128, 128, 0, 255}},    {"yellow", {255, 255, 0, 255}},
        {"navy", {0, 0, 128, 255}},       {"blue", {0, 0, 255, 255}},       {"teal", {0, 128, 128, 255}},
        {"aqua", {0, 255, 255, 255}},     {"transparent", {0, 0, 0, 0}},
    };
    for (const auto& n : kNames)
        if (text == n.name) {
            colour = n.colour;
            return true;
        }
    return false;
}

// Appends the longhands of one declaration to out. On false nothing has been appended, so callers
// can drop a bad declaration and carry on.
bool ExpandProperty(const String& nameIn, const String& valueIn, std::vector<std::pair<String, String>>& out) {
    const String name = StyleLower(StyleTrim(nameIn));
    const String value = StyleTrim(valueIn);
    if (name.empty() || value.empty()) return false;
    // Font family names keep their case. Other values are lowered because the checks and
    // ApplyDeclaration compare them exactly.
    const String lowered = name == "font-family" ? value : StyleLower(value);
    if (name == "margin") return ExpandSides("margin-", "", lowered, IsLength, out);
    if (name == "padding") return ExpandSides("padding-", "", lowered, IsLengthNotAuto, out);
    if (name == "border-width") return ExpandSides("border-", "-width", lowered, IsLengthNotAuto, out);
    if (name == "border-color") return ExpandSides("border-", "-color", lowered, IsColour, out);
    const bool borderAll = name == "border";
    bool borderSide = false;
    for (const char* side : kSides) borderSide |= name == String("border-") + side;
    if (borderAll || borderSide) {
        // "border: 2px red": a width and a colour.
        String width, colour;
        // Width and colour may come in either order, and of two widths the last counts. The line
        // style words are accepted but produce no longhand.
        for (const String& w : StyleWords(lowered)) {
            if (IsLengthNotAuto(w))
                width = w;
            else if (IsColour(w))
                colour = w;
            else if (!OneOf(w, {"solid", "none"}))
                return false;
        }
        // Only the parts that were given are written: "border-top: 2px" yields just
        // border-top-width and leaves the colour to other rules.
        for (const char* side : kSides) {
            if (borderSide && name != String("border-") + side) continue;
            if (!width.empty()) out.emplace_back(String("border-") + side + "-width", width);
            if (!colour.empty()) out.emplace_back(String("border-") + side + "-color", colour);
        }
        return !width.empty() || !colour.empty();
    }
    if (!CheckLonghand(name, lowered)) return false;
    out.emplace_back(name, lowered);
    return true;
}

// Merges into out, which holds one entry per longhand name. A declaration without a colon or with
// a bad value is skipped and the ones after it still count.
void ParseDeclarations(const String& textIn, std::vector<std::pair<String, String>>& out) {
    const String text = StripComments(textIn);
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(';', i);
        if (end == String::npos) end = text.size();
        const String declaration = text.substr(i, end - i);
        i = end + 1;
        const std::size_t colon = declaration.find(':');
        if (colon == String::npos) continue;
        std::vector<std::pair<String, String>> longhands;
        if (!ExpandProperty(declaration.substr(0, colon), declaration.substr(colon + 1), longhands)) continue;
        for (auto& [name, value] : longhands) {
            // The last value wins but keeps the earlier entry's place: "margin: 4px; margin-left:
            // 0" leaves four entries, with margin-left at "0".
            auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == name; });
            if (it != out.end())
                it->second = value;
            else
                out.emplace_back(name, value);
        }
    }
}

namespace {

// Splits the text into compounds from left to right; a compound's child flag records that a '>'
// stood before it. One part that cannot be read rejects the whole selector. specificity is added
// to, so the selector must come in fresh.
bool ParseSelector(const String& textIn, Selector& selector) {
    const String text = StyleTrim(textIn);
    if (text.empty()) return false;
    std::size_t i = 0;
    bool child = false;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i < text.size() && text[i] == '>') {
            // A '>' needs a compound on its left and may not follow another '>'.
            if (child || selector.parts.empty()) return false;
            child = true;
            ++i;
            continue;
        }
        if (i >= text.size()) break;
        Selector::Compound part;
        part.child = child;
        child = false;
        bool any = false;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '>') {
            char kind = 0;
            if (text[i] == '.' || text[i] == '#' || text[i] == ':') kind = text[i++];
            // '*' makes the compound valid without naming anything, so it matches every element
            // other than text and adds no specificity.
            if (kind == 0 && text[i] == '*') {
                ++i;
                any = true;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-' || text[end] == '_'))
                ++end;
            // Reached by a '.', '#' or ':' without a name and by characters outside this syntax,
            // such as '['.
            if (end == i) return false;
            String word = text.substr(i, end - i);
            i = end;
            if (kind == '.')
                part.classes.push_back(word);
            else if (kind == '#')
                part.id = word;
            else if (kind == ':')
                part.pseudos.push_back(word);
            else if (part.tag.empty() && !any)
                part.tag = StyleLower(word);
            else
                return false;
            any = true;
        }
        if (!any) return false;
        // "div.a:hover" counts 1 + 10 + 10 = 21 and "#x p" counts 100 + 1 = 101. The sum runs over
        // the selector's compounds.
        selector.specificity += (part.id.empty() ? 0 : 100) + 10 * int(part.classes.size() + part.pseudos.size()) +
                                (part.tag.empty() ? 0 : 1);
        selector.parts.push_back(static_cast<Selector::Compound&&>(part));
    }
    // A '>' still waiting for its right side, as in "div >", makes the selector invalid.
    return !selector.parts.empty() && !child;
}

// Fields left empty in the compound place no condition on the element. Text nodes match nothing at
// all and get their look from the parent through inheritance.
bool MatchCompound(const Selector::Compound& part, const Element& e) {
    if (e.GetTagName() == "#text") return false;
    if (!part.tag.empty() && part.tag != e.GetTagName()) return false;
    if (!part.id.empty() && part.id != e.GetId()) return false;
    for (const String& c : part.classes)
        if (!e.IsClassSet(c)) return false;
    for (const String& p : part.pseudos)
        if (!e.IsPseudoClassSet(p)) return false;
    return true;
}

// Right to left, each part on the nearest ancestor that fits: linear in the
// depth, as selectors of the kit's documents need no backtracking.
bool MatchFrom(const Selector& s, int index, const Element* e) {
    if (!MatchCompound(s.parts[std::size_t(index)], *e)) return false;
    for (; index > 0; --index) {
        const bool child = s.parts[std::size_t(index)].child;
        const Selector::Compound& part = s.parts[std::size_t(index) - 1];
        // For ".menu p > b" the parent of b itself must be a p, since the child flag stops the
        // climb at once; from that p the search goes up to the nearest .menu. The test after the
        // loop covers both a failed parent and the end of the tree.
        const Element* up = e->GetParentNode();
        while (up && !MatchCompound(part, *up) && !child) up = up->GetParentNode();
        if (!up || !MatchCompound(part, *up)) return false;
        e = up;
    }
    return true;
}

}  // namespace

// Fills sheet in source order and takes the next number from order for each accepted selector,
// which lets the caller keep one sequence across several sheets. A block with no closing brace
// runs to the end of the text.
void ParseStyleSheet(const String& textIn, StyleSheet& sheet, int& order) {
    const String text = StripComments(textIn);
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        if (open == String::npos) break;
        std::size_t close = text.find('}', open);
        if (close == String::npos) close = text.size();
        const String selectors = text.substr(i, open - i);
        std::vector<std::pair<String, String>> declarations;
        ParseDeclarations(text.substr(open + 1, close - open - 1), declarations);
        i = close + 1;
        std::size_t at = 0;
        // Each selector in a comma list becomes a rule with its own copy of the declarations, so
        // "h1, .a" is sorted by the strength of the part that matched. A bad selector is dropped
        // without its neighbours. Using <= lets an empty last piece through to ParseSelector,
        // which refuses it.
        while (at <= selectors.size()) {
            std::size_t comma = selectors.find(',', at);
            if (comma == String::npos) comma = selectors.size();
            StyleRule rule;
            if (ParseSelector(selectors.substr(at, comma - at), rule.selector)) {
                rule.order = order++;
                rule.declarations = declarations;
                sheet.rules.push_back(static_cast<StyleRule&&>(rule));
            }
            at = comma + 1;
        }
    }
}

const StyleSheet& BaseStyleSheet() {
    static const StyleSheet sheet = [] {
        StyleSheet s;
        int order = -1000000;
        // Far below the 0 at which a document's own rules start, so those win over the base sheet
        // on equal specificity. The sheet is built once, on first use.
        ParseStyleSheet("body, div, p { display: block; } img { display: inline-block; }", s,
                        order);
        return s;
    }();
    return sheet;
}

namespace {

// Writes one longhand into s. A value that does not parse leaves the field as it was. An em or
// percent font size is taken from the parent, whereas line height and borders use s.fontSize, so
// font-size must have been applied before them. Line height is stored in pixels, with -1 standing
// for the font's own height, and children inherit that result.
void ApplyDeclaration(ElementStyle& s, const ElementStyle& parent, const String& name, const String& value) {
    Length l;
    Colourb c;
    if (name == "display")
        s.display = value == "none" ? Display::None
                    : value == "block" ? Display::Block
                    : value == "inline-block" ? Display::InlineBlock
                                              : Display::Inline;
    else if (name == "position")
        s.position = value == "relative" ? Positioning::Relative
                     : value == "absolute" ? Positioning::Absolute
                                           : Positioning::Static;
    else if (name == "width" && ParseLength(value, l))
        s.width = l;
    else if (name == "height" && ParseLength(value, l))
        s.height = l;
    else if (name == "color" && ParseColour(value, c))
        s.colour = c;
    else if (name == "background-color" && ParseColour(value, c))
        s.background = c;
    else if (name == "font-family")
        s.fontFamily = StyleTrim(value.substr(0, value.find(',')));
    else if (name == "font-size" && ParseLength(value, l))
        s.fontSize = l.unit == Length::Em ? l.value * parent.fontSize
                     : l.unit == Length::Percent ? l.value * parent.fontSize / 100.0f
                                                 : l.value;
    else if (name == "font-weight")
        s.bold = value == "bold" || std::atof(value.c_str()) >= 600;
    else if (name == "text-align")
        s.textAlign = value == "right"    ? TextAlign::Right
                      : value == "center" ? TextAlign::Center
                      : value == "justify" ? TextAlign::Justify
                                           : TextAlign::Left;
    else if (name == "line-height")
        s.lineHeight = value == "normal" || !ParseLength(value, l) ? -1 : ResolveLength(l, s.fontSize, s.fontSize);
    else if (name == "white-space")
        s.nowrap = value == "nowrap";
    else if (name == "overflow")
        s.overflowHidden = value != "visible";
    else if (name == "visibility")
        s.visible = value == "visible";
    else {
        // Matched in place: a restyle runs whenever a document changes.
        const std::string_view n = name;
        for (int side = 0; side < 4; ++side) {
            const std::string_view sideName = kSides[side];
            // The length is compared first, so prefix, side and suffix must fill the name exactly:
            // "border-left-width" is 7 + 4 + 6 = 17 characters. An empty prefix and suffix match
            // the bare side name used for offsets.
            const auto is = [&](std::string_view prefix, std::string_view suffix) {
                return n.size() == prefix.size() + sideName.size() + suffix.size() && n.starts_with(prefix) &&
                       n.substr(prefix.size(), sideName.size()) == sideName && n.ends_with(suffix);
            };
            if (is("", "") && ParseLength(value, l)) s.offset[side] = l;
            if (is("margin-", "") && ParseLength(value, l)) s.margin[side] = l;
            if (is("padding-", "") && ParseLength(value, l)) s.padding[side] = l;
            // Borders are resolved to pixels at once, and a percentage comes out as 0. Offsets,
            // margins and paddings keep their unit.
            if (is("border-", "-width") && ParseLength(value, l)) s.border[side] = ResolveLength(l, s.fontSize, 0);
            if (is("border-", "-color") && ParseColour(value, c)) s.borderColour[side] = c;
        }
    }
}

// Points into a sheet's rules, so an entry is valid only as long as the sheets stay unchanged,
// which holds during one restyle.
struct MatchedRule {
    const StyleRule* rule;
    int specificity;
    int order;
};

}  // namespace

struct RocketStylePass::Impl {
    static void RestyleElement(Element& e, const ElementStyle& parent, const std::vector<const StyleSheet*>& sheets,
                               std::vector<MatchedRule>& matched);
};

void RocketStylePass::Restyle(ElementDocument& document) {
    // Kept for the thread's next restyle, which then takes nothing from the heap.
    thread_local std::vector<const StyleSheet*> sheets;
    // Shared by all restyles on this thread, so a restyle started from within another would
    // overwrite the outer one's lists.
    thread_local std::vector<MatchedRule> matched;
    sheets.assign(1, &BaseStyleSheet());
    for (const auto& sheet : document.m_sheets) sheets.push_back(sheet.get());
    // Stands in as the document's parent, so the defaults of ElementStyle are what the document
    // inherits.
    ElementStyle root;
    Impl::RestyleElement(document, root, sheets, matched);
}

// Computes e's style and then those of its descendants. parent must already be complete, because
// its font size and inherited fields are read here.
void RocketStylePass::Impl::RestyleElement(Element& e, const ElementStyle& parent, const std::vector<const StyleSheet*>& sheets,
                    std::vector<MatchedRule>& matched) {
    if (!e.m_style) e.m_style = std::make_unique<ElementStyle>();
    ElementStyle& s = *e.m_style;
    // Inherited first, the rest at their initial values.
    s = ElementStyle{};
    // This list defines what is inherited. A field not copied here falls back to its default in
    // each element.
    s.colour = parent.colour;
    s.fontFamily = parent.fontFamily;
    s.fontSize = parent.fontSize;
    s.bold = parent.bold;
    s.lineHeight = parent.lineHeight;
    s.textAlign = parent.textAlign;
    s.nowrap = parent.nowrap;
    s.visible = parent.visible;
    // Set before the rules run, so a sheet can still override it.
    if (&e == e.GetOwnerDocument()) s.display = Display::Block;
    if (e.GetTagName() != "#text") {
        matched.clear();
        for (const StyleSheet* sheet : sheets)
            for (const StyleRule& rule : sheet->rules)
                if (MatchFrom(rule.selector, int(rule.selector.parts.size()) - 1, &e))
                    matched.push_back({&rule, rule.selector.specificity, rule.order});
        // Equal rules keep their sheets' order.
        StableSortInPlace(matched, [](const MatchedRule& a, const MatchedRule& b) {
            // Weakest first, since later declarations overwrite earlier ones: a "p" rule with 1 is
            // applied before an ".a" rule with 10. At equal specificity the higher order comes
            // last and wins.
            return a.specificity != b.specificity ? a.specificity < b.specificity : a.order < b.order;
        });
        // font-size first: em lengths of the others resolve against it.
        auto applyAll = [&](const std::vector<std::pair<String, String>>& declarations, bool fontSizeOnly) {
            for (const auto& [name, value] : declarations)
                if ((name == "font-size") == fontSizeOnly) ApplyDeclaration(s, parent, name, value);
        };
        // The first pass applies font-size alone, the second everything else. Inline declarations
        // come after the rules in both passes and so beat them whatever their specificity. With
        // "width: 2em; font-size: 20px" the font size is thus settled before the other lengths,
        // despite the order in the text.
        for (int pass = 0; pass < 2; ++pass) {
            for (const MatchedRule& m : matched) applyAll(m.rule->declarations, pass == 0);
            applyAll(e.m_inline, pass == 0);
        }
        // Comes after all declarations so that no display value can bring a hidden element back.
        // Draw then leaves out its whole subtree, though the children are still styled.
        if (!e.IsVisible()) s.display = Display::None;
    }
    // The element's rules are applied: its children reuse the list.
    for (Element* child : e.m_children) RestyleElement(*child, s, sheets, matched);
}

}  // namespace Rocket::Core
