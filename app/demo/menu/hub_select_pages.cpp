#include "menu/hub_select_pages.h"

#include <cstring>

#include "game/ui/hub_script_calls.h"
#include "loop/game_systems.h"
#include "menu/hub_menu.h"
#include "online/twitch.h"
#include "render/menu_config.h"
#include "tavik/core/assert.h"
#include "tavik/gx/model_factory.h"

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

TutorialSelectMenu::TutorialSelectMenu(Scope&, const HubTaskSections&, const ArrayData<rde::string>& labels,
                                       const ArrayData<rde::string>& ids, Twitch* twitch)
    : m_twitch(twitch) {
    CopyTexts(m_labels, labels);
    CopyTexts(m_ids, ids);
    m_itemReload.resize(labels.Length(), 0);
}

void TutorialSelectMenu::Open() {
    m_active = true;
    if (m_twitch) m_twitch->RequestVideos(ArrayView<const rde::string>(m_ids.data(), u32(m_ids.size())));
}

const char* TutorialSelectMenu::SelectedId() const {
    return u32(m_selected) < m_ids.size() ? m_ids[m_selected].c_str() : "";
}

void TutorialSelectMenu::ReloadLuaData(LuaState&) { ++m_luaLoads; }

void TutorialSelectMenu::ReloadMarkup() {
    for (u8& reload : m_itemReload) reload = 1;
}

void TutorialSelectMenu::Precache(GameSystems& systems, AssetScope& assets) {
    m_precached = true;
    LuaState* lua = systems.m_lua.Get();
    if (!lua || !systems.m_modelFactory) return;
    const MenuConfig config = ReadMenuConfig(*lua);
    const char* names[2] = {config.geo, config.vehicleSelectGeo};
    for (u32 i = 0; i < 2; ++i)
        if (names[i][0]) m_models[i] = systems.m_modelFactory->Load(AssetName(names[i]), assets);
}

void TutorialSelectMenu::InitializeGraphics(Scope&, gx::ModelList&, gx::GpuDevice&, MenuRenderer*) {
    m_graphicsInitialised = true;
}

}  // namespace tavik
