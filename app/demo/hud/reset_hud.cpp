/*
 * Turns a held reset timer into a sliding countdown panel. Update advances the hide, delay, slide
 * and show states and hands back a frame-scoped record, or null when nothing is to be drawn.
 * RenderMarkup and UpdateScene take that record and return early on null, but read the countdown
 * itself from m_progress, so Update has to run before both. LoadLua supplies the two durations and
 * asks for a fresh document.
 */
#include "hud/reset_hud.h"

#include <cmath>

#include "scene/gameframedata.h"
#include "records/camera_data.h"
#include "render/hologram_material.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/ui/markup_document.h"

namespace tavik {

const char* const ResetHud::kNumberIds[kNumbers] = {"num_1", "num_2", "num_3"};

namespace {
struct ResetHudTimes {
    float delay = 0.0f;
    float slideTime = 0.0f;
};
}  // namespace

void ResetHud::LoadLua(LuaState& lua, const LuaTableReference& uidata) {
    ResetHudTimes times;
    if (lua.L && !uidata.Empty()) {
        // The script returns two numbers, delay first and slide time second.
        times = LuaPCallResult<0>(lua, LuaTableKey(&uidata, "ResetHudStateTimes"), 2, ResetHudTimes{},
                                  [](lua_State* L, int first, ResetHudTimes& out, LuaErrorSink sink) {
                                      internal::FetchNumber(L, first, lua_type(L, first), out.delay, sink);
                                      internal::FetchNumber(L, first + 1, lua_type(L, first + 1), out.slideTime,
                                                            sink);
                                  });
    }
    m_delay = times.delay;
    m_slideTime = times.slideTime;
    m_quad.m_reloadRequested = true;
}

const RMLQuad2DVisual* ResetHud::Update(Scope& frameScope, const GameVisual& visual, float requestTimer,
                                        float requestDuration) {
    tqPROFILE_ZONE("ResetHud_Update");
    const float dt = visual.visualTime.dt;
    if (requestTimer > 0.0f) {
        tqAssertMsg(requestTimer <= requestDuration, "requestTimer <= requestDuration");
        // Runs downwards: 0.5 s held of 2 s gives 1.5, and 1.5 s gives 0.5. The enclosing test
        // keeps a zero duration out of the division, as long as the asserted order holds.
        m_progress = 2.0f * (1.0f - requestTimer / requestDuration);
        if (m_state == kHidden) {
            m_state = kDelaying;
            m_stateTimer = m_delay;
        }
    } else {
        // Letting go hides the panel at once, without sliding out, and the next hold waits through
        // the whole delay again.
        m_state = kHidden;
    }

    const float rest = kCanvasWidth - float(m_width);
    float x = rest;
    switch (m_state) {
        case kDelaying:
            m_stateTimer -= dt;
            if (m_stateTimer <= 0.0f) {
                m_state = kSliding;
                m_stateTimer = m_slideTime;
            }
            // Null also on the frame the delay runs out; the slide begins with the next Update.
            return nullptr;
        case kSliding:
            m_stateTimer -= dt;
            if (m_stateTimer > 0.0f) {
                // Only reached with time left, so a slide time of zero goes straight to kShown and
                // never divides by it.
                const float t = m_stateTimer / m_slideTime;
                // Smoothstep of the time left, easing both ends. At half time t and s are 0.5, and
                // with a width of 332 x is 1754, midway between 1920 and the resting 1588.
                const float s = (3.0f - 2.0f * t) * t * t;
                x = (1.0f - s) * rest + s * kCanvasWidth;
            } else {
                m_state = kShown;
            }
            break;
        case kShown:
            break;
        default:
            return nullptr;
    }

    RMLQuad2DVisual* record = frameScope.New<RMLQuad2DVisual>();
    if (!record) return nullptr;
    record->material = m_quad.m_materialIndex;
    record->quad = {x, kCanvasHeight - float(m_height), x + float(m_width), kCanvasHeight, 0.0f, 0.0f, 1.0f, 1.0f,
                    0xFFFFFFFFu};
    return record;
}

void ResetHud::RenderMarkup(Scope& frameScope, MarkupDrawList& list, const RMLQuad2DVisual* record) {
    tqPROFILE_ZONE("ResetHud_RenderMarkup");
    // A reload requested while the panel is hidden stays pending here until a record arrives.
    if (!record) return;
    // A reload replaces the document: bind to the one that is drawn.
    const bool reload = m_quad.m_reloadRequested;
    m_quad.ReloadRML();
    MarkupDocument* document = m_quad.m_document.Get();
    // A quad whose document did not load has nothing to show.
    if (!document) return;
    m_markupCache.Bind(document);
    MarkupElement* elements[kNumbers] = {};
    for (u32 i = 0; i < kNumbers; ++i) {
        elements[i] = MarkupDocument::GetElementById(document, kNumberIds[i]);
        // A document without the number is reported and drawn without it.
        if (!tqVerifyMsg(elements[i], "name")) continue;
        m_markupCache.SetElementVisible(elements[i], false);
    }
    // At exactly 0 the hold is complete and no number is shown.
    if (m_progress > 0.0f) {
        const s32 visibleIdx = s32(m_progress);
        if (tqVerifyMsg(0 <= visibleIdx && s32(kNumbers) > visibleIdx,
                        "0 <= visibleIdx && sizeof( ArraySize_( elements ).elems ) > visibleIdx") &&
            elements[visibleIdx])
            m_markupCache.SetElementVisible(elements[visibleIdx], true);
    }
    if (m_markupCache.m_dirty || reload) {
        m_markupCache.m_dirty = false;
        m_quad.RenderMarkup(frameScope, list);
    }
}

void ResetHud::UpdateScene(const RMLQuad2DVisual* record, const CameraData& camera, MenuRenderer* menu) {
    // Noted before the null test, so frames without a panel count too.
    m_sceneUpdates.Note(RenderTime(), camera.viewMask);
    if (!record) return;
    // A negative index would turn into a huge one in the unsigned cast below.
    if (menu && record->material >= 0) {
        const u32 material = u32(record->material);
        menu->Materials().SetReveal(material, Reveal());
        menu->Materials().SetUnrevealedTint(material, {0.0f, 1.0f, 0.0f, 1.0f});
    }
    m_quad.UpdateScene(*record, camera, menu);
}

float ResetHud::Reveal() const { return 1.0f - (m_progress - std::floor(m_progress)); }

void ResetHud::InitializeGraphics(gx::GpuDevice& device, MenuRenderer* menu) {
    if (!menu || !menu->Quads().shaders.Storage()) return;
    m_quad.InitializeGraphics(device, *menu, "hologram_menu_unlit_reveal");
}

}  // namespace tavik
