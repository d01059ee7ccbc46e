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

HubInfo::HubInfo(Scope&, LuaState* lua) {
    if (lua && lua->L) ReloadLuaData(*lua);
}

void HubInfo::ReloadLuaData(LuaState& lua) {
    ++m_luaLoads;
    LuaTableReference hub;
    TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu", true));
    m_documents = LuaCallArray<rde::string, 0>(lua, LuaTableFunction(&hub, "GetInfoRMLs"));
    if (!hub.Empty()) hub.Release(lua.L);
}

void HubInfo::Select(const char* infoRML) {
    m_selected = -1;
    for (u32 i = 0; infoRML && i < m_documents.Length(); ++i)
        if (std::strcmp(m_documents[i].c_str(), infoRML) == 0) m_selected = s32(i);
}

TrackSelectMenu::TrackSelectMenu(Scope&, LuaState*, const HubTaskSections& sections,
                                 const ArrayData<rde::string>& names, const ArrayData<bool>& locked) {
    CopyTexts(m_trackNames, names);
    for (u32 i = 0; i < names.Length(); ++i) m_locked.push_back(i < locked.Length() && locked[i] ? 1 : 0);
    m_disabled.resize(names.Length(), 0);
    for (u32 i = 0; i < 3; ++i) m_sections[i] = sections.sections[i];
}

void TrackSelectMenu::Activate(const ArrayData<bool>& trackDisabled) {
    tqAssertMsg(trackDisabled.Length() == m_trackNames.size(), "trackDisabled.Size() == m_trackNames.Size()");
    for (u32 i = 0; i < m_disabled.size(); ++i) m_disabled[i] = i < trackDisabled.Length() && trackDisabled[i];
    m_active = true;
}

HubPageVisual TrackSelectMenu::Update(Scope&, const MenuUserInput& input, float) {
    if (!m_active || m_trackNames.empty()) return {};
    const s32 last = s32(m_trackNames.size()) - 1;
    if (input.left.presses && m_selected > 0) --m_selected;
    if (input.right.presses && m_selected < last) ++m_selected;
    return {};
}

const char* TrackSelectMenu::SelectedTrackName() const {
    return u32(m_selected) < m_trackNames.size() ? m_trackNames[m_selected].c_str() : "";
}

bool TrackSelectMenu::SelectedTrackLocked() const { return u32(m_selected) < m_locked.size() && m_locked[m_selected]; }

void TrackSelectMenu::ReloadLuaData(LuaState&) { ++m_luaLoads; }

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
        const TextureId texture = m_items[i]->m_texture.Get();
        m_items[i]->m_texture = TextureId();
        if (texture.IsValid()) device.ReleaseTexture(texture);
        const ResourceListId list = m_resourceLists[i].Get();
        m_resourceLists[i] = ResourceListId();
        if (list.IsValid()) device.ReleaseResourceList(list);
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
