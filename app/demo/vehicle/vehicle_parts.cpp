/*
 * Turns the inventory's flat list of owned part instances into one tree per chassis plus a list of
 * spares, and flattens both again for saving. The catalogue has to be parsed first, since nodes
 * and spare records point at its definitions. LoadVehicles then finds the chassis, hangs parts on
 * them by parent id, and counts as spare what no tree took up. CollectPartProperties walks the
 * same trees and writes the parent ids back. The two lists are owned here and are dropped together
 * by ClearVehicles.
 */
#include "vehicle/vehicle_parts.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/core/log.h"
#include "tavik/core/service_life.h"
#include "tavik/core/string.h"
#include "vehicle/vehicle_parts_window.h"

namespace tavik {

VehicleParts::VehicleParts(Scope& scope, AssetScope& assets, Inventory& inventory) : m_inventory(&inventory) {
    internal::ReportServiceLife("VehicleParts", this, true);
    m_window = scope.New<ImGuiVehiclePartsWindow>(*this);
    m_file = m_factory.LoadNamed(assets, AssetName(kCatalogueName));
}

VehicleParts::~VehicleParts() {
    ClearVehicles();
    internal::ReportServiceLife("VehicleParts", this, false);
}

void VehicleParts::OnLoaded(Scope& scope, void* data) {
    if (!tqVerifyMsg(data, "data")) return;
    // The first parse decodes the bytes in place, failed or not.
    if (m_fileParsed) return;
    m_fileParsed = true;
    LoadPartDefs(scope, static_cast<char*>(data));
}

void VehicleParts::LoadPartDefs(Scope& scope, char* text) {
    // An empty result keeps the catalogue as it was. A new one does not retarget existing nodes
    // and spare records: they still point at the old definitions, which must stay alive until
    // those lists are cleared.
    if (const ArrayView<VehiclePartDef> defs = ReadPartCatalogue(scope, text); !defs.Empty()) m_partDefs = defs;
}

bool VehicleParts::FindPartID(const char* part, CarConfig::BodyPartModel* body,
                              CarConfig::CornerPartModel* corner) const {
    return FindPartSlot(part, body, corner);
}

const char* VehicleParts::GetBodyPartName(s32 slot) const { return BodyPartSlotName(slot); }

const char* VehicleParts::GetCornerPartName(s32 position) const { return CornerPartSlotName(position); }

const VehiclePartDef* VehicleParts::GetPartDef(u32 itemDefId) const {
    for (const VehiclePartDef& def : m_partDefs)
        if (def.m_itemDefId == itemDefId) return &def;
    return nullptr;
}

VehiclePart::VehiclePart(const VehiclePartDef& def, const ItemInstanceId& id, u32 childSlots,
                         const rde::string& acquired)
    : m_partDef(&def), m_id(id), m_acquired(acquired), m_childSlots(childSlots) {
    // A part without child slots keeps a null array; Child() checks the slot against the count
    // first, so it returns null there instead of indexing.
    if (childSlots) m_children = new Owner<VehiclePart>[childSlots];
}

VehiclePart::~VehiclePart() { delete[] m_children; }

// Appends without clearing out, so LoadVehicles can gather the ids of all vehicles in one list.
void VehiclePart::CollectDescendantIds(rde::vector<ItemInstanceId>& out) const {
    for (u32 i = 0; i < m_childSlots; ++i) {
        if (const VehiclePart* child = m_children[i].Get()) {
            out.push_back(child->m_id);
            child->CollectDescendantIds(out);
        }
    }
}

void DestroyPartTree(VehiclePart* node) {
    for (u32 i = 0; i < node->ChildSlots(); ++i) {
        if (VehiclePart* child = node->m_children[i].Get()) {
            // Emptied before the child is deleted, so node's slot array never refers to a freed
            // part when its own destructor releases it.
            node->m_children[i] = nullptr;
            DestroyPartTree(child);
        }
    }
    delete node;
}

namespace {

// An all-zero parent means "not fitted", so nothing is the child of a zero id.
bool IsChildOf(const PartInstance& part, const ItemInstanceId& parent) {
    return !parent.IsNone() && part.parentId == parent;
}

bool IsBodySlotOnChassis(s32 slot) {
    // Chassis itself is refused: a chassis hung on another one falls through to the corner test in
    // AttachToChassis and gets no body slot.
    return slot == CarConfig::Wings || (slot > CarConfig::Chassis && slot < CarConfig::BodyPartModel_NumOf);
}

bool HoldsInstance(const rde::vector<ItemInstanceId>& ids, const ItemInstanceId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Leading blanks, a sign, then digits; clamped where an int ends.
s64 ParseSaturated(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    s64 value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Tested after each digit, so value stays far below the s64 limit however long the text
        // is. "2147483648" gives INT_MAX, "-2147483648" gives INT_MIN, and text without digits
        // gives 0.
        if (value > INT_MAX) return negative ? INT_MIN : INT_MAX;
    }
    return negative ? -value : value;
}

constexpr char kDefaultName[] = "Custom Vehicle";
constexpr u32 kDefaultNameLength = sizeof kDefaultName - 1;
constexpr s64 kMaxDefaultNumber = 99;
}  // namespace

bool VehicleParts::LoadVehicles() {
    if (!m_partDefs.Data()) {
        tqLogWarn(kVehiclePartsChannel, "Cannot load vehicles as the vehicle part defintions aren't loaded yet!");
        return false;
    }
    // Comes after the catalogue check, so a call made too early leaves the lists alone, but before
    // the inventory is asked: if that fails, both lists stay null.
    ClearVehicles();
    rde::vector<PartProperties> parts;
    if (!m_inventory->GetPartProperties(parts)) return false;

    m_vehicles = new VehicleList;
    for (const PartProperties& entry : parts) {
        if (!entry.itemDefId) continue;
        const VehiclePartDef* def = GetPartDef(entry.itemDefId);
        if (!def) {
            tqLogWarn(kVehiclePartsChannel, "Chassis part def not found! %d", static_cast<int>(entry.itemDefId));
            continue;
        }
        if (def->m_bodyPartId != CarConfig::Chassis) continue;
        for (const PartInstance& instance : entry.instances) {
            auto* chassis = new VehiclePart(*def, instance.id, kChassisSlots, entry.acquired);
            // The name is set before any part is attached because AttachToChassis prints it in its
            // error message.
            chassis->m_name = instance.name;
            chassis->m_loadout = instance.loadout;
            m_vehicles->push_back(chassis);
            for (const PartProperties& other : parts) {
                if (!other.itemDefId) continue;
                // Finds direct children only, which are body parts and swingarm hinges. Parts
                // further down a corner name the part above them as parent, and BuildCornerChain
                // looks them up in the same list.
                for (const PartInstance& part : other.instances)
                    if (IsChildOf(part, instance.id)) AttachToChassis(*chassis, other, part, parts);
            }
        }
    }

    rde::vector<ItemInstanceId> fitted;
    // Runs once all trees are complete, because a part is spare only if no vehicle holds it. A
    // part that AttachToChassis turned down is in no tree and so lands in the spare list, along
    // with anything hanging on it.
    for (const VehiclePart* vehicle : *m_vehicles) vehicle->CollectDescendantIds(fitted);

    m_spareParts = new SpareList;
    for (const PartProperties& entry : parts) {
        if (!entry.itemDefId) continue;
        const VehiclePartDef* def = GetPartDef(entry.itemDefId);
        if (!def) {
            tqLogWarn(kVehiclePartsChannel, "Vehicle part def not found! %d", static_cast<int>(entry.itemDefId));
            continue;
        }
        if (def->m_bodyPartId == CarConfig::Chassis) continue;
        rde::vector<ItemInstanceId> spare;
        for (const PartInstance& instance : entry.instances)
            if (!HoldsInstance(fitted, instance.id)) spare.push_back(instance.id);
        if (!spare.empty()) m_spareParts->push_back(new SparePart(*def, std::move(spare), entry.acquired));
    }

    // An unnamed chassis with parts gets a default name; a bare one is shelved as a spare but also
    // stays in m_vehicles. Names are given one by one, so each call sees the previous result: two
    // such chassis with no other default names become "Custom Vehicle 1" and "Custom Vehicle 2".
    for (VehiclePart* chassis : *m_vehicles) {
        if (!chassis->m_name.empty()) continue;
        bool filled = false;
        for (u32 i = 0; i < chassis->ChildSlots() && !filled; ++i) filled = chassis->Child(i) != nullptr;
        if (filled)
            chassis->m_name = MakeDefaultVehicleName();
        else
            AddToSpareParts(*chassis);
    }
    return true;
}

void VehicleParts::AttachToChassis(VehiclePart& chassis, const PartProperties& entry, const PartInstance& part,
                                   const rde::vector<PartProperties>& parts) const {
    const VehiclePartDef* def = GetPartDef(entry.itemDefId);
    if (!def) {
        tqLogError(kVehiclePartsChannel, "Child part def not found! %d", static_cast<int>(entry.itemDefId));
        return;
    }
    const s32 slot = def->m_bodyPartId;
    if (IsBodySlotOnChassis(slot)) {
        // The first part in inventory order keeps the slot; a later one is logged and not
        // attached.
        if (const VehiclePart* old = chassis.Child(static_cast<u32>(slot))) {
            tqLogError(kVehiclePartsChannel,
                       "Chassis [%s] already has part in that slot! %d old child is [%s], new child is [%s]",
                       chassis.m_name.c_str(), slot, old->m_partDef->m_nameEnglish, def->m_nameEnglish);
            return;
        }
        chassis.m_children[slot] = new VehiclePart(*def, part.id, 0, entry.acquired);
        return;
    }
    if (def->m_cornerPartId != CarConfig::SwingarmHinge) {
        tqLogError(kVehiclePartsChannel, "Part %d ilegally parented to a chassis", static_cast<int>(entry.itemDefId));
        return;
    }
    // The part record is not asked for a corner, so hinges take the first free one in inventory
    // order, from BodyPartModel_NumOf up to three slots beyond it.
    for (u32 corner = CarConfig::BodyPartModel_NumOf; corner < kChassisSlots; ++corner) {
        if (chassis.Child(corner)) continue;
        auto* hinge = new VehiclePart(*def, part.id, 1, entry.acquired);
        hinge->m_children[0] = BuildCornerChain(CarConfig::SwingarmHinge, part.id, parts);
        chassis.m_children[corner] = hinge;
        return;
    }
    tqLogError(kVehiclePartsChannel, "Chassis already has four swingarm hinges");
}

// Each call takes the first instance that hangs on parentId and sits exactly one position further
// out, then recurses with that instance as parent. Siblings after the first match are left out. A
// missing position ends the chain, even if parts further out are owned. As position rises with
// every call, the recursion stops at CornerPartModel_NumOf even when parent ids form a loop.
VehiclePart* VehicleParts::BuildCornerChain(s32 level, const ItemInstanceId& parentId,
                                            const rde::vector<PartProperties>& parts) const {
    const s32 position = level + 1;
    for (const PartProperties& entry : parts) {
        for (const PartInstance& part : entry.instances) {
            if (!IsChildOf(part, parentId)) continue;
            const VehiclePartDef* def = GetPartDef(entry.itemDefId);
            if (!def) {
                tqLogError(kVehiclePartsChannel, "Child part def not found! %d", static_cast<int>(entry.itemDefId));
                continue;
            }
            // Corner positions only: a body part's position is NumOf.
            if (def->m_cornerPartId != position || position >= CarConfig::CornerPartModel_NumOf) continue;
            auto* node = new VehiclePart(*def, part.id, 1, entry.acquired);
            node->m_children[0] = BuildCornerChain(position, part.id, parts);
            return node;
        }
    }
    return nullptr;
}

void VehicleParts::ClearVehicles() {
    if (VehicleList* vehicles = m_vehicles.Get()) {
        // Detached before deletion, so the member never points at a list being freed. Node
        // pointers obtained earlier dangle from here on.
        m_vehicles = nullptr;
        for (VehiclePart* vehicle : *vehicles) DestroyPartTree(vehicle);
        delete vehicles;
    }
    if (SpareList* spares = m_spareParts.Get()) {
        m_spareParts = nullptr;
        for (SparePart* spare : *spares) delete spare;
        delete spares;
    }
}

// Copies only the definition, id and acquired text; the node is neither unlinked nor freed. Copies
// of one definition share a record, which keeps the acquired text of the first.
void VehicleParts::AddToSpareParts(const VehiclePart& part) {
    if (!m_spareParts) m_spareParts = new SpareList;
    for (SparePart* spare : *m_spareParts) {
        if (spare->m_partDef->m_itemDefId == part.m_partDef->m_itemDefId) {
            spare->m_instances.push_back(part.m_id);
            return;
        }
    }
    auto* spare = new SparePart(*part.m_partDef, rde::vector<ItemInstanceId>(), part.m_acquired);
    spare->m_instances.push_back(part.m_id);
    m_spareParts->push_back(spare);
}

rde::string VehicleParts::MakeDefaultVehicleName() const {
    s64 highest = 0;
    if (m_vehicles) {
        for (const VehiclePart* vehicle : *m_vehicles) {
            const rde::string& name = vehicle->m_name;
            // Asks for at least two characters after the prefix, a blank and a digit: "Custom
            // Vehicle" alone is skipped, "Custom Vehicle 7" counts as 7.
            if (name.length() < kDefaultNameLength + 2 || strncmp(name.c_str(), kDefaultName, kDefaultNameLength) != 0)
                continue;
            highest = std::max(highest, ParseSaturated(name.c_str() + kDefaultNameLength));
        }
    }
    char text[sizeof kDefaultName + 4];
    // One above the highest number in use, not the first gap: 1 and 4 give 5. The cap at 99 keeps
    // the text at 17 characters plus the terminator, within the 19 bytes of the buffer.
    snprintf(text, sizeof text, "%s %d", kDefaultName, static_cast<int>(std::min(highest + 1, kMaxDefaultNumber)));
    return rde::string(text);
}

// The result points into list, so appending another definition may invalidate it.
PartProperties* AddToItemParents(rde::vector<PartProperties>& list, u32 itemDefId, const PartInstance& data) {
    PartProperties* entry = &PartPropertiesOf(list, itemDefId);
    // Ids come from the inventory: one owned twice is saved once.
    for (const PartInstance& saved : entry->instances) {
        if (saved.id == data.id) {
            tqLogError(kVehiclePartsChannel,
                       "Part instance listed twice for item definition %u; the second is not saved", itemDefId);
            return entry;
        }
    }
    entry->instances.push_back(data);
    return entry;
}

// Writes the links that LoadVehicles follows: every child carries its parent's instance id, while
// a root passes null and leaves parentId at its default.
void AddPartTreeToItemParents(rde::vector<PartProperties>& list, const VehiclePart& node, const VehiclePart* parent) {
    PartInstance data;
    data.id = node.m_id;
    if (parent) data.parentId = parent->m_id;
    data.name = node.m_name;
    data.loadout = node.m_loadout;
    AddToItemParents(list, node.m_partDef->m_itemDefId, data);
    for (u32 i = 0; i < node.ChildSlots(); ++i)
        if (const VehiclePart* child = node.Child(i)) AddPartTreeToItemParents(list, *child, &node);
}

void VehicleParts::CollectPartProperties(rde::vector<PartProperties>& out) const {
    // Vehicles go first: if an id were also in the spare list, AddToItemParents would keep the
    // record that has the parent.
    if (m_vehicles)
        for (const VehiclePart* vehicle : *m_vehicles) AddPartTreeToItemParents(out, *vehicle, nullptr);
    if (!m_spareParts) return;
    // Spare chassis are vehicles on the shelf, written with the vehicles.
    for (const SparePart* spare : *m_spareParts) {
        if (spare->m_partDef->m_bodyPartId == CarConfig::Chassis) continue;
        for (const ItemInstanceId& id : spare->m_instances) {
            PartInstance data;
            data.id = id;
            AddToItemParents(out, spare->m_partDef->m_itemDefId, data);
        }
    }
}

}  // namespace tavik
