#include "menu/hub_select_pages.h"

#include <cstring>

#include "game/ui/hub_script_calls.h"
#include "loop/game_systems.h"
#include "menu/hub_menu.h"
#include "online/twitch.h"
#include "menu/game_mode_select_menu.h"
#include "menu/hub_textures.h"
#include "menu/rml_quad.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/core/assert.h"

namespace tavik {

namespace {

void CopyTexts(rde::vector<rde::string>& to, const ArrayData<rde::string>& from) {
    to.clear();
    for (u32 i = 0; i < from.Length(); ++i) to.push_back(from[i]);
}

}  // namespace

void TutorialSelectMenuItem::InitializeMarkup(Scope& scope) {
    m_reloadRequested = false;
    m_context = MarkupDeferredContext::New(scope, TutorialSelectMenu::kItemWidth, TutorialSelectMenu::kItemHeight,
                                           "TutorialSelectMenuItemRML");
    if (!tqVerifyMsgBreakLog(!m_document, "p == 0", "Leak detected")) return;
    if (m_context->Native()) m_document = m_context->LoadDocument(m_documentName.c_str());
}

void TutorialSelectMenuItem::DisposeMarkup() {
    if (!m_context || !m_document) return;
    tqPROFILE_ZONE("TutorialSelectMenuItem_DisposeMarkup");
    rml_quad::Dispose(m_context, m_document);
}

TutorialSelectMenuV::TutorialSelectMenuV(Scope& scope, const ArrayData<rde::string>& labels)
    : m_count(labels.Length()) {
    m_loadingTextures = scope.New<TextureAsset[]>(m_count);
    m_items = scope.New<TutorialSelectMenuItem*[]>(m_count);
    m_materials = scope.New<s32[]>(m_count);
    m_resourceLists = scope.New<OwnId<ResourceListId>[]>(m_count);
    for (u32 i = 0; i < m_count; ++i) {
        m_items[i] = scope.New<TutorialSelectMenuItem>(labels[i].c_str(), i);
        m_materials[i] = -1;
    }
}

void TutorialSelectMenuV::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    if (!tqVerifyMsg(m_count == 0 || (m_background.Storage() && m_clouds.Storage()), "m_background && m_clouds"))
        return;
    for (u32 i = 0; i < m_count; ++i) {
        TutorialSelectMenuItem& item = *m_items[i];
        const gx::StateGroup* states =
            CreateHoloScreenStates(scope, device, m_background.Id(), m_clouds.Id(), m_resourceLists[i]);
        item.m_texture = rml_quad::CreateTarget(device, "TutorialSelectMenuItemRML", TutorialSelectMenu::kItemWidth,
                                                TutorialSelectMenu::kItemHeight);
        // The picture is bound per frame: the material starts without one.
        m_materials[i] = menu.AddMaterial(device, TextureId(), "hologram_menu_unlit_edgeglow", states);
    }
}

void TutorialSelectMenuV::DisposeGraphics(gx::GpuDevice& device) {
    for (u32 i = 0; i < m_count; ++i) {
        rml_quad::Release(device, m_items[i]->m_texture);
        rml_quad::Release(device, m_resourceLists[i]);
        m_materials[i] = -1;
    }
}

TutorialSelectMenu::TutorialSelectMenu(Scope& scope, const HubTaskSections&, const ArrayData<rde::string>& labels,
                                       const ArrayData<rde::string>& ids, Twitch* twitch)
    : m_twitch(twitch) {
    tqAssertMsg(labels.Length() == ids.Length(), "tutorialLabels.Size() == tutorialIds.Size()");
    CopyTexts(m_labels, labels);
    CopyTexts(m_ids, ids);
    m_view = scope.New<TutorialSelectMenuV>(scope, labels);
}

void TutorialSelectMenu::Open() {
    m_active = true;
    if (m_twitch) m_twitch->RequestVideos(ArrayView<const rde::string>(m_ids.data(), u32(m_ids.size())));
}

const char* TutorialSelectMenu::SelectedId() const {
    return u32(m_selected) < m_ids.size() ? m_ids[m_selected].c_str() : "";
}

void TutorialSelectMenu::ReloadLuaData(LuaState& lua) {
    ++m_luaLoads;
    LuaTableReference hub;
    TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu", true));
    m_view->m_loadingTextureName = LuaCallText<0>(lua, LuaTableFunction(&hub, "GetTutorialLoadingTexture")).text;
    if (!hub.Empty()) hub.Release(lua.L);
}

void TutorialSelectMenu::ReloadMarkup() {
    for (u32 i = 0; i < m_view->m_count; ++i) m_view->m_items[i]->m_reloadRequested = true;
}

void TutorialSelectMenu::Precache(TextureFactory* textures, AssetScope* assets) {
    tqAssertMsg(!dbg_precached, "!dbg_precached");
    dbg_precached = true;
    TutorialSelectMenuV& view = *m_view;
    if (!textures || !assets) return;
    view.m_background = textures->Load(*assets, kHoloScreenBackground.Asset());
    view.m_clouds = textures->Load(*assets, kHoloClouds.Asset());
    const TextureName loading = GetTextureRaw(view.m_loadingTextureName.c_str());
    for (u32 i = 0; i < view.m_count; ++i) {
        if (!view.m_loadingTextureName.empty()) view.m_loadingTextures[i] = textures->Load(*assets, loading.Asset());
        view.m_materials[i] = -1;
    }
}

void TutorialSelectMenu::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    tqAssertMsg(dbg_precached, "dbg_precached");
    m_view->InitializeGraphics(scope, device, menu);
}

void TutorialSelectMenu::InitializeMarkup(Scope& scope) {
    for (u32 i = 0; i < m_view->m_count; ++i) m_view->m_items[i]->InitializeMarkup(scope);
}

void TutorialSelectMenu::DisposeMarkup() {
    for (u32 i = 0; i < m_view->m_count; ++i) m_view->m_items[i]->DisposeMarkup();
}

}  // namespace tavik
