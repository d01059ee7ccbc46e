/*
 * Runs a row of hub items in which an item can own child pages, themselves HubHome objects built
 * one level deep. Update steps the child pages first, then moves this row's state on input and
 * writes a record in frame memory. RenderMarkup and RenderGraphics walk that record's children in
 * parallel with m_children, so both must keep the same order. The per-item arrays share one index,
 * and m_active marks which items are in the row. ReloadLuaData has to run before the first slide,
 * because offsets and times come from m_look, and LoadTextures before InitializeGraphics.
 */
#include "menu/hub_home.h"

#include <cstdlib>

#include "menu/hub_script_calls.h"
#include "menu/hub_textures.h"
#include "render/menu_renderer.h"
#include "steamworks/steam_api.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/lua/lua.h"

namespace tavik {

namespace {

constexpr u32 kPromptWidth = 1200, kPromptHeight = 60;

// Calls the function with the single argument 0 and reads its one result as a float.
float LuaCallRate(LuaState& lua, const LuaTableFunction& function) {
    return LuaPCallResult<1>(
        lua, function, 1, 0.0f,
        [](lua_State* L, int first, float& out, LuaErrorSink sink) {
            FetchLuaValue<float>(L, first, lua_type(L, first), out, nullptr, sink);
        },
        s32(0));
}

// The overlay's web page, when Steam's friends interface is there.
void OpenOverlayPage(const char* url) {
    if (ISteamFriends* friends = SteamFriends()) friends->ActivateGameOverlayToWebPage(url);
}

}  // namespace

// The items, child pages, resource lists and prompt are all allocated from scope and kept here as
// plain pointers or views, so scope has to outlive this object. The number of names fixes the size
// of every per-item array.
HubHome::HubHome(Scope& scope, LuaState* lua, u32 width, u32 height, float multiItemOffset, float spacing,
                 const char* curveFn, const char* quadFn, HubHomeNames names, HubHomeUpdates updates,
                 HubHomePresses presses, HubHomeNames links,
                 ArrayView<const HubHomeChildNames> childRMLs, ArrayView<const HubHomeChildUpdates> childUpdates,
                 s32 selectedIdx)
    : m_multiItemOffset(multiItemOffset),
      m_spacing(spacing),
      m_curveFn(curveFn ? curveFn : ""),
      m_quadFn(quadFn ? quadFn : ""),
      m_selectedIdx(selectedIdx),
      m_selectionPos(float(selectedIdx)) {
    m_numRMLs = names.Size();
    for (const rde::string& name : names) m_names.push_back(name);
    // Mismatched tables are left out rather than read past.
    if (!links.Empty() && !tqVerifyMsg(links.Size() == m_numRMLs, "links->Size() == m_numRMLs")) links = {};
    if (!childRMLs.Empty() && !tqVerifyMsg(childRMLs.Size() == m_numRMLs, "childRMLs->Size() == m_numRMLs"))
        childRMLs = {};
    // Updates and presses are not checked against the item count; their users test the index
    // first, so a shorter table simply leaves the later items without a callback.
    for (const UpdateRMLData& update : updates) m_updates.push_back(update);
    for (const PressedData& press : presses) m_presses.push_back(press);

    m_items.reserve(m_numRMLs);
    bool severalPages = false;
    for (u32 i = 0; i < m_numRMLs; ++i) {
        m_items.push_back(scope.New<HubInfoItem>(scope, width, height, names[i].c_str()));
        // One entry per item even without links, so Accept can index m_links directly and take an
        // empty string as no link.
        m_links.push_back(links.Empty() ? rde::string() : links[i]);
        // Stays at kNoMaterial until InitializeGraphics fills it, and RenderGraphics skips such
        // items.
        m_materials.push_back(kNoMaterial);
        m_active.push_back(0);
        ArrayView<HubHome* const> pages;
        const HubHomeChildNames childPages = childRMLs.Empty() ? HubHomeChildNames() : childRMLs[i];
        if (!childPages.Empty()) {
            // A short childUpdates table is tolerated: pages past its end get no update callbacks.
            const HubHomeChildUpdates pageUpdates = i < childUpdates.Size() ? childUpdates[i] : HubHomeChildUpdates();
            HubHome** made = scope.Alloc<HubHome*>(childPages.Size());
            // A page is given no child names of its own, which ends the recursion after one level.
            // It also gets no presses or links, so accepting on a page has no effect.
            for (u32 p = 0; p < childPages.Size(); ++p)
                made[p] = scope.New<HubHome>(scope, lua, width, height, multiItemOffset, spacing, curveFn, quadFn,
                                             childPages[p], p < pageUpdates.Size() ? pageUpdates[p] : HubHomeUpdates(),
                                             HubHomePresses(), HubHomeNames(), ArrayView<const HubHomeChildNames>(),
                                             ArrayView<const HubHomeChildUpdates>(), 0);
            pages = ArrayView<HubHome* const>(made, childPages.Size());
            severalPages |= childPages.Size() > 1;
        }
        m_children.push_back(pages);
    }
    m_resourceLists = scope.New<OwnId<ResourceListId>[]>(m_numRMLs);
    // Built when some item has at least two pages, the same condition Update tests before showing
    // the prompt. Otherwise the pointer stays null, which is why each use checks it.
    if (severalPages)
        m_layerPrompt = scope.New<RMLQuad>(scope, "HomeLayerPrompt.rml", "CurvedHomeLayerPromptSetup",
                                           "HomeLayerPromptQuad", kPromptWidth, kPromptHeight);
}

void HubHome::ReloadLuaData(LuaState& lua) {
    hub_panel::ReloadLook(lua, m_curveFn.c_str(), m_quadFn.c_str(), m_look);
    LuaTableReference hub;
    TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu", true));
    m_animationRate = LuaCallRate(lua, LuaTableFunction(&hub, "HubHomeAnimationRate"));
    // Released after the rate call, since the function object refers to this table by address.
    if (!hub.Empty()) hub.Release(lua.L);
    // The comparison also fails for NaN. A rate of zero would make the damping step in Update zero
    // whatever the frame time.
    tqAssertMsg(0.0f < m_animationRate, "0.0f < m_animationRate");
    // Documents are not rebuilt here; the items are just flagged for it.
    for (HubInfoItem* item : m_items) item->m_reloadRequested = true;
    for (ArrayView<HubHome* const> pages : m_children)
        for (HubHome* page : pages) page->ReloadLuaData(lua);
    if (m_layerPrompt) {
        m_layerPrompt->InitializeLua(lua);
        m_layerPrompt->m_reloadRequested = true;
    }
}

void HubHome::LoadTextures(AssetScope& assets, TextureFactory& textures) {
    m_background = textures.Load(assets, kHoloScreenBackground.Asset());
    m_clouds = textures.Load(assets, kHoloClouds.Asset());
    for (ArrayView<HubHome* const> pages : m_children)
        for (HubHome* page : pages) page->LoadTextures(assets, textures);
}

void HubHome::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    // Hands over the textures LoadTextures stored; materials and resource lists are written back
    // by item index, and ReleaseGraphics passes the same arrays to undo it.
    hub_panel::InitializeItemsGraphics(scope, device, menu, m_background, m_clouds, Items(), m_materials.data(),
                                       m_resourceLists);
    for (ArrayView<HubHome* const> pages : m_children)
        for (HubHome* page : pages) page->InitializeGraphics(scope, device, menu);
    if (m_layerPrompt) m_layerPrompt->InitializeGraphics(scope, device, menu);
}

void HubHome::ReleaseGraphics(gx::GpuDevice& device) {
    hub_panel::ReleaseItemsGraphics(device, Items(), m_materials.data(), m_resourceLists);
    for (ArrayView<HubHome* const> pages : m_children)
        for (HubHome* page : pages) page->ReleaseGraphics(device);
    if (m_layerPrompt) m_layerPrompt->DisposeGraphics(device);
}

void HubHome::InitializeMarkup(Scope& scope) {
    for (HubInfoItem* item : m_items) item->InitializeMarkup(scope);
    for (ArrayView<HubHome* const> pages : m_children)
        for (HubHome* page : pages) page->InitializeMarkup(scope);
    if (m_layerPrompt) m_layerPrompt->InitializeMarkup(scope);
}

void HubHome::DisposeMarkup() {
    for (HubInfoItem* item : m_items) item->DisposeMarkup();
    for (ArrayView<HubHome* const> pages : m_children)
        for (HubHome* page : pages) page->DisposeMarkup();
    if (m_layerPrompt) m_layerPrompt->DisposeMarkup();
}

// Sets the eased position along with the index, so the row starts on the selection instead of
// scrolling to it. kActivating lasts for one Update, which ignores input, so the press that opened
// the row cannot also act inside it.
void HubHome::Activate(s32 selectedIdx) {
    m_state = kActivating;
    m_childPage = 0;
    m_selectedIdx = selectedIdx;
    m_selectionPos = float(selectedIdx);
}

// Leaves m_selectionPos alone, so the row eases back to the middle position in Update. While the
// index is -1, SelectedItem fails.
void HubHome::ResetSelection() {
    m_childPage = -1;
    m_selectedIdx = -1;
}

// Place of the k-th of n active items, not of the item index. With spacing 10 and offset -5, three
// items rest at -10, 0 and 10, and a single one at 0.
TVec3<float> HubHome::RestingPosition(u32 k, u32 n) const {
    return {m_spacing * float(k) + m_multiItemOffset * (float(n) - 1.0f), 0.0f, 0.0f};
}

// Moves the current row away by out and brings the named items in from their rest position plus
// in. Empty names just clear the row.
void HubHome::Slide(HubHomeNames names, const TVec3<float>& out, const TVec3<float>& in, float outTime,
                    float inTime) {
    const auto plus = [](TVec3<float> a, const TVec3<float>& b) {
        a.x += b.x;
        a.y += b.y;
        a.z += b.z;
        return a;
    };
    // The departing items must be placed before SetActiveItems runs, because their rest positions
    // depend on the old active set and count. k counts active items only, so the row has no gaps.
    u32 k = 0;
    for (u32 i = 0; i < m_numRMLs; ++i) {
        if (!m_active[i]) continue;
        m_items[i]->m_animation->SlideOut(plus(RestingPosition(k++, m_activeCount), out), outTime);
    }
    SetActiveItems(names);
    k = 0;
    for (u32 i = 0; i < m_numRMLs; ++i) {
        if (!m_active[i]) continue;
        const TVec3<float> rest = RestingPosition(k++, m_activeCount);
        m_items[i]->m_animation->SlideIn(plus(rest, in), rest, inTime);
    }
}

void HubHome::SlideUp(HubHomeNames names) {
    const HubInfoAnimation& a = m_look.animation;
    Slide(names, {0.0f, a.upOutOffset, 0.0f}, {0.0f, a.downInOffset, 0.0f}, a.verticalOutTime, a.verticalInTime);
}

void HubHome::SlideDown(HubHomeNames names) {
    const HubInfoAnimation& a = m_look.animation;
    Slide(names, {0.0f, a.downOutOffset, 0.0f}, {0.0f, a.upInOffset, 0.0f}, a.verticalOutTime, a.verticalInTime);
}

// The new row enters from the side opposite to the one the old row leaves by.
void HubHome::SlideSideways(HubHomeNames names, bool towardsLeft) {
    const HubInfoAnimation& a = m_look.animation;
    const float out = towardsLeft ? a.leftOffset : a.rightOffset, in = towardsLeft ? a.rightOffset : a.leftOffset;
    Slide(names, {out, 0.0f, 0.0f}, {in, 0.0f, 0.0f}, a.horizontalOutTime, a.horizontalInTime);
}

// Items keep their construction order, whatever the order of names. Each name takes the first
// matching item not yet active, so a name given twice can activate two items with that document;
// unknown names are ignored.
void HubHome::SetActiveItems(HubHomeNames names) {
    for (u8& active : m_active) active = 0;
    m_activeCount = 0;
    for (const rde::string& name : names) {
        for (u32 i = 0; i < m_numRMLs; ++i) {
            if (m_active[i] || !(m_items[i]->m_rml == name)) continue;
            m_active[i] = 1;
            ++m_activeCount;
            break;
        }
    }
}

bool HubHome::SelectedItem(u32& item) const {
    if (!tqVerifyMsg(m_selectedIdx >= 0 && u32(m_selectedIdx) < m_numRMLs,
                     "0 <= m_selectedIdx && m_selectedIdx < m_numRMLs"))
        return false;
    item = u32(m_selectedIdx);
    return true;
}

// A link opens in addition to whatever follows, whereas a press callback ends the call, so an item
// with both a callback and child pages never opens its pages from here.
void HubHome::Accept() {
    u32 i = 0;
    if (!SelectedItem(i)) return;
    if (!m_links[i].empty()) OpenOverlayPage(m_links[i].c_str());
    if (i < m_presses.size() && m_presses[i].function) {
        m_presses[i].function(m_presses[i].object);
        return;
    }
    if (m_children[i].Empty()) return;
    m_childPage = 0;
    HubHome& child = *m_children[i][0];
    child.Activate(0);
    // The first page rises in while this row, given no names, rises out.
    child.SlideUp(child.Names());
    SlideUp(HubHomeNames());
    m_state = kChildOpen;
}

void HubHome::UpdateChildPages(const MenuUserInput& input) {
    u32 i = 0;
    const bool valid = SelectedItem(i);
    const ArrayView<HubHome* const> pages = valid ? m_children[i] : ArrayView<HubHome* const>();
    if (!tqVerifyMsg(m_childPage >= 0 && u32(m_childPage) < pages.Size(), "m_childPage < pages")) {
        m_state = kActive;  // nothing open to come back from
        return;
    }
    HubHome* child = pages[u32(m_childPage)];
    // Works because Update steps the pages before this row's state. The row was still in
    // kChildOpen, so the same cancel press does not close it as well.
    if (!child->IsActive()) {
        // Its back, handled in its own update this frame.
        child->SlideDown(HubHomeNames());
        SlideDown(Names());
        m_state = kActive;
        return;
    }
    // Down wins when both are pressed, and the pages do not wrap: with two pages, down on page 1
    // fails 1 + 1 < 2 and nothing moves.
    const bool next = input.down.presses && u32(m_childPage) + 1 < pages.Size();
    const bool previous = !next && input.up.presses && m_childPage > 0;
    if (!next && !previous) return;
    if (next)
        child->SlideUp(HubHomeNames());
    else
        child->SlideDown(HubHomeNames());
    // Without this the page left behind would go on reacting to input, since Update runs for all
    // pages.
    child->m_state = kInactive;
    m_childPage += next ? 1 : -1;
    HubHome* page = pages[u32(m_childPage)];
    page->Activate(0);
    if (next)
        page->SlideUp(page->Names());
    else
        page->SlideDown(page->Names());
}

void HubHome::Update(HubHomeVisual& visual, Scope& frameScope, const MenuUserInput& input, const FrameTimeSample& time,
                     bool shown) {
    visual.children = {};
    if (m_numRMLs) {
        ArrayView<HubHomeVisual>* children = frameScope.New<ArrayView<HubHomeVisual>[]>(m_numRMLs);
        for (u32 i = 0; i < m_numRMLs; ++i) {
            const ArrayView<HubHome* const> pages = m_children[i];
            if (pages.Empty()) continue;
            HubHomeVisual* records = frameScope.New<HubHomeVisual[]>(pages.Size());
            // Closed pages are updated too, so their slide out can finish. The shown flag is
            // merely recorded; input and animation go on without it.
            for (u32 p = 0; p < pages.Size(); ++p) pages[p]->Update(records[p], frameScope, input, time, shown);
            children[i] = ArrayView<HubHomeVisual>(records, pages.Size());
        }
        visual.children = ArrayView<ArrayView<HubHomeVisual>>(children, m_numRMLs);
    }

    switch (m_state) {
        case kActivating: m_state = kActive; break;
        case kActive:
            if (input.cancel.presses) {
                m_state = kInactive;
            } else if (input.ok.presses) {
                Accept();
            } else if (m_activeCount > 0) {
                // Unsigned, so that a selection below the row (-1) wraps onto its end.
                const u32 delta = u32(input.right.presses ? 1 : 0) - u32(input.left.presses ? 1 : 0);
                // With three items, left from 0 gives 2 and right from 2 gives 0. Adding the count
                // keeps left from 0 correct despite the unsigned wrap, and a selection of -1
                // becomes 2 even without a press. The guard above avoids a modulo by zero.
                m_selectedIdx = s32((delta + m_activeCount + u32(m_selectedIdx)) % m_activeCount);
            }
            break;
        case kChildOpen: UpdateChildPages(input); break;
        default: break;
    }

    // Without a selection the target is 1, the position at which the shift below is zero.
    const float target = m_selectedIdx < 0 ? 1.0f : float(m_selectedIdx);
    m_selectionPos = DampTowards(m_selectionPos, target, m_animationRate * time.dt);

    visual.setup = m_look.setup;
    visual.selectedGlow = m_look.selectedGlow;
    visual.unselectedGlow = m_look.unselectedGlow;
    const u32 drawn = hub_panel::UpdateAnimations(Items(), time);
    HubHomeQuad* quads = drawn ? frameScope.New<HubHomeQuad[]>(drawn) : nullptr;
    // Scrolls the row so that the selected item lands where item 1 rests. With spacing 10 and the
    // selection at 2, everything moves by -10.
    const TVec3<float> shift(m_spacing * (1.0f - m_selectionPos), 0.0f, 0.0f);
    u32 n = 0;
    for (u32 i = 0; i < m_numRMLs && n < drawn; ++i) {
        const HubAnimation& animation = *m_items[i]->m_animation;
        // Written as a negation so that a NaN alpha is skipped as well; the bound on n keeps the
        // writes inside the drawn records.
        if (!(animation.alpha > 0.0f)) continue;
        HubHomeQuad& quad = quads[n++];
        quad.material = m_materials[i];
        quad.quads = hub_panel::ItemQuad(frameScope, animation, m_look.quad, shift);
        // Stored in the record so that drawing does not have to read m_selectedIdx, which a later
        // update may change.
        quad.offset = s32(i) - m_selectedIdx;
        quad.radiusOffset = 0.0f;
    }
    visual.quads = ArrayView<HubHomeQuad>(quads, n);
    visual.visible = true;
    visual.shown = shown;

    visual.promptShown = false;
    if (m_state == kChildOpen && m_selectedIdx >= 0 && u32(m_selectedIdx) < m_numRMLs &&
        m_children[u32(m_selectedIdx)].Size() > 1 && tqVerifyMsg(m_layerPrompt, "m_layerPrompt")) {
        m_layerPrompt->ExportVisualData(frameScope, visual.prompt, 0.0f, 0.0f, 1.0f, 0.0f);
        visual.promptShown = true;
    }
}

// Does not look at visual.shown, so the documents stay current while the row is hidden. Each
// update callback runs just before its item renders, so its changes can appear in that same pass.
void HubHome::RenderMarkup(Scope& scratch, MarkupDrawList& list, const HubHomeVisual& visual) {
    if (!visual.visible) return;
    tqPROFILE_ZONE("HubHome_RenderMarkup");
    for (u32 i = 0; i < m_numRMLs; ++i) {
        if (i < m_updates.size() && m_updates[i].function) m_updates[i].function(m_updates[i].object, *m_items[i]);
        m_items[i]->RenderMarkup(scratch, list);
    }
    for (u32 i = 0; i < m_numRMLs && i < visual.children.Size(); ++i) {
        const ArrayView<HubHomeVisual> records = visual.children[i];
        for (u32 p = 0; p < m_children[i].Size() && p < records.Size(); ++p)
            m_children[i][p]->RenderMarkup(scratch, list, records[p]);
    }
    if (m_layerPrompt) m_layerPrompt->RenderMarkup(scratch, list);
}

void HubHome::RenderGraphics(const HubHomeVisual& visual, MenuRenderer& menu) const {
    if (!visual.visible || !visual.shown) return;
    for (const HubHomeQuad& quad : visual.quads) {
        const u32 distance = u32(std::abs(quad.offset));
        // An item without graphics has nothing to draw.
        if (distance > kDrawnDistance || quad.material == kNoMaterial) continue;
        // Items exactly at kDrawnDistance from the selection are drawn with half the scale value,
        // nearer ones with the full value, and farther ones were skipped above.
        const float scale = distance == kDrawnDistance ? 0.5f : 1.0f;
        const HoloEdgeGlowSetup& glow = quad.offset == 0 ? visual.selectedGlow : visual.unselectedGlow;
        hub_panel::DrawItem(menu, quad.material, quad.quads, quad.radiusOffset, visual.setup, glow, scale);
    }
    for (u32 i = 0; i < m_numRMLs && i < visual.children.Size(); ++i) {
        const ArrayView<HubHomeVisual> records = visual.children[i];
        for (u32 p = 0; p < m_children[i].Size() && p < records.Size(); ++p)
            m_children[i][p]->RenderGraphics(records[p], menu);
    }
    // Draws from the exported record; the member is checked but not read.
    if (visual.promptShown && tqVerifyMsg(m_layerPrompt, "m_layerPrompt")) RMLQuad::UpdateScene(visual.prompt, menu);
}

}  // namespace tavik
