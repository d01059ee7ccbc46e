/*
 * Filters repeated writes to a markup document by comparing each value with the last one stored
 * for the same id or element. The text setters end in SetInnerRML, which finds the element by id,
 * while the element-keyed setters go through MarkupCacheStore and touch the element only when it
 * returns true. A document must be bound before the setters that take an id can have an effect.
 * Changes made to the document by another route are not seen here, so the cache keeps comparing
 * with its own last value.
 */
#include "ui/markup_cache.h"

#include <cstdarg>

#include "tavik/core/assert.h"

namespace tavik {

namespace {

// True when value differs from the cached one (or none was cached); the
// cache then holds value.
template <class V>
bool MarkupCacheStore(rde::hash_map<MarkupElement*, V>& cache, MarkupElement* element, const V& value) {
    // The value is stored before the element is touched, so a caller must follow true with the
    // write, or the next equal value is filtered out. A first value counts as a change even when
    // it is false, because the element's present state is not known here.
    auto it = cache.find(element);
    if (it == cache.end()) {
        cache.insert(element, value);
        return true;
    }
    if (it->second == value) return false;
    it->second = value;
    return true;
}

}  // namespace

void MarkupCache::Bind(MarkupDocument* document) {
    if (document == m_document) return;
    m_document = document;
    m_dirty = true;
    // The element maps are keyed by raw pointers, which mean nothing in another document.
    m_texts.clear();
    m_visible.clear();
    m_focus.clear();
    m_selected.clear();
    m_colors.clear();
    m_backgroundColors.clear();
}

bool MarkupCache::SetInnerRML(const rde::string& id, const rde::string& text) {
    if (!m_document) return false;
    auto it = m_texts.find(id);
    if (it == m_texts.end())
        m_texts.insert(id, text);
    else if (it->second == text)
        return false;
    else
        it->second = text;
    // The text is already cached at this point, so an element that gains this id later stays
    // unfilled until the text differs or another document is bound.
    MarkupElement* element = MarkupDocument::GetElementById(m_document, id.c_str());
    if (!element) return false;
    element->SetInnerRML(text.c_str());
    m_dirty = true;
    return true;
}

bool MarkupCache::SetText(const char* id, const char* text) {
    // Texts set every frame: the lookup strings keep their buffers, so a
    // text already cached takes nothing from the heap.
    thread_local rde::string s_id, s_text;
    s_id = id ? id : "";
    s_text = text ? text : "";
    return SetInnerRML(s_id, s_text);
}

bool MarkupCache::SetTextf(const char* id, const char* format, ...) {
    // As SetText: the formatted text reuses one buffer per thread.
    thread_local rde::string s_id, s_text;
    va_list args;
    va_start(args, format);
    // Formatting runs on every call; an unchanged result saves only the lookup and the write.
    FormatMarkupText(s_text, format, args);
    va_end(args);
    s_id = id ? id : "";
    return SetInnerRML(s_id, s_text);
}

bool MarkupCache::SetElementVisible(MarkupElement* element, bool visible) {
    if (!MarkupCacheStore(m_visible, element, visible)) return false;
    element->SetVisible(visible);
    m_dirty = true;
    return true;
}

bool MarkupCache::SetVisible(const char* id, bool visible) {
    // The id is looked up on every call. Sharing m_visible with SetElementVisible keeps both
    // routes agreed on the last state.
    MarkupElement* e = m_document ? MarkupDocument::GetElementById(m_document, id) : nullptr;
    if (!tqVerifyMsg(e, "e")) return false;
    return SetElementVisible(e, visible);
}

bool MarkupCache::SetFocus(MarkupElement* element, bool on) {
    if (!MarkupCacheStore(m_focus, element, on)) return false;
    element->SetPseudoClass("focus", on);
    m_dirty = true;
    return true;
}

bool MarkupCache::SetSelected(MarkupElement* element, bool on) {
    if (!MarkupCacheStore(m_selected, element, on)) return false;
    element->SetPseudoClass("selected", on);
    m_dirty = true;
    return true;
}

bool MarkupCache::SetColor(MarkupElement* element, const rde::string& colour) {
    if (!MarkupCacheStore(m_colors, element, colour)) return false;
    element->SetProperty("color", colour.c_str());
    m_dirty = true;
    return true;
}

bool MarkupCache::SetBackgroundColor(MarkupElement* element, const char* colour) {
    thread_local rde::string s_colour;
    s_colour = colour ? colour : "";
    // An rde::string argument selects the other overload, so this does not call itself.
    return SetBackgroundColor(element, s_colour);
}

bool MarkupCache::SetBackgroundColor(MarkupElement* element, const rde::string& colour) {
    if (!MarkupCacheStore(m_backgroundColors, element, colour)) return false;
    element->SetProperty("background-color", colour.c_str());
    m_dirty = true;
    return true;
}

}  // namespace tavik
