// The vehicle editor's fitting rules: installing a spare part on the edited
// vehicle, taking parts off it or off another vehicle, the refusals'
// messages, and the part grid's lists for the selected page.
#include <cstdio>
#include <cstring>

#include "menu/vehicle_editor_menu.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "vehicle/vehicle_part_queries.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {

namespace {

constexpr const char* kEditorChannel = "VehicleEditor";
// Chassis children are indexed by body part id first, then by corner, so this is the first
// corner's slot. Loops that run up to and including it cover the body slots and that one corner.
constexpr u32 kFirstCorner = CarConfig::BodyPartModel_NumOf;

bool IsCornerPart(const VehiclePartDef& def) { return def.m_cornerPartId != CarConfig::CornerPartModel_NumOf; }

const char* SlotName(const VehicleParts& parts, const VehiclePartDef& def) {
    const char* name = nullptr;
    if (def.m_bodyPartId != CarConfig::BodyPartModel_NumOf)
        name = parts.GetBodyPartName(def.m_bodyPartId);
    else if (IsCornerPart(def))
        name = parts.GetCornerPartName(def.m_cornerPartId);
    return name ? name : "Unknown";
}

// Whether a copy of def is on the spare list.
bool HasSpare(const VehicleParts& parts, const VehiclePartDef& def) {
    // Matching goes by item id, not definition pointer, and an entry with no instances left does
    // not count. The installers ask this before they change anything, so a refusal leaves the
    // vehicle as it was.
    if (const VehicleParts::SpareList* spares = parts.SpareParts())
        for (const SparePart* spare : *spares)
            if (spare->m_partDef->m_itemDefId == def.m_itemDefId && !spare->m_instances.empty()) return true;
    tqLogWarn(kEditorChannel, "No spare of part %d to install", int(def.m_itemDefId));
    return false;
}

// The slot's part and everything below it back to the spares.
void ReturnSlotToSpares(VehicleParts& parts, Owner<VehiclePart>& slot) {
    // Emptying the slot only lets go of the part, so the raw pointer is kept for the delete. That
    // comes last, after the children are off and the part has been recorded as a spare.
    VehiclePart* node = slot.Get();
    if (!node) return;
    parts.RemoveChildren(node);
    parts.AddToSpareParts(*node);
    slot = nullptr;
    delete node;
}

// Slots are indexed directly by body id and by kFirstCorner, so a vehicle with another slot count
// is turned away before any such access.
bool HasChassisSlots(const VehiclePart& vehicle) {
    return tqVerifyMsg(vehicle.ChildSlots() == VehicleParts::kChassisSlots,
                       "vehicle->m_children.size() == CarConfig::BodyPartModel_NumOf + 4");
}

bool SeriesPasses(const VehiclePartDef& def, const char* series) {
    return !series || (def.m_series && std::strcmp(def.m_series, series) == 0);
}

}  // namespace

// Sorts the request by where the part hangs. With no vehicle, only a chassis is accepted and
// starts one; a different chassis replaces the root and takes over what fits. Body parts and
// hinges go into a chassis slot, other corner parts into their parent's slot, both through the
// slot overload.
void VehicleEditorMenu::InstallPart(const VehiclePartDef* partToInstall, bool checkAttachments) {
    VehicleParts* vp = m_context.parts;
    if (!tqVerifyMsg(vp, "vp") || !tqVerifyMsg(partToInstall, "partToInstall")) return;
    const VehiclePartDef& part = *partToInstall;
    if (!m_vehicle) {
        if (part.m_bodyPartId != CarConfig::Chassis) {
            MissingParentError(partToInstall);
            return;
        }
        if (!HasSpare(*vp, part)) return;
        m_vehicle = vp->AddVehicle(partToInstall);
        if (m_vehicle) m_vehicle->m_loadout = kDefaultLoadout;
        return;
    }
    if (!HasChassisSlots(*m_vehicle)) return;
    const VehiclePartDef* chassisDef = m_vehicle->m_partDef;

    if (part.m_bodyPartId == CarConfig::Chassis) {
        if (part.m_itemDefId == chassisDef->m_itemDefId) return;
        // The question comes before any change: the first child the new chassis cannot carry ends
        // the call. With checkAttachments false, such children are uninstalled further down
        // instead.
        if (checkAttachments) {
            for (u32 i = 0; i <= kFirstCorner; ++i) {
                const VehiclePart* child = m_vehicle->Child(i);
                if (child && !child->m_partDef->CanBeParentedTo(partToInstall)) {
                    LosingAttachmentsError(partToInstall);
                    return;
                }
            }
        }
        if (!HasSpare(*vp, part)) return;
        VehiclePart* old = m_vehicle;
        // Both vehicles exist side by side while the children move, so a failed AddVehicle leaves
        // the edited one untouched.
        VehiclePart* replacement = vp->AddVehicle(partToInstall);
        if (!replacement || !HasChassisSlots(*replacement)) return;
        replacement->m_loadout = kDefaultLoadout;
        for (u32 i = 0; i <= kFirstCorner; ++i) {
            VehiclePart* child = old->Child(i);
            if (!child) continue;
            if (child->m_partDef->CanBeParentedTo(partToInstall)) {
                // The old slot is emptied before the new one is filled, so the child has one owner
                // at a time and is no longer under the old chassis when that is removed.
                old->m_children[i] = nullptr;
                replacement->m_children[i] = child;
            } else {
                UninstallPart(old, child->m_partDef);
            }
        }
        vp->RemoveVehicle(old);
        m_vehicle = replacement;
        return;
    }

    if (part.m_bodyPartId == CarConfig::Wings ||
        (part.m_bodyPartId > CarConfig::Chassis && part.m_bodyPartId < CarConfig::BodyPartModel_NumOf)) {
        InstallPart(m_vehicle->m_children[part.m_bodyPartId], chassisDef, partToInstall, 0, false);
        return;
    }
    if (!IsCornerPart(part)) return;  // Exterior and Interior are not the editor's
    if (part.m_cornerPartId == CarConfig::SwingarmHinge) {
        InstallPart(m_vehicle->m_children[kFirstCorner], chassisDef, partToInstall, 1, checkAttachments);
        return;
    }
    // Corner parts form a chain in id order, each hanging on the part whose id is one lower. The
    // part right after the hinge therefore looks for the hinge as its parent.
    const auto above = CarConfig::CornerPartModel(part.m_cornerPartId - 1);
    VehiclePart* parent = vp->FindCornerPartOn(m_vehicle, above, 0);
    if (!parent || parent->ChildSlots() == 0) {
        MissingParentError(partToInstall);
        return;
    }
    // The tyre ends the chain and gets no slot; the others get one for the next part down.
    const u32 childSlots = part.m_cornerPartId == CarConfig::Tyre ? 0 : 1;
    InstallPart(parent->m_children[0], parent->m_partDef, partToInstall, childSlots, checkAttachments);
}

// Fits a part into one slot, swapping out what is there. The replacement is built outside the
// vehicle, takes over the children that fit, and enters the slot once the old part has left it.
void VehicleEditorMenu::InstallPart(Owner<VehiclePart>& slot, const VehiclePartDef* parent,
                                    const VehiclePartDef* partToInstall, u32 childSlots, bool checkAttachments) {
    VehicleParts* vp = m_context.parts;
    if (!tqVerifyMsg(vp, "vp") || !tqVerifyMsg(partToInstall, "partToInstall")) return;
    if (!partToInstall->CanBeParentedTo(parent)) {
        ParentTypeError(partToInstall, parent);
        return;
    }
    VehiclePart* existing = slot.Get();
    if (!existing) {
        if (HasSpare(*vp, *partToInstall)) vp->AddPart(slot, partToInstall, childSlots);
        return;
    }
    if (existing->m_partDef->m_itemDefId == partToInstall->m_itemDefId) return;
    if (checkAttachments) {
        for (u32 i = 0; i < existing->ChildSlots(); ++i) {
            const VehiclePart* child = existing->Child(i);
            if (child && !child->m_partDef->CanBeParentedTo(partToInstall)) {
                LosingAttachmentsError(partToInstall);
                return;
            }
        }
    }
    if (!HasSpare(*vp, *partToInstall)) return;
    // A local owner holds the new part because the slot is still taken. If AddPart fails, nothing
    // on the vehicle has changed yet.
    Owner<VehiclePart> replacement;
    if (!vp->AddPart(replacement, partToInstall, childSlots)) return;
    for (u32 i = 0; i < existing->ChildSlots(); ++i) {
        VehiclePart* child = existing->Child(i);
        if (!child) continue;
        // Children keep their index. For a child at i = 0, a replacement with one slot passes 0 <
        // 1 and takes it if compatible; with no slots, 0 < 0 fails and the child is uninstalled.
        if (i < replacement->ChildSlots() && child->m_partDef->CanBeParentedTo(partToInstall)) {
            existing->m_children[i] = nullptr;
            replacement->m_children[i] = child;
        } else {
            // The child is looked up by way of the vehicle, so this has to run while the old part
            // is still fitted.
            UninstallPart(m_vehicle, child->m_partDef);
        }
    }
    // This should empty the slot, which is checked below. Do not use existing after this call, as
    // the part may have been deleted.
    m_vehicle = UninstallPart(m_vehicle, existing->m_partDef);
    VehiclePart* fitted = replacement.Get();
    replacement = nullptr;
    if (!tqVerifyMsg(!slot, "p == 0")) {
        // The old part is still in the slot: give the new one back instead of losing it.
        vp->RemoveChildren(fitted);
        vp->AddToSpareParts(*fitted);
        delete fitted;
        return;
    }
    slot = fitted;
}

// Returns the vehicle that remains: null once its chassis was removed, otherwise the pointer
// passed in. A part comes off only if its place holds the same item id; a mismatch changes
// nothing.
VehiclePart* VehicleEditorMenu::UninstallPart(VehiclePart* vehicle, const VehiclePartDef* partToUninstall) {
    VehicleParts* vp = m_context.parts;
    if (!tqVerifyMsg(vp, "vp") || !tqVerifyMsg(partToUninstall, "partToUninstall")) return vehicle;
    if (!vehicle || !HasChassisSlots(*vehicle)) return vehicle;
    const VehiclePartDef& part = *partToUninstall;
    if (IsCornerPart(part)) {
        if (part.m_cornerPartId == CarConfig::SwingarmHinge) {
            Owner<VehiclePart>& slot = vehicle->m_children[kFirstCorner];
            if (slot && slot->m_partDef->m_itemDefId == part.m_itemDefId) ReturnSlotToSpares(*vp, slot);
            return vehicle;
        }
        const auto above = CarConfig::CornerPartModel(part.m_cornerPartId - 1);
        VehiclePart* parent = vp->FindCornerPartOn(vehicle, above, 0);
        if (!parent || !tqVerifyMsg(0 < parent->ChildSlots(), "0 < parentVehiclePart->m_children.size()"))
            return vehicle;
        const VehiclePart* child = parent->Child(0);
        if (child && child->m_partDef->m_itemDefId == part.m_itemDefId) {
            tqAssertMsg(child->m_partDef->m_cornerPartId == part.m_cornerPartId,
                        "child->m_partDef->m_cornerPartId == cornerPartId");
            vp->RemoveChildren(parent);
        }
        return vehicle;
    }
    if (part.m_bodyPartId == CarConfig::Chassis) {
        if (vehicle->m_partDef->m_itemDefId != part.m_itemDefId) return vehicle;
        vp->RemoveVehicle(vehicle);
        return nullptr;
    }
    if (part.m_bodyPartId < CarConfig::BodyPartModel_NumOf) {
        Owner<VehiclePart>& slot = vehicle->m_children[part.m_bodyPartId];
        if (slot && slot->m_partDef->m_itemDefId == part.m_itemDefId) ReturnSlotToSpares(*vp, slot);
    }
    return vehicle;
}

// Takes the part from another named vehicle that has it, choosing the one with the fewest
// descendants. The strict comparison keeps the earlier one at a tie: counts of 9, 6 and 6 pick the
// second. Callers must know that a match exists, as finding none trips the check.
VehiclePart* VehicleEditorMenu::UninstallPartFromOther(const VehiclePartDef* partDef) {
    VehicleParts* vp = m_context.parts;
    if (!tqVerifyMsg(vp, "vp") || !tqVerifyMsg(partDef, "partDef")) return nullptr;
    VehiclePart* best = nullptr;
    u32 bestCount = 0;
    if (const VehicleParts::VehicleList* vehicles = vp->Vehicles()) {
        for (VehiclePart* vehicle : *vehicles) {
            if (vehicle->m_name.empty() || vehicle == m_vehicle || !HasVehicleGotPart(*vp, vehicle, partDef)) continue;
            const u32 count = vehicle->CountDescendants();
            if (!best || count < bestCount) {
                best = vehicle;
                bestCount = count;
            }
        }
    }
    if (!tqVerifyMsg(best, "bestChassis")) return nullptr;
    UninstallPart(best, partDef);
    return best;
}

// Asks instead of installing: the part is kept in m_pendingInstallPart for the answer, and the
// vehicle is still unchanged at this point.
void VehicleEditorMenu::LosingAttachmentsError(const VehiclePartDef* partToInstall) {
    VehicleParts* vp = m_context.parts;
    if (!tqVerifyMsg(vp, "vp") || !tqVerifyMsg(partToInstall, "partToInstall")) return;
    char text[kMessageSize];
    snprintf(text, sizeof text,
             "Are you sure you want to install this %s? This will uninstall parts that cannot be attached to it.",
             SlotName(*vp, *partToInstall));
    SetMessage(ConfirmInstall, text);
    m_pendingInstallPart = partToInstall;
}

void VehicleEditorMenu::ParentTypeError(const VehiclePartDef* partToInstall, const VehiclePartDef* parent) {
    VehicleParts* vp = m_context.parts;
    if (!tqVerifyMsg(vp, "vp") || !tqVerifyMsg(partToInstall, "partToInstall") || !tqVerifyMsg(parent, "parent"))
        return;
    char text[kMessageSize];
    snprintf(text, sizeof text, "You can only attached a %s to a %s %s.",
             partToInstall->m_nameEnglish ? partToInstall->m_nameEnglish : "",
             partToInstall->m_parentTypesText ? partToInstall->m_parentTypesText : "", SlotName(*vp, *parent));
    SetMessage(ErrorMessage, text);
}

void VehicleEditorMenu::MissingParentError(const VehiclePartDef* partToInstall) {
    VehicleParts* vp = m_context.parts;
    if (!tqVerifyMsg(vp, "vp") || !tqVerifyMsg(partToInstall, "partToInstall")) return;
    const VehiclePartDef& part = *partToInstall;
    const char* parentName = vp->GetBodyPartName(CarConfig::Chassis);
    // Body parts and hinges name the chassis as missing. Further down the chain it is the part
    // with the next lower id, even when there is no vehicle at all.
    if (IsCornerPart(part) && part.m_cornerPartId > CarConfig::SwingarmHinge)
        parentName = vp->GetCornerPartName(part.m_cornerPartId - 1);
    char text[kMessageSize];
    snprintf(text, sizeof text, "You need to install a %s before you can install a %s.", parentName ? parentName : "",
             SlotName(*vp, part));
    SetMessage(ErrorMessage, text);
}

void VehicleEditorMenu::ActivatePartGrid() {
    VehicleParts* vp = m_context.parts;
    if (!tqVerifyMsg(vp, "vp")) return;
    const auto* partIds = static_cast<const ArrayData<rde::string>*>(m_stackedMenu->GetSelectedData());
    if (!tqVerifyMsg(partIds, "partIds") || !tqVerifyMsg(0 < partIds->Length(), "0 < partIds->Size()")) return;

    // The filter text has two uses. "Available" asks for fitting parts of any series; an empty
    // text or "ALL" also sets no series; anything else is taken as a series name.
    const char* filter = CurrentFilter();
    const bool onlyFitting = std::strcmp(filter, "Available") == 0;
    const char* series = onlyFitting || !filter[0] || std::strcmp(filter, "ALL") == 0 ? nullptr : filter;

    rde::vector<const char*> ids;
    // These pointers refer to the page's own strings, and the view below to this vector's buffer,
    // so the view is made after the last push_back.
    for (u32 i = 0; i < partIds->Length(); ++i) ids.push_back((*partIds)[i].c_str());
    const ArrayView<const char* const> slots(ids.data(), u32(ids.size()));

    rde::vector<SparePart> spares;
    vp->GetSpareParts(m_vehicle, slots, spares, series, onlyFitting);
    rde::vector<FittedPart> installed;
    // Both ids start at their "none" value, so after FindPartID the code can tell a corner slot
    // from a body slot.
    for (const char* id : ids) {
        CarConfig::BodyPartModel body = CarConfig::BodyPartModel_NumOf;
        CarConfig::CornerPartModel corner = CarConfig::CornerPartModel_NumOf;
        if (!m_vehicle || !vp->FindPartID(id, &body, &corner)) continue;
        const VehiclePart* part = nullptr;
        if (corner != CarConfig::CornerPartModel_NumOf)
            part = vp->FindCornerPartOn(m_vehicle, corner, 0);
        else if (body >= CarConfig::Wings && body < CarConfig::BodyPartModel_NumOf)
            part = vp->FindBodyPartOn(m_vehicle, body);
        if (part && SeriesPasses(*part->m_partDef, series)) installed.push_back(FittedPart{part->m_partDef, part->m_acquired});
    }
    rde::vector<FittedPart> used;
    // Runs once the other two lists are complete, as both are passed in. With "Available" the used
    // list stays empty.
    if (!onlyFitting) vp->GetUsedParts(m_vehicle, installed, spares, slots, used, series);
    m_partGrid->SetParts(spares, installed, used, CurrentSort());
}

}  // namespace tavik
