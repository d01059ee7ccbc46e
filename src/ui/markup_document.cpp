/*
 * Gives the game a small interface to libRocket's elements and documents without showing it the
 * kit's types. MarkupElement and MarkupDocument are handles: their pointers are the kit's own
 * pointers under another type, so each method casts back before it calls the kit. Text from format
 * strings goes either through WithMarkupText, which fits any length, or through a fixed buffer of
 * kFormatBytes, which cuts it. The element pointers handed out carry no reference of their own and
 * are good only while the document tree holds the element.
 */
#include "tavik/ui/markup_document.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "librocket/rocket_core.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"

namespace tavik {

namespace {

// No MarkupElement object ever stands behind these pointers, so that class must not gain fields or
// virtual functions: they would be read from the kit's memory.
Rocket::Core::Element* MarkupNativeElement(MarkupElement* e) { return reinterpret_cast<Rocket::Core::Element*>(e); }
const Rocket::Core::Element* MarkupNativeElement(const MarkupElement* e) {
    return reinterpret_cast<const Rocket::Core::Element*>(e);
}
MarkupElement* ToMarkupElement(Rocket::Core::Element* e) { return reinterpret_cast<MarkupElement*>(e); }

// The whole text, however long: a sizing pass, then the text.
template <class F>
void WithMarkupText(const char* format, va_list args, F&& use) {
    // The text passed to use lives only for that call, so use must copy what it wants to keep.
    if (!format) {
        use("");
        return;
    }
    va_list sizing;
    // A va_list can be walked only once. Measuring on a copy leaves args fresh for the second pass
    // below.
    va_copy(sizing, args);
    char small[256];
    const int length = vsnprintf(small, sizeof(small), format, sizing);
    va_end(sizing);
    if (length < 0) {
        use("");
        return;
    }
    // The length leaves out the terminator: 255 characters still fit the small buffer, while 256
    // take a heap block of 257 bytes.
    if (size_t(length) < sizeof(small)) {
        use(small);
        return;
    }
    char* text = static_cast<char*>(AlignedMalloc(u64(length) + 1, 8, MemoryTag()));
    // Without memory use is not called at all, so the target keeps its earlier text.
    if (!text) return;
    vsnprintf(text, size_t(length) + 1, format, args);
    use(text);
    AlignedFree(text);
}

}  // namespace

Rocket::Core::ElementDocument* ToRocketDocument(MarkupDocument* document) {
    return reinterpret_cast<Rocket::Core::ElementDocument*>(document);
}

MarkupDocument* ToMarkupDocument(Rocket::Core::ElementDocument* document) {
    return reinterpret_cast<MarkupDocument*>(document);
}

void FormatMarkupText(rde::string& out, const char* format, va_list args) {
    WithMarkupText(format, args, [&](const char* text) { out = text; });
}

void MarkupElement::SetInnerRML(const char* rml) {
    // HUD texts change every frame: a long one reuses this thread's buffer.
    thread_local Rocket::Core::String s_rml;
    // Assigning to the kept string reuses its storage once it has grown enough. A null rml empties
    // the element.
    s_rml = rml ? rml : "";
    // The kit drops the DOM children only and keeps the non-DOM ones.
    MarkupNativeElement(this)->SetInnerRML(s_rml);
}

void MarkupElement::SetInnerRMLf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    WithMarkupText(format, args, [&](const char* text) { SetInnerRML(text); });
    va_end(args);
}

std::string MarkupElement::GetInnerRML() const { return MarkupNativeElement(this)->GetInnerRML(); }

// Sets the style property, so a hidden element still takes up its room in the layout.
void MarkupElement::SetVisible(bool visible) { SetProperty("visibility", visible ? "visible" : "hidden"); }

bool MarkupElement::IsVisible() const {
    const Rocket::Core::Element* e = MarkupNativeElement(this);
    // Both tests must pass. After SetVisible(false) the property reads "hidden", which settles the
    // answer whatever the kit's own flag says.
    return e->IsVisible() && e->GetPropertyText("visibility") != "hidden";
}

void MarkupElement::SetPseudoClass(const char* name, bool active) {
    if (name) MarkupNativeElement(this)->SetPseudoClass(name, active);
}

bool MarkupElement::IsPseudoClassSet(const char* name) const {
    return name && MarkupNativeElement(this)->IsPseudoClassSet(name);
}

void MarkupElement::SetProperty(const char* name, const char* value) {
    // A null value is passed on as an empty string, while a null name is ignored.
    if (name) MarkupNativeElement(this)->SetProperty(name, value ? value : "");
}

void MarkupElement::SetPropertyf(const char* name, const char* format, ...) {
    va_list args;
    va_start(args, format);
    WithMarkupText(format, args, [&](const char* text) { SetProperty(name, text); });
    va_end(args);
}

void MarkupElement::SetAttribute(const char* name, const char* value) {
    if (!name) return;
    Rocket::Core::Element* e = MarkupNativeElement(this);
    const char* text = value ? value : "";
    // The id and the class list have setters of their own in the kit; other names are stored as
    // plain attributes.
    if (std::strcmp(name, "id") == 0)
        e->SetId(text);
    else if (std::strcmp(name, "class") == 0)
        e->SetClassNames(text);
    else
        e->SetAttribute(name, text);
}

std::string MarkupElement::GetAttribute(const char* name) const {
    return name ? MarkupNativeElement(this)->GetAttribute(name) : std::string();
}

MarkupElement* MarkupElement::FindChildByClass(const char* classes) {
    if (!classes) return nullptr;
    Rocket::Core::Element* e = MarkupNativeElement(this);
    // Passing false leaves out the non-DOM children, such as scrollbars the kit adds itself.
    const int n = e->GetNumChildren(false);
    for (int i = 0; i < n; ++i) {
        Rocket::Core::Element* child = e->GetChild(i);
        // The whole class string must match: "icon" does not find a child whose classes are "icon
        // big". Only direct children are looked at, and the first match wins.
        if (child && child->GetClassNames() == classes) return ToMarkupElement(child);
    }
    return nullptr;
}

void MarkupElement::GetAbsoluteOffset(float& left, float& top) const {
    // Measured to the corner of the border box, so the margin lies outside the offset.
    const Rocket::Core::Vector2f at = MarkupNativeElement(this)->GetAbsoluteOffset(Rocket::Core::Element::Box::BORDER);
    left = at.x;
    top = at.y;
}

void MarkupElement::GetOffsetSize(float& width, float& height) const {
    const Rocket::Core::Element* e = MarkupNativeElement(this);
    width = e->GetOffsetWidth();
    height = e->GetOffsetHeight();
}

MarkupElement* MarkupElement::CloneWithId(const char* id) {
    Rocket::Core::Element* source = MarkupNativeElement(this);
    Rocket::Core::Element* clone = source->Clone();
    if (!clone) return nullptr;
    for (const auto& [name, value] : source->GetAttributes()) clone->SetAttribute(name, value);
    // Set after the attributes are copied, so that an id among them cannot replace the new one.
    clone->SetId(id ? id : "");
    Rocket::Core::Element* parent = source->GetParentNode();
    // Without a parent nothing would ever hold the copy: it goes at once
    // instead of leaking.
    if (!parent) {
        clone->RemoveReference();
        return nullptr;
    }
    // The parent takes its own reference here. Releasing ours before this call would destroy the
    // copy.
    parent->AppendChild(clone);
    clone->RemoveReference();  // the parent's reference keeps it
    return ToMarkupElement(clone);
}

// Takes the document as an argument so that a null one can be logged instead of being called
// through. A null id gives null without a message.
MarkupElement* MarkupDocument::GetElementById(MarkupDocument* document, const char* id) {
    if (!document) {
        tqLogError("MarkupDocument", "MarkupDocument::GetElementById - Error - Doc was Null");
        return nullptr;
    }
    if (!id) return nullptr;
    // Looked up every frame: a long id reuses this thread's buffer.
    thread_local Rocket::Core::String s_id;
    s_id = id;
    return ToMarkupElement(ToRocketDocument(document)->GetElementById(s_id));
}

void MarkupDocument::GetElementsByClassName(MarkupDocument* document, rde::vector<MarkupElement*>& out,
                                            const char* name) {
    if (!document) {
        tqLogError("MarkupDocument", "MarkupDocument::GetElementsByClassName - Error - Doc was Null");
        return;
    }
    if (!name) return;
    std::vector<Rocket::Core::Element*> found;
    ToRocketDocument(document)->GetElementsByClassName(found, name);
    // Matches are added after what out already holds. Capacity doubles rather than growing to the
    // exact need, so repeated calls seldom reallocate: with 10 entries in room for 16 and 30
    // found, 40 are needed and 16 goes to 32, then 64.
    if (!found.empty() && out.capacity() < out.size() + found.size()) {
        u64 capacity = out.capacity() ? out.capacity() : 16;
        while (capacity < out.size() + found.size()) capacity *= 2;
        out.reserve(decltype(out.size())(capacity));
    }
    for (Rocket::Core::Element* e : found) out.push_back(ToMarkupElement(e));
}

MarkupElement* MarkupDocument::CreateElement(MarkupDocument* document, const char* parentId, const char* tag,
                                             const char* id, const char* classes) {
    if (!document) {
        tqLogError("MarkupDocument", "MarkupDocument::CreateElement - Error - Doc was Null");
        return nullptr;
    }
    Rocket::Core::ElementDocument* doc = ToRocketDocument(document);
    // The new element arrives with one reference, which is ours until the parent holds its own.
    Rocket::Core::Element* e = Rocket::Core::Factory::InstanceElement(nullptr, tag ? tag : "", tag ? tag : "", {});
    if (!e) return nullptr;
    // With a null or unknown parentId the element goes directly under the document.
    Rocket::Core::Element* parent = parentId ? doc->GetElementById(parentId) : nullptr;
    (parent ? parent : doc)->AppendChild(e);
    e->RemoveReference();  // the parent's reference keeps it
    if (id) e->SetId(id);
    if (classes) e->SetClassNames(classes);
    return ToMarkupElement(e);
}

void MarkupDocument::SetInnerRMLf(MarkupDocument* document, const char* idOrClass, const char* format, ...) {
    char text[kFormatBytes];
    va_list args;
    // A null format leaves this empty text in place, which clears the target. Longer text is cut
    // to kFormatBytes - 1 characters.
    text[0] = '\0';
    va_start(args, format);
    if (format) vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (!document || !idOrClass) return;
    // An id match wins and ends the search; the same string is tried as a class name only when no
    // element has that id.
    if (MarkupElement* e = GetElementById(document, idOrClass)) {
        e->SetInnerRML(text);
        return;
    }
    std::vector<Rocket::Core::Element*> found;
    ToRocketDocument(document)->GetElementsByClassName(found, idOrClass);
    for (Rocket::Core::Element* e : found) ToMarkupElement(e)->SetInnerRML(text);
}

void MarkupDocument::SetVisibleInnerRMLf(MarkupDocument*, MarkupElement* element, const char* format, ...) {
    if (!element) return;
    char text[kFormatBytes];
    va_list args;
    text[0] = '\0';
    va_start(args, format);
    if (format) vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The text goes in before the element is shown, so the old text does not become visible.
    element->SetInnerRML(text);
    element->SetVisible(true);
}

}  // namespace tavik
