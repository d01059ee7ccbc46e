// The part-tree edits and look-ups that the vehicle editor and the menus use.
#include <cstring>

#include "tavik/core/assert.h"
#include "vehicle/vehicle_part_queries.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {

namespace {
// A null series means no filter. With a filter, a definition that has no series of its own does
// not match.
bool PartEditSeriesMatches(const VehiclePartDef& def, const char* series) {
    return !series || (def.m_series && strcmp(def.m_series, series) == 0);
}

// Works on rows of fitted or spare parts, as both carry m_partDef. Definitions are compared by
// address, not by item id.
template <class Row>
bool PartEditListsDef(const rde::vector<Row>& rows, const VehiclePartDef* def) {
    for (const Row& row : rows)
        if (row.m_partDef == def) return true;
    return false;
}

// The entry that holds spare copies of that item definition, or end.
VehicleParts::SpareList::iterator PartEditFindSpare(VehicleParts::SpareList& spares, u32 itemDefId) {
    for (auto it = spares.begin(); it != spares.end(); ++it)
        if ((*it)->m_partDef->m_itemDefId == itemDefId) return it;
    return spares.end();
}

// Drops the entry's last id, and the entry with its last id.
void PartEditTakeSpareId(VehicleParts::SpareList& spares, VehicleParts::SpareList::iterator entry) {
    // Ids leave from the back, which is the one AddPart reads before calling this. Once this
    // returns, the entry may be deleted and the iterator must not be used again.
    SparePart* spare = *entry;
    if (spare->m_instances.size() > 1) {
        spare->m_instances.pop_back();
        return;
    }
    // The pointer was saved above because erasing makes the iterator unusable. The list holds
    // plain pointers, so the entry is deleted by hand.
    spares.erase(entry);
    delete spare;
}

// The body slots that must be filled before a race. Other slots, such as the wings, may stay
// empty.
constexpr CarConfig::BodyPartModel kRaceRequiredSlots[] = {
    CarConfig::BodyBottom, CarConfig::BodyTop,  CarConfig::BodyInt,      CarConfig::BodyGlass,
    CarConfig::EngInner,   CarConfig::EngOuter, CarConfig::EngConnector, CarConfig::CapFront,
    CarConfig::CapMid,     CarConfig::CapBack,  CarConfig::CapConnector,
};
}  // namespace

// Searches the whole subtree depth first. The part's own definition is not tested, only those
// below it.
bool VehiclePart::ContainsPartDef(u32 itemDefId) const {
    for (u32 i = 0; i < m_childSlots; ++i) {
        const VehiclePart* child = m_children[i].Get();
        if (child && (child->m_partDef->m_itemDefId == itemDefId || child->ContainsPartDef(itemDefId))) return true;
    }
    return false;
}

u32 VehiclePart::CountDescendants() const {
    u32 count = 0;
    // Each child counts as 1 plus its own subtree, and the part itself is left out. A chassis with
    // a single chain of hinge, swingarm and hub gives 3.
    for (u32 i = 0; i < m_childSlots; ++i)
        if (const VehiclePart* child = m_children[i].Get()) count += 1 + child->CountDescendants();
    return count;
}

// Uses up one spare id of the chassis kind and returns a chassis that is already in the vehicle
// list. An empty name marks it as shelved, so the caller has to name it; until then a further call
// could return the same one. RemoveVehicle is the reverse.
VehiclePart* VehicleParts::AddVehicle(const VehiclePartDef* chassisPartDef) {
    if (!tqVerifyMsg(chassisPartDef, "chassisPartDef")) return nullptr;
    const u32 itemDefId = chassisPartDef->m_itemDefId;
    bool found = false;
    if (tqVerifyMsg(m_spareParts, "m_spareParts")) {
        auto entry = PartEditFindSpare(*m_spareParts, itemDefId);
        if (entry != m_spareParts->end()) {
            found = true;
            PartEditTakeSpareId(*m_spareParts, entry);
        }
    }
    tqAssertMsg(found, "found");
    // Any shelved chassis of the kind serves: the save writes every chassis
    // as a vehicle, whichever id left the spare list.
    if (m_vehicles) {
        for (VehiclePart* chassis : *m_vehicles)
            if (chassis->m_partDef->m_itemDefId == itemDefId && chassis->m_name.empty()) return chassis;
    }
    tqAssertMsg(false, "0");
    return nullptr;
}

// Moves one spare copy into an empty slot. On any refusal both the slot and the spare list are
// unchanged. On success the slot holds the new part, which RemoveChildren later deletes.
VehiclePart* VehicleParts::AddPart(Owner<VehiclePart>& slot, const VehiclePartDef* partToInstall, u32 childSlots) {
    if (!tqVerifyMsg(partToInstall, "partToInstall")) return nullptr;
    // Fitting over a part would drop its subtree from the next save, and a
    // part without a spare copy is not owned: either way nothing is fitted.
    if (!tqVerifyMsg(!slot, "p == 0")) return nullptr;
    SpareList* spares = m_spareParts.Get();
    // Without a spare list the entry is null. The next test checks that first, because
    // spares->end() cannot be asked of a null list.
    auto entry = spares ? PartEditFindSpare(*spares, partToInstall->m_itemDefId) : nullptr;
    if (!tqVerifyMsg(entry && entry != spares->end(), "found")) return nullptr;
    const ItemInstanceId id = (*entry)->m_instances.back();
    // The part is built before the spare id is taken, because taking the last id deletes the entry
    // that the id and m_acquired are read from.
    auto* part = new VehiclePart(*partToInstall, id, childSlots, (*entry)->m_acquired);
    PartEditTakeSpareId(*spares, entry);
    slot = part;
    return part;
}

// Empties the tree from the leaves up: a wheel chain goes back to the spares tyre first and hinge
// last. The parent itself stays where it is, which lets RemoveVehicle keep the chassis.
void VehicleParts::RemoveChildren(VehiclePart* parent) {
    if (!tqVerifyMsg(parent, "parent")) return;
    for (u32 i = 0; i < parent->ChildSlots(); ++i) {
        VehiclePart* child = parent->m_children[i].Get();
        if (!child) continue;
        RemoveChildren(child);
        // The child is recorded as a spare while it still exists. Its slot is cleared before the
        // delete, so the tree never points at a freed part.
        AddToSpareParts(*child);
        parent->m_children[i] = nullptr;
        delete child;
    }
}

void VehicleParts::RemoveVehicle(VehiclePart* chassis) {
    bool listed = false;
    // The pointer is looked up in the list before anything is read through it, so a null or
    // unlisted chassis is refused without being touched.
    if (m_vehicles)
        for (const VehiclePart* vehicle : *m_vehicles) listed = listed || vehicle == chassis;
    if (!tqVerifyMsg(listed, "0")) return;
    RemoveChildren(chassis);
    // The chassis is neither deleted nor taken off the list. Clearing its name shelves it, and
    // that is what AddVehicle looks for.
    chassis->m_name = rde::string();
    AddToSpareParts(*chassis);
}

// Body part ids double as child indexes of the chassis, which is why ids below Wings are refused.
// The chassis has no slot in itself, so asking for it returns the root.
VehiclePart* VehicleParts::FindBodyPartOn(VehiclePart* chassis, CarConfig::BodyPartModel bodyPartId) const {
    if (!tqVerifyMsg(bodyPartId >= CarConfig::Wings && bodyPartId < CarConfig::BodyPartModel_NumOf,
                     "CarConfig::BodyPartModel_NumOf != bodyPartId && CarConfig::Wings <= bodyPartId"))
        return nullptr;
    if (!chassis) return nullptr;
    if (bodyPartId == CarConfig::Chassis) return chassis;
    return chassis->Child(static_cast<u32>(bodyPartId));
}

VehiclePart* VehicleParts::FindCornerPartOn(const VehiclePart* chassis, CarConfig::CornerPartModel cornerPartId,
                                            u32 cornerIdx) const {
    // Both arguments are checked before the function leaves, so a call with two bad values reports
    // both.
    const bool position =
        tqVerifyMsg(cornerPartId >= CarConfig::SwingarmHinge && cornerPartId < CarConfig::CornerPartModel_NumOf,
                    "CarConfig::CornerPartModel_NumOf != cornerPartId");
    const bool corner = tqVerifyMsg(cornerIdx < 4, "4 > cornerIdx");
    if (!position || !corner || !chassis) return nullptr;
    if (!tqVerifyMsg(chassis->ChildSlots() == kChassisSlots,
                     "vehicle->m_children.size() == CarConfig::BodyPartModel_NumOf + 4"))
        return nullptr;
    // The chain is trusted to run hinge, swingarm, hub, rim, tyre.
    VehiclePart* node = chassis->Child(CarConfig::BodyPartModel_NumOf + cornerIdx);
    // The corner slots follow the body slots, and the part id is the number of steps down from the
    // hinge. Id 0 is the hinge itself and id 2 takes two steps, to the hub. A gap in the chain
    // ends the walk with null.
    for (s32 step = 0; node && step < cornerPartId; ++step) node = node->Child(0);
    return node;
}

// Collects parts fitted to other vehicles that could fill the given slots. Rows are appended to
// out, and slot texts that FindPartID does not know are skipped.
void VehicleParts::GetUsedParts(const VehiclePart* vehicle, const rde::vector<FittedPart>& fitted,
                                const rde::vector<SparePart>& spare, ArrayView<const char* const> slots,
                                rde::vector<FittedPart>& out, const char* series) const {
    if (!m_vehicles) return;
    for (const char* text : slots) {
        CarConfig::BodyPartModel body;
        CarConfig::CornerPartModel corner;
        if (!FindPartID(text, &body, &corner)) continue;
        for (VehiclePart* other : *m_vehicles) {
            // Vehicles are told apart by chassis definition, so each one built on the same chassis
            // kind as vehicle is passed over.
            if (vehicle && other->m_partDef == vehicle->m_partDef) continue;
            // FindPartID sets either a corner id or a body id. Corner 0 stands for all four wheels
            // here.
            const VehiclePart* part = corner != CarConfig::CornerPartModel_NumOf ? FindCornerPartOn(other, corner, 0)
                                                                                 : FindBodyPartOn(other, body);
            if (!part || !tqVerifyMsg(part->m_partDef, "partDef")) continue;
            const VehiclePartDef* def = part->m_partDef;
            if (!PartEditSeriesMatches(*def, series)) continue;
            // out is checked too, so a definition fitted to several vehicles, or already listed by
            // the caller, appears once.
            if (PartEditListsDef(out, def) || PartEditListsDef(fitted, def) || PartEditListsDef(spare, def)) continue;
            out.push_back(FittedPart{def, part->m_acquired});
        }
    }
}

// Appends copies of the spare entries that belong in the given slots. With checkParent off,
// compatibility is ignored and vehicle may be null. Nothing filters duplicates, so naming a slot
// twice lists its parts twice.
void VehicleParts::GetSpareParts(const VehiclePart* vehicle, ArrayView<const char* const> slots,
                                 rde::vector<SparePart>& out, const char* series, bool checkParent) const {
    if (!m_spareParts) return;
    for (const char* text : slots) {
        CarConfig::BodyPartModel body;
        CarConfig::CornerPartModel corner;
        if (!FindPartID(text, &body, &corner)) continue;
        if (corner != CarConfig::CornerPartModel_NumOf) {
            // A corner part fits only once every wheel corner has its parent.
            const VehiclePart* parent = vehicle;
            if (checkParent) {
                if (corner > CarConfig::SwingarmHinge) {
                    // Corner ids follow the chain, so the parent's position is one lower: a hub
                    // (2) needs a swingarm (1). A null vehicle finds no parent at any corner, so
                    // the slot is skipped.
                    const auto above = static_cast<CarConfig::CornerPartModel>(corner - 1);
                    bool everyCorner = true;
                    for (u32 k = 0; k < 4 && everyCorner; ++k) everyCorner = FindCornerPartOn(vehicle, above, k);
                    if (!everyCorner) continue;
                    // All four corners must have a parent, but only the one at corner 0 decides
                    // which spares are compatible.
                    parent = FindCornerPartOn(vehicle, above, 0);
                } else if (!vehicle) {
                    // A hinge hangs directly on the chassis, so its parent is the vehicle itself
                    // and one has to be given.
                    continue;
                }
            }
            for (const SparePart* entry : *m_spareParts) {
                if (entry->m_partDef->m_cornerPartId != corner) continue;
                if (checkParent && (!tqVerifyMsg(parent, corner > CarConfig::SwingarmHinge ? "parent" : "vehicle") ||
                                    !entry->m_partDef->CanBeParentedTo(parent->m_partDef)))
                    continue;
                if (!PartEditSeriesMatches(*entry->m_partDef, series)) continue;
                out.push_back(*entry);
            }
            continue;
        }
        // A body part needs a vehicle to be matched against, while spare chassis can be listed
        // without one.
        if (checkParent && body != CarConfig::Chassis && !vehicle) continue;
        for (const SparePart* entry : *m_spareParts) {
            if (entry->m_partDef->m_bodyPartId != body) continue;
            // Spare chassis are the roots: nothing to fit them to.
            if (checkParent && body != CarConfig::Chassis &&
                (!tqVerifyMsg(vehicle, "vehicle") || !entry->m_partDef->CanBeParentedTo(vehicle->m_partDef)))
                continue;
            if (!PartEditSeriesMatches(*entry->m_partDef, series)) continue;
            out.push_back(*entry);
        }
    }
}

// The chassis must be in the list. The 0 after the assertion is also the index of the first
// vehicle, so the result alone does not tell a miss.
u32 VehicleParts::GetChassisIdx(const VehiclePart* chassis) const {
    if (m_vehicles) {
        for (u32 i = 0; i < m_vehicles->size(); ++i)
            if ((*m_vehicles)[i] == chassis) return i;
    }
    tqAssertMsg(false, "0");
    return 0;
}

// index is written only when a chassis is found. Shelved chassis have an empty name and are passed
// over, so an empty name finds nothing.
VehiclePart* VehicleParts::GetChassis(const char* name, u32& index) const {
    tqAssertMsg(m_vehicles || !m_inventory->IsPlatformAvailable(), "m_vehicles || !m_inventory->IsPlatformAvailable()");
    if (!m_vehicles || !tqVerifyMsg(name, "name")) return nullptr;
    const size_t length = strlen(name);
    for (u32 i = 0; i < m_vehicles->size(); ++i) {
        VehiclePart* chassis = (*m_vehicles)[i];
        const rde::string& own = chassis->m_name;
        // The lengths are compared first so that memcmp stays inside both strings. The match is
        // exact, including case.
        if (own.empty() || own.length() != length || memcmp(own.c_str(), name, length) != 0) continue;
        index = i;
        return chassis;
    }
    return nullptr;
}

VehiclePart* VehicleParts::GetChassis(u32 idx) const {
    if (!tqVerifyMsg(m_vehicles, "m_vehicles")) return nullptr;
    if (!tqVerifyMsg(idx < m_vehicles->size(), "idx < m_vehicles->size()")) return nullptr;
    return (*m_vehicles)[idx];
}

bool VehicleParts::IsVehicleReadyToRace(const VehiclePart* chassis) const {
    if (!tqVerifyMsg(chassis, "chassis")) return false;
    // Corner 0 sits at index BodyPartModel_NumOf, so the chassis needs more slots than that before
    // the last line can ask for it.
    if (!tqVerifyMsg(chassis->ChildSlots() > CarConfig::BodyPartModel_NumOf,
                     "chassis->m_children.size() > CarConfig::BodyPartModel_NumOf"))
        return false;
    for (CarConfig::BodyPartModel slot : kRaceRequiredSlots)
        if (!chassis->Child(static_cast<u32>(slot))) return false;
    // Wheel corner 0 needs its hinge; the rest of the chain may follow later.
    return chassis->Child(CarConfig::BodyPartModel_NumOf) != nullptr;
}

bool IsVehicleNameUnique(const VehicleParts& parts, const char* name) {
    if (!tqVerifyMsg(name && 0 < strlen(name), "name && 0 < strlen(name)")) return false;
    const VehicleParts::VehicleList* vehicles = parts.Vehicles();
    // Without a vehicle list there is nothing to clash with, so the name counts as unique. Shelved
    // chassis cannot clash either, because the name checked is never empty.
    if (!vehicles) return true;
    const size_t length = strlen(name);
    for (const VehiclePart* chassis : *vehicles) {
        const rde::string& own = chassis->m_name;
        if (own.length() == length && memcmp(own.c_str(), name, length) == 0) return false;
    }
    return true;
}

// Looks only in the slot that the definition belongs to. A definition with neither a body nor a
// corner position leaves part null and gives false.
bool HasVehicleGotPart(const VehicleParts& parts, const VehiclePart* vehicle, const VehiclePartDef* partDef) {
    if (!tqVerifyMsg(vehicle, "vehicle") || !tqVerifyMsg(partDef, "partDef")) return false;
    const VehiclePart* part = nullptr;
    if (partDef->m_bodyPartId != CarConfig::BodyPartModel_NumOf) {
        // Exterior and Interior have no slot of their own on a chassis.
        if (partDef->m_bodyPartId >= CarConfig::Wings)
            part = parts.FindBodyPartOn(const_cast<VehiclePart*>(vehicle), partDef->m_bodyPartId);
    } else if (partDef->m_cornerPartId != CarConfig::CornerPartModel_NumOf) {
        // Only corner 0 is examined, so a part fitted to another wheel alone does not count.
        part = parts.FindCornerPartOn(vehicle, partDef->m_cornerPartId, 0);
    }
    return part && part->m_partDef == partDef;
}

}  // namespace tavik
