// The overlays' text directives, apart from the markup kit so that the fuzz
// target reads them against a document that records the edits.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tutorial/uioverlay.h"

namespace tavik {

namespace {

// Null text counts as zero, so null fills can be sorted with the rest.
u32 CountOf(const char* text, char c) {
    u32 n = 0;
    for (const char* p = text; p && *p; ++p) n += *p == c;
    return n;
}

}  // namespace

// Only the first colon splits the pair, so a value may hold more: "style:color:red" sets "style"
// to "color:red", while ":Hello" has an empty name and becomes inner markup.
void SetOverlayAttributePair(OverlayDocumentEdits& document, MarkupElement* element, const char* pair) {
    if (!pair || !*pair) return;
    const char* colon = strchr(pair, ':');
    if (!colon) {
        tqLogWarn("Markup", "MarkupSetAttributePair expected string (%s) to contain ':'.", pair);
        return;
    }
    // Tested after the colon, so a malformed pair is logged even when its element is missing.
    if (!element) return;
    const std::string name(pair, colon);
    const char* value = colon + 1;
    if (name.empty()) {
        document.SetElementInner(element, value);
        return;
    }
    document.SetAttribute(element, name.c_str(), value);
    document.SetVisible(element, true);
}

// The first "=" ends the target, and a "#" in the spec is looked for before a ":". So
// "title=Hello" sets inner markup, "logo=src:a.tga" sets an attribute, and
// "panel=img#src:a.tga+class:big" creates an img under panel with two attributes.
void ApplyOverlaySetting(OverlayDocumentEdits& document, const char* setting) {
    const char* eq = setting ? strchr(setting, '=') : nullptr;
    if (!tqVerifyMsg(eq != nullptr, "pos >= 0")) return;
    const std::string target(setting, eq);
    const char* spec = eq + 1;
    const char* hash = strchr(spec, '#');
    if (!hash) {
        if (!strchr(spec, ':'))
            document.SetInner(target.c_str(), spec);
        else if (!target.empty())
            SetOverlayAttributePair(document, document.FindElement(target.c_str()), spec);
        return;
    }
    const std::string tag(spec, hash);
    // A target that names no element is passed on as null, which puts the new element under the
    // document.
    const bool hasParent = document.FindElement(target.c_str()) != nullptr;
    MarkupElement* element = document.CreateElement(hasParent ? target.c_str() : nullptr, tag.c_str());
    if (!element) return;
    document.SetVisible(element, true);
    const char* p = hash + 1;
    // Each "+" ends a pair, so a value here cannot contain one; an empty piece is skipped by
    // SetOverlayAttributePair.
    for (;;) {
        const char* plus = strchr(p, '+');
        const std::string pair = plus ? std::string(p, plus) : std::string(p);
        SetOverlayAttributePair(document, element, pair.c_str());
        if (!plus) break;
        p = plus + 1;
    }
    document.SetVisible(element, true);
}

void ApplyOverlayFills(OverlayDocumentEdits& document, ArrayView<const char* const> targets,
                       ArrayView<const char* const> texts) {
    // Entries beyond the shorter list have no partner and are ignored.
    const u32 n = std::min(targets.Size(), texts.Size());
    // Sorting indices keeps each target with its text. Ties keep the given order: texts with 0, 2
    // and 2 "<" are applied as 1, 2, 0.
    std::vector<u32> order(n);
    for (u32 i = 0; i < n; ++i) order[i] = i;
    // Richer markup first, so that a plain text fill inside it lands last.
    std::stable_sort(order.begin(), order.end(),
                     [&](u32 a, u32 b) { return CountOf(texts[a], '<') > CountOf(texts[b], '<'); });
    for (u32 i : order) document.SetInner(targets[i] ? targets[i] : "", texts[i] ? texts[i] : "");
}

}  // namespace tavik
