// The hub's splash pages and its error popup (declared in hub_controls_pages.h).
#include "config/preferences.h"
#include "menu/hub_controls_pages.h"
#include "records/camera_data.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/ui/markup_context.h"

namespace tavik {

// Shared by all hubs of the run: the first HubSplash built sets its flag, and later ones read it
// and stay empty.
constinit HubSplashRun g_hubSplashRun;

// ---- HubSplash ------------------------------------------------------------------

HubSplash::HubSplash(Scope& scope, const ArrayData<HubSplashConfig>& configs, const Preferences& preferences)
    : m_preferences(&preferences) {
    // Once per run: every later hub has nothing to show.
    if (g_hubSplashRun.built) return;
    // Set before the count is looked at, so a first hub without pages uses up the run as well.
    g_hubSplashRun.built = 1;
    const u32 n = configs.Length();
    if (!n) return;
    m_configs.Allocate(n, MemoryTag());
    m_layouts = ArrayView<FullscreenControlsLayout>(scope.New<FullscreenControlsLayout[]>(n), n);
    m_quads = ArrayView<RMLQuad2D*>(scope.New<RMLQuad2D*[]>(n), n);
    for (u32 i = 0; i < n; ++i) {
        m_configs[i] = configs[i];
        m_layouts[i].m_imageName = configs[i].texture;
        m_layouts[i].m_quadFunction = "HubSplashLayoutQuad";
        m_quads[i] = scope.New<RMLQuad2D>(scope, configs[i].rml.c_str(), 1920, 1080);
    }
    // The opening page is entered by the same step as the later ones, which gives it its state and
    // timer.
    Advance();
}

void HubSplash::ReloadLuaData(LuaState& lua) {
    for (FullscreenControlsLayout& layout : m_layouts) layout.ReloadLuaData(lua);
}

void HubSplash::ReloadMarkup() {
    for (RMLQuad2D* quad : m_quads) quad->m_reloadRequested = true;
}

// Steps to the next page and picks how it can be left: by its own timer, after a delay, or at once
// by input. A page with continueTime 3 becomes kTimed with 3 on the timer, whatever firstRun is;
// with continueTime 0 it becomes kPromptDelay on a first run and kWaiting otherwise. False means
// the pages have run out.
bool HubSplash::Advance() {
    ++m_page;
    if (m_page >= s32(m_configs.Length())) {
        m_state = kFinished;
        return false;
    }
    const HubSplashConfig& page = m_configs[u32(m_page)];
    if (page.continueTime > 0.0f) {
        m_state = kTimed;
        m_timer = page.continueTime;
    } else if (m_preferences && m_preferences->firstRun) {
        // A first launch: the page is looked at that long before it can be left.
        m_state = kPromptDelay;
        m_timer = page.promptTime;
    } else {
        m_state = kWaiting;
    }
    return true;
}

void HubSplash::Update(Scope& frameScope, const MenuUserInput& input, const FrameTimeSample& time,
                       FullscreenControlsVisual& visual) {
    tqPROFILE_ZONE("HubSplash_Update");
    visual.visible = IsShowing();
    if (!visual.visible) return;
    // Asks for a render with each page turned, since RenderMarkup does nothing without a request.
    auto next = [&] {
        if (!Advance()) return false;
        m_renderRequested = true;
        return true;
    };
    switch (m_state) {
        case kTimed:
            m_timer -= time.dt;
            // Exactly 0 ends the page too. With 0.02 left and a dt of 0.016 the page stays, at
            // 0.004; the next such frame gives -0.012 and turns it. The overshoot is not taken
            // from the next page's time.
            if (!(m_timer > 0.0f) && !next()) {
                visual.visible = false;
                return;
            }
            break;
        case kPromptDelay:
            m_timer -= time.dt;
            if (!(m_timer > 0.0f)) {
                // The prompt appears in this same frame, as visual.prompt is set after the switch,
                // but a press is first read in the next one.
                m_state = kWaiting;
                m_renderRequested = true;
            }
            break;
        case kWaiting:
            // Cancel leaves all the remaining pages and is tested before ok, so it wins when both
            // are pressed in one frame. IsShowing was read before the state changed, so visible
            // has to be cleared here.
            if (input.cancel.presses) {
                m_state = kSkipped;
                visual.visible = false;
                return;
            }
            if (input.ok.presses && !next()) {
                visual.visible = false;
                return;
            }
            break;
        default:
            break;
    }
    // Read only now because next() may have turned the page; layout, prompt and quad then belong
    // to the same one.
    const u32 page = u32(m_page);
    visual.prompt = m_state == kWaiting;
    visual.pageIndex = m_page;
    m_layouts[page].Update(frameScope, visual);
    visual.rml = CanvasRecord(*m_quads[page], 0.0f, 0.0f, 1920.0f, 1080.0f);
}

void HubSplash::RenderMarkup(Scope& scratch, MarkupDrawList& list, const FullscreenControlsVisual& visual) {
    if (!visual.visible || !m_renderRequested) return;
    const u32 page = u32(visual.pageIndex);
    // A pageIndex of -1 would turn into a very large u32 and fail here too.
    if (!tqVerify(page < m_quads.Size())) return;
    tqPROFILE_ZONE("HubSplash_RenderMarkup");
    m_renderRequested = false;
    RMLQuad2D& quad = *m_quads[page];
    quad.ReloadRML();
    // A page without prompts is rendered as it is.
    for (const char* id : kPromptIds)
        if (MarkupElement* element = MarkupDocument::GetElementById(quad.m_document.Get(), id))
            element->SetVisible(visual.prompt);
    quad.RenderMarkup(scratch, list);
}

void HubSplash::UpdateScene(const FullscreenControlsVisual& visual, const CameraData& camera, MenuRenderer& menu) {
    if (!visual.visible) return;
    const u32 page = u32(visual.pageIndex);
    if (!tqVerify(page < m_quads.Size())) return;
    FullscreenControlsLayout::RenderGraphics(visual.layoutQuads, camera, menu);
    m_quads[page]->UpdateScene(visual.rml, camera, &menu);
}

// ---- HubError -------------------------------------------------------------------

HubError::HubError(Scope& scope) { m_quad = scope.New<RMLQuad2D>(scope, "vehicleeditorerror.rml", kWidth, kHeight); }

void HubError::Raise(const char* message) {
    m_message = message ? message : "";
    m_pending = true;
}

void HubError::Update(Scope&, const MenuUserInput& input, const FrameTimeSample&, HubErrorVisual& visual, bool shown) {
    visual.visible = false;
    // While the popup may not be shown the error stays pending and presses are ignored, so it
    // still comes up later.
    if (!m_pending || !shown) return;
    if (input.ok.presses || input.cancel.presses) {
        m_pending = false;
        return;
    }
    // 800 x 300 in the middle of the canvas.
    visual.rml = CanvasRecord(*m_quad, 560.0f, 390.0f, 1360.0f, 690.0f);
    visual.message = m_message;
    visual.visible = true;
}

void HubError::RenderMarkup(Scope& scratch, MarkupDrawList& list, const HubErrorVisual& visual) {
    if (!visual.visible) return;
    tqPROFILE_ZONE("HubError_RenderMarkup");
    RMLQuad2D& quad = *m_quad;
    if (quad.m_reloadRequested) m_markupCache.Bind(nullptr);  // the new document may take the old one's address
    quad.ReloadRML();
    MarkupDocument* document = quad.m_document.Get();
    m_markupCache.Bind(document);
    if (!document) return;
    m_markupCache.SetInnerRML("message", visual.message);
    const struct {
        const char* id;
        bool visible;
    } prompts[] = {{"ok_prompt", true},   {"ok_button", true},  {"yes_prompt", false},
                   {"yes_button", false}, {"no_prompt", false}, {"no_button", false}};
    for (const auto& p : prompts)
        if (MarkupElement* element = MarkupDocument::GetElementById(document, p.id))
            m_markupCache.SetElementVisible(element, p.visible);
    // Text and prompts are written on each pass, but the quad is rendered only when the cache is
    // marked as changed. Clearing the mark keeps an unchanged next pass from rendering again.
    if (!m_markupCache.m_dirty) return;
    m_markupCache.m_dirty = false;
    quad.RenderMarkup(scratch, list);
}

void HubError::UpdateScene(const HubErrorVisual& visual, const CameraData& camera, MenuRenderer& menu) {
    if (visual.visible) m_quad->UpdateScene(visual.rml, camera, &menu);
}

}  // namespace tavik
