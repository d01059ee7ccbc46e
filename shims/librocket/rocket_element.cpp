/*
 * Implements the DOM side of the UI kit: elements, their attributes, classes, inline style and
 * children, and the document at the root of each tree. Edits end in Changed, which bumps counters
 * and marks the owning document dirty so a later update can restyle it. The attribute list is the
 * source for id, class, inline style and image, and SetAttribute refreshes the cached forms. A
 * parent holds one reference on each child, and SetOwner carries the document pointer down the
 * tree, loading or releasing images as it changes.
 */
#include <algorithm>

#include "librocket/rocket_internal.h"

namespace Rocket::Core {

namespace {

// Splits on blanks, tabs and line breaks, keeping first-seen order and dropping repeats: " a  b a"
// gives "a", "b". Empty or all-blank text gives an empty list.
StringList SplitClassNames(const String& names) {
    StringList out;
    std::size_t at = 0;
    while (at < names.size()) {
        while (at < names.size() && (names[at] == ' ' || names[at] == '\t' || names[at] == '\n' || names[at] == '\r'))
            ++at;
        std::size_t end = at;
        while (end < names.size() && names[end] != ' ' && names[end] != '\t' && names[end] != '\n' && names[end] != '\r')
            ++end;
        if (end > at) {
            String name = names.substr(at, end - at);
            if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
        }
        at = end;
    }
    return out;
}

}  // namespace

Element::Element(const String& tag) : m_tag(tag), m_layout(std::make_unique<ElementLayout>()) {}

// A child may outlive its parent when someone else holds a reference, so its parent and document
// pointers are cleared before the parent's reference goes.
Element::~Element() {
    ReleaseImage();
    RocketRenderPass::ReleaseGeometry(*this);
    for (Element* child : m_children) {
        child->m_parent = nullptr;
        child->SetOwner(nullptr);
        child->RemoveReference();
    }
}

void Element::Changed() {
    ++m_changes;
    if (m_document) {
        ++m_document->m_documentChanges;
        m_document->m_dirty = true;
    }
}

// The early return relies on a subtree sharing one document: if this element already has the
// owner, its children are not visited. The old image is released before the switch and the new one
// loaded after it, because LoadImage resolves its path through m_document.
void Element::SetOwner(ElementDocument* document) {
    if (m_document == document) return;
    ReleaseImage();
    m_document = document;
    if (m_tag == "img" && document) LoadImage();
    for (Element* child : m_children) child->SetOwner(document);
}

String Element::GetClassNames() const {
    String out;
    for (const String& name : m_classes) {
        if (!out.empty()) out += ' ';
        out += name;
    }
    return out;
}

void Element::SetClassNames(const String& names) { SetAttribute("class", names); }

// Edits a copy of the list and writes it back through SetAttribute, so the "class" attribute and
// m_classes stay in step. It counts as a change even when the class was already in the wanted
// state.
void Element::SetClass(const String& name, bool active) {
    StringList classes = m_classes;
    auto it = std::find(classes.begin(), classes.end(), name);
    if (active && it == classes.end()) classes.push_back(name);
    if (!active && it != classes.end()) classes.erase(it);
    String joined;
    for (const String& c : classes) joined += (joined.empty() ? "" : " ") + c;
    SetAttribute("class", joined);
}

bool Element::IsClassSet(const String& name) const {
    return std::find(m_classes.begin(), m_classes.end(), name) != m_classes.end();
}

void Element::SetPseudoClass(const String& name, bool active) {
    if (active)
        m_pseudo.insert(name);
    else
        m_pseudo.erase(name);
    Changed();
}

// Expansion comes first, so a value that fails to parse leaves the element untouched. Styling
// reads the longhands in m_inline, while m_propertyText keeps the caller's text under the name the
// caller used, shorthand or not.
bool Element::SetProperty(const String& name, const String& value) {
    std::vector<std::pair<String, String>> longhands;
    if (!ExpandProperty(name, value, longhands)) {
        Log::Message(Log::LT_WARNING, "Syntax error parsing property declaration '%s: %s;'.", name.c_str(),
                     value.c_str());
        return false;
    }
    for (auto& [key, text] : longhands) {
        auto it = std::find_if(m_inline.begin(), m_inline.end(), [&](const auto& p) { return p.first == key; });
        if (it != m_inline.end())
            it->second = text;
        else
            m_inline.emplace_back(key, text);
    }
    m_propertyText[name] = value;
    Changed();
    return true;
}

void Element::RemoveProperty(const String& name) {
    std::vector<std::pair<String, String>> longhands;
    // The names alone matter; "0" parses for every property the kit knows.
    if (!ExpandProperty(name, name == "display" ? "none" : "0", longhands))
        longhands.emplace_back(name, String());
    // Removing a shorthand drops each longhand it expands to; a name that does not expand is
    // removed as it stands.
    for (auto& [key, text] : longhands)
        m_inline.erase(std::remove_if(m_inline.begin(), m_inline.end(), [&](const auto& p) { return p.first == key; }),
                       m_inline.end());
    m_propertyText.erase(name);
    Changed();
}

String Element::GetPropertyText(const String& name) const {
    auto it = m_propertyText.find(name);
    return it == m_propertyText.end() ? String() : it->second;
}

void Element::SetVisible(bool visible) {
    m_visible = visible;
    Changed();
}

// Replaces the whole inline style, including what SetProperty put there earlier. Empty text clears
// it.
void Element::ApplyStyleAttribute(const String& text) {
    m_inline.clear();
    m_propertyText.clear();
    ParseDeclarations(text, m_inline);
    for (const auto& [key, value] : m_inline) m_propertyText[key] = value;
}

// The value is stored before its effects run, since LoadImage reads "src" back from the attribute
// list.
void Element::SetAttribute(const String& name, const String& value) {
    auto it = std::find_if(m_attributes.begin(), m_attributes.end(), [&](const auto& p) { return p.first == name; });
    if (it != m_attributes.end())
        it->second = value;
    else
        m_attributes.emplace_back(name, value);
    if (name == "id") m_id = value;
    if (name == "class") m_classes = SplitClassNames(value);
    if (name == "style") ApplyStyleAttribute(value);
    // Without a document the source is only stored; SetOwner loads it when the element joins one.
    if (name == "src" && m_tag == "img" && m_document) {
        ReleaseImage();
        LoadImage();
    }
    Changed();
}

String Element::GetAttribute(const String& name, const String& fallback) const {
    for (const auto& [key, value] : m_attributes)
        if (key == name) return value;
    return fallback;
}

bool Element::HasAttribute(const String& name) const {
    return std::any_of(m_attributes.begin(), m_attributes.end(), [&](const auto& p) { return p.first == name; });
}

void Element::RemoveAttribute(const String& name) {
    // An absent attribute is not counted as a change.
    if (!HasAttribute(name)) return;
    m_attributes.erase(std::remove_if(m_attributes.begin(), m_attributes.end(),
                                      [&](const auto& p) { return p.first == name; }),
                       m_attributes.end());
    if (name == "id") m_id.clear();
    if (name == "class") m_classes.clear();
    if (name == "style") ApplyStyleAttribute(String());
    if (name == "src") ReleaseImage();
    Changed();
}

// Callers release the old image first, so each early return leaves m_image at -1, meaning no
// image. Without a system interface the source is used as the path unchanged.
void Element::LoadImage() {
    if (m_tag != "img" || !m_document) return;
    const String source = GetAttribute("src");
    if (source.empty()) return;
    if (!AcceptDocumentSource("image", source)) return;
    String path = source;
    if (SystemInterface* system = RocketKit().system) system->JoinPath(path, m_document->GetSourceURL(), source);
    m_image = AcquireKitTexture(path);
}

void Element::ReleaseImage() {
    if (m_image < 0) return;
    ReleaseKitTexture(m_image);
    m_image = -1;
}

String Element::GetInnerRML() const {
    String out;
    for (int i = 0; i < m_domChildren; ++i) WriteInnerRml(*m_children[std::size_t(i)], out);
    return out;
}

void Element::SetInnerRML(const String& rml) {
    // One call, one change, however many children it replaces.
    const int changes = m_changes;
    const int documentChanges = m_document ? m_document->m_documentChanges : 0;
    // A HUD text changes every frame: its text node is kept.
    if (!ReplaceLoneText(rml, *this)) {
        while (m_domChildren > 0) RemoveChild(m_children.front());
        // New children go before the non-DOM ones.
        std::vector<Element*> rest(m_children.begin(), m_children.end());
        // Emptied so that, after parsing, the list size is exactly the number of new DOM children;
        // the non-DOM ones then go back behind them.
        m_children.clear();
        ParseRml(rml, *this, nullptr);
        m_domChildren = int(m_children.size());
        m_children.insert(m_children.end(), rest.begin(), rest.end());
        for (Element* child : m_children) child->SetOwner(m_document);
    }
    // Only the counters go back; the dirty mark stays. With a count of 4 and three children
    // removed, it reaches 7, returns to 4 and ends at 5.
    m_changes = changes;
    if (m_document) m_document->m_documentChanges = documentChanges;
    Changed();
}

// The copy has no parent, document or loaded image; images load once it is attached to a document.
Element* Element::Clone() const {
    Element* copy = new Element(m_tag);
    copy->m_id = m_id;
    copy->m_text = m_text;
    copy->m_classes = m_classes;
    copy->m_pseudo = m_pseudo;
    copy->m_attributes = m_attributes;
    copy->m_inline = m_inline;
    copy->m_propertyText = m_propertyText;
    copy->m_visible = m_visible;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        Element* child = m_children[i]->Clone();
        copy->AppendChild(child, int(i) < m_domChildren);
        // Clone gave one reference and AppendChild added another; dropping the first leaves the
        // copy's parent as sole holder.
        child->RemoveReference();
    }
    return copy;
}

void Element::AppendChild(Element* element, bool dom) {
    if (!element || element == this) return;
    // An element inside its own subtree would make a loop.
    for (Element* up = m_parent; up; up = up->m_parent)
        if (up == element) return;
    // Taken before leaving the old parent, whose RemoveChild would otherwise drop the last
    // reference and delete the element.
    element->AddReference();
    if (element->m_parent) element->m_parent->RemoveChild(element);
    element->m_parent = this;
    if (dom) {
        // DOM children fill the front of the list: with two DOM and one non-DOM child, the new one
        // lands at index 2. Appending an existing child again moves it to the end of its group.
        m_children.insert(m_children.begin() + m_domChildren, element);
        ++m_domChildren;
    } else {
        m_children.push_back(element);
    }
    element->SetOwner(m_document);
    Changed();
}

bool Element::RemoveChild(Element* element) {
    auto it = std::find(m_children.begin(), m_children.end(), element);
    if (it == m_children.end()) return false;
    // Counted before the erase, which invalidates the iterator.
    if (it - m_children.begin() < m_domChildren) --m_domChildren;
    m_children.erase(it);
    element->m_parent = nullptr;
    element->SetOwner(nullptr);
    RocketRenderPass::ReleaseGeometry(*element);
    Changed();
    // Last, because this may delete the element.
    element->RemoveReference();
    return true;
}

int Element::GetNumChildren(bool includeNonDom) const { return includeNonDom ? int(m_children.size()) : m_domChildren; }

// The index runs over DOM children first, then non-DOM ones, so it can reach past the default
// GetNumChildren count.
Element* Element::GetChild(int index) const {
    return index >= 0 && std::size_t(index) < m_children.size() ? m_children[std::size_t(index)] : nullptr;
}

Element* Element::GetElementById(const String& id) {
    // Elements without an id hold an empty one, so an empty search would match the first of them.
    if (id.empty()) return nullptr;
    if (m_id == id) return this;
    for (Element* child : m_children)
        if (Element* found = child->GetElementById(id)) return found;
    return nullptr;
}

// Appends to the caller's list without clearing it, parents before their children; this element
// itself is not tested.
void Element::GetElementsByClassName(std::vector<Element*>& elements, const String& name) {
    for (Element* child : m_children) {
        if (child->IsClassSet(name)) elements.push_back(child);
        child->GetElementsByClassName(elements, name);
    }
}

// Layout positions share one origin, so the parent's is subtracted: 130 inside a parent at 100
// gives 30. A root subtracts 0.
float Element::GetOffsetLeft() const {
    return m_layout->position.x - (m_parent ? m_parent->m_layout->position.x : 0);
}
float Element::GetOffsetTop() const { return m_layout->position.y - (m_parent ? m_parent->m_layout->position.y : 0); }
float Element::GetOffsetWidth() const { return m_layout->size.x; }
float Element::GetOffsetHeight() const { return m_layout->size.y; }

// Edge arrays hold top at index 0 and left at 3. With x 100, left margin 10, border 2 and padding
// 5, the areas start at 90, 100, 102 and 107.
Vector2f Element::GetAbsoluteOffset(Box::Area area) const {
    const ElementLayout& l = *m_layout;
    Vector2f at = l.position;
    if (area == Box::MARGIN) return {at.x - l.margin[3], at.y - l.margin[0]};
    if (area == Box::BORDER) return at;
    at = {at.x + l.border[3], at.y + l.border[0]};
    if (area == Box::PADDING) return at;
    return {at.x + l.padding[3], at.y + l.padding[0]};
}

// The parent and instancer arguments are ignored: the caller must append the element itself.
Element* Factory::InstanceElement(Element*, const String&, const String& tag,
                                  const std::vector<std::pair<String, String>>& attributes) {
    if (tag.empty()) return nullptr;
    Element* element = new Element(tag);
    for (const auto& [name, value] : attributes) element->SetAttribute(name, value);
    // Setting the initial attributes does not count as editing.
    element->m_changes = 0;
    return element;
}

ElementDocument::ElementDocument(Context* context, String url, String source)
    : Element("body"), m_context(context), m_sourceUrl(static_cast<String&&>(url)), m_source(static_cast<String&&>(source)) {
    // A document owns itself, so edits to the root reach its own counters and children appended to
    // it inherit the pointer.
    m_document = this;
}

ElementDocument::~ElementDocument() {
    // Children let go of their textures while the document still names them.
    for (Element* child : m_children) child->SetOwner(nullptr);
}

// Marks the document dirty directly instead of through Changed, so showing or hiding is not
// counted as an edit.
void ElementDocument::Show() {
    m_shown = true;
    m_visible = true;
    m_pseudo.insert("focus");
    m_dirty = true;
}

void ElementDocument::Hide() {
    m_shown = false;
    m_visible = false;
    m_pseudo.erase("focus");
    m_dirty = true;
}

}  // namespace Rocket::Core
