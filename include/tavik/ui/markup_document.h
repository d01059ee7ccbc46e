#pragma once
// A loaded markup document and its elements as the interface code edits
// them: element lookup by id, an element's inner RML, visibility,
// pseudo-classes and properties. Both are handles of libRocket objects
// (made with ToMarkupDocument); they hold no data of their own.
//
// Threads: the frame's markup pass, as for the document's context.
#include <string>

#include "tavik/ui/markup_context.h"

namespace tavik {

class MarkupElement {
public:
    MarkupElement() = delete;
    MarkupElement(const MarkupElement&) = delete;

    void SetInnerRML(const char* rml);
    // Written out afresh on each call: the element keeps no text of it.
    std::string GetInnerRML() const;
    void SetVisible(bool visible);
    bool IsVisible() const;
    void SetPseudoClass(const char* name, bool active);
    bool IsPseudoClassSet(const char* name) const;
    void SetProperty(const char* name, const char* value);
};

class MarkupDocument {
public:
    MarkupDocument() = delete;
    MarkupDocument(const MarkupDocument&) = delete;

    // Null when no element has the id (or id is null).
    MarkupElement* GetElementById(const char* id);
};

}  // namespace tavik
