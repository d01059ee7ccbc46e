/*
 * Shows the tracks as a row of quads that scrolls sideways, each with a caption rendered from
 * markup into its own texture. The model holds the names, flags and selected index, the view holds
 * textures, materials and scroll, and TrackSelectMenu passes calls on to both. Update moves the
 * selection, eases the scroll after it and fills the visual with quads in drawing order;
 * UpdateScene draws those, while RenderMarkup refreshes the captions once the visual is valid.
 * Precache must come before InitializeGraphics. The carousel helpers keep no state and work on
 * what they are passed.
 */
#include "menu/track_select_menu.h"

#include <cmath>
#include <cstdio>

#include "menu/hub_script_calls.h"
#include "menu/hub_menu.h"
#include "menu/hub_panel.h"
#include "menu/hub_textures.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/lua/lua.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

namespace {

constexpr u32 kCaptionShaderOptions = 1;

template <class T>
void CopyFlags(rde::vector<u8>& to, const ArrayData<T>& from) {
    to.clear();
    for (u32 i = 0; i < from.Length(); ++i) to.push_back(from[i] ? 1 : 0);
}

void CopyNames(rde::vector<rde::string>& to, const ArrayData<rde::string>& from) {
    to.clear();
    for (u32 i = 0; i < from.Length(); ++i) to.push_back(from[i]);
}

// The track's own table, in which its hub functions live. A track the
// scripts do not know cannot be shown; the release reports it.
struct TrackTable {
    TrackTable(LuaState& lua, const char* name) : L(lua.L) { TryGetGlobal(table, L, LuaGlobalKey(name)); }
    ~TrackTable() { table.Release(L); }
    // A copy would hold the same reference, and both destructors would release it.
    TrackTable(const TrackTable&) = delete;
    TrackTable& operator=(const TrackTable&) = delete;

    lua_State* L;
    LuaTableReference table;
};

}  // namespace

// ---- carousel --------------------------------------------------------------------

namespace carousel {

// Stops at the ends instead of wrapping. With 5 tracks and 3 selected, three right presses give 6,
// held to 4. Left and right presses of one frame cancel out. An empty list returns the selection
// unchanged, as there is no last index to hold it to. The input is const, so the presses remain
// for other readers.
s32 MoveSelection(s32 selected, u32 count, const MenuUserInput& input) {
    if (count == 0) return selected;
    const s32 n = s32(input.right.presses) + selected - s32(input.left.presses);
    const s32 last = s32(count) - 1;
    return n < 0 ? 0 : n < last ? n : last;
}

TrackItemData LuaCallItemData(LuaState& lua, const LuaTableFunction& function) {
    return LuaPCallResult<1>(
        lua, function, 3, TrackItemData(),
        [](lua_State* L, int first, TrackItemData& out, LuaErrorSink sink) {
            // The failure count from before the first read serves as a mark: once a read raises
            // it, the loop ends and the remaining fields keep their values. Without a sink all
            // three are read.
            const u32 before = sink ? sink->failures : 0;
            float* fields[3] = {&out.itemSpacing, &out.radiusPerItem, &out.scrollRate};
            for (int i = 0; i < 3 && (!sink || sink->failures == before); ++i)
                hub_calls::FetchFloat(L, first + i, *fields[i], sink);
        },
        s32(0));
}

void ReadLook(LuaState& lua, const char* itemDataFunction, CurvedMenuSetup& setup, TVec4<float>& quad,
              HoloEdgeGlowSetup& selectedGlow, HoloEdgeGlowSetup& unselectedGlow, TrackItemData& itemData) {
    // Each LuaTableFunction below is given this reference's address, so it has to stay alive and
    // unreleased until the last call has returned.
    LuaTableReference hub;
    TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu", true));
    setup = LuaCallRecord<CurvedMenuSetup, 0>(lua, LuaTableFunction(&hub, "CurvedMenuSetup"));
    quad = rml_quad::LuaCallQuad(lua, LuaTableFunction(&hub, "TrackSelectQuad"));
    selectedGlow = LuaCallHoloEdgeGlow(lua, LuaTableFunction(&hub, "TrackSelectedHoloEdgeGlow"), 0);
    unselectedGlow = LuaCallHoloEdgeGlow(lua, LuaTableFunction(&hub, "TrackHoloEdgeGlow"), 0);
    itemData = LuaCallItemData(lua, LuaTableFunction(&hub, itemDataFunction));
    // Released only when the table was found, unlike TrackTable, which releases either way.
    if (!hub.Empty()) hub.Release(lua.L);
}

u32 InitializeEntryGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu, TextureId background,
                            TextureId clouds, const char* name, TextureId picture, OwnId<TextureId>& target,
                            OwnId<ResourceListId>& list) {
    // The order is fixed by what each step needs: the states are built over the new target, and
    // the material is built over the states.
    target = rml_quad::CreateTarget(device, name, TrackSelectMenuItem::kWidth, TrackSelectMenuItem::kHeight);
    const gx::StateGroup* states =
        CreateHoloScreenStates(scope, device, background, clouds, target.Get(), kCaptionShaderOptions, list);
    const s32 material = menu.AddMaterial(device, picture, "hologram_menu_unlit_edgeglow", states);
    // Folds any negative id into the single value ~0u, so the result fits the unsigned material
    // arrays.
    return material < 0 ? ~0u : u32(material);
}

void RenderCaption(Scope& scratch, MarkupDrawList& list, MarkupDeferredContext& context, MarkupCache& cache,
                   TextureId target, u32 width, u32 height) {
    // Without a target the dirty flag stays set, so the caption is still rendered once a texture
    // exists. A caption that is not dirty keeps the texture's present content and costs nothing.
    if (!cache.m_dirty || !target.IsValid()) return;
    cache.m_dirty = false;
    {
        tqPROFILE_ZONE("RocketContext_Update");
        // The update comes before the render so that the texts just written are laid out in this
        // frame's picture.
        context.Update();
    }
    context.Render(scratch, list, target, width, height, true);
}

TaskSection SectionOf(const TaskSection* section) {
    return section ? TaskSection(section->WorkersUsed(), true, false) : TaskSection();
}

// Lays one quad per entry in frame memory, so the result is good for this frame only. An empty
// list gives null, and callers must not index it.
Slot* Lay(Scope& frameScope, u32 count, float scroll, const TVec4<float>& rect, const TrackItemData& data) {
    if (count == 0) return nullptr;
    Slot* slots = frameScope.New<Slot[]>(count);
    // Farthest from the scroll first, so the selected entry is drawn on top.
    s32 lo = 0, hi = s32(count) - 1;
    // Distance to the scroll is largest at one end of the remaining range, so comparing the two
    // ends is enough and no sort is needed. With 5 entries and a scroll of 1 the order is 4, 3, 2,
    // 0, 1; a tie takes the high end.
    for (u32 k = 0; k < count; ++k) {
        const bool low = std::fabs(float(lo) - scroll) > std::fabs(float(hi) - scroll);
        const u32 i = u32(low ? lo++ : hi--);
        const float fromScroll = float(i) - scroll;
        // Signed, so entries before the scroll move the other way. At a scroll of 2.5, entry 1
        // shifts by -1.5 spacings and its radius grows by 1.5 times radiusPerItem. Adding the same
        // shift to x and z keeps the width.
        const float d = fromScroll * data.itemSpacing;
        MenuRendererQuad* quad = frameScope.New<MenuRendererQuad>();
        *quad = MenuRendererQuad{rect.x + d, rect.y, rect.z + d, rect.w, 0.0f, 1.0f, 1.0f, 0.0f, ~0u};
        slots[k] = Slot{i, ArrayView<MenuRendererQuad>(quad, 1), std::fabs(fromScroll) * data.radiusPerItem};
    }
    return slots;
}

}  // namespace carousel

// ---- TrackSelectMenuItem ---------------------------------------------------------

TrackSelectMenuItem::TrackSelectMenuItem(const char* trackName, bool isLocked, Scope& scope, LuaState* lua, u32 index)
    : locked(isLocked), m_index(index) {
    char title[ImGuiRMLQuadWindowBase::kTitleSize];
    // The prefix has 20 characters and a u32 at most 10 digits, so with the terminator 31 bytes
    // are needed and the title is never cut.
    snprintf(title, 32, "TrackSelectMenuItem %u", index);
    m_window = scope.New<ImGuiTrackSelectMenuItemWindow>(title, this, index, &m_texture);
    // The window is made before this test, so an item without Lua still has one, with its three
    // texts left unset.
    if (!lua || !lua->L) return;
    TrackTable track(*lua, trackName ? trackName : "");
    const LuaThreeStrings info = LuaCallThreeStrings<0>(*lua, LuaTableFunction(&track.table, "TrackInfo"));
    m_name = info.texts[0];
    m_location = info.texts[1];
    m_difficulty = info.texts[2];
}

void TrackSelectMenuItem::InitializeMarkup(Scope& scope) {
    m_reloadRequested = false;
    // Refuses to load over a document still held; DisposeMarkup has to run first.
    if (!tqVerifyMsgBreakLog(!m_document, "p == 0", "Leak detected")) return;
    m_context = MarkupDeferredContext::New(scope, kWidth, kHeight, "TrackSelectMenuItemRML");
    if (m_context->Native()) m_document = m_context->LoadDocument(kDocument);
}

void TrackSelectMenuItem::RenderMarkup(Scope& scratch, MarkupDrawList& list, const TrackSelectMenuVisual& visual) {
    if (!visual.valid) return;
    tqPROFILE_ZONE("TrackSelectMenuItem_RenderMarkup");
    if (m_reloadRequested) {
        // Cleared before the check, so a reload that cannot be done is reported once and not again
        // each frame.
        m_reloadRequested = false;
        if (!tqVerifyMsg(m_context && m_context->Native(), "m_context && &doc")) return;
        // Unbound first: the new document may take the old one's address.
        m_cache.Bind(nullptr);
        rml_quad::Reload(*m_context, m_document, kDocument);
    }
    MarkupDocument* document = m_document.Get();
    // A document that failed to load was logged there; nothing to write.
    if (!document) return;
    m_cache.Bind(document);
    const TextureId texture = m_texture.Get();
    u32 width = kWidth, height = kHeight;
    // The real size of the target wins over the constants, which serve only while there is no
    // texture.
    if (texture.IsValid()) rml_quad::TargetSize(list, texture, width, height);

    m_cache.SetTextf("track", "Track: %s", m_name.c_str());
    m_cache.SetTextf("location", "Location: %s", m_location.c_str());
    m_cache.SetTextf("difficulty", "Difficulty: %s", m_difficulty.c_str());
    // Set both ways, so that an entry locked again shows its lock again.
    MarkupElement* lock = MarkupDocument::GetElementById(document, "lock");
    if (tqVerifyMsg(lock, "element")) m_cache.SetElementVisible(lock, locked);
    carousel::RenderCaption(scratch, list, *m_context, m_cache, texture, width, height);
}

void TrackSelectMenuItem::DisposeMarkup() {
    if (!m_context || !m_document) return;
    tqPROFILE_ZONE("TrackSelectMenuItem_DisposeMarkup");
    // Unbound while the document still exists, so the cache is not left pointing at a disposed
    // one.
    m_cache.Bind(nullptr);
    rml_quad::Dispose(m_context, m_document);
}

// ---- TrackSelectMenuM ------------------------------------------------------------

TrackSelectMenuM::TrackSelectMenuM(const ArrayData<rde::string>& names, const ArrayData<bool>& locked) {
    CopyNames(m_trackNames, names);
    CopyFlags(m_trackLocked, locked);
    // Mismatched lists (the hub's assertion) leave the missing flags clear.
    m_trackLocked.resize(m_trackNames.size(), 0);
}

void TrackSelectMenuM::Activate(const ArrayData<bool>& trackDisabled) {
    tqAssertMsg(trackDisabled.Length() == m_trackNames.size(), "trackDisabled.Size() == m_trackNames.Size()");
    m_active = true;
    CopyFlags(m_trackDisabled, trackDisabled);
    // Brings the flags to one per track: missing ones count as not disabled, surplus ones are
    // dropped. The selection is kept from the last time the menu was open.
    m_trackDisabled.resize(m_trackNames.size(), 0);
}

void TrackSelectMenuM::MoveSelection(const MenuUserInput& input) {
    m_selectedIdx = carousel::MoveSelection(m_selectedIdx, Count(), input);
}

bool TrackSelectMenuM::IsSelectedLocked() const {
    // The cast turns a negative index into a huge one, so the single comparison below catches both
    // ends. An index of -1 becomes 4294967295.
    const u32 i = u32(m_selectedIdx);
    // Outside the flags nothing may be accepted.
    if (!tqVerifyMsg(i < m_trackLocked.size(), "i<length") || m_trackLocked[i]) return true;
    // Before Activate has filled these flags the list is too short, so the selected track counts
    // as locked.
    if (!tqVerifyMsg(i < m_trackDisabled.size(), "i<length")) return true;
    return m_trackDisabled[i] != 0;
}

// The text belongs to m_trackNames and stays good only as long as that list is unchanged. An empty
// list gives an empty text.
const char* TrackSelectMenuM::GetSelectedName() const {
    if (!tqVerifyMsg(0 <= m_selectedIdx, "0 <= m_selectedIdx") ||
        !tqVerifyMsg(s32(m_trackNames.size()) > m_selectedIdx, "(int)m_trackNames.Size() > m_selectedIdx"))
        return "";
    return m_trackNames[u32(m_selectedIdx)].c_str();
}

// ---- TrackSelectMenuV ------------------------------------------------------------

TrackSelectMenuV::TrackSelectMenuV(Scope& scope, LuaState* lua, const ArrayData<rde::string>& names,
                                   const ArrayData<bool>& locked)
    : m_count(names.Length()) {
    CopyNames(m_trackNames, names);
    CopyFlags(m_trackLocked, locked);
    // Done before the loop below, which reads one flag per name even when the caller's list was
    // shorter.
    m_trackLocked.resize(m_count, 0);
    // This array and the three after it run parallel to the names: index i means the same track in
    // each, and m_count is the bound for all.
    m_menuTextures = scope.New<TextureAsset[]>(m_count);
    m_items = scope.New<TrackSelectMenuItem*[]>(m_count);
    m_materials = scope.New<u32[]>(m_count);
    m_resourceLists = scope.New<OwnId<ResourceListId>[]>(m_count);
    for (u32 i = 0; i < m_count; ++i) {
        m_items[i] = scope.New<TrackSelectMenuItem>(names[i].c_str(), m_trackLocked[i] != 0, scope, lua, i);
        m_materials[i] = kNoMaterial;
    }
}

void TrackSelectMenuV::ReloadLuaData(LuaState& lua) {
    carousel::ReadLook(lua, "TrackItemData", m_setup, m_quad, m_selectedGlow, m_unselectedGlow, m_itemData);
}

void TrackSelectMenuV::Precache(LuaState* lua, TextureFactory* textures, AssetScope* assets) {
    if (!textures || !assets) return;
    m_background = textures->Load(*assets, kHoloScreenBackground.Asset());
    m_clouds = textures->Load(*assets, kHoloClouds.Asset());
    for (u32 i = 0; i < m_count; ++i) {
        // Reset here so that an entry is not drawn until InitializeGraphics has given it a
        // material again.
        m_materials[i] = kNoMaterial;
        if (!lua || !lua->L) continue;
        rde::string picture;
        {
            // The inner block releases the table as soon as the name is read; picture is declared
            // outside it to outlive the table.
            TrackTable track(*lua, m_trackNames[i].c_str());
            picture = LuaCallString<0>(*lua, LuaTableFunction(&track.table, "MenuTexture"));
        }
        // No picture named: the entry shows its caption frame alone.
        if (!picture.empty()) m_menuTextures[i] = textures->Load(*assets, GetTextureRaw(picture.c_str()).Asset());
    }
}

void TrackSelectMenuV::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    // The count is tested first, so an empty menu does not raise the check on the textures. On
    // either return the materials are left untouched, and entries still at kNoMaterial are skipped
    // when drawing.
    if (m_count == 0 || !tqVerifyMsg(m_background.Storage() && m_clouds.Storage(), "m_background && m_clouds")) return;
    for (u32 i = 0; i < m_count; ++i) {
        // An entry without a picture passes a default id and still gets its target and material.
        const TextureId picture = m_menuTextures[i].Storage() ? m_menuTextures[i].Id() : TextureId();
        m_materials[i] = carousel::InitializeEntryGraphics(scope, device, menu, m_background.Id(), m_clouds.Id(),
                                                           "TrackSelectMenuItemRML", picture, m_items[i]->m_texture,
                                                           m_resourceLists[i]);
    }
}

void TrackSelectMenuV::ShutdownGraphics(gx::GpuDevice& device) {
    for (u32 i = 0; i < m_count; ++i) {
        rml_quad::Release(device, m_items[i]->m_texture);
        rml_quad::Release(device, m_resourceLists[i]);
        // Keeps UpdateScene from drawing with a material whose target and resource list have just
        // been released.
        m_materials[i] = kNoMaterial;
    }
}

void TrackSelectMenuV::Activate(const ArrayData<bool>& trackDisabled) {
    tqAssertMsg(m_trackNames.size() == trackDisabled.Length(), "m_trackNames.Size() == trackDisabled.Size()");
    CopyFlags(m_trackDisabled, trackDisabled);
    m_trackDisabled.resize(m_count, 0);
    // Follows the resize, so there is a flag for each item. The item's next RenderMarkup carries
    // the value over to its lock element.
    for (u32 i = 0; i < m_count; ++i) m_items[i]->locked = Locked(i);
}

void TrackSelectMenuV::Update(Scope& frameScope, const FrameTimeSample& time, TrackSelectMenuVisual& visual) {
    visual.setup = m_setup;
    visual.selectedGlow = m_selectedGlow;
    visual.unselectedGlow = m_unselectedGlow;
    TrackQuad* records = m_count ? frameScope.New<TrackQuad[]>(m_count) : nullptr;
    // Reads the selection the caller has put into the visual, so that must be set before this
    // call. The row glides to it over several frames instead of jumping.
    m_scroll = DampTowards(m_scroll, float(visual.selectedIdx), m_itemData.scrollRate * time.dt);
    const carousel::Slot* slots = carousel::Lay(frameScope, m_count, m_scroll, m_quad, m_itemData);
    for (u32 k = 0; k < m_count; ++k) {
        // Records follow the slots' drawing order, not the track order, so k counts positions
        // while i finds the track's material and lock. With no tracks the slots are null and the
        // loop does not run.
        const u32 i = slots[k].index;
        TrackQuad& record = records[k];
        record.material = m_materials[i];
        record.quads = slots[k].quads;
        record.selected = s32(i) == visual.selectedIdx;
        record.locked = Locked(i);
        record.radiusOffset = slots[k].radiusOffset;
    }
    visual.quads = ArrayView<TrackQuad>(records, m_count);
    visual.valid = true;
}

void TrackSelectMenuV::UpdateScene(const TrackSelectMenuVisual& visual, MenuRenderer& menu) const {
    if (!visual.valid) return;
    for (const TrackQuad& record : visual.quads) {
        // An entry without graphics has nothing to draw.
        if (record.material == kNoMaterial) continue;
        // A locked entry keeps the unselected brightness and tint; only its
        // edge tells that it is the selected one.
        HoloEdgeGlowSetup glow = record.selected && !record.locked ? visual.selectedGlow : visual.unselectedGlow;
        // The edge follows the selection alone. A selected locked entry thus mixes the unselected
        // glow with the selected edge, while in the other three cases both parts come from the
        // same setup.
        glow.edgeGlow = record.selected ? visual.selectedGlow.edgeGlow : visual.unselectedGlow.edgeGlow;
        hub_panel::DrawItem(menu, record.material, record.quads, record.radiusOffset, visual.setup, glow, 1.0f);
    }
}

void TrackSelectMenuV::RenderMarkup(Scope& scratch, MarkupDrawList& list, const TrackSelectMenuVisual& visual) {
    tqPROFILE_ZONE("TrackSelectMenuV_RenderMarkup");
    for (u32 i = 0; i < m_count; ++i) m_items[i]->RenderMarkup(scratch, list, visual);
}

// ---- TrackSelectMenu -------------------------------------------------------------

TrackSelectMenu::TrackSelectMenu(Scope& scope, LuaState* lua, const HubTaskSections& sections,
                                 const ArrayData<rde::string>& names, const ArrayData<bool>& locked)
    : m_model(scope.New<TrackSelectMenuM>(names, locked)),
      m_view(scope.New<TrackSelectMenuV>(scope, lua, names, locked)),
      m_sections{carousel::SectionOf(sections.sections[0]), carousel::SectionOf(sections.sections[1]),
                 carousel::SectionOf(sections.sections[2])} {}

void TrackSelectMenu::ReloadLuaData(LuaState& lua) {
    ++m_luaLoads;
    m_view->ReloadLuaData(lua);
}

void TrackSelectMenu::Precache(LuaState* lua, TextureFactory* textures, AssetScope* assets) {
    // Meant to run once per menu; the flag set here is what InitializeGraphics asserts.
    tqAssertMsg(!dbg_precached, "!dbg_precached");
    dbg_precached = true;
    m_view->Precache(lua, textures, assets);
}

void TrackSelectMenu::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    tqAssertMsg(dbg_precached, "dbg_precached");
    m_view->InitializeGraphics(scope, device, menu);
}

void TrackSelectMenu::ShutdownGraphics(gx::GpuDevice& device) { m_view->ShutdownGraphics(device); }

void TrackSelectMenu::InitializeMarkup(Scope& scope) {
    for (u32 i = 0; i < m_view->m_count; ++i) m_view->m_items[i]->InitializeMarkup(scope);
}

// Only leaves a request. The reload happens in each item's next RenderMarkup with a valid visual,
// before its texts are written again.
void TrackSelectMenu::ReloadMarkup() {
    for (u32 i = 0; i < m_view->m_count; ++i) m_view->m_items[i]->m_reloadRequested = true;
}

void TrackSelectMenu::DisposeMarkup() {
    for (u32 i = 0; i < m_view->m_count; ++i) m_view->m_items[i]->DisposeMarkup();
}

void TrackSelectMenu::Activate(const ArrayData<bool>& trackDisabled) {
    // Model and view keep separate copies of the flags, so both must get the same list: one
    // decides what may be accepted, the other what is shown.
    m_model->Activate(trackDisabled);
    m_view->Activate(trackDisabled);
}

void TrackSelectMenu::Update(Scope& frameScope, const MenuUserInput& input, const FrameTimeSample& time,
                             TrackSelectMenuVisual& visual) {
    // The selection moves first, so the scroll and the highlight below already follow this frame's
    // presses.
    m_model->MoveSelection(input);
    visual.quads = {};
    visual.selectedIdx = m_model->m_selectedIdx;
    m_view->Update(frameScope, time, visual);
}

}  // namespace tavik
