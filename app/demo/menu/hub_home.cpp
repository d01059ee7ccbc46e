#include "menu/hub_home.h"

#include "menu/game_mode_select_menu.h"
#include "menu/hub_textures.h"
#include "menu/rml_quad.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"

namespace tavik {

void HubInfoItem::InitializeMarkup(Scope& scope) {
    m_reloadRequested = false;
    if (m_context) return;
    m_context = MarkupDeferredContext::New(scope, m_width, m_height, "HubInfoItemRML");
    if (m_context->Native()) m_document = m_context->LoadDocument(m_rml.c_str());
    m_needsRender = true;
}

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

HubHome::HubHome(Scope& scope, LuaState*, u32 width, u32 height, float multiItemOffset, float spacing,
                 const char* curveFn, const char* quadFn, ArrayView<const rde::string> names,
                 ArrayView<const UpdateRMLData> updates, s32 selectedIdx)
    : m_curveFn(curveFn ? curveFn : ""),
      m_quadFn(quadFn ? quadFn : ""),
      m_multiItemOffset(multiItemOffset),
      m_spacing(spacing),
      m_selectedIdx(selectedIdx) {
    m_items.reserve(names.Size());
    for (const rde::string& name : names) {
        m_items.push_back(scope.New<HubInfoItem>(scope, width, height, name.c_str()));
        m_active.push_back(0);
        m_materials.push_back(kNoMaterial);
    }
    m_resourceLists = scope.New<OwnId<ResourceListId>[]>(names.Size());
    for (const UpdateRMLData& update : updates) m_updates.push_back(update);
}

void HubHome::ReloadLuaData(LuaState&) {
    for (HubInfoItem* item : m_items) item->m_reloadRequested = true;
}

void HubHome::LoadTextures(AssetScope& assets, TextureFactory& textures) {
    m_background = textures.Load(assets, kHoloScreenBackground.Asset());
    m_clouds = textures.Load(assets, kHoloClouds.Asset());
}

void HubHome::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    // Unrequested textures are a caller's mistake; the lists would hold nothing.
    if (!tqVerifyMsg(m_background.Storage() && m_clouds.Storage(), "m_background && m_clouds")) return;
    const TextureId background = m_background.Id(), clouds = m_clouds.Id();
    for (u32 i = 0; i < m_items.size(); ++i) {
        HubInfoItem& item = *m_items[i];
        const gx::StateGroup* states = CreateHoloScreenStates(scope, device, background, clouds, m_resourceLists[i]);
        item.m_texture = rml_quad::CreateTarget(device, "HubInfoItemRML", item.m_width, item.m_height);
        if (!tqVerifyMsg(item.m_texture.Get().IsValid(), "m_texture")) continue;
        const s32 material = menu.AddMaterial(device, item.m_texture.Get(), "hologram_menu_unlit_edgeglow", states);
        m_materials[i] = material < 0 ? kNoMaterial : u32(material);
    }
}

void HubHome::ReleaseGraphics(gx::GpuDevice& device) {
    for (u32 i = 0; i < m_items.size(); ++i) {
        HubInfoItem& item = *m_items[i];
        const TextureId texture = item.m_texture.Get();
        item.m_texture = TextureId();
        if (texture.IsValid()) device.ReleaseTexture(texture);
        const ResourceListId list = m_resourceLists[i].Get();
        m_resourceLists[i] = ResourceListId();
        if (list.IsValid()) device.ReleaseResourceList(list);
        m_materials[i] = kNoMaterial;
    }
}

void HubHome::InitializeMarkup(Scope& scope) {
    for (HubInfoItem* item : m_items) item->InitializeMarkup(scope);
}

void HubHome::DisposeMarkup() {
    for (HubInfoItem* item : m_items) item->DisposeMarkup();
}

void HubHome::Activate(s32 selectedIdx) {
    m_state = kActivating;
    m_selectedIdx = selectedIdx;
}

void HubHome::SetActiveItems(ArrayView<const rde::string> names) {
    for (u8& active : m_active) active = 0;
    m_activeCount = 0;
    for (const rde::string& name : names) {
        for (u32 i = 0; i < m_items.size(); ++i) {
            if (m_active[i] || !(m_items[i]->m_rml == name)) continue;
            m_active[i] = 1;
            ++m_activeCount;
            break;
        }
    }
}

void HubHome::Update(HubHomeVisual& visual, Scope&, const MenuUserInput& input, const FrameTimeSample&, bool shown) {
    if (m_state == kActivating)
        m_state = kActive;
    else if (m_state == kActive && input.cancel.presses)
        m_state = kInactive;
    visual.visible = true;
    visual.shown = shown;
}

void HubHome::RenderMarkup(Scope& scratch, MarkupDrawList& list, const HubHomeVisual& visual) {
    if (!visual.visible) return;
    tqPROFILE_ZONE("HubHome_RenderMarkup");
    for (u32 i = 0; i < m_items.size(); ++i) {
        if (i < m_updates.size() && m_updates[i].function) m_updates[i].function(m_updates[i].object, *m_items[i]);
        m_items[i]->RenderMarkup(scratch, list);
    }
}

}  // namespace tavik
