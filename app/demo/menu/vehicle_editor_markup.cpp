/*
 * Each step binds the panel's cache to the quad's current document, writes texts and visibilities
 * through the cache, and lets the cache's dirty flag decide whether anything is drawn. Where a
 * step calls ReloadRML itself, it does so before Bind, so the cache looks up elements in the
 * document that will be drawn. The curved panels share RenderIfChanged as their last step; the
 * popup repeats the dirty test because it draws an RMLQuad2D.
 */
#include "menu/vehicle_editor_markup.h"

#include <cstdio>

#include "menu/rml_quad.h"
#include "menu/rml_quad_2d.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/ui/markup_document.h"
#include "ui/markup_cache.h"

namespace tavik::vehicle_editor_markup {

namespace {

// Turns a null text into an empty one, so callers may pass null for a missing make, name or icon.
const char* Text(const char* s) { return s ? s : ""; }

// The element's visibility through the cache; a missing element is skipped.
void SetVisibleIfPresent(MarkupCache& cache, const char* id, bool visible) {
    if (MarkupElement* e = MarkupDocument::GetElementById(cache.m_document, id)) cache.SetElementVisible(e, visible);
}

bool RenderIfChanged(Scope& scratch, MarkupDrawList& list, RMLQuad& quad, MarkupCache& cache, bool reloaded) {
    // A reloaded document has to be drawn even when the cache saw no new value, so either
    // condition is enough.
    if (!reloaded && !cache.m_dirty) return false;
    cache.m_dirty = false;
    quad.m_needsRender = true;
    quad.RenderMarkup(scratch, list);
    return true;
}

}  // namespace

bool RenderClosePrompt(Scope& scratch, MarkupDrawList& list, RMLQuad& quad, MarkupCache& cache, u32 pages) {
    cache.Bind(quad.m_document.Get());
    // Page counts 0 and 1 both count as root; from 2 on the label reads "Back" and "abort" is
    // hidden.
    const bool root = pages < 2;
    MarkupElement* abort = MarkupDocument::GetElementById(cache.m_document, "abort");
    if (!tqVerifyMsg(abort, "e")) return false;
    cache.SetElementVisible(abort, root);
    cache.SetText("label", root ? kSaveAndClose : kBack);
    // A reload asked for meanwhile happens inside the quad's render.
    return RenderIfChanged(scratch, list, quad, cache, false);
}

bool RenderPopup(Scope& scratch, MarkupDrawList& list, RMLQuad2D& quad, MarkupCache& cache, const char* message,
                 bool okShown, bool questionShown) {
    quad.ReloadRML();
    cache.Bind(quad.m_document.Get());
    cache.SetText("message", Text(message));
    SetVisibleIfPresent(cache, "ok_prompt", okShown);
    SetVisibleIfPresent(cache, "ok_button", okShown);
    SetVisibleIfPresent(cache, "yes_prompt", questionShown);
    SetVisibleIfPresent(cache, "yes_button", questionShown);
    SetVisibleIfPresent(cache, "no_prompt", questionShown);
    SetVisibleIfPresent(cache, "no_button", questionShown);
    if (!cache.m_dirty) return false;
    cache.m_dirty = false;
    quad.RenderMarkup(scratch, list);
    return true;
}

bool RenderLoadoutSlots(Scope& scratch, MarkupDrawList& list, RMLQuad& quad, MarkupCache& cache,
                        const char* const (&icons)[kLoadoutSlots], const char* const (&names)[kLoadoutSlots]) {
    const bool reloaded = quad.ReloadRML();
    cache.Bind(quad.m_document.Get());
    char id[kIdMax];
    // Element ids count from 1 and the arrays from 0: "slot1_icon" takes icons[0], "slot5_icon"
    // takes icons[4].
    for (u32 k = 1; k <= kLoadoutSlots; ++k) {
        // The longest id, "slot5_icon", has 10 characters, so it fits kIdMax with its zero.
        std::snprintf(id, sizeof id, "slot%u_icon", k);
        if (MarkupDocument::GetElementById(cache.m_document, id)) {
            const char* icon = Text(icons[k - 1]);
            if (icon[0])
                cache.SetTextf(id, kSlotIcon, icon);
            else
                SetVisibleIfPresent(cache, id, false);
        }
        std::snprintf(id, sizeof id, "slot%u_text", k);
        cache.SetText(id, Text(names[k - 1]));
    }
    return RenderIfChanged(scratch, list, quad, cache, reloaded);
}

bool RenderVehicleDetails(Scope& scratch, MarkupDrawList& list, RMLQuad& quad, MarkupCache& cache, const char* make,
                          const char* model, const char* name, const char* loadout) {
    tqPROFILE_ZONE("VehicleEditorVehicleDetails_RenderMarkup");
    const bool reloaded = quad.ReloadRML();
    cache.Bind(quad.m_document.Get());
    cache.SetText("vehicle_make", Text(make));
    cache.SetText("vehicle_model", Text(model));
    cache.SetText("vehicle_name", Text(name));
    cache.SetText("vehicle_loadout", Text(loadout));
    return RenderIfChanged(scratch, list, quad, cache, reloaded);
}

}  // namespace tavik::vehicle_editor_markup
