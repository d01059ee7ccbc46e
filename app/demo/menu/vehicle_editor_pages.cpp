// The vehicle editor's pages: the scripts' menu tree as stacked-menu pages,
// the pages' own actions (Build New, Name, Loadout Profile, the to-do list of
// missing parts), which items are enabled, and the search for the page that
// offers a part.
#include <cstring>

#include "menu/vehicle_editor_menu.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {

namespace {

// Two inclusive ranges over the enum's order: a slot inserted between either pair of ends becomes
// required for the to-do list.
bool IsRequiredBodySlot(CarConfig::BodyPartModel slot) {
    return (slot >= CarConfig::Wings && slot <= CarConfig::BodyGlass) ||
           (slot >= CarConfig::AeroMain && slot <= CarConfig::Kers);
}

bool ListsPartId(const ArrayData<rde::string>& partIds, const char* partId) {
    for (u32 i = 0; i < partIds.Length(); ++i)
        if (std::strcmp(partIds[i].c_str(), partId) == 0) return true;
    return false;
}

// The cast is unchecked: it relies on BuildStackedMenuDefs and BuildToDoList storing a part id
// list, or null, in userData.
const ArrayData<rde::string>* PartIdsOf(const StackedMenuDef& item) {
    return static_cast<const ArrayData<rde::string>*>(item.userData);
}

}  // namespace

// Mirrors the script tree depth first. The arrays live in scope, but userData points into defs, so
// defs must outlive the pages and must not be moved. A page without part ids still gets a non-null
// pointer to an empty list, which is why UpdateMenuState also checks the length. The const_cast
// only fits the untyped field; PartIdsOf reads it back as const.
ArrayView<StackedMenuDef> VehicleEditorMenu::BuildStackedMenuDefs(Scope& scope,
                                                                  const ArrayData<VehicleEditorMenuDef>& defs) {
    const u32 n = defs.Length();
    if (n == 0) return {};
    StackedMenuDef* out = scope.New<StackedMenuDef[]>(n);
    for (u32 i = 0; i < n; ++i) {
        out[i].name = defs[i].menuId;
        out[i].subMenus = BuildStackedMenuDefs(scope, defs[i].subMenuIds);
        out[i].userData = const_cast<ArrayData<rde::string>*>(&defs[i].partIds);
    }
    return ArrayView<StackedMenuDef>(out, n);
}

// Looks at the pages below def, not at def's own part ids, and recurses to any depth. It appends
// without clearing, so a second call on the same tree would double the entries. A page listing two
// required slots is entered twice, once per slot. The entries point into the tree, which has to
// stay in place.
void VehicleEditorMenu::CollectRequiredBodyItems(const VehicleParts& parts, const VehicleEditorMenuDef& def) {
    for (u32 i = 0; i < def.subMenuIds.Length(); ++i) {
        const VehicleEditorMenuDef& page = def.subMenuIds[i];
        for (u32 k = 0; k < page.partIds.Length(); ++k) {
            CarConfig::BodyPartModel body = CarConfig::BodyPartModel_NumOf;
            CarConfig::CornerPartModel corner = CarConfig::CornerPartModel_NumOf;
            if (!parts.FindPartID(page.partIds[k].c_str(), &body, &corner)) continue;
            if (corner == CarConfig::CornerPartModel_NumOf && IsRequiredBodySlot(body))
                m_requiredBodyItems.push_back(RequiredBodyItem{&page, body});
        }
        CollectRequiredBodyItems(parts, page);
    }
}

void VehicleEditorMenu::OpenNameInput(bool discardOption) {
    if (!tqVerifyMsg(m_vehicle, "m_vehicle")) return;
    const bool named = !m_vehicle->m_name.empty();
    rde::string name = m_vehicle->m_name;
    // The default name is only proposed in the field; nothing here writes it to the vehicle.
    if (!named && tqVerifyMsg(m_context.parts, "vp")) name = m_context.parts->MakeDefaultVehicleName();
    // A rename only from the "Name" item; the discard option only when leaving.
    m_nameInput->SetActive(name.c_str(), discardOption, named && !discardOption);
}

// Returns true only when a loadout was chosen, the one case in which it also clears the accepting
// presses; elsewhere the presses stay set in input. Back is tested first, so back and accept in
// the same frame count as back.
bool VehicleEditorMenu::UpdateMenuState(Scope& frameScope, MenuUserInput& input) {
    const bool back = input.cancel.presses || input.left.presses;
    const bool accept = input.ok.presses || input.right.presses;
    if (back) {
        if (IsTopPage(CustomiseVehicleMenuId) && m_vehicle && m_vehicle->m_name.empty()) OpenNameInput(true);
        return false;
    }
    if (!accept) return false;
    const StackedMenuDef* top = m_stackedMenu->Current();
    const s32 selection = m_stackedMenu->m_selection;
    if (!top || selection < 0 || u32(selection) >= top->subMenus.Size()) return false;
    const StackedMenuDef& item = top->subMenus[u32(selection)];

    if (item.name == rde::string(kBuildNew)) {
        m_vehicle = nullptr;
        // Enters the first item of the current page, then the first item of that one.
        // RefreshItemsEnabled has to come after both steps and after m_vehicle is cleared, as it
        // judges the page then open and the vehicle then set.
        m_stackedMenu->GoToSelection(0);
        m_stackedMenu->GoToSelection(0);
        ActivatePartGrid();
        RefreshItemsEnabled();
        return false;
    }
    if (item.name == rde::string(kName)) {
        if (m_vehicle) OpenNameInput(false);
        return false;
    }
    if (item.name == rde::string(kLoadoutProfile) && m_vehicle) {
        m_stackedMenu->SetSelectedSubItemNames(m_loadoutSelect->Names());
        return false;
    }
    if (IsTopPage(kLoadoutProfile)) {
        if (m_vehicle) m_vehicle->m_loadout = item.name;
        input.ok.presses = input.right.presses = 0;
        m_stackedMenu->Pop();
        RefreshItemsEnabled();
        return true;
    }
    if (item.name == rde::string(kBuildToDoList)) {
        BuildToDoList(frameScope);
        return false;
    }
    if (IsTopPage(kBuildToDoList)) {
        // A blank entry has nothing to go to.
        const ArrayData<rde::string>* partIds = PartIdsOf(item);
        if (!partIds || !tqVerifyMsg(1 == partIds->Length(), "1 == partIds->Size()")) return false;
        // The id is copied before Pop, so the search does not depend on the popped page. Pop comes
        // first because GoToPartIdMenu searches downwards from the current page, which must be the
        // one above the to-do list.
        const rde::string partId = (*partIds)[0];
        m_stackedMenu->Pop();
        if (GoToPartIdMenu(partId.c_str())) {
            ActivatePartGrid();
            RefreshItemsEnabled();
        } else {
            tqAssertMsg(false, "0");
        }
        return false;
    }
    if (!item.subMenus.Empty()) return false;
    const ArrayData<rde::string>* partIds = PartIdsOf(item);
    if (tqVerifyMsg(partIds, "partIds") && partIds->Length() > 0) ActivatePartGrid();
    return false;
}

// Lists the pages of missing parts, at most six. Without a vehicle that is just the chassis page;
// otherwise at most one corner entry comes first, then missing body slots in the order collected.
// With a corner part and seven body slots missing, the list holds the corner part and the first
// five slots.
void VehicleEditorMenu::BuildToDoList(Scope&) {
    VehicleParts* vp = m_context.parts;
    if (!tqVerifyMsg(vp, "vp")) return;
    rde::vector<const VehicleEditorMenuDef*> toDo;
    toDo.reserve(kToDoEntries);
    if (!m_vehicle) {
        // A keyword no page offers adds nothing.
        if (const VehicleEditorMenuDef* page =
                FindMenuDefWithPartId(vp->GetBodyPartName(CarConfig::Chassis), m_rootDef.subMenuIds))
            toDo.push_back(page);
    } else {
        const VehiclePart* hinge = m_vehicle->Child(CarConfig::BodyPartModel_NumOf);
        if (!hinge) {
            if (const VehicleEditorMenuDef* page =
                    FindMenuDefWithPartId(vp->GetCornerPartName(CarConfig::SwingarmHinge), m_rootDef.subMenuIds))
                toDo.push_back(page);
        } else {
            AddFirstMissingCornerPart(*vp, toDo, hinge->Child(0), CarConfig::Swingarm);
        }
        for (const RequiredBodyItem& required : m_requiredBodyItems) {
            if (toDo.size() >= kToDoEntries) break;
            if (!vp->FindBodyPartOn(m_vehicle, required.bodyPartId)) toDo.push_back(required.def);
        }
    }
    const char* names[kToDoEntries] = {};
    void* data[kToDoEntries] = {};
    for (u32 i = 0; i < toDo.size(); ++i) {
        names[i] = toDo[i]->menuId.c_str();
        data[i] = const_cast<ArrayData<rde::string>*>(&toDo[i]->partIds);
    }
    const u32 n = u32(toDo.size());
    m_stackedMenu->SetSelectedSubItems(ArrayView<const char* const>(names, n), ArrayView<void* const>(data, n));
}

// Walks the chain of first children while cornerValue names the slot that cornerPart should fill,
// so the enum's order from the starting value to Tyre must match the order of the chain. With a
// swingarm whose child 0 is empty, the loop runs once and the page for the value after Swingarm is
// added. The tyre is tested before the child slots because it ends the chain and needs none. Only
// the first gap is reported.
bool VehicleEditorMenu::AddFirstMissingCornerPart(const VehicleParts& parts,
                                                  rde::vector<const VehicleEditorMenuDef*>& toDo,
                                                  const VehiclePart* cornerPart, s32 cornerValue) const {
    while (cornerPart) {
        if (cornerValue == CarConfig::Tyre) return false;
        if (!tqVerifyMsg(0 < cornerPart->ChildSlots(), "0 < part->m_children.size()")) return false;
        cornerPart = cornerPart->Child(0);
        ++cornerValue;
    }
    const VehicleEditorMenuDef* page = FindMenuDefWithPartId(parts.GetCornerPartName(cornerValue), m_rootDef.subMenuIds);
    if (!page) return false;
    if (!tqVerifyMsg(toDo.size() < kToDoEntries, "Size() < Capacity()")) return false;
    toDo.push_back(page);
    return true;
}

// A page's own ids are tested before its sub-pages, and those before its next sibling; the first
// match wins. The result points into defs.
const VehicleEditorMenuDef* VehicleEditorMenu::FindMenuDefWithPartId(const char* partId,
                                                                      const ArrayData<VehicleEditorMenuDef>& defs) {
    if (!partId) return nullptr;
    for (u32 i = 0; i < defs.Length(); ++i) {
        if (ListsPartId(defs[i].partIds, partId)) return &defs[i];
        if (const VehicleEditorMenuDef* found = FindMenuDefWithPartId(partId, defs[i].subMenuIds)) return found;
    }
    return nullptr;
}

void VehicleEditorMenu::RefreshItemsEnabled() {
    const StackedMenuDef* top = m_stackedMenu->Current();
    if (!top) return;
    const bool notReady = !m_vehicle || !m_context.parts || !m_context.parts->IsVehicleReadyToRace(m_vehicle);
    // The menu keeps flags for its first items only.
    const u32 n = top->subMenus.Size() < StackedMenuVisual::MaxItems ? top->subMenus.Size()
                                                                     : StackedMenuVisual::MaxItems;
    for (u32 i = 0; i < n; ++i) {
        const rde::string& name = top->subMenus[i].name;
        // Blank entries cannot be chosen, and the to-do list is offered only while the vehicle is
        // missing or not ready to race. The flags go stale when the page or the vehicle changes,
        // hence the calls after such steps.
        const bool enabled = !name.empty() && (name != rde::string(kBuildToDoList) || notReady);
        m_stackedMenu->SetItemEnabled(i, enabled);
    }
    if (IsTopPage(kLoadoutProfile) && m_stackedMenu->m_selection >= 0)
        m_loadoutSelect->SetSelected(m_lua, u32(m_stackedMenu->m_selection));
}

// On success the menu is left on the page that holds the matching item, with that item selected.
// On failure each page entered is popped again, so the caller is back on the page it started from.
// The loop goes on using top after Pop, so page records must stay in place while the search moves
// through the menu.
bool VehicleEditorMenu::GoToPartIdMenu(const char* partId) {
    const StackedMenuDef* top = m_stackedMenu->Current();
    if (!top || !partId) return false;
    for (u32 i = 0; i < top->subMenus.Size(); ++i) {
        const StackedMenuDef& item = top->subMenus[i];
        // Entries without part ids (the blanked to-do entries) are skipped.
        const ArrayData<rde::string>* partIds = PartIdsOf(item);
        if (partIds && ListsPartId(*partIds, partId)) {
            m_stackedMenu->m_selection = s32(i);
            return true;
        }
        if (item.subMenus.Empty()) continue;
        m_stackedMenu->GoToSelection(i);
        if (GoToPartIdMenu(partId)) return true;
        m_stackedMenu->Pop();
    }
    return false;
}

}  // namespace tavik
