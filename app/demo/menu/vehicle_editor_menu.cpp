/*
 * Runs the vehicle editor: it builds the panels once, steps them in Update, and hands their state
 * to RenderMarkup and UpdateScene through a VehicleEditorMenuVisual. m_activeSubState is the hub
 * of the control flow: None lets the panels take input, Exit closes the editor at the next Update,
 * and the other values put up a popup that UpdateSubState or a finished save resolves. Saving is
 * asynchronous: Save starts it, SaveResult stores the outcome, and TakeSaveOutcome acts on it in a
 * later Update. ReloadLuaData has to run before the loadout quads exist, so the graphics and
 * markup passes test those for null.
 */
#include "menu/vehicle_editor_menu.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/startup_options.h"
#include "menu/hub_script_calls.h"
#include "config/game_systems.h"
#include "menu/vehicle_editor_markup.h"
#include "menu/vehicle_lua_writer.h"
#include "vehicle/vehicle_part_tree_gui.h"
#include "online/inventory.h"
#include "records/camera_data.h"
#include "render/menu_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {

namespace {

// Without game systems the context keeps its default members; the code below tests parts,
// inventory and device before using them.
VehicleEditorContext SystemsContext(GameSystems* systems) {
    VehicleEditorContext context;
    if (systems) {
        context.parts = systems->m_vehicleParts.Get();
        context.inventory = systems->m_inventory.Get();
        context.device = systems->m_gpuDevice.Get();
        context.thumbgen = GetStartupOptions().thumbgen;
    }
    return context;
}

// The popup fades in over a third of a second.
constexpr float kPopupFadeRate = 765.0f;
// Left, top, right and bottom: 1360 - 560 = 800 wide and 690 - 390 = 300 high, the same size the
// constructor gives the popup's document. Change both together or the text is stretched.
constexpr float kMessageRect[4] = {560.0f, 390.0f, 1360.0f, 690.0f};

// Picks which buttons the popup offers. States not listed, such as OfflineWarning and
// ErrorMessage, fall to Message and show the ok button only.
EditorPopupKind PopupOf(s32 state) {
    switch (state) {
        case VehicleEditorMenu::None: return EditorPopupKind::None;
        case VehicleEditorMenu::ConfirmInstall:
        case VehicleEditorMenu::SaveFailed:
        case VehicleEditorMenu::TakeFromOtherVehicle: return EditorPopupKind::Question;
        case VehicleEditorMenu::Saving: return EditorPopupKind::Busy;
        default: return EditorPopupKind::Message;
    }
}

}  // namespace

const char* ImGuiVehicleEditorMenuWindow::GetCategory(int level) const {
    switch (level) {
        case 0: return "Game";
        case 1: return "Menu";
        default: return nullptr;
    }
}

void ImGuiVehicleEditorMenuWindow::Draw() {
    ImGui::SetWindowSize(ImVec2(1030.0f, 1030.0f), ImGuiCond_FirstUseEver);
    const VehiclePart* vehicle = m_menu ? m_menu->GetVehicle() : nullptr;
    // The window can be open while no vehicle is being edited, so nothing below may run without
    // one.
    if (!vehicle) return;
    DrawCreateVehicleLuaButton(m_parts, m_menu->GetVehicle());
    ImGui::TextUnformatted("VehicleParts details");
    ImGui::Text("%d", vehicle->m_partDef ? int(vehicle->m_partDef->m_itemDefId) : 0);
    ImGuiDrawVehiclePartTree(*vehicle, 1);
}

VehicleEditorMenu::VehicleEditorMenu(Scope& scope, GameSystems* systems, LuaState* lua)
    : VehicleEditorMenu(scope, SystemsContext(systems), lua) {}

// Builds the panels in the given scope and reads the menu tree from the scripts. The filter and
// sort lists and the loadout quads are not filled here; they come with ReloadLuaData.
VehicleEditorMenu::VehicleEditorMenu(Scope& scope, const VehicleEditorContext& context, LuaState* lua)
    : m_context(context), m_scope(&scope), m_lua(lua) {
    m_stackedMenu = scope.New<StackedMenu>(scope, kDocument);
    // The thumbnail renderer exists only when thumbnail generation was asked for and there is a
    // device. Its absence is normal, and later calls test the pointer.
    if (m_context.thumbgen != 0 && m_context.device)
        m_thumbnailRenderer = scope.New<VehicleThumbnailRenderer>(scope, *m_context.device, m_context.thumbgen,
                                                                  thumbnail::PipeSettings());
    m_partGrid = scope.New<VehicleEditorPartGrid>(scope);
    m_nameInput = scope.New<VehicleEditorNameInput>();
    m_vehicleDetails = scope.New<VehicleEditorVehicleDetails>(scope);
    m_loadoutSelect = scope.New<VehicleEditorLoadoutSelect>(scope, lua);
    m_closePrompt = scope.New<RMLQuad>(scope, "VehicleEditorPartClosePrompt.rml",
                                       "CurvedVehicleEditorPartClosePromptSetup", "VehicleEditorPartClosePrompt", 600,
                                       80);
    m_messagePopup = scope.New<RMLQuad2D>(scope, "vehicleeditorerror.rml", 800, 300);
    m_devWindow = scope.New<ImGuiVehicleEditorMenuWindow>(*this, m_context.parts);

    if (lua && lua->L) {
        LuaTableReference hub;
        TryGetGlobal(hub, lua->L, LuaGlobalKey("HubMenu", true));
        if (!hub.Empty()) {
            m_rootDef.subMenuIds =
                LuaCallArray<VehicleEditorMenuDef, 0>(*lua, LuaTableFunction(&hub, "GetVehicleEditorMenu"));
            // The table reference is held only for the call above and has to be given back to the
            // same Lua state.
            hub.Release(lua->L);
        }
    }
    // The stacked menu's entries are built from m_rootDef even when the scripts gave no tree; the
    // root then has no entries.
    m_stackedMenu->m_root.subMenus = BuildStackedMenuDefs(scope, m_rootDef.subMenuIds);
    // An empty tree has no page to take the required items from.
    if (m_rootDef.subMenuIds.Length() > 0 && m_context.parts)
        CollectRequiredBodyItems(*m_context.parts, m_rootDef.subMenuIds[0]);
}

// Starts a visit on the given page. Filter, sort and substate go back to their first values, so a
// popup or an Exit left from the last visit does not carry over.
void VehicleEditorMenu::Activate(const char* menuId, VehiclePart* vehicle) {
    m_stackedMenu->Activate(menuId);
    m_filterIndex = 0;
    m_sortIndex = 0;
    m_activeSubState = None;
    m_vehicle = vehicle;
    // A result of an earlier visit must not end this one.
    m_saveOutcome = kSaveNone;
    // Runs after the page and the vehicle are set, so the entries are judged against this visit
    // and not the last one.
    RefreshItemsEnabled();
    m_vehicleDetails->m_visible = true;
}

bool VehicleEditorMenu::CreateLua() {
    if (!tqVerifyMsg(m_context.parts, "vp")) return false;
    return CreateVehicleLua(m_context.parts, m_vehicle);
}

bool VehicleEditorMenu::IsActive() const { return m_stackedMenu->m_state == StackedMenu::kActive; }

// Reads and clears the request, so one choice of the customise entry is reported to the caller
// once.
bool VehicleEditorMenu::TakeReloadRequest() {
    const bool requested = m_reloadVehicles;
    m_reloadVehicles = false;
    return requested;
}

// False when no page is open or menuId is null, which lets Update ask without checking first.
bool VehicleEditorMenu::IsTopPage(const char* menuId) const {
    const StackedMenuDef* top = m_stackedMenu->Current();
    return top && menuId && top->name == rde::string(menuId);
}

// True when a level of the open stack is named "Mechanical", or when the selected entry of the top
// page is "Spoiler - Rear". A closed menu is ruled out first, since its stack and selection may
// still hold the last visit's values.
bool VehicleEditorMenu::IsMechanicalView() const {
    if (!m_stackedMenu) return false;
    const StackedMenu& menu = *m_stackedMenu;
    if (menu.m_state == StackedMenu::kClosed) return false;
    for (const StackedMenuDef* level : menu.m_menuStack)
        if (level && level->name == "Mechanical") return true;
    const StackedMenuDef* open = menu.Current();
    // The sign is tested before the cast: a selection of -1 would otherwise become a huge index.
    if (!open || menu.m_selection < 0 || u32(menu.m_selection) >= open->subMenus.Size()) return false;
    return open->subMenus.Data()[menu.m_selection].name == "Spoiler - Rear";
}

// Enters a popup state with its text. Longer texts are cut to the buffer, and the zeroed time
// restarts the fade, so a message that replaces another fades in again.
void VehicleEditorMenu::SetMessage(SubState state, const char* text) {
    m_activeSubState = state;
    snprintf(m_message, sizeof m_message, "%s", text);
    m_messageTime = 0.0f;
}

// The pointer leads into m_filters and holds only until ReloadLuaData replaces the list. An index
// past the end gives an empty text, which means no filter.
const char* VehicleEditorMenu::CurrentFilter() const {
    return m_filterIndex < m_filters.Length() ? m_filters[m_filterIndex].c_str() : "";
}

const char* VehicleEditorMenu::CurrentSort() const {
    return m_sortIndex < m_sorts.Length() ? m_sorts[m_sortIndex].c_str() : "";
}

// One frame of the editor. The order matters: the save outcome and Exit come first, then the grid,
// the stacked menu, the name input and the popup's answer, and only then the grid's selection is
// acted on and the record filled in. Each stage may change the substate that the next ones test.
void VehicleEditorMenu::Update(Scope& frameScope, MenuUserInput& input, const FrameTimeSample& time, LuaState* lua,
                               VehicleEditorMenuVisual& visual) {
    TakeSaveOutcome();
    // Exit set during one Update takes effect here in the next, so the frame that sets it still
    // completes its record.
    if (m_activeSubState == Exit) {
        m_stackedMenu->m_state = StackedMenu::kClosed;
        visual.active = false;
        return;
    }
    if (m_partGrid->IsActive()) {
        // Empty lists keep their index at 0: the grid then filters and sorts nothing.
        if (input.toggleFilter.presses) {
            // The press is used up before the grid's own Update sees the input.
            input.toggleFilter.presses = 0;
            // Steps round the list: with three filters, index 2 goes on to (2 + 1) % 3 = 0. The
            // length test also keeps the remainder from dividing by zero.
            if (m_filters.Length() > 0) m_filterIndex = (m_filterIndex + 1) % m_filters.Length();
            ActivatePartGrid();
        }
        if (input.toggleSort.presses) {
            input.toggleSort.presses = 0;
            if (m_sorts.Length() > 0) m_sortIndex = (m_sortIndex + 1) % m_sorts.Length();
            ActivatePartGrid();
        }
    }
    // The grid is told when a popup is up, and its selection is kept until the end of the stages
    // below, after this frame's popup answer has been handled.
    const PartGridSelection selection = m_partGrid->Update(frameScope, input, time, lua, m_vehicle, visual.partGrid,
                                                           m_activeSubState != None, CurrentFilter(), CurrentSort());

    // The stacked menu gets input only when neither the grid, the name input nor a popup has it.
    bool takeInput = !m_partGrid->IsActive() && !m_nameInput->IsActive() && m_activeSubState == None;
    if (takeInput && IsActive()) {
        // UpdateMenuState can itself open the grid or the name input. Testing both again keeps the
        // press that opened them from also moving the stacked menu.
        if (UpdateMenuState(frameScope, input) || m_partGrid->IsActive() || m_nameInput->IsActive())
            takeInput = false;
    }
    const bool fewPages = m_stackedMenu->m_menuStack.size() < 2;
    switch (m_stackedMenu->Update(frameScope, input, time, visual.stackedMenu, takeInput, m_partGrid->IsActive(),
                                  fewPages)) {
        // The rest of the record is left unfilled here; the markup pass returns on the cleared
        // flag, and the scene step draws at most the grid.
        case StackedMenu::kInactive: visual.active = false; return;
        case StackedMenu::kWentBack:
        case StackedMenu::kEntered: RefreshItemsEnabled(); break;
        // Leaving does not close the editor directly: Save chooses between Exit, the busy popup
        // and an error message.
        case StackedMenu::kLeave: Save(); break;
        // Hands over to a reload of the vehicles. The pointer is dropped because the caller's
        // reload may replace the vehicle it refers to, and this path ends without calling Save.
        case StackedMenu::kCustomise:
            m_reloadVehicles = true;
            m_vehicle = nullptr;
            m_activeSubState = Exit;
            break;
        case StackedMenu::kMoved:
            // Entries of the loadout page line up with the loadout list, so the selection serves
            // as the index; a negative one means nothing is selected.
            if (IsTopPage(kLoadoutProfile) && m_stackedMenu->m_selection >= 0)
                m_loadoutSelect->SetSelected(lua, u32(m_stackedMenu->m_selection));
            break;
        default: break;
    }
    visual.nameInputActive = m_nameInput->IsActive();
    visual.active = true;

    switch (m_nameInput->Update(m_context.parts)) {
        case NameInputResult::Accepted:
            if (!tqVerifyMsg(m_vehicle, "m_vehicle")) break;
            m_vehicle->m_name = m_nameInput->Name();
            // The name input may have been opened from another page, and only the customise page
            // is left once a name is accepted.
            if (IsTopPage(CustomiseVehicleMenuId)) {
                m_stackedMenu->Pop();
                RefreshItemsEnabled();
            }
            break;
        case NameInputResult::Discarded:
            if (!tqVerifyMsg(m_vehicle, "m_vehicle") ||
                !tqVerifyMsg(IsTopPage(CustomiseVehicleMenuId), "m_stackedMenu.IsMenuActive(CustomiseVehicleMenuId)"))
                break;
            // Discarding the name discards the vehicle: it is uninstalled by its own part
            // definition, and m_vehicle takes whatever UninstallPart returns in its place.
            m_vehicle = UninstallPart(m_vehicle, m_vehicle->m_partDef);
            m_stackedMenu->Pop();
            RefreshItemsEnabled();
            break;
        default: break;
    }

    // Runs before the selection below, so a question raised by that selection is answered no
    // earlier than the next Update and not by the press that chose the part.
    UpdateSubState(input);

    switch (selection.action) {
        case PartGridSelection::Install:
            // With a spare at hand the part goes straight to InstallPart. Without one the user is
            // asked first, and the part is remembered until UpdateSubState gets the answer.
            if (selection.hasSpare) {
                InstallPart(selection.def, true);
            } else {
                SetMessage(TakeFromOtherVehicle,
                           "There are no spares of this part. Do you want to remove it from one of the other "
                           "vehicles?");
                m_takeFromOtherPart = selection.def;
            }
            break;
        case PartGridSelection::Uninstall: m_vehicle = UninstallPart(m_vehicle, selection.def); break;
        default: break;
    }

    // The close prompt gives way to a popup and to the name input; RenderMarkup and UpdateScene
    // make the same choice from the record.
    if (m_activeSubState == None && !m_nameInput->IsActive())
        m_closePrompt->ExportVisualData(frameScope, visual.closePrompt, 0.0f, 0.0f, 1.0f, 0.0f);
    visual.partGridActive = m_partGrid->IsActive();
    m_vehicleDetails->Update(frameScope, m_vehicle, visual.details);

    visual.popupKind = PopupOf(m_activeSubState);
    if (m_activeSubState != None) {
        // The alpha is taken before the time advances, so a popup starts at 0. After 0.1 s it is
        // 765 * 0.1 = 76.5, stored as 76, and from a third of a second on the clamp holds it at
        // 255.
        const float alpha = std::clamp(m_messageTime * kPopupFadeRate, 0.0f, 255.0f);
        m_messageTime += time.dt;
        VehicleEditorMessageQuad& quad = visual.messageQuad;
        quad.texture = m_messagePopup->m_rmlTextureId.Get();
        std::copy(std::begin(kMessageRect), std::end(kMessageRect), quad.rect);
        quad.uv[0] = quad.uv[1] = 0.0f;
        quad.uv[2] = quad.uv[3] = 1.0f;
        quad.colour[0] = quad.colour[1] = quad.colour[2] = 255;
        quad.colour[3] = u8(alpha);
    }

    m_loadoutSelect->Update(frameScope, IsTopPage(kLoadoutProfile), visual.loadout);
    // The record carries its own copy of the text, so the markup pass does not depend on
    // m_message, which a later Update may overwrite.
    snprintf(visual.message, sizeof visual.message, "%s", m_message);
}

// Without a renderer, out is left as the caller passed it. Without vehicle parts the renderer is
// still stepped, with an empty list.
void VehicleEditorMenu::UpdateThumbnails(StreamingModelPool* pool, ThumbnailRequest& out) {
    if (!m_thumbnailRenderer) return;
    const ArrayView<const VehiclePartDef> defs =
        m_context.parts ? m_context.parts->PartDefs() : ArrayView<const VehiclePartDef>();
    out = m_thumbnailRenderer->Update(defs, pool);
}

// Applies the user's answer to the open popup. When both buttons are pressed in one frame, accept
// wins. Saving has no case of its own, so input cannot dismiss it; only TakeSaveOutcome leads out.
void VehicleEditorMenu::UpdateSubState(MenuUserInput& input) {
    const bool accept = input.ok.presses != 0;
    const bool back = input.cancel.presses != 0;
    // Clears both presses, so the answer to a popup does not act again on whatever reads the input
    // next.
    auto consume = [&input] { input.ok.presses = input.cancel.presses = 0; };
    switch (m_activeSubState) {
        case ConfirmInstall:
            if (accept) {
                consume();
                // The state is cleared before the install, so that a popup raised by InstallPart
                // would not be wiped out afterwards.
                m_activeSubState = None;
                InstallPart(m_pendingInstallPart, false);
            } else if (back) {
                consume();
                m_activeSubState = None;
            }
            break;
        case SaveFailed:
            if (accept) {
                consume();
                // Save sets a new substate on each of its paths, so the failed state needs no
                // clearing here.
                Save();
            } else if (back) {
                consume();
                m_activeSubState = None;
                // Leaving had already begun when the save failed; putting the stacked menu back to
                // active returns the user to editing.
                m_stackedMenu->m_state = StackedMenu::kActive;
            }
            break;
        case OfflineWarning:
            if (accept) {
                consume();
                // Accepting the offline warning leaves without a save, while going back keeps the
                // editor open with the changes still in place.
                m_activeSubState = Exit;
            } else if (back) {
                consume();
                m_activeSubState = None;
                m_stackedMenu->m_state = StackedMenu::kActive;
            }
            break;
        case TakeFromOtherVehicle:
            if (accept) {
                consume();
                m_activeSubState = None;
                // The part has to come off the other vehicle first, because the install needs it
                // as a spare. The remembered part is cleared only after both calls have used it.
                UninstallPartFromOther(m_takeFromOtherPart);
                InstallPart(m_takeFromOtherPart, false);
                m_takeFromOtherPart = nullptr;
                // The grid is activated again, since the move changed which parts are in use.
                ActivatePartGrid();
            } else if (back) {
                consume();
                m_takeFromOtherPart = nullptr;
                m_activeSubState = None;
            }
            break;
        case ErrorMessage:
            if (accept || back) {
                consume();
                m_activeSubState = None;
            }
            break;
        default: break;
    }
}

// Starts a save of the part properties and turns the result into a substate: above zero the save
// is under way, zero means there is nothing to wait for, and below zero it could not start. A
// missing inventory counts as -1 and ends in the offline warning, because the retry question needs
// an available platform.
void VehicleEditorMenu::Save() {
    rde::vector<PartProperties> properties;
    if (tqVerifyMsg(m_context.parts, "vp")) m_context.parts->CollectPartProperties(properties);
    Inventory* inventory = m_context.inventory;
    // The inventory keeps this pointer for its callback, so the menu has to stay alive until the
    // save completes.
    const int r = inventory ? inventory->SetPartProperties(properties, &VehicleEditorMenu::SaveResult, this) : -1;
    if (r > 0)
        SetMessage(Saving, "Saving...");
    else if (r == 0)
        m_activeSubState = Exit;
    else if (inventory && inventory->IsPlatformAvailable())
        SetMessage(SaveFailed, "Failed to save! Retry?");
    else
        SetMessage(OfflineWarning, "You are offline. Changes will not be saved permanently!");
}

// Completion callback of the save. It leaves the substate alone and only records the result, which
// the next Update picks up; a completion that arrives before Save has entered Saving is therefore
// not lost.
void VehicleEditorMenu::SaveResult(void* caller, const char* error) {
    auto* self = static_cast<VehicleEditorMenu*>(caller);
    if (!tqVerifyMsg(self, "caller")) return;
    // The text is written before the outcome is set, so whoever sees kSaveError finds the message
    // complete. An error of "Timed out." is shown as "Timed out. Retry?".
    if (error) snprintf(self->m_saveError, sizeof self->m_saveError, "%s Retry?", error);
    self->m_saveOutcome = error ? kSaveError : kSaveDone;
}

void VehicleEditorMenu::TakeSaveOutcome() {
    // Swap reads and clears in one step, so a result is handled once and one arriving just
    // afterwards waits for the next Update.
    const int outcome = m_saveOutcome.Swap(kSaveNone);
    if (outcome == kSaveNone) return;
    // A completion outside Saving (a save of no records has exited already)
    // has nothing left to finish.
    if (m_activeSubState != Saving) return;
    if (outcome == kSaveError)
        SetMessage(SaveFailed, m_saveError);
    else
        m_activeSubState = Exit;
}

// Reads the filter and sort lists again and passes the new script values to the panels. Without a
// HubMenu table the old lists stay and the loadout preview is skipped.
void VehicleEditorMenu::ReloadLuaData(LuaState& lua) {
    if (!lua.L) return;
    LuaTableReference hub;
    TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu", true));
    if (!hub.Empty()) {
        m_filters = LuaCallArray<rde::string, 0>(lua, LuaTableFunction(&hub, "GetVehicleEditorFilters"));
        m_sorts = LuaCallArray<rde::string, 0>(lua, LuaTableFunction(&hub, "GetVehicleEditorSorts"));
    }
    // The new list may be shorter: index 4 with three filters left goes back to 0.
    if (m_filterIndex >= m_filters.Length()) m_filterIndex = 0;
    if (m_sortIndex >= m_sorts.Length()) m_sortIndex = 0;
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->InitializeLua(lua);
    m_partGrid->InitializeLua(lua);
    m_vehicleDetails->m_quad->InitializeLua(lua);
    m_closePrompt->InitializeLua(lua);
    if (!hub.Empty()) {
        // The first call creates the loadout quads in the menu's own scope, so they live as long
        // as the menu. The hub reference is released only after this last use.
        m_loadoutSelect->LoadLuaData(*m_scope, lua, hub);
        hub.Release(lua.L);
    }
}

// Only raises the reload flags; the documents themselves are reloaded in the markup pass.
void VehicleEditorMenu::ReloadMarkup() {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->m_reloadRequested = true;
    m_partGrid->ReloadMarkup();
    m_vehicleDetails->m_quad->m_reloadRequested = true;
    m_closePrompt->m_reloadRequested = true;
    m_messagePopup->m_reloadRequested = true;
    // Both loadout quads are null until the scripts have delivered a loadout.
    for (RMLQuad* quad : {m_loadoutSelect->m_infoQuad, m_loadoutSelect->m_slotsQuad})
        if (quad) quad->m_reloadRequested = true;
}

void VehicleEditorMenu::LoadTextures(AssetScope& assets, TextureFactory& textures) {
    m_partGrid->LoadTextures(assets, textures);
}

// Gives each panel its device resources. Loadout quads that do not exist yet are passed over, so
// ReloadLuaData has to come first for them to be set up here.
void VehicleEditorMenu::InitializeGraphics(Scope& scope, gx::GpuDevice& device, MenuRenderer& menu) {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->InitializeGraphics(scope, device, menu);
    m_partGrid->InitializeGraphics(scope, device, menu);
    m_vehicleDetails->m_quad->InitializeGraphics(scope, device, menu);
    for (RMLQuad* quad : {m_loadoutSelect->m_infoQuad, m_loadoutSelect->m_slotsQuad})
        if (quad) quad->InitializeGraphics(scope, device, menu);
    m_closePrompt->InitializeGraphics(scope, device, menu);
    m_messagePopup->InitializeGraphics(device, menu, nullptr);
    if (m_thumbnailRenderer) m_thumbnailRenderer->InitializeGraphics(scope);
}

void VehicleEditorMenu::InitializeMarkup(Scope& scope) {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->InitializeMarkup(scope);
    m_partGrid->InitializeMarkup(scope);
    m_vehicleDetails->m_quad->InitializeMarkup(scope);
    for (RMLQuad* quad : {m_loadoutSelect->m_infoQuad, m_loadoutSelect->m_slotsQuad})
        if (quad) quad->InitializeMarkup(scope);
    m_closePrompt->InitializeMarkup(scope);
    m_messagePopup->InitializeMarkup(scope);
}

// Drops the documents and then unbinds the caches that point into them; the next render step binds
// each cache again.
void VehicleEditorMenu::DisposeMarkup() {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->DisposeMarkup();
    m_partGrid->DisposeMarkup();
    m_vehicleDetails->m_quad->DisposeMarkup();
    for (RMLQuad* quad : {m_loadoutSelect->m_infoQuad, m_loadoutSelect->m_slotsQuad})
        if (quad) quad->DisposeMarkup();
    m_closePrompt->DisposeMarkup();
    m_messagePopup->DisposeMarkup();
    // The caches must not keep the documents that went.
    for (MarkupCache* cache : {&m_stackedMenu->m_markupCache, &m_vehicleDetails->m_markupCache,
                               &m_loadoutSelect->m_markupCache, &m_closePromptCache, &m_messageCache})
        cache->Bind(nullptr);
}

// Counterpart of InitializeGraphics, with the same tests for panels that may be absent. A panel
// added to one belongs in the other too.
void VehicleEditorMenu::ReleaseGraphics(gx::GpuDevice& device) {
    if (m_stackedMenu->m_quad) m_stackedMenu->m_quad->DisposeGraphics(device);
    m_partGrid->ReleaseGraphics(device);
    m_vehicleDetails->m_quad->DisposeGraphics(device);
    for (RMLQuad* quad : {m_loadoutSelect->m_infoQuad, m_loadoutSelect->m_slotsQuad})
        if (quad) quad->DisposeGraphics(device);
    m_closePrompt->DisposeGraphics(device);
    m_messagePopup->DisposeGraphics(device);
    if (m_thumbnailRenderer) m_thumbnailRenderer->ReleaseGraphics(device);
}

// ---- Markup pass and scene step: both read only the frame's record ----------------

namespace vem = vehicle_editor_markup;

// Draws the documents whose content changed. What is shown is decided by the record alone, while
// the menu's members supply only the quads and caches to draw with.
void VehicleEditorMenu::RenderMarkup(Scope& scratch, MarkupDrawList& list, const VehicleEditorMenuVisual& visual) {
    if (!visual.active) return;
    tqPROFILE_ZONE("VehicleEditorMenu_RenderMarkup");
    m_partGrid->RenderMarkup(scratch, list, visual.partGrid);

    const VehicleEditorDetailsVisual& details = visual.details;
    if (details.visible)
        vem::RenderVehicleDetails(scratch, list, *m_vehicleDetails->m_quad, m_vehicleDetails->m_markupCache,
                                  details.make, details.model, details.vehicleName, details.loadout);

    m_stackedMenu->RenderMarkup(scratch, list, visual.stackedMenu, kBuildToDoList, visual.partGridActive);

    if (visual.popupKind == EditorPopupKind::None) {
        if (!visual.nameInputActive)
            vem::RenderClosePrompt(scratch, list, *m_closePrompt, m_closePromptCache,
                                   visual.stackedMenu.menuStack.Size());
    } else {
        // A Busy popup matches neither comparison, so "Saving..." appears without buttons.
        vem::RenderPopup(scratch, list, *m_messagePopup, m_messageCache, visual.message,
                         visual.popupKind == EditorPopupKind::Message,
                         visual.popupKind == EditorPopupKind::Question);
    }

    const VehicleEditorLoadoutVisual& loadout = visual.loadout;
    if (!loadout.visible) return;
    // The info document gets no texts from the record, so it needs no cache and renders directly.
    if (m_loadoutSelect->m_infoQuad) m_loadoutSelect->m_infoQuad->RenderMarkup(scratch, list);
    if (!m_loadoutSelect->m_slotsQuad) return;
    const char* icons[vem::kLoadoutSlots];
    const char* names[vem::kLoadoutSlots];
    // The pointers lead into the record and are used only during the call below. The loop relies
    // on the record having at least kLoadoutSlots slots; both constants are 5.
    for (u32 k = 0; k < vem::kLoadoutSlots; ++k) {
        icons[k] = loadout.slotIcons[k];
        names[k] = loadout.slotNames[k];
    }
    vem::RenderLoadoutSlots(scratch, list, *m_loadoutSelect->m_slotsQuad, m_loadoutSelect->m_markupCache, icons, names);
}

// Submits the quads for drawing. The grid is stepped before the active test, so a grid that still
// holds models can release them after the editor has closed.
void VehicleEditorMenu::UpdateScene(const VehicleEditorMenuVisual& visual, const CameraData& view, MenuRenderer& menu,
                                    const RenderTime& time, StreamingModelPool* pool) {
    tqPROFILE_ZONE("VehicleEditorMenu_UpdateScene");
    // A closed grid that holds no models has nothing to release or draw; the
    // grid's models need the scene's streaming pool.
    if (pool && (visual.partGrid.active || m_partGrid->m_streamingGroup))
        m_partGrid->UpdateScene(visual.partGrid, menu, time, pool);
    if (!visual.active) return;
    if (visual.details.visible) RMLQuad::UpdateScene(visual.details.quad, menu);
    RMLQuad::UpdateScene(visual.stackedMenu.quad, menu);
    // Follows the same choice as RenderMarkup, so a quad is submitted only when its document is
    // kept up to date.
    if (visual.popupKind == EditorPopupKind::None) {
        if (!visual.nameInputActive) RMLQuad::UpdateScene(visual.closePrompt, menu);
    } else {
        const VehicleEditorMessageQuad& message = visual.messageQuad;
        RMLQuad2DVisual popup;
        popup.material = m_messagePopup->m_materialIndex;
        popup.quad = {message.rect[0], message.rect[1], message.rect[2], message.rect[3],
                      message.uv[0],   message.uv[1],   message.uv[2],   message.uv[3],   0u};
        // Copies the four colour bytes in memory order, red first and the fade's alpha last, over
        // the zero set above.
        std::memcpy(&popup.quad.colour, message.colour, sizeof popup.quad.colour);
        m_messagePopup->UpdateScene(popup, view, &menu);
    }
    if (visual.loadout.visible) {
        RMLQuad::UpdateScene(visual.loadout.info, menu);
        RMLQuad::UpdateScene(visual.loadout.slots, menu);
    }
}

}  // namespace tavik
