// The popups' markup: the front popup's lines and the pulsing graphics.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "hud/popup_pulse.h"
#include "hud/popups.h"
#include "tavik/core/profile.h"
#include "tavik/rde/vector.h"
#include "tavik/ui/markup_document.h"

namespace tavik {

void BuildPopupMessage(ArrayView<const PopupsVisual::PopupVisualString> lines, rde::string& out) {
    out = "";
    for (u32 i = 0; i < lines.Size(); ++i) {
        const PopupsVisual::PopupVisualString& line = lines[i];
        const char* text = line.text ? line.text : "";
        // The exact comparison works because a finished fade assigns 1.0f rather than computing
        // it. Lines are joined with nothing between them, so a break has to come from their own
        // text.
        if (line.alpha == 1.0f) {
            out.append(text);
            continue;
        }
        // A line at 0.5 gets a colour alpha of 127; a waiting line is written with 0 and is
        // transparent.
        const float alpha = std::fmin(std::fmax(line.alpha, 0.0f), 1.0f);
        char prefix[64];
        snprintf(prefix, sizeof(prefix), "<span style=\"color:rgba(255, 255, 255, %d);\">",
                 int(std::floor(alpha * 255.0f)));
        out.append(prefix);
        out.append(text);
        out.append("</span>");
    }
}

void PopupsView::RenderMarkup(Scope& frameScope, MarkupDrawList& list, double gameTime, const PopupsVisual* visual) {
    if (!visual) return;
    tqPROFILE_ZONE("PopupsView_RenderMarkup");
    const u32 size = visual->large ? 1 : 0;
    RMLQuad2D* quad = m_quads[size].Get();
    if (!quad) return;
    // Reload first, then take the document pointer and bind the cache, so that the cache follows
    // the document now in the quad.
    quad->ReloadRML();
    MarkupCache& cache = m_markupCaches[size];
    MarkupDocument* document = quad->m_document.Get();
    cache.Bind(document);

    BuildPopupMessage(visual->lines, m_message);
    static const rde::string kMessage("message");
    cache.SetInnerRML(kMessage, m_message);

    bool pulsed = false;
    if (document) {
        m_pulsing.clear();
        MarkupDocument::GetElementsByClassName(document, m_pulsing, "graphic_pulsing");
        const float t = float(gameTime);
        // The absolute sine goes from 0 to 1 and back once per 1 / pulseRate: with a rate of 2 it
        // peaks at a gameTime of 0.25 and is 0 again at 0.5.
        const float wave = std::fabs(std::sin(t * std::numbers::pi_v<float> * visual->pulseRate));
        for (MarkupElement* element : m_pulsing) {
            std::string rml = element->GetInnerRML();
            bool changed = false;
            for (const char* name : {"width", "height"}) {
                const std::string attribute = element->GetAttribute(name);
                // The call stands before the || so that height is still rewritten after width has
                // changed; the other order would skip it.
                changed = RewritePulseSize(rml, name, attribute.c_str(), visual->pulseScale, wave) || changed;
            }
            if (!changed) continue;
            element->SetInnerRML(rml.c_str());
            // Set even when rounding gives the same digits as before, so a popup with a working
            // pulse renders on each call.
            pulsed = true;
        }
    }

    if (cache.m_dirty || pulsed) {
        // Cleared only when the quad is about to render, so a changed message is not lost.
        cache.m_dirty = false;
        quad->RenderMarkup(frameScope, list);
    }
}

}  // namespace tavik
