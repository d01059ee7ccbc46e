/*
 * Runs the tutorial carousel with a model that holds the ids and the selected index and a view
 * that keeps one item, material and resource list per entry. Each frame the selection moves, the
 * scroll is damped towards it, and a record of quads is filled in frame memory; the scene step
 * draws from that record, and the markup step renders captions once it is valid. Setup has an
 * order: Lua data, then Precache, then graphics, because each step uses what the one before
 * stored.
 */
#include "menu/hub_select_pages.h"

#include <cstdio>
#include <cstring>

#include "menu/hub_script_calls.h"
#include "menu/hub_menu.h"
#include "menu/hub_panel.h"
#include "menu/hub_textures.h"
#include "online/twitch.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/lua/lua.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

namespace {

void CopyTexts(rde::vector<rde::string>& to, const ArrayData<rde::string>& from) {
    to.clear();
    for (u32 i = 0; i < from.Length(); ++i) to.push_back(from[i]);
}

}  // namespace

// Without a service this acts as an empty list: requests are dropped and VideoCount is 0.
void TwitchTutorialVideos::RequestVideos(ArrayView<const rde::string> ids) {
    if (m_twitch) m_twitch->RequestVideos(ids);
}

u32 TwitchTutorialVideos::VideoCount() const { return m_twitch ? m_twitch->Videos().Size() : 0; }

// The index test also covers a null m_twitch, since VideoCount is 0 then and no index passes. The
// returned pointer reaches into the video's own id string, so use it before the list changes.
const char* TwitchTutorialVideos::VideoId(u32 i) const {
    if (!tqVerify(i < VideoCount())) return "";
    return m_twitch->Videos()[i]->id.c_str();
}

TextureId TwitchTutorialVideos::Thumbnail(u32 i) {
    if (!tqVerify(i < VideoCount())) return TextureId();
    return m_twitch->Videos()[i]->GetThumbnail();
}

// ---- TutorialSelectMenuItem --------------------------------------------------------

TutorialSelectMenuItem::TutorialSelectMenuItem(const char* label, Scope& scope, u32 index)
    : m_label(label ? label : ""), m_index(index) {
    char title[ImGuiRMLQuadWindowBase::kTitleSize];
    snprintf(title, sizeof(title), "TutorialSelectMenuItem %u", index);
    // The window gets the address of this item and of m_texture, which is still empty here and is
    // handed to the graphics step later; the item must therefore stay where it was built.
    m_window = scope.New<ImGuiTutorialSelectMenuItemWindow>(title, this, index, &m_texture);
}

void TutorialSelectMenuItem::InitializeMarkup(Scope& scope) {
    m_reloadRequested = false;
    // A second call without DisposeMarkup in between is reported and changes nothing but the
    // reload flag.
    if (!tqVerifyMsgBreakLog(!m_document, "p == 0", "Leak detected")) return;
    m_context = MarkupDeferredContext::New(scope, TutorialSelectMenuV::kItemWidth, TutorialSelectMenuV::kItemHeight,
                                           "TutorialSelectMenuItemRML");
    if (m_context->Native()) m_document = m_context->LoadDocument(m_documentName.c_str());
}

void TutorialSelectMenuItem::RenderMarkup(Scope& scratch, MarkupDrawList& list,
                                          const TutorialSelectMenuVisual& visual) {
    if (!visual.valid) return;
    tqPROFILE_ZONE("TutorialSelectMenuItem_RenderMarkup");
    if (m_reloadRequested) {
        // Cleared before the check below, so a reload that cannot run is reported once and not on
        // every pass.
        m_reloadRequested = false;
        if (!tqVerifyMsg(m_context && m_context->Native(), "m_context && &doc")) return;
        // Unbound first: the new document may take the old one's address.
        m_cache.Bind(nullptr);
        rml_quad::Reload(*m_context, m_document, m_documentName.c_str());
    }
    MarkupDocument* document = m_document.Get();
    // A document that failed to load was logged there; nothing to write.
    if (!document) return;
    m_cache.Bind(document);
    const TextureId texture = m_texture.Get();
    u32 width = TutorialSelectMenuV::kItemWidth, height = TutorialSelectMenuV::kItemHeight;
    if (texture.IsValid()) rml_quad::TargetSize(list, texture, width, height);

    m_cache.SetText("label", m_label.c_str());
    carousel::RenderCaption(scratch, list, *m_context, m_cache, texture, width, height);
}

void TutorialSelectMenuItem::DisposeMarkup() {
    if (!m_context || !m_document) return;
    tqPROFILE_ZONE("TutorialSelectMenuItem_DisposeMarkup");
    // The cache lets go of the document before Dispose gets it, so it is not left bound to a dead
    // one.
    m_cache.Bind(nullptr);
    rml_quad::Dispose(m_context, m_document);
}

// ---- TutorialSelectMenuM -----------------------------------------------------------

TutorialSelectMenuM::TutorialSelectMenuM(const ArrayData<rde::string>& ids) { CopyTexts(m_tutorialIds, ids); }

void TutorialSelectMenuM::MoveSelection(const MenuUserInput& input) {
    m_selectedIdx = carousel::MoveSelection(m_selectedIdx, u32(m_tutorialIds.size()), input);
}

// With no ids, index 0 fails the second check (0 > 0) and the caller gets an empty text. Otherwise
// the pointer belongs to the model's string and lasts while m_tutorialIds is unchanged.
const char* TutorialSelectMenuM::GetSelectedId() const {
    if (!tqVerifyMsg(0 <= m_selectedIdx, "0 <= m_selectedIdx") ||
        !tqVerifyMsg(s32(m_tutorialIds.size()) > m_selectedIdx, "(int)m_tutorialIds.Size() > m_selectedIdx"))
        return "";
    return m_tutorialIds[u32(m_selectedIdx)].c_str();
}

// ---- TutorialSelectMenuV -----------------------------------------------------------

TutorialSelectMenuV::TutorialSelectMenuV(Scope& scope, const ArrayData<rde::string>& labels,
                                         const ArrayData<rde::string>& ids, TutorialVideoList* videos)
    : m_videos(videos), m_count(labels.Length()) {
    CopyTexts(m_tutorialIds, ids);
    tqAssertMsg(labels.Length() == ids.Length(), "tutorialLabels.Size() == tutorialIds.Size()");
    // Entries without an id of their own look for none.
    m_tutorialIds.resize(m_count);
    // The per-entry arrays have m_count elements and share the entry index, so m_items[i],
    // m_materials[i] and m_tutorialIds[i] describe the same tutorial.
    m_loadingTextures = scope.New<TextureAsset[]>(m_count);
    m_items = scope.New<TutorialSelectMenuItem*[]>(m_count);
    m_materials = scope.New<u32[]>(m_count);
    m_resourceLists = scope.New<OwnId<ResourceListId>[]>(m_count);
    for (u32 i = 0; i < m_count; ++i) {
        m_items[i] = scope.New<TutorialSelectMenuItem>(labels[i].c_str(), scope, i);
        m_materials[i] = kNoMaterial;
    }
}

// The loading picture's name must be in place before Precache, which loads by it and is meant to
// run once; a later reload changes the look but not the pictures already loaded.
void TutorialSelectMenuV::ReloadLuaData(LuaState& lua) {
    carousel::ReadLook(lua, "TutorialItemData", m_setup, m_quad, m_selectedGlow, m_unselectedGlow, m_itemData);
    LuaTableReference hub;
    TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu", true));
    m_loadingTextureName = LuaCallText<1>(lua, LuaTableFunction(&hub, "GetTutorialLoadingTexture"), s32(0)).text;
    if (!hub.Empty()) hub.Release(lua.L);
}

void TutorialSelectMenuV::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    // The count is tested first, so an empty page does not report missing textures. When the check
    // fails the materials keep kNoMaterial and UpdateScene draws no quads.
    if (m_count == 0 || !tqVerifyMsg(m_background.Storage() && m_clouds.Storage(), "m_background && m_clouds")) return;
    // The picture is bound per frame: the materials start without one.
    for (u32 i = 0; i < m_count; ++i)
        m_materials[i] = carousel::InitializeEntryGraphics(scope, device, menu, m_background.Id(), m_clouds.Id(),
                                                           "TutorialSelectMenuItemRML", TextureId(),
                                                           m_items[i]->m_texture, m_resourceLists[i]);
}

void TutorialSelectMenuV::DisposeGraphics(gx::GpuDevice& device) {
    for (u32 i = 0; i < m_count; ++i) {
        rml_quad::Release(device, m_items[i]->m_texture);
        rml_quad::Release(device, m_resourceLists[i]);
        // Forgetting the index keeps UpdateScene from using a material whose resources were just
        // released.
        m_materials[i] = kNoMaterial;
    }
}

// Looks for the thumbnail first and falls back to the loading picture. If the id's video is at
// index 2 but its thumbnail is not valid yet, the search ends there and the loading picture is
// returned; a later frame finds the thumbnail once it has arrived. 0 means no picture.
u16 TutorialSelectMenuV::Picture(u32 i) const {
    if (m_videos) {
        const char* id = m_tutorialIds[i].c_str();
        const u32 n = m_videos->VideoCount();
        for (u32 v = 0; v < n; ++v) {
            if (std::strcmp(m_videos->VideoId(v), id) != 0) continue;
            const TextureId thumbnail = m_videos->Thumbnail(v);
            if (thumbnail.IsValid()) return u16(thumbnail.Value());
            break;  // only the first video of the id counts
        }
    }
    // A loading picture that is missing or not loaded shows none.
    if (!m_loadingTextures[i].Storage()) return 0;
    const ResourceId id(m_loadingTextures[i].Id());
    if (!tqVerifyMsg(id.IsTexture(), "IsTexture()")) return 0;
    return u16(id.Value() & ~ResourceId::kBuffer);
}

void TutorialSelectMenuV::Update(Scope& frameScope, const FrameTimeSample& time, TutorialSelectMenuVisual& visual) {
    visual.setup = m_setup;
    visual.selectedGlow = m_selectedGlow;
    visual.unselectedGlow = m_unselectedGlow;
    // The records live in the frame's memory, so the visual must not be kept beyond it.
    TutorialQuad* records = m_count ? frameScope.New<TutorialQuad[]>(m_count) : nullptr;
    // The scroll is fractional while it moves: after a step from entry 1 to entry 2 it passes
    // through values such as 1.4, and Lay places the quads for that value.
    m_scroll = DampTowards(m_scroll, float(visual.selectedIdx), m_itemData.scrollRate * time.dt);
    const carousel::Slot* slots = carousel::Lay(frameScope, m_count, m_scroll, m_quad, m_itemData);
    for (u32 k = 0; k < m_count; ++k) {
        // k is the drawing place and i the entry: with slots ordered 0, 2, 1, records[1] holds
        // entry 2. Per-entry arrays take i, slots and records take k.
        const u32 i = slots[k].index;
        TutorialQuad& record = records[k];
        record.texture = Picture(i);
        record.material = m_materials[i];
        record.quads = slots[k].quads;
        record.selected = s32(i) == visual.selectedIdx;
        record.locked = false;
        record.radiusOffset = slots[k].radiusOffset;
    }
    visual.quads = ArrayView<TutorialQuad>(records, m_count);
    visual.valid = true;
}

void TutorialSelectMenuV::UpdateScene(const TutorialSelectMenuVisual& visual, MenuRenderer& menu) const {
    if (!visual.valid) return;
    for (const TutorialQuad& record : visual.quads) {
        // An entry without graphics has nothing to draw.
        if (record.material == kNoMaterial) continue;
        const HoloEdgeGlowSetup& glow = record.selected ? visual.selectedGlow : visual.unselectedGlow;
        menu.Materials().SetDiffuseTexture(record.material, TextureId(record.texture));
        hub_panel::DrawItem(menu, record.material, record.quads, record.radiusOffset, visual.setup, glow, 1.0f);
    }
}

// Goes in entry order, not drawing order, because each caption has a texture of its own.
void TutorialSelectMenuV::RenderMarkup(Scope& scratch, MarkupDrawList& list, const TutorialSelectMenuVisual& visual) {
    tqPROFILE_ZONE("TutorialSelectMenuV_RenderMarkup");
    for (u32 i = 0; i < m_count; ++i) m_items[i]->RenderMarkup(scratch, list, visual);
}

// ---- TutorialSelectMenu ------------------------------------------------------------

TutorialSelectMenu::TutorialSelectMenu(Scope& scope, const HubTaskSections& sections,
                                       const ArrayData<rde::string>& labels, const ArrayData<rde::string>& ids,
                                       Twitch* twitch)
    : TutorialSelectMenu(scope, sections, labels, ids, scope.New<TwitchTutorialVideos>(twitch)) {}

// Both halves take the ids: the model to name the selected video, the view to match videos to
// entries. They live in the scope, so the page must not outlive it.
TutorialSelectMenu::TutorialSelectMenu(Scope& scope, const HubTaskSections& sections,
                                       const ArrayData<rde::string>& labels, const ArrayData<rde::string>& ids,
                                       TutorialVideoList* videos)
    : m_model(scope.New<TutorialSelectMenuM>(ids)),
      m_view(scope.New<TutorialSelectMenuV>(scope, labels, ids, videos)),
      m_sections{carousel::SectionOf(sections.sections[0]), carousel::SectionOf(sections.sections[1]),
                 carousel::SectionOf(sections.sections[2])} {}

void TutorialSelectMenu::Activate() {
    m_model->m_active = true;
    const rde::vector<rde::string>& ids = m_model->m_tutorialIds;
    if (m_view->m_videos) m_view->m_videos->RequestVideos(ArrayView<const rde::string>(ids.data(), u32(ids.size())));
}

void TutorialSelectMenu::ReloadLuaData(LuaState& lua) {
    ++m_luaLoads;
    m_view->ReloadLuaData(lua);
}

void TutorialSelectMenu::ReloadMarkup() {
    for (u32 i = 0; i < m_view->m_count; ++i) m_view->m_items[i]->m_reloadRequested = true;
}

void TutorialSelectMenu::Precache(TextureFactory* textures, AssetScope* assets) {
    tqAssertMsg(!dbg_precached, "!dbg_precached");
    // Set even when there is nothing to load with, so InitializeGraphics passes its order check;
    // if there are entries, the view then reports the missing textures.
    dbg_precached = true;
    TutorialSelectMenuV& view = *m_view;
    for (u32 i = 0; i < view.m_count; ++i) view.m_materials[i] = TutorialSelectMenuV::kNoMaterial;
    if (!textures || !assets) return;
    view.m_background = textures->Load(*assets, kHoloScreenBackground.Asset());
    view.m_clouds = textures->Load(*assets, kHoloClouds.Asset());
    // No name: every entry shows no picture until its thumbnail arrives.
    if (view.m_loadingTextureName.empty()) return;
    const TextureName loading = GetTextureRaw(view.m_loadingTextureName.c_str());
    for (u32 i = 0; i < view.m_count; ++i) view.m_loadingTextures[i] = textures->Load(*assets, loading.Asset());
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

void TutorialSelectMenu::Update(Scope& frameScope, const MenuUserInput& input, const FrameTimeSample& time,
                                TutorialSelectMenuVisual& visual) {
    // The selection moves first, so that this frame's scroll and selected flags already follow the
    // new index.
    m_model->MoveSelection(input);
    // Drops the view of an earlier frame's records, whose memory belongs to that frame.
    visual.quads = {};
    visual.selectedIdx = m_model->m_selectedIdx;
    m_view->Update(frameScope, time, visual);
}

}  // namespace tavik
