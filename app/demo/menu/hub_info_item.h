#pragma once
// A hub panel item: one markup document rendered into a texture of its own
// only when something changed, and the slide-and-fade that places it on its
// page's curve (the panel procedures are in hub_panel.h). Light on purpose:
// the pages that only write an item's document include this alone.
//
// Threads: construction on the Lua thread; the animation in the hub's
// update; the markup steps in the markup pass.
#include "tavik/core/math/vec.h"
#include "tavik/core/owner.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/rde/basic_string.h"
#include "tavik/ui/markup_context.h"

namespace tavik {

class ImGuiHubInfoItemWindow;
class MarkupDrawList;
class Scope;
struct FrameTimeSample;

// The slide-and-fade state of one panel, in the page's curve coordinates (x
// along the curve, y up; z carried along, unused by the quads).
struct HubAnimation {
    TVec3<float> position;
    TVec3<float> startPosition;
    TVec3<float> endPosition;
    float alpha = 0.0f;  // an item at 0 or below is neither drawn nor counted
    float startAlpha = 0.0f;
    float endAlpha = 0.0f;
    float duration = 1.0f;  // seconds
    float time = 0.0f;      // seconds into the transition, at most duration

    // Smoothstep from the start to the end over the duration. A duration of
    // 0 or below (a look the scripts failed to give) finishes at once.
    void Update(const FrameTimeSample& time);
    // From where the panel is now to target, fading out.
    void SlideOut(const TVec3<float>& target, float length);
    // Invisible at start, then to target, fading in.
    void SlideIn(const TVec3<float>& start, const TVec3<float>& target, float length);
};

class HubInfoItem {
public:
    // The animation and the developer window in scope.
    HubInfoItem(Scope& scope, u32 width, u32 height, const char* document);
    HubInfoItem(const HubInfoItem&) = delete;
    HubInfoItem& operator=(const HubInfoItem&) = delete;

    // A context of the item's size in scope, and the document.
    void InitializeMarkup(Scope& scope);
    // When asked: the document loaded afresh and a render due.
    void ReloadDocument();
    // Reloads when asked, then records a render when one is due. An item
    // without texture or context records nothing and keeps the render due.
    void RenderMarkup(Scope& scratch, MarkupDrawList& list);
    // The document unloaded; the context stays until its scope ends.
    void DisposeMarkup();

    MarkupDocument* Document() const { return m_document.Get(); }

    Ptr<HubAnimation> m_animation;
    OwnId<TextureId> m_texture;
    MarkupDeferredContext* m_context = nullptr;
    Owner<MarkupDocument> m_document;
    rde::string m_rml;
    u32 m_width;
    u32 m_height;
    ImGuiHubInfoItemWindow* m_window = nullptr;
    bool m_needsRender = false;
    bool m_reloadRequested = false;
};

}  // namespace tavik
