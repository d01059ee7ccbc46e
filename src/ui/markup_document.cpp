#include "tavik/ui/markup_document.h"

#include "librocket/rocket_core.h"

namespace tavik {

namespace {
Rocket::Core::Element* MarkupNativeElement(MarkupElement* e) { return reinterpret_cast<Rocket::Core::Element*>(e); }
const Rocket::Core::Element* MarkupNativeElement(const MarkupElement* e) {
    return reinterpret_cast<const Rocket::Core::Element*>(e);
}
}  // namespace

void MarkupElement::SetInnerRML(const char* rml) { MarkupNativeElement(this)->SetInnerRML(rml ? rml : ""); }
std::string MarkupElement::GetInnerRML() const { return MarkupNativeElement(this)->GetInnerRML(); }
void MarkupElement::SetVisible(bool visible) { MarkupNativeElement(this)->SetVisible(visible); }
bool MarkupElement::IsVisible() const { return MarkupNativeElement(this)->IsVisible(); }
void MarkupElement::SetPseudoClass(const char* name, bool active) {
    if (name) MarkupNativeElement(this)->SetPseudoClass(name, active);
}
bool MarkupElement::IsPseudoClassSet(const char* name) const {
    return name && MarkupNativeElement(this)->IsPseudoClassSet(name);
}
void MarkupElement::SetProperty(const char* name, const char* value) {
    if (name) MarkupNativeElement(this)->SetProperty(name, value ? value : "");
}

MarkupElement* MarkupDocument::GetElementById(const char* id) {
    if (!id) return nullptr;
    return reinterpret_cast<MarkupElement*>(ToRocketDocument(this)->GetElementById(id));
}

}  // namespace tavik
