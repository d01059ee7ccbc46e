// The hub's markup pass: the pages' documents, then the menu document
// "hubmenu.rml" (one row per menu, one entry per item) laid out and drawn
// into the menu texture only on frames where something changed.
#include "menu/hub_controls_pages.h"
#include "menu/hub_menu.h"
#include "menu/hub_select_pages.h"
#include "menu/hub_vehicle_pages.h"
#include "menu/stacked_menu.h"
#include "menu/vehicle_editor_menu.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/ui/markup_document.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

namespace {

// Brings the hub's markup up to date and draws it, holding m_lock throughout. RenderUi reloads the
// menu document when asked, lets the pages draw from the frame's visual record, and then handles
// the menu's own document. There the order matters: missing elements are created, the selection
// flags are set, the context is updated, the items are measured, and the texture is drawn. The
// menu items cache pointers to their elements, and the cached positions and sizes are refreshed
// after a reload, not on each redraw.
constexpr const char* kMenuDocument = "hubmenu.rml";

// Walks the whole subtree, because CreateMenuMarkup looks up an item's element only when the
// pointer is null. A pointer left behind would keep pointing into the old document.
void ForgetElements(HubMenu::MenuItem& item) {
    item.element = nullptr;
    item.menuDiv = nullptr;
    for (HubMenu::MenuItem& child : item.children) ForgetElements(child);
}

}  // namespace

void HubMenu::RenderUi(Scope& scratch, MarkupDrawList& list, const HubMenuVisual& visual) {
    FutexLock lock(m_lock);
    if (m_reloadMarkup) {
        m_reloadMarkup = false;
        // Stays set until the items have been measured, so if there is no document yet, creation
        // is tried again on later frames.
        m_createMenuMarkup = true;
        // The items' elements belong to the document being unloaded.
        ForgetElements(m_rootItem);
        tqAssertMsg(m_markup.context, "m_context && &doc");
        MarkupView::Unload(m_markup.context, m_markup.document);
        m_markup.Load(kMenuDocument);
    }
    MarkupDocument* document = m_markup.document.Get();
    // Comes after the reload, so that the cache sets its flags on the document that is current
    // now.
    m_markupCache.Bind(document);
    tqPROFILE_ZONE("HubMenu_RenderUi");

    RenderVehicleSelectMarkup(scratch, list, visual);
    if (m_vehicleEditorMenu && visual.vehicleEditor)
        m_vehicleEditorMenu->RenderMarkup(scratch, list, *visual.vehicleEditor);
    if (visual.league.leagueVisible && m_hubLeagueMenu) {
        tqPROFILE_ZONE("VehicleEditorMenu_RenderMarkup");
        if (m_hubLeagueMenu->m_stackedMenu)
            m_hubLeagueMenu->m_stackedMenu->RenderMarkup(scratch, list, visual.league.leagueMenu, nullptr, false);
        if (m_hubLeagueMenu->m_panel) m_hubLeagueMenu->m_panel->RenderMarkup(scratch, list, visual.league.leagueHome);
    }
    if (m_trackSelectMenu) m_trackSelectMenu->m_view->RenderMarkup(scratch, list, visual.trackSelect);
    if (m_modTrackSelectMenu) m_modTrackSelectMenu->m_view->RenderMarkup(scratch, list, visual.modTrackSelect);
    RenderTutorialMarkup(scratch, list, visual);
    if (visual.hubInfoVisible && m_hubInfo) {
        tqPROFILE_ZONE("HubInfo_RenderMarkup");
        m_hubInfo->RenderMarkup(scratch, list, visual.hubInfo);
    }
    if (m_hubHome) m_hubHome->RenderMarkup(scratch, list, visual.hubHome);
    if (m_readyWarningQuad) m_readyWarningQuad->RenderMarkup(scratch, list);
    if (m_hubError) m_hubError->m_quad->RenderMarkup(scratch, list);
    if (m_hubSplash) m_hubSplash->RenderMarkup(scratch, list, visual.splash);
    RenderControlsPagesMarkup(scratch, list, visual);

    gx::GpuDevice* device = list.m_device;
    const TextureId texture = m_menuTexture.Get();
    // The size stays 0 by 0 without a device or a valid texture; an invalid texture also skips the
    // render call further down.
    u32 width = 0, height = 0;
    if (device && texture.IsValid()) {
        const gx::TextureInfo info = device->GetTextureInfo(texture);
        width = info.width;
        height = info.height;
    }
    // Runs before the flags are set, as SetSelectedFlags needs the items' elements. New elements
    // force a redraw even when no flag changed.
    const bool created = m_createMenuMarkup && document ? CreateMenuMarkup(m_rootItem) : false;
    SetSelectedFlags(visual);
    if (m_markupCache.m_dirty || created) {
        m_markupCache.m_dirty = false;
        {
            tqPROFILE_ZONE("RocketContext_Update");
            // Has to come before both the measuring and the drawing, so that they see the elements
            // and flags this pass has just set.
            if (tqVerifyMsg(m_markup.context, "m_context")) m_markup.context->Update();
        }
        // Measures once per creation of the markup and then clears the request; later redraws for
        // a changed selection keep the cached values.
        if (m_createMenuMarkup && document) {
            CacheDimensions(m_rootItem);
            m_createMenuMarkup = false;
        }
        if (m_markup.context && texture.IsValid())
            m_markup.context->Render(scratch, list, texture, width, height, true, nullptr);
    }
}

void HubMenu::RenderTutorialMarkup(Scope& scratch, MarkupDrawList& list, const HubMenuVisual& v) {
    if (m_tutorialSelect) m_tutorialSelect->m_view->RenderMarkup(scratch, list, v.tutorialSelect);
}

void HubMenu::RenderControlsPagesMarkup(Scope& scratch, MarkupDrawList& list, const HubMenuVisual& v) {
    // The records are the update's, one per page, or none at all.
    const u32 pads = m_gamePadMenus ? m_gamePadMenus->Size() : 0;
    for (u32 i = 0; i < pads && i < v.gamePads.Size(); ++i)
        if (GamePadMenu* pad = (*m_gamePadMenus)[i]) pad->RenderMarkup(scratch, list, v.gamePads[i]);
    // The pad count can bound this loop too, because BuildControlsPages gives both arrays the same
    // length.
    for (u32 i = 0; i < pads && i < v.fullscreenControls.Size(); ++i)
        if (FullscreenControlsMenu* full = (*m_fullscreenControlsMenus)[i])
            full->RenderMarkup(scratch, list, v.fullscreenControls[i]);
}

void HubMenu::SetSelectedFlags(const HubMenuVisual& visual) {
    tqPROFILE_ZONE("SetSelectedFlags");
    const u32 n = visual.menuLocation.Size();
    // Leaves the flags alone until the current item has an element. The root is not given one, as
    // CreateMenuMarkup sets elements on children, so a location with the root alone also ends here
    // and n - 2 below stays in range.
    if (n == 0 || !visual.menuLocation[n - 1] || !visual.menuLocation[n - 1]->element) return;
    // Rows above the current one mark the item the path runs through as selected. For root, A, B,
    // C (n = 4) this handles B in A's row and A in the root's row. The index is signed because n =
    // 2 starts it at -1, which skips the loop.
    for (s32 l = s32(n) - 3; l >= 0; --l) {
        const MenuItem& row = *visual.menuLocation[u32(l)];
        const s32 chosen = visual.menuLocation[u32(l) + 1]->index;
        for (const MenuItem& k : row.children) {
            m_markupCache.SetSelected(k.element, k.index == chosen);
            m_markupCache.SetFocus(k.element, false);
        }
    }
    // The deepest row shows its current item by focus instead of selection, so both flags are
    // written for its items to clear what an earlier, deeper path left there.
    const MenuItem& row = *visual.menuLocation[n - 2];
    const s32 current = visual.menuLocation[n - 1]->index;
    for (const MenuItem& k : row.children) {
        m_markupCache.SetSelected(k.element, false);
        m_markupCache.SetFocus(k.element, k.index == current);
    }
}

// Searches before it creates, so rows and items already written in the document are used as they
// are. The result tells whether something was added anywhere in the subtree.
bool HubMenu::CreateMenuMarkup(MenuItem& item) {
    tqPROFILE_ZONE("HubMenu_CreateMenuMarkup");
    MarkupDocument* document = m_markup.document.Get();
    bool created = false;
    // Ids are built from names, not paths: "Race" has its row in "menu_Race" and its entry in
    // "Race". Names therefore have to be unique across the tree for the ids to be distinct.
    rde::string id = "menu_";
    id.append(item.name.c_str());
    {
        tqPROFILE_ZONE("HubMenu_CMMGetSubmarkup");
        item.menuDiv = MarkupDocument::GetElementById(document, id.c_str());
    }
    if (!item.menuDiv) {
        tqLogInfo("HubMenu", "creating div:%s ", id.c_str());
        created = true;
        item.menuDiv = MarkupDocument::CreateElement(document, nullptr, "div", id.c_str(), "menudiv");
        if (item.menuDiv) item.menuDiv->SetPropertyf("width", "%dpx", s32(kMarkupWidth));
    }
    for (MenuItem& k : item.children) {
        if (!k.element) {
            tqPROFILE_ZONE("HubMenu_CMMGetMarkup");
            k.element = MarkupDocument::GetElementById(document, k.name.c_str());
            if (!k.element) {
                created = true;
                k.element = MarkupDocument::CreateElement(document, id.c_str(), "span", k.name.c_str(), "menu_item");
                tqLogInfo("HubMenu", "created menu item: %s  under %s", k.name.c_str(), id.c_str());
                if (k.element) {
                    k.element->SetInnerRML(k.name.c_str());
                    // Added after the item's inner text is set, since setting the inner markup
                    // replaces the element's content and would remove the spacer.
                    MarkupElement* spacer =
                        MarkupDocument::CreateElement(document, k.name.c_str(), "span", "spacer", nullptr);
                    if (spacer) {
                        spacer->SetInnerRML(m_spacerText.c_str());
                        spacer->SetVisible(false);
                    }
                }
            }
        }
        // The call stands on the left of the || on purpose: the other way round, an earlier
        // creation would short-circuit it and leave the subtree without elements.
        if (!k.children.empty()) created = CreateMenuMarkup(k) || created;
    }
    return created;
}

void HubMenu::CacheDimensions(MenuItem& item) {
    tqPROFILE_ZONE("HubMenu_CacheDimensions");
    for (MenuItem& k : item.children) {
        // Goes down before checking the item's own element, so the children are measured even when
        // the item itself has none.
        if (!k.children.empty()) CacheDimensions(k);
        if (!tqVerifyMsg(k.element, "mi.element")) continue;
        float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;
        k.element->GetAbsoluteOffset(left, top);
        k.element->GetOffsetSize(width, height);
        k.offsetTop = top;
        k.offsetHeight = height;
        k.absoluteLeft = left;
    }
}

}  // namespace tavik
