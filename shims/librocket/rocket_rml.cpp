/*
 * Turns RML text into a tree of elements and writes elements back as RML. ParseFragment cleans the
 * UTF-8 first, then scans the text once, hanging new nodes on the innermost entry of a stack of
 * open elements. For a whole document, Parse builds under a temporary root, has ReadHead collect
 * title and style sheets, and moves the body's children into the document. ReplaceLoneText is a
 * short cut that refills an existing text node when new content is plain text. Nodes are reference
 * counted: the parser drops its own reference once the tree holds the node.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "librocket/rocket_internal.h"

namespace Rocket::Core {

namespace {

// Code 0, surrogates and values above 0x10FFFF are written as U+FFFD, so the output is valid
// UTF-8. For example 0xA0 becomes 0xC2 0xA0.
void RmlAppendUtf8(String& out, std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// Valid UTF-8 is kept; each bad byte becomes U+FFFD. Into out's storage.
void RmlCleanUtf8(const String& in, String& out) {
    out.clear();
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        std::uint32_t code = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        // The last continuation byte, at i + extra, must lie inside the text; a single byte passes
        // as it is. Testing extra >= 0 first keeps -1, the mark of an impossible lead byte, out of
        // the unsigned sum and the table index below.
        bool ok = extra >= 0 && i + std::size_t(extra) < in.size() + (extra == 0 ? 1 : 0);
        for (int k = 1; ok && k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(in[i + std::size_t(k)]);
            if ((d & 0xC0) != 0x80) ok = false;
            code = (code << 6) | (d & 0x3F);
        }
        static const std::uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms are refused: 0xC0 0x80 decodes to 0, which is below the 0x80 that two
        // bytes must reach.
        if (ok && (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) ok = false;
        if (!ok) {
            RmlAppendUtf8(out, 0xFFFD);
            // Stepping one byte, not the whole sequence, keeps a good character after a broken
            // lead byte: 0xC3 followed by 'a' gives U+FFFD and 'a'.
            ++i;
            continue;
        }
        out.append(in, i, std::size_t(extra) + 1);
        i += std::size_t(extra) + 1;
    }
}

// Limits the stack of open elements, counting the parent handed in. Beyond it an element still
// joins the tree but is not opened, so its content lands beside it.
constexpr std::size_t kRmlMaxDepth = 128;

bool RmlIsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Entities decoded, white space collapsed to single blanks; into out's
// storage. Only an empty text decodes to nothing.
void RmlDecodeText(const String& raw, bool collapse, String& out) {
    // raw and out must be different strings, as out is emptied before raw is read. Collapsing
    // looks at literal blanks only: "a \n b" becomes "a b", while "&#32;&#32;" stays two blanks.
    // Leading and trailing blanks shrink to one but are not trimmed.
    out.clear();
    bool blank = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (collapse && RmlIsBlank(c)) {
            if (!blank) out += ' ';
            blank = true;
            continue;
        }
        blank = false;
        if (c != '&') {
            out += c;
            continue;
        }
        const std::size_t end = raw.find(';', i);
        // A name has at most 11 characters, so an '&' with no ';' close behind it is ordinary
        // text.
        if (end == String::npos || end - i > 12) {
            out += c;
            continue;
        }
        const String name = raw.substr(i + 1, end - i - 1);
        static const struct {
            const char* name;
            std::uint32_t code;
        } kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
        std::uint32_t code = 0;
        for (const auto& e : kEntities)
            if (name == e.name) code = e.code;
        if (!code && name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const char* digits = name.c_str() + (hex ? 2 : 1);
            char* stop = nullptr;
            const unsigned long value = *digits ? std::strtoul(digits, &stop, hex ? 16 : 10) : 0;
            // The range is tested before narrowing to 32 bits, so "&#4294967361;" gives U+FFFD and
            // cannot wrap to 65. A bare "&#x;" leaves stop null and stays text.
            if (stop && *stop == '\0' && std::isxdigit(static_cast<unsigned char>(*digits)))
                code = value > 0x10FFFF ? 0xFFFD : std::uint32_t(value);
            // Zero means "no entity" further down, so "&#0;" needs a code of its own here.
            if (stop && *stop == '\0' && code == 0) code = 0xFFFD;
        }
        if (!code) {
            out += c;  // an unknown entity stays text
            continue;
        }
        RmlAppendUtf8(out, code);
        i = end;
    }
}

String RmlLower(String s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Shared by parser and writer: these tags are not opened for content when read and get no end tag
// when written.
bool RmlIsVoid(const String& tag) { return tag == "br" || tag == "img" || tag == "link"; }

void RmlEscape(const String& in, String& out, bool attribute) {
    for (char c : in) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (attribute && c == '"')
            out += "&quot;";
        else
            out += c;
    }
}

}  // namespace

struct RocketRmlBuilder {
    // The new node's first reference belongs to the caller, who drops it after AppendChild.
    static Element* NewText(const String& text) {
        auto* node = new Element("#text");
        node->m_text = text;
        return node;
    }

    // A parsed fragment under parent, which ends holding every node built.
    static void ParseFragment(const String& source, Element& parent) {
        String text;
        RmlCleanUtf8(source, text);
        // The entry at index 0 is the parent and stays for the whole parse, so top() is valid
        // throughout. The others are plain pointers kept alive by the tree.
        std::vector<Element*> open{&parent};
        std::size_t i = 0;
        auto top = [&]() -> Element& { return *open.back(); };
        auto addText = [&](const String& raw) {
            if (raw.empty()) return;
            const bool rawText = top().m_tag == "style";
            String decoded;
            if (rawText)
                decoded = raw;
            else
                RmlDecodeText(raw, true, decoded);
            if (decoded.empty()) return;
            Element* node = NewText(decoded);
            top().AppendChild(node, true);
            node->RemoveReference();
        };
        while (i < text.size()) {
            const std::size_t lt = text.find('<', i);
            if (top().m_tag == "style") {
                // Sheets are raw text up to their end tag.
                std::size_t end = text.find("</style", i);
                if (end == String::npos) end = text.size();
                // Stops in front of the end tag, which the code below then handles like other end
                // tags and so closes the element.
                addText(text.substr(i, end - i));
                i = end;
                if (i >= text.size()) break;
            } else if (lt != i) {
                addText(text.substr(i, (lt == String::npos ? text.size() : lt) - i));
                if (lt == String::npos) break;
                i = lt;
            }
            // At a '<'.
            if (text.compare(i, 4, "<!--") == 0) {
                const std::size_t end = text.find("-->", i + 4);
                i = end == String::npos ? text.size() : end + 3;
                continue;
            }
            // Comments had to be tested first: they also start with "<!" but may contain '>',
            // which would end them early here.
            if (text.compare(i, 2, "<!") == 0 || text.compare(i, 2, "<?") == 0) {
                const std::size_t end = text.find('>', i);
                i = end == String::npos ? text.size() : end + 1;
                continue;
            }
            const bool closing = i + 1 < text.size() && text[i + 1] == '/';
            std::size_t at = i + (closing ? 2 : 1);
            std::size_t nameEnd = at;
            while (nameEnd < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[nameEnd])) || text[nameEnd] == '-' ||
                    text[nameEnd] == '_' || text[nameEnd] == ':'))
                ++nameEnd;
            // Moving on by one character guarantees progress. "a < b" ends up as three text nodes:
            // "a ", "<" and " b".
            if (nameEnd == at) {
                addText("<");  // a lone '<' is text
                i += 1;
                continue;
            }
            const String tag = RmlLower(text.substr(at, nameEnd - at));
            at = nameEnd;
            if (closing) {
                const std::size_t end = text.find('>', at);
                i = end == String::npos ? text.size() : end + 1;
                // Unmatched end tags are dropped; a match closes what it holds.
                for (std::size_t k = open.size(); k-- > 1;) {
                    if (open[k]->m_tag != tag) continue;
                    // Drops the match and whatever was opened inside it: with div, p and b open,
                    // "</div>" closes all three. The loop stops before index 0, so the parent
                    // cannot be closed.
                    open.resize(k);
                    break;
                }
                continue;
            }
            std::vector<std::pair<String, String>> attributes;
            bool selfClosing = false;
            while (at < text.size()) {
                while (at < text.size() && RmlIsBlank(text[at])) ++at;
                if (at >= text.size()) break;
                if (text[at] == '>') {
                    ++at;
                    break;
                }
                if (text[at] == '/') {
                    selfClosing = true;
                    ++at;
                    continue;
                }
                std::size_t nEnd = at;
                while (nEnd < text.size() && !RmlIsBlank(text[nEnd]) && text[nEnd] != '=' && text[nEnd] != '>' &&
                       text[nEnd] != '/')
                    ++nEnd;
                // Here the character can only be a stray '=', which is skipped so that the loop
                // moves on.
                if (nEnd == at) {
                    ++at;
                    continue;
                }
                String name = RmlLower(text.substr(at, nEnd - at));
                at = nEnd;
                while (at < text.size() && RmlIsBlank(text[at])) ++at;
                String value;
                if (at < text.size() && text[at] == '=') {
                    ++at;
                    while (at < text.size() && RmlIsBlank(text[at])) ++at;
                    if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
                        // The same quote character must close the value, so '>' and the other
                        // quote may occur inside. Unclosed, it takes the rest of the text.
                        const std::size_t close = text.find(text[at], at + 1);
                        const std::size_t stop = close == String::npos ? text.size() : close;
                        value = text.substr(at + 1, stop - at - 1);
                        at = close == String::npos ? text.size() : close + 1;
                    } else {
                        const std::size_t start = at;
                        // A '/' ends an unquoted value only as part of "/>", so src=a/b.png keeps
                        // its path.
                        while (at < text.size() && !RmlIsBlank(text[at]) && text[at] != '>' &&
                               text.compare(at, 2, "/>") != 0)
                            ++at;
                        value = text.substr(start, at - start);
                    }
                }
                String decoded;
                RmlDecodeText(value, false, decoded);
                attributes.emplace_back(static_cast<String&&>(name), static_cast<String&&>(decoded));
            }
            i = at;
            Element* element = Factory::InstanceElement(&top(), tag, tag, attributes);
            top().AppendChild(element, true);
            element->RemoveReference();
            // Deeper nesting than any page needs is flattened: every pass over
            // the tree recurses.
            if (!selfClosing && !RmlIsVoid(tag) && open.size() < kRmlMaxDepth) open.push_back(element);
        }
    }

    // order runs on through all sheets of the document, linked or inline, so that on equal
    // specificity the later rule wins. A sheet that is refused or cannot be read is skipped and
    // the rest of the head is still used.
    static void ReadHead(Element& head, ElementDocument& document, int& order) {
        for (Element* child : head.m_children) {
            if (child->m_tag == "title") {
                document.m_title = child->GetInnerRML();
            } else if (child->m_tag == "link" && child->GetAttribute("type") == "text/rcss") {
                const String href = child->GetAttribute("href");
                if (!AcceptDocumentSource("style sheet", href)) continue;
                String path = href;
                if (SystemInterface* system = RocketKit().system) system->JoinPath(path, document.m_sourceUrl, href);
                bool ok = false;
                const String sheetText = ReadKitFile(path, ok);
                if (!ok) {
                    Log::Message(Log::LT_ERROR, "Failed to load style sheet %s.", path.c_str());
                    continue;
                }
                document.m_sheets.push_back(std::make_unique<StyleSheet>());
                ParseStyleSheet(sheetText, *document.m_sheets.back(), order);
            } else if (child->m_tag == "style") {
                String sheetText;
                for (Element* t : child->m_children) sheetText += t->m_text;
                document.m_sheets.push_back(std::make_unique<StyleSheet>());
                ParseStyleSheet(sheetText, *document.m_sheets.back(), order);
            }
        }
    }
    static bool Parse(const String& text, Element& parent, ElementDocument* document);

    static bool ReplaceLoneText(const String& rml, Element& parent) {
        // Returning false means nothing was changed. Without a '<' the parser would make a single
        // text node, which is what allows reuse; empty text would make none, and a style element
        // keeps its text undecoded.
        if (rml.empty() || rml.find('<') != String::npos || parent.m_tag == "style" || parent.m_domChildren != 1)
            return false;
        Element& node = *parent.m_children.front();
        // Only a node the parser would have made, that nobody else holds.
        if (node.m_tag != "#text" || node.GetReferenceCount() != 1 || !node.m_children.empty() ||
            !node.m_attributes.empty() || !node.m_pseudo.empty() || !node.m_inline.empty() || !node.m_visible)
            return false;
        thread_local String s_clean;
        RmlCleanUtf8(rml, s_clean);
        RmlDecodeText(s_clean, true, node.m_text);
        // From here on the node looks as a new one would: unstyled, unplaced,
        // unchanged, with no geometry.
        RocketRenderPass::ReleaseGeometry(node);
        // The runs are moved out and put back empty so that their storage survives the reset.
        // Geometry had to be released before, since the reset also discards the batches holding
        // the compiled handles.
        std::vector<ElementLayout::Run> runs = static_cast<std::vector<ElementLayout::Run>&&>(node.m_layout->runs);
        runs.clear();
        *node.m_layout = ElementLayout{};
        node.m_layout->runs = static_cast<std::vector<ElementLayout::Run>&&>(runs);
        // Draw skips the node until the next restyle, as it would skip a new one without a style.
        if (node.m_style) node.m_style->display = Display::None;
        node.m_changes = 0;
        return true;
    }
};

bool ReplaceLoneText(const String& rml, Element& parent) { return RocketRmlBuilder::ReplaceLoneText(rml, parent); }

bool ParseRml(const String& text, Element& parent, ElementDocument* document) {
    return RocketRmlBuilder::Parse(text, parent, document);
}

bool RocketRmlBuilder::Parse(const String& text, Element& parent, ElementDocument* document) {
    // Without a document the nodes go straight under parent. With one, parent is not touched and
    // the text must contain an rml element at its top level.
    if (!document) {
        const int before = parent.m_domChildren;
        ParseFragment(text, parent);
        return parent.m_domChildren >= before;
    }
    auto* root = new Element("#root");
    ParseFragment(text, *root);
    Element* rml = nullptr;
    for (Element* child : root->m_children)
        if (child->m_tag == "rml") {
            rml = child;
            break;
        }
    if (!rml) {
        root->RemoveReference();
        return false;
    }
    int order = 0;
    Element* body = nullptr;
    for (Element* child : rml->m_children) {
        if (child->m_tag == "head") ReadHead(*child, *document, order);
        if (child->m_tag == "body" && !body) body = child;
    }
    if (body) {
        // The document takes the place of the body. Children are taken from the front to keep
        // their order, and the loop ends because AppendChild removes them from the body.
        for (const auto& [name, value] : body->m_attributes) document->SetAttribute(name, value);
        while (!body->m_children.empty()) document->AppendChild(body->m_children.front(), true);
    }
    // Must follow the move above: whatever still hangs under the root goes with it.
    root->RemoveReference();
    return true;
}

// Appends the element itself, tags included, and not just its content. Text is escaped on the way
// out, with quotes escaped only inside attributes.
void WriteInnerRml(const Element& element, String& out) {
    if (element.GetTagName() == "#text") {
        RmlEscape(element.GetText(), out, false);
        return;
    }
    out += '<';
    out += element.GetTagName();
    for (const auto& [name, value] : element.GetAttributes()) {
        out += ' ';
        out += name;
        out += "=\"";
        RmlEscape(value, out, true);
        out += '"';
    }
    if (RmlIsVoid(element.GetTagName())) {
        out += "/>";
        return;
    }
    out += '>';
    out += element.GetInnerRML();
    out += "</";
    out += element.GetTagName();
    out += '>';
}

}  // namespace Rocket::Core
