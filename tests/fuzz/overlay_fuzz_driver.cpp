/*
 * Applies overlay directives to an in-memory document and reports whether each edit used a handle
 * that document gave out. Settings take effect line by line as they are read, while fills are
 * collected and applied together afterwards, so a fill sees the result of settings that follow it
 * in the input. Handles are the addresses of the stored elements, which ties their validity to the
 * container that holds them.
 */
#include "fuzz/overlay_fuzz_driver.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tutorial/uioverlay.h"

namespace tavik::fuzz {

namespace {

// Elements by id and class as the directives see them, and every edit.
class RecordingDocument final : public OverlayDocumentEdits {
public:
    struct Element {
        std::string id, tag, classes, inner;
        const Element* parent = nullptr;
        std::map<std::string, std::string> attributes;
        bool visible = false;
    };

    RecordingDocument() {
        // The four ids serve the lookup by id; the span below has only a class, so it is reached
        // through the class fallback of SetInner.
        for (const char* id : {"title", "list", "x", "results"}) m_elements.push_back(Element{id, "div", "", "", nullptr, {}, false});
        m_elements.push_back(Element{"", "span", "caption", "", nullptr, {}, false});
    }

    void SetInner(const char* idOrClass, const char* text) override {
        if (Element* e = ById(idOrClass)) {
            e->inner = text;
            return;
        }
        // Reached only when no id matches. The whole class text must be equal, so "caption big" is
        // not found as "caption", and each element that matches is filled.
        for (Element& e : m_elements)
            if (!e.classes.empty() && e.classes == idOrClass) e.inner = text;
    }
    MarkupElement* FindElement(const char* id) override { return Handle(ById(id)); }
    MarkupElement* CreateElement(const char* parentId, const char* tag) override {
        Element e;
        e.tag = tag;
        // An unknown parent id still makes the element, with a null parent.
        e.parent = parentId ? ById(parentId) : nullptr;
        m_elements.push_back(e);
        // Growing a deque at its end leaves existing elements where they are. Handles and parent
        // pointers rely on that; a vector could move them.
        return Handle(&m_elements.back());
    }
    void SetAttribute(MarkupElement* element, const char* name, const char* value) override {
        Element* e = Check(element);
        if (!e) return;
        // Id and class go to their own fields because the lookups read those. With duplicate ids,
        // the earliest element wins.
        if (!strcmp(name, "id"))
            e->id = value;
        else if (!strcmp(name, "class"))
            e->classes = value;
        else
            e->attributes[name] = value;
    }
    void SetVisible(MarkupElement* element, bool visible) override {
        if (Element* e = Check(element)) e->visible = visible;
    }
    void SetElementInner(MarkupElement* element, const char* text) override {
        if (Element* e = Check(element)) e->inner = text;
    }

    bool clean = true;

private:
    Element* ById(const char* id) {
        // Without the test for empty text, an empty id would match the caption span, whose id is
        // empty.
        if (!id || !*id) return nullptr;
        for (Element& e : m_elements)
            if (e.id == id) return &e;
        return nullptr;
    }
    static MarkupElement* Handle(Element* e) { return reinterpret_cast<MarkupElement*>(e); }
    // Only handles this document gave out are edited.
    Element* Check(MarkupElement* handle) {
        // Compares addresses without reading through the handle. A null handle matches nothing, so
        // editing the result of a failed FindElement also clears the flag for good.
        for (Element& e : m_elements)
            if (Handle(&e) == handle) return &e;
        clean = false;
        return nullptr;
    }

    std::deque<Element> m_elements;
};

}  // namespace

bool RunOverlayInput(const u8* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    RecordingDocument document;
    std::vector<std::string> targets, texts;
    size_t start = 0;
    // The bound includes the size, so input ending in a newline yields one last empty line, which
    // is skipped.
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        if (line[0] == '@') {
            // "@list@hi" gives target "list" and text "hi". Without a second '@' the rest is the
            // target and the text is empty.
            const size_t at = line.find('@', 1);
            targets.push_back(line.substr(1, at == std::string::npos ? std::string::npos : at - 1));
            texts.push_back(at == std::string::npos ? std::string() : line.substr(at + 1));
            continue;
        }
        ApplyOverlaySetting(document, line.c_str());
    }
    // Pointers are taken once both vectors are complete, as growth could move the strings and
    // leave earlier pointers dangling.
    std::vector<const char*> t, x;
    for (size_t i = 0; i < targets.size(); ++i) {
        t.push_back(targets[i].c_str());
        x.push_back(texts[i].c_str());
    }
    ApplyOverlayFills(document, ArrayView<const char* const>(t.data(), u32(t.size())),
                      ArrayView<const char* const>(x.data(), u32(x.size())));
    return document.clean;
}

bool IsExpectedOverlayReport(const char* expression) { return expression && !strcmp(expression, "pos >= 0"); }

}  // namespace tavik::fuzz
