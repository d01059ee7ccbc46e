/*
 * Keeps a set of markup panels with at most one selected, and turns their slides into draw
 * records. The constructor asks the scripts for the document names and sizes the parallel per-item
 * arrays from that one count, so an index means the same item in all of them. The transitions move
 * the selection and start slides, Update advances the slides and fills a frame record, and
 * RenderGraphics draws from that record without touching the live animations.
 */
#include "menu/hub_info.h"

#include <cstring>

#include "menu/hub_script_calls.h"
#include "menu/hub_textures.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua.h"

namespace tavik {

HubInfo::HubInfo(Scope& scope, LuaState* lua) {
    if (lua && lua->L) {
        LuaTableReference hub;
        TryGetGlobal(hub, lua->L, LuaGlobalKey("HubMenu", true));
        m_documents = LuaCallArray<rde::string, 0>(*lua, LuaTableFunction(&hub, "GetInfoRMLs"));
        // The table reference is given back by hand, after the call that needs it and only when
        // the lookup found something.
        if (!hub.Empty()) hub.Release(lua->L);
    }
    m_count = m_documents.Length();
    m_items = scope.New<HubInfoItem*[]>(m_count);
    m_materials = scope.New<u32[]>(m_count);
    m_resourceLists = scope.New<OwnId<ResourceListId>[]>(m_count);
    for (u32 i = 0; i < m_count; ++i) {
        m_items[i] = scope.New<HubInfoItem>(scope, kItemWidth, kItemHeight, m_documents[i].c_str());
        // Marks the item as having no graphics yet. Update passes the value on in its records and
        // RenderGraphics skips it, so updating before the graphics step is allowed.
        m_materials[i] = kNoMaterial;
    }
}

void HubInfo::ReloadLuaData(LuaState& lua) {
    hub_panel::ReloadLook(lua, "CurvedMenuSetup", "LevelSelectQuad", m_look);
    for (HubInfoItem* item : Items()) item->m_reloadRequested = true;
}

void HubInfo::LoadTextures(AssetScope& assets, TextureFactory& textures) {
    m_background = textures.Load(assets, kHoloScreenBackground.Asset());
    m_clouds = textures.Load(assets, kHoloClouds.Asset());
}

void HubInfo::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    hub_panel::InitializeItemsGraphics(scope, device, menu, m_background, m_clouds, Items(), m_materials,
                                       m_resourceLists);
}

void HubInfo::ReleaseGraphics(gx::GpuDevice& device) {
    hub_panel::ReleaseItemsGraphics(device, Items(), m_materials, m_resourceLists);
}

void HubInfo::InitializeMarkup(Scope& scope) {
    for (HubInfoItem* item : Items()) item->InitializeMarkup(scope);
}

void HubInfo::DisposeMarkup() {
    for (HubInfoItem* item : Items()) item->DisposeMarkup();
}

// The selection is cleared first, so a null or unknown name leaves nothing selected. With
// duplicate names the lowest index wins.
void HubInfo::Select(const char* name) {
    m_selected = -1;
    for (u32 i = 0; name && i < m_count; ++i) {
        if (std::strcmp(m_items[i]->m_rml.c_str(), name) != 0) continue;
        m_selected = s32(i);
        return;
    }
}

void HubInfo::Show(const char* name, const TVec3<float>& out, const TVec3<float>& in, float outTime, float inTime) {
    // The old panel must start leaving before Select overwrites m_selected, or its index is lost.
    // If name matches nothing, the old panel still leaves and none arrives.
    if (m_selected >= 0) m_items[m_selected]->m_animation->SlideOut(out, outTime);
    Select(name);
    if (m_selected >= 0) m_items[m_selected]->m_animation->SlideIn(in, {0.0f, 0.0f, 0.0f}, inTime);
}

void HubInfo::ShowItemUp(const char* name) {
    const HubInfoAnimation& a = m_look.animation;
    Show(name, {0.0f, a.upOutOffset, 0.0f}, {0.0f, a.downInOffset, 0.0f}, a.verticalOutTime, a.verticalInTime);
}

void HubInfo::ShowItemDown(const char* name) {
    const HubInfoAnimation& a = m_look.animation;
    Show(name, {0.0f, a.downOutOffset, 0.0f}, {0.0f, a.upInOffset, 0.0f}, a.verticalOutTime, a.verticalInTime);
}

void HubInfo::ShowItemSideways(const char* name, bool towardsLeft) {
    const HubInfoAnimation& a = m_look.animation;
    // The two offsets swap roles with the direction: towards the left the old panel goes to
    // leftOffset and the new one starts at rightOffset.
    const float out = towardsLeft ? a.leftOffset : a.rightOffset, in = towardsLeft ? a.rightOffset : a.leftOffset;
    Show(name, {out, 0.0f, 0.0f}, {in, 0.0f, 0.0f}, a.horizontalOutTime, a.horizontalInTime);
}

void HubInfo::Update(Scope& frameScope, const FrameTimeSample& time, HubInfoVisual& visual) {
    visual.setup = m_look.setup;
    visual.selectedGlow = m_look.selectedGlow;
    visual.unselectedGlow = m_look.unselectedGlow;
    const u32 drawn = hub_panel::UpdateAnimations(Items(), time);
    HubInfoQuad* quads = drawn ? frameScope.New<HubInfoQuad[]>(drawn) : nullptr;
    u32 n = 0;
    // Stopping at drawn keeps the writes inside the array allocated above. With five items and
    // panels 1 and 3 visible, two records are made and the loop ends after item 3.
    for (u32 i = 0; i < m_count && n < drawn; ++i) {
        const HubAnimation& animation = *m_items[i]->m_animation;
        // Written as a negated comparison so that a NaN alpha is skipped as well.
        if (!(animation.alpha > 0.0f)) continue;
        HubInfoQuad& quad = quads[n++];
        quad.material = m_materials[i];
        quad.quads = hub_panel::ItemQuad(frameScope, animation, m_look.quad, {0.0f, 0.0f, 0.0f});
        quad.selected = s32(i) == m_selected;
        quad.radiusOffset = 0.0f;
    }
    visual.quads = ArrayView<HubInfoQuad>(quads, n);
    visual.visible = true;
}

void HubInfo::RenderGraphics(const HubInfoVisual& visual, MenuRenderer& menu) const {
    if (!visual.visible) return;
    for (const HubInfoQuad& quad : visual.quads) {
        // An item without graphics has nothing to draw.
        if (quad.material == kNoMaterial) continue;
        const HoloEdgeGlowSetup& glow = quad.selected ? visual.selectedGlow : visual.unselectedGlow;
        hub_panel::DrawItem(menu, quad.material, quad.quads, quad.radiusOffset, visual.setup, glow, 1.0f);
    }
}

void HubInfo::RenderMarkup(Scope& scratch, MarkupDrawList& list, const HubInfoVisual& visual) {
    if (!visual.visible || m_count == 0) return;
    tqPROFILE_ZONE("HubInfo_RenderMarkup");
    // Hidden items take part too, so a requested reload also reaches panels that are not on
    // screen.
    for (HubInfoItem* item : Items()) item->RenderMarkup(scratch, list);
}

}  // namespace tavik
