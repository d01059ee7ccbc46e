#pragma once
// A loaded markup document and its elements as the interface code edits
// them: lookup by id and class, inner RML, visibility, pseudo-classes,
// properties and attributes. Both are handles of libRocket objects (made
// with ToMarkupDocument); they hold no data of their own. The document
// functions take the document as an argument because it may be null: that
// is logged on "MarkupDocument" and nothing else happens.
//
// Threads: the frame's markup pass, as for the document's context.
#include <cstdarg>
#include <string>

#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "tavik/ui/markup_context.h"

namespace tavik {

// printf into out, at any length.
void FormatMarkupText(rde::string& out, const char* format, va_list args);

class MarkupElement {
public:
    MarkupElement() = delete;
    MarkupElement(const MarkupElement&) = delete;

    // Replaces the DOM children (non-DOM ones, scroll bars, stay) with the
    // parsed text.
    void SetInnerRML(const char* rml);
    // Formatted at any length.
    void SetInnerRMLf(const char* format, ...) tqPRINTF_LIKE(2, 3);
    // Written out afresh on each call: the element keeps no text of it.
    std::string GetInnerRML() const;
    // The property "visibility".
    void SetVisible(bool visible);
    bool IsVisible() const;
    void SetPseudoClass(const char* name, bool active);
    bool IsPseudoClassSet(const char* name) const;
    // An inline property; a value that does not parse leaves it unchanged.
    void SetProperty(const char* name, const char* value);
    void SetPropertyf(const char* name, const char* format, ...) tqPRINTF_LIKE(3, 4);
    // "id" sets the id, "class" replaces the class names; others are strings.
    void SetAttribute(const char* name, const char* value);
    // The attribute's text; empty when the element has none.
    std::string GetAttribute(const char* name) const;
    // The first direct DOM child whose class names, blank-joined in order,
    // are exactly classes; null when none.
    MarkupElement* FindChildByClass(const char* classes);
    // The border box's top-left corner in its context, as of the last layout.
    void GetAbsoluteOffset(float& left, float& top) const;
    // The border box's size, as of the last layout.
    void GetOffsetSize(float& width, float& height) const;
    // A copy with every attribute of this one and the new id, appended to
    // this element's parent (outside any document without one). Null when the
    // copy fails.
    MarkupElement* CloneWithId(const char* id);
};

class MarkupDocument {
public:
    MarkupDocument() = delete;
    MarkupDocument(const MarkupDocument&) = delete;

    static constexpr u32 kFormatBytes = 512;

    // Null when no element has the id (or id is null).
    static MarkupElement* GetElementById(MarkupDocument* document, const char* id);
    // Appends the elements carrying the class, in document order.
    static void GetElementsByClassName(MarkupDocument* document, rde::vector<MarkupElement*>& out,
                                       const char* name);
    // A new element of the tag under the element with parentId (the document
    // itself when there is none), with the id and classes when given.
    static MarkupElement* CreateElement(MarkupDocument* document, const char* parentId, const char* tag,
                                        const char* id, const char* classes);
    // Formatted into 512 bytes (longer texts are cut at 511): the inner RML of
    // the element with that id, else of every element of that class.
    static void SetInnerRMLf(MarkupDocument* document, const char* idOrClass, const char* format, ...)
        tqPRINTF_LIKE(3, 4);
    // A null element does nothing; else its inner RML (512 bytes, as above)
    // and visible.
    static void SetVisibleInnerRMLf(MarkupDocument* document, MarkupElement* element, const char* format, ...)
        tqPRINTF_LIKE(3, 4);
};

}  // namespace tavik
