/*
 * Draws markup documents as animated, glowing panels on the hub's curved menu. Each HubInfoItem
 * renders its document into a texture of its own, and the hub_panel functions create that texture,
 * wrap it in a menu material and place it as a quad. Markup and graphics may be set up in either
 * order, since RenderMarkup waits until both the context and the texture exist. After that the
 * document is redrawn only when marked, while the animation moves and fades the finished image
 * each frame without touching the markup.
 */
#include "menu/hub_panel.h"

#include "gameplay/frame_time_sample.h"
#include "menu/hub_script_calls.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/lua/lua.h"

namespace tavik {

// ---- HubAnimation --------------------------------------------------------------

namespace {
TVec3<float> Blend(const TVec3<float>& a, const TVec3<float>& b, float s) {
    return {a.x * (1.0f - s) + b.x * s, a.y * (1.0f - s) + b.y * s, a.z * (1.0f - s) + b.z * s};
}
}  // namespace

// Eases with the smoothstep curve, so motion starts and stops gently. With a duration of 0.5 and
// time at 0.125, t is 0.25 and s is 2.5 * 0.0625 = 0.15625, so a fade from 0 to 1 stands at about
// 0.16. A zero duration jumps straight to the end values instead of dividing by zero.
void HubAnimation::Update(const FrameTimeSample& frame) {
    // Time stops at the duration, so a finished animation holds its end position and alpha on
    // later frames.
    time = duration < time + frame.dt ? duration : time + frame.dt;
    const float t = duration > 0.0f ? time / duration : 1.0f;
    const float s = (3.0f - 2.0f * t) * t * t;
    position = Blend(startPosition, endPosition, s);
    alpha = startAlpha * (1.0f - s) + endAlpha * s;
}

// Starts from the current position and alpha, so an item caught halfway through sliding in leaves
// from where it is, without a jump.
void HubAnimation::SlideOut(const TVec3<float>& target, float length) {
    startPosition = position;
    endPosition = target;
    startAlpha = alpha;
    endAlpha = 0.0f;
    duration = length;
    time = 0.0f;
}

// Sets the current position and alpha as well as the start values, so the item is already in place
// and invisible before the next Update.
void HubAnimation::SlideIn(const TVec3<float>& start, const TVec3<float>& target, float length) {
    position = startPosition = start;
    endPosition = target;
    alpha = startAlpha = 0.0f;
    endAlpha = 1.0f;
    duration = length;
    time = 0.0f;
}

// ---- HubInfoItem ---------------------------------------------------------------

HubInfoItem::HubInfoItem(Scope& scope, u32 width, u32 height, const char* document)
    : m_animation(scope.New<HubAnimation>()), m_rml(document ? document : ""), m_width(width), m_height(height) {
    char title[ImGuiRMLQuadWindowBase::kTitleSize];
    FormatRMLQuadTitle(title, "HubInfoItem ", document);
    // The window gets the address of the texture id, which is still empty here;
    // InitializeItemGraphics fills it in later.
    m_window = scope.New<ImGuiHubInfoItemWindow>(title, this, &m_texture);
}

// Calling this again once the context exists only drops a pending reload request; the document is
// loaded once.
void HubInfoItem::InitializeMarkup(Scope& scope) {
    m_reloadRequested = false;
    if (m_context) return;
    m_context = MarkupDeferredContext::New(scope, m_width, m_height, "HubInfoItemRML");
    if (m_context->Native()) m_document = m_context->LoadDocument(m_rml.c_str());
    m_needsRender = true;
}

// The request is cleared before the context is checked, so a reload that can't run reports once
// rather than on every frame.
void HubInfoItem::ReloadDocument() {
    if (!m_reloadRequested) return;
    m_needsRender = true;
    m_reloadRequested = false;
    if (!tqVerifyMsg(m_context && m_context->Native(), "m_context && &doc")) return;
    rml_quad::Reload(*m_context, m_document, m_rml.c_str());
}

void HubInfoItem::RenderMarkup(Scope& scratch, MarkupDrawList& list) {
    ReloadDocument();
    const TextureId texture = m_texture.Get();
    // The render flag is left set when the context or texture isn't there yet, so the first draw
    // happens as soon as both are.
    if (!m_needsRender || !m_context || !m_context->Native() || !texture.IsValid()) return;
    tqPROFILE_ZONE("HubInfoItem_RenderMarkup");
    m_needsRender = false;
    u32 width = m_width, height = m_height;
    rml_quad::TargetSize(list, texture, width, height);
    m_context->Update();
    m_context->Render(scratch, list, texture, width, height, true);
}

void HubInfoItem::DisposeMarkup() {
    if (!m_context || !m_document) return;
    tqPROFILE_ZONE("HubInfoItem_DisposeMarkup");
    rml_quad::Dispose(m_context, m_document);
}

// ---- Shared procedures ---------------------------------------------------------

namespace hub_panel {

// One reference to the hub table serves all five script calls and is released after the last.
void ReloadLook(LuaState& lua, const char* curveFn, const char* quadFn, HubPanelLook& look) {
    LuaTableReference hub;
    TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu", true));
    look.setup = LuaCallRecord<CurvedMenuSetup, 0>(lua, LuaTableFunction(&hub, curveFn));
    look.quad = rml_quad::LuaCallQuad(lua, LuaTableFunction(&hub, quadFn));
    look.selectedGlow = LuaCallHoloEdgeGlow(lua, LuaTableFunction(&hub, "GetSelectedHoloEdgeGlowSetup"), 0);
    look.unselectedGlow = LuaCallHoloEdgeGlow(lua, LuaTableFunction(&hub, "GetHoloEdgeGlowSetup"), 0);
    look.animation = LuaCallRecord<HubInfoAnimation, 1>(lua, LuaTableFunction(&hub, "HubInfoAnimation"), s32(0));
    if (!hub.Empty()) hub.Release(lua.L);
}

// Returns the menu material's index, or ~0u when the texture or the material can't be created. The
// texture comes before the material, which needs its id. The resource list is already filled when
// either fails, so ReleaseItemGraphics still has to run.
u32 InitializeItemGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu, TextureId background,
                           TextureId clouds, HubInfoItem& item, OwnId<ResourceListId>& list) {
    const gx::StateGroup* states = CreateHoloScreenStates(scope, device, background, clouds, list);
    item.m_texture = rml_quad::CreateTarget(device, "HubInfoItemRML", item.m_width, item.m_height);
    if (!tqVerifyMsg(item.m_texture.Get().IsValid(), "m_texture")) return ~0u;
    const s32 material = menu.AddMaterial(device, item.m_texture.Get(), "hologram_menu_unlit_edgeglow", states);
    return material < 0 ? ~0u : u32(material);
}

void ReleaseItemGraphics(gx::GpuDevice& device, HubInfoItem& item, OwnId<ResourceListId>& list) {
    rml_quad::Release(device, item.m_texture);
    rml_quad::Release(device, list);
}

// The materials and lists arrays run parallel to items and need at least as many entries. When the
// background or clouds are missing, neither array is written.
void InitializeItemsGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu, const TextureAsset& background,
                             const TextureAsset& clouds, ArrayView<HubInfoItem* const> items, u32* materials,
                             OwnId<ResourceListId>* lists) {
    if (items.Empty() || !tqVerifyMsg(background.Storage() && clouds.Storage(), "m_background && m_clouds")) return;
    for (u32 i = 0; i < items.Size(); ++i)
        materials[i] = InitializeItemGraphics(scope, device, menu, background.Id(), clouds.Id(), *items[i], lists[i]);
}

void ReleaseItemsGraphics(gx::GpuDevice& device, ArrayView<HubInfoItem* const> items, u32* materials,
                          OwnId<ResourceListId>* lists) {
    for (u32 i = 0; i < items.Size(); ++i) {
        ReleaseItemGraphics(device, *items[i], lists[i]);
        // Puts back the same marker that a failed set-up returns, so an old index isn't taken for
        // a live material.
        materials[i] = ~0u;
    }
}

// Counts after updating, so an item that completes its slide out in this frame has alpha 0 and is
// no longer counted.
u32 UpdateAnimations(ArrayView<HubInfoItem* const> items, const FrameTimeSample& time) {
    u32 visible = 0;
    for (HubInfoItem* item : items) {
        item->m_animation->Update(time);
        if (item->m_animation->alpha > 0.0f) ++visible;
    }
    return visible;
}

// The rect holds two corners relative to the animated position. Position (10, 20), shift (1, 2)
// and rect (0, 0, 100, 50) give corners (11, 22) and (111, 72). The quad lives in the frame scope,
// so the view must not be kept beyond it.
ArrayView<MenuRendererQuad> ItemQuad(Scope& frameScope, const HubAnimation& animation, const TVec4<float>& rect,
                                     const TVec3<float>& shift) {
    const float x = animation.position.x + shift.x, y = animation.position.y + shift.y;
    const u32 byte = rml_quad::AlphaColour(animation.alpha) >> 24;
    MenuRendererQuad* quad = frameScope.New<MenuRendererQuad>();
    *quad = MenuRendererQuad{x + rect.x, y + rect.y, x + rect.z, y + rect.w, 0.0f, 1.0f, 1.0f, 0.0f,
                             (byte << 24) | 0xFFFFFFu};
    return ArrayView<MenuRendererQuad>(quad, 1);
}

// The glow is written to the material on each draw, so one item can switch between the selected
// and unselected look. The scale affects the emissive part only.
void DrawItem(MenuRenderer& menu, u32 material, ArrayView<const MenuRendererQuad> quads, float radiusOffset,
              const CurvedMenuSetup& setup, const HoloEdgeGlowSetup& glow, float emissiveScale) {
    HologramMaterialCollection& materials = menu.Materials();
    materials.SetEmissive(material, glow.emissive * emissiveScale);
    materials.SetHoloFxTint(material, glow.holoFxTint);
    materials.SetEdgeGlow(material, glow.edgeGlow);
    MenuRenderer::CurvedPlacement placement;
    placement.quads = quads;
    // The circle's centre is a point, hence w = 1, while up is a direction, hence w = 0.
    placement.circlePosition = TVec4FromVec3(setup.circlePosition, 1.0f);
    placement.up = TVec4FromVec3(setup.up, 0.0f);
    // Both radii shift by the same offset, which keeps the difference between them: 5 and 4 with
    // an offset of 0.5 become 5.5 and 4.5.
    placement.radiusBase = setup.radiusBase + radiusOffset;
    placement.radiusSecondary = setup.radiusSecondary + radiusOffset;
    placement.heightSecondary = setup.heightSecondary;
    placement.rotation = DegToRad(setup.rotation);
    menu.AddQuadsCurved3D(s32(material), placement, setup.curveSegmentSize, setup.innerBevel, setup.outerBevel);
}

}  // namespace hub_panel

}  // namespace tavik

tqREGISTER_TYPE(tavik::HubInfoAnimation);
