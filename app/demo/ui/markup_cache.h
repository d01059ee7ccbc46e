#pragma once
// The last values a widget gave the elements of its markup document, so
// that it may call the setters every frame while the document is touched
// only on a change; m_dirty tells the owner to re-render (the owner clears
// it). Element-keyed values belong to the bound document: binding another
// one clears them.
//
// Threads: the owner's markup pass only.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/hash_map.h"
#include "tavik/ui/markup_document.h"

namespace tavik {

class MarkupCache {
public:
    MarkupCache() { Bind(nullptr); }
    MarkupCache(const MarkupCache&) = delete;
    MarkupCache& operator=(const MarkupCache&) = delete;

    // Another document (null too) clears every cache and sets m_dirty; the
    // bound one again changes nothing.
    void Bind(MarkupDocument* document);

    // Each returns true when it changed the document.
    // Without a document: false, nothing cached. An id missing from the
    // document: false, with the text cached, so it is not searched again.
    bool SetInnerRML(const rde::string& id, const rde::string& text);
    bool SetText(const char* id, const char* text);
    bool SetTextf(const char* id, const char* format, ...) tqPRINTF_LIKE(3, 4);
    // The element-keyed setters expect an element of the bound document.
    bool SetElementVisible(MarkupElement* element, bool visible);
    // An id missing from the document is reported and changes nothing.
    bool SetVisible(const char* id, bool visible);
    bool SetFocus(MarkupElement* element, bool on);
    bool SetSelected(MarkupElement* element, bool on);
    bool SetColor(MarkupElement* element, const rde::string& colour);
    bool SetBackgroundColor(MarkupElement* element, const rde::string& colour);
    // A colour written every frame: nothing from the heap once cached.
    bool SetBackgroundColor(MarkupElement* element, const char* colour);

    bool m_dirty = false;
    MarkupDocument* m_document = nullptr;
    rde::hash_map<rde::string, rde::string> m_texts;
    rde::hash_map<MarkupElement*, bool> m_visible;
    rde::hash_map<MarkupElement*, bool> m_focus;
    rde::hash_map<MarkupElement*, bool> m_selected;
    rde::hash_map<MarkupElement*, rde::string> m_colors;
    rde::hash_map<MarkupElement*, rde::string> m_backgroundColors;
};

}  // namespace tavik
