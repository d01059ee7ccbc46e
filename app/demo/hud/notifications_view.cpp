// The notifications' markup, quad and end flash.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene/gameframedata.h"
#include "hud/notifications.h"
#include "records/camera_data.h"
#include "render/hologram_material.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/ui/markup_document.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

namespace {

// Draws the message box into a texture and shows it as an animated, glowing quad. RenderUi takes a
// record, updates the document and copies the box's rectangle and the timers into the view;
// UpdateScene then ages those timers through Advance and submits the quad until a record with
// empty text arrives. The markup and graphics set-up must have run before anything appears:
// without a document no message becomes active, and without a material the timers run but no quad
// is added.
constexpr const char* kViewChannel = "NotificationsV";

// The length of one full pass, used both for the period of the flash and for the point where the
// first envelope hands over to the second.
float EnvelopeLength(const NotificationFlashData& f) {
    return f.flashAttack + f.flashSustain + f.flashDecay + f.flashRelease;
}

// The flash envelope's emissive and colour at phase.
void FlashAt(const NotificationFlashData& f, float phase, NotificationLook& look) {
    // One phase drives brightness and all three colour channels, so they rise and fall together.
    auto at = [&](float from, float to) {
        return HologramMaterialCollection::EmissiveEnvelope(phase, from, to, f.flashAttack, f.flashSustain,
                                                             f.flashDecay, f.flashRelease);
    };
    look.emissive = at(f.flashMin, f.flashMax);
    look.emissiveRGB = {at(f.flashMinRGB.x, f.flashMaxRGB.x), at(f.flashMinRGB.y, f.flashMaxRGB.y),
                        at(f.flashMinRGB.z, f.flashMaxRGB.z), 1.0f};
}

}  // namespace

// The base gets the address of the view's texture member, not its value, because the window is
// made in the view's constructor, before InitializeGraphics creates the texture.
ImGuiNotificationsVWindow::ImGuiNotificationsVWindow(const char* title, NotificationsV* view)
    : ImGuiRMLQuadWindowBase(title, "NotificationsV", "NotificationsV details", view ? &view->m_texture : nullptr),
      m_view(view) {}

const char* ImGuiNotificationsVWindow::GetCategory(int level) const {
    switch (level) {
        case 0: return "Game";
        case 1: return "Menu";
        default: return nullptr;
    }
}

NotificationsV::NotificationsV(Scope& scope, u32 hudIdx) {
    char title[ImGuiRMLQuadWindowBase::kTitleSize];
    snprintf(title, sizeof(title), "%s %d", "NotificationsV", int(hudIdx));
    m_window = scope.New<ImGuiNotificationsVWindow>(title, this);
}

void NotificationsV::InitializeMarkup(Scope& scope) {
    // A second call keeps the existing context and document.
    if (m_context) return;
    m_context = MarkupDeferredContext::New(scope, kWidth, kHeight, "NotificationsRML");
    if (m_context->Native()) m_document = m_context->LoadDocument("notifications.rml");
}

void NotificationsV::InitializeGraphics(gx::GpuDevice& device, MenuRenderer* menu) {
    if (!m_texture.Get().IsValid()) m_texture = rml_quad::CreateTarget(device, "NotificationsRML", kWidth, kHeight);
    if (!tqVerifyMsg(m_texture.Get().IsValid(), "m_texture")) return;
    // Materials need the renderer's shader pack.
    if (menu && menu->Quads().shaders.Storage())
        m_material = menu->AddMaterial(device, m_texture.Get(), "hologram_menu_unlit");
}

void NotificationsV::ReleaseGraphics(gx::GpuDevice& device) {
    // Copied out first, because the member is reset before the device releases the texture.
    const TextureId texture = m_texture.Get();
    m_texture = TextureId();
    if (texture.IsValid()) device.ReleaseTexture(texture);
    // Keeps UpdateScene from adding quads with a material whose texture is gone.
    m_material = -1;
}

void NotificationsV::DisposeMarkup() {
    if (!m_context || !m_document) return;
    tqPROFILE_ZONE("NotificationsV_DisposeMarkup");
    rml_quad::Dispose(m_context, m_document);
}

void NotificationsV::RenderUi(Scope& frameScope, MarkupDrawList& list, const NotificationsVisual* visual) {
    // No record means no change: the texture keeps its last picture and Advance carries the timers
    // on.
    if (!visual) return;
    tqPROFILE_ZONE("NotificationsV_RenderUi");
    u32 width = kWidth, height = kHeight;
    rml_quad::TargetSize(list, m_texture.Get(), width, height);
    MarkupDocument* document = m_document.Get();
    m_cache.Bind(document);
    MarkupElement* element = document ? MarkupDocument::GetElementById(document, "notification1") : nullptr;
    if (!tqVerifyMsg(element, "element")) return;
    if (visual->text[0]) {
        m_cache.SetText("notification1", visual->text);
        m_cache.SetElementVisible(element, true);
        m_active = true;
        // Measured after the text is set, since the box may change size with it; Advance builds
        // the quad from these pixels.
        element->GetAbsoluteOffset(m_rect[0], m_rect[1]);
        element->GetOffsetSize(m_rect[2], m_rect[3]);
        // Overwrites the age the view has reached by itself, so small differences from the model
        // do not add up.
        m_life = visual->life;
        m_lifeTime = visual->lifeTime;
        m_endFlashTime = visual->endFlashTime;
    } else {
        m_cache.SetElementVisible(element, false);
        m_active = false;
    }
    // A record can change the timers alone; those are taken above, and the document is redrawn
    // only if the cache saw a change.
    if (!m_cache.m_dirty) return;
    m_cache.m_dirty = false;
    const TextureId texture = m_texture.Get();
    if (!tqVerifyMsg(m_context, "m_context") || !m_context->Native() || !texture.IsValid()) return;
    m_context->Update();
    m_context->Render(frameScope, list, texture, width, height, true);
}

NotificationLook NotificationsV::Advance(double gameTime, float dt, const NotificationData& d,
                                         const NotificationFlashData& flash1, const NotificationFlashData& flash2) {
    NotificationLook look;
    // Each call adds dt, so a second call in the same frame would make the message age twice as
    // fast.
    m_life += dt;
    if (m_life < d.scaleInTime) {
        const float x = m_life / d.scaleInTime;
        // Smoothstep, level at both ends: a quarter of the way in, k is 0.15625, and a startScale
        // of 2 gives a scale of about 1.84. A scaleInTime of zero does not get here, so there is
        // no division by zero.
        const float k = (3.0f - 2.0f * x) * x * x;
        look.scale = (1.0f - k) * d.startScale + k;
    }
    if (d.fadeInTime > 0.0f && m_life < d.fadeInTime) look.alpha = s32(m_life / d.fadeInTime * 255.0f);
    const float remaining = m_lifeTime - m_life;
    if (m_endFlashTime > 0.0f && remaining < m_endFlashTime) {
        look.flashing = true;
        // Falls from 1 to 0 over the end flash, moving the speed from 1 to endFlashTimeScale: with
        // 1 s of 4 left and an end scale of 3 it is 0.75 * 3 + 0.25 = 2.5.
        const float e = remaining / m_endFlashTime;
        look.flashTimeScale = (1.0f - e) * d.endFlashTimeScale + e;
    }
    // Without a fade-out length the notification stays opaque to its end.
    if (d.fadeOutTime > 0.0f && remaining < d.fadeOutTime) look.alpha = s32(remaining * 255.0f / d.fadeOutTime);
    // The view's clock can pass the end before the hiding record arrives. An alpha of -5 would
    // then become 0xFB in the shift below, nearly opaque, instead of 0.
    look.alpha = std::clamp(look.alpha, 0, 255);
    if (s_log)
        tqLogInfo(kViewChannel,
                  "m_life = %f, m_lifeTime = %f, m_endFlashTime = %f, scale = %f, alpha = %d, flashTimeScale = %f",
                  double(m_life), double(m_lifeTime), double(m_endFlashTime), double(look.scale), look.alpha,
                  double(look.flashTimeScale));

    const float x = m_rect[0], y = m_rect[1], w = m_rect[2], h = m_rect[3];
    const float s = look.scale;
    // The scale acts on the first four values; the texture coordinates come from the unscaled box.
    // A box 1920 wide at scale 0.5 spans 480 to 1440, centred on 960. Alpha fills the top byte
    // over white: 128 gives 0x80FFFFFF.
    look.quad = {(1.0f - s) * 960.0f, y,           w * s + (1.0f - s) * 960.0f, (h + y) * s, x / 1920.0f,
                 y / 1080.0f,         w / 1920.0f, (h + y) / 1080.0f,           (u32(look.alpha) << 24) | 0xFFFFFFu};

    const float l1 = EnvelopeLength(flash1);
    const float total = l1 + EnvelopeLength(flash2);
    // Envelopes without length have no phase to be at: no flash.
    if (look.flashing && total > 0.0f && std::isfinite(total)) {
        // The two envelopes run back to back as one loop: with lengths 0.5 and 0.3, a scaled time
        // of 2.2 leaves 0.6, which is 0.1 into the second.
        const float t = std::fmod(float(gameTime) * look.flashTimeScale, total);
        if (t < l1)
            FlashAt(flash1, t, look);
        else
            FlashAt(flash2, t - l1, look);
    } else {
        look.flashing = false;
    }
    return look;
}

void NotificationsV::UpdateScene(const CameraData& camera, const GameVisual& visual, MenuRenderer* menu,
                                 const NotificationData& data, const NotificationFlashData& flash1,
                                 const NotificationFlashData& flash2) {
    tqPROFILE_ZONE("NotificationsV_UpdateScene");
    if (!m_active) return;
    // Runs before the renderer check, so the message ages even while it cannot be drawn.
    const NotificationLook look = Advance(visual.visualTime.time, visual.visualTime.dt, data, flash1, flash2);
    if (!menu || m_material < 0) return;
    HologramMaterialCollection& materials = menu->Materials();
    // Written on every drawn frame, flashing or not, so the glow of an earlier flash does not stay
    // on the material for the next message.
    materials.SetEmissive(u32(m_material), look.emissive);
    materials.SetEmissiveRGB(u32(m_material), {look.emissiveRGB.x, look.emissiveRGB.y, look.emissiveRGB.z});
    menu->AddQuad2D(camera, m_material, ArrayView<const MenuRendererQuad>(&look.quad, 1), 0, camera.viewMask);
}

}  // namespace tavik
