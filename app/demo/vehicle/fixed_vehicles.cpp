/*
 * Turns the inventory's fixed-vehicle records into a list of part trees for menus and a developer
 * window. Load drops the old list, fetches the records, matches their part ids against the
 * catalogue and hangs body parts and one wheel corner's chain under a chassis node. The list owns
 * these trees until Clear, which Load and the destructor both run, so a pointer handed out by a
 * lookup dies with the next Load. Without a list the lookups answer null.
 */
#include "vehicle/fixed_vehicles.h"

#include <imgui.h>

#include <cstring>

#include "vehicle/vehicle_part_tree_gui.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/service_life.h"
#include "vehicle/vehicle_parts.h"
#include "vehicle/vehicle_parts_window.h"

namespace tavik {

namespace {

constexpr u32 kFixedVehiclesCornerSlot = CarConfig::BodyPartModel_NumOf;  // wheel corner 0

// Stores the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
void FixedVehiclesPutU32(u8* at, u32 value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<u8>(value >> (8 * i));
}

}  // namespace

FixedVehicles::FixedVehicles(Scope& scope, AssetScope&, Inventory& inventory) : m_inventory(&inventory) {
    internal::ReportServiceLife("FixedVehicles", this, true);
    // The window comes from the scope, so the destructor does not delete it.
    m_window = scope.New<ImGuiFixedVehiclesWindow>(*this);
}

FixedVehicles::~FixedVehicles() {
    Clear();
    internal::ReportServiceLife("FixedVehicles", this, false);
}

// Bytes 0 to 3 hold the definition id, 4 to 7 the slot and 8 to 11 the place. Equal arguments give
// equal ids, so two vehicles with the same chassis definition share a chassis id.
ItemInstanceId FixedVehicles::MakeId(u32 itemDefId, u32 slot, u32 place) {
    ItemInstanceId id;
    FixedVehiclesPutU32(id.bytes, itemDefId);
    FixedVehiclesPutU32(id.bytes + 4, slot);
    FixedVehiclesPutU32(id.bytes + 8, place);
    return id;
}

const VehiclePartDef* FixedVehicles::FindBodyPartDef(const VehicleParts* vp, s32 slot,
                                                     const FixedVehicleProperties& r) {
    if (!vp) return nullptr;
    for (u32 id : r.parts) {
        const VehiclePartDef* def = vp->GetPartDef(id);
        if (def && def->m_bodyPartId == slot) return def;
    }
    return nullptr;
}

const VehiclePartDef* FixedVehicles::FindCornerPartDef(const VehicleParts* vp, s32 position,
                                                       const FixedVehicleProperties& r) {
    if (!vp) return nullptr;
    for (u32 id : r.parts) {
        const VehiclePartDef* def = vp->GetPartDef(id);
        if (def && def->m_cornerPartId == position) return def;
    }
    return nullptr;
}

bool FixedVehicles::Load(const VehicleParts* vp) {
    tqAssertMsg(vp, "vp");
    // Clearing before the fetch means a failed fetch leaves no list rather than the previous one.
    Clear();
    rde::vector<FixedVehicleProperties> records;
    if (!m_inventory->GetFixedVehicles(records)) return false;

    m_vehicles = new VehicleList;
    const rde::string none;
    for (const FixedVehicleProperties& r : records) {
        const VehiclePartDef* chassisDef = FindBodyPartDef(vp, CarConfig::Chassis, r);
        // A record without a known chassis adds no entry, so list and record indices can differ:
        // when the second of three records is skipped, the third gets index 1.
        if (!chassisDef) continue;
        auto* chassis = new VehiclePart(*chassisDef, MakeId(chassisDef->m_itemDefId, CarConfig::Chassis, 0),
                                        VehicleParts::kChassisSlots, none);
        chassis->m_name = r.name;
        chassis->m_loadout = r.loadout;
        for (s32 slot = CarConfig::Wings; slot < CarConfig::BodyPartModel_NumOf; ++slot) {
            // The chassis is the root and must not become its own child.
            if (slot == CarConfig::Chassis) continue;
            if (const VehiclePartDef* def = FindBodyPartDef(vp, slot, r))
                chassis->m_children[slot] =
                    new VehiclePart(*def, MakeId(def->m_itemDefId, u32(slot), u32(slot)), 0, none);
        }
        if (const VehiclePartDef* hinge = FindCornerPartDef(vp, CarConfig::SwingarmHinge, r)) {
            VehiclePart* node = new VehiclePart(
                *hinge, MakeId(hinge->m_itemDefId, kFixedVehiclesCornerSlot, kFixedVehiclesCornerSlot), 1, none);
            chassis->m_children[kFixedVehiclesCornerSlot] = node;
            for (s32 position = CarConfig::Swingarm; position < CarConfig::CornerPartModel_NumOf; ++position) {
                const VehiclePartDef* def = FindCornerPartDef(vp, position, r);
                // Each node is the only child of the one before, so the first missing position
                // ends the chain, even when the record lists parts for later positions.
                if (!def) break;
                auto* next = new VehiclePart(
                    *def, MakeId(def->m_itemDefId, kFixedVehiclesCornerSlot, kFixedVehiclesCornerSlot), 1, none);
                node->m_children[0] = next;
                node = next;
            }
        }
        m_vehicles->push_back(chassis);
    }
    return true;
}

const VehiclePart* FixedVehicles::GetVehicle(u32 idx) const {
    if (!m_vehicles) return nullptr;
    if (!tqVerifyMsg(idx < m_vehicles->size(), "idx < m_vehicles->size()")) return nullptr;
    return (*m_vehicles)[idx];
}

const VehiclePart* FixedVehicles::FindVehicle(const char* name, u32* outIndex) const {
    if (!m_vehicles) return nullptr;
    const size_t length = std::strlen(name);
    for (u32 i = 0; i < m_vehicles->size(); ++i) {
        const VehiclePart* v = (*m_vehicles)[i];
        // Comparing lengths first keeps memcmp inside both strings and rules out prefixes: "GT"
        // does not match "GT2". outIndex is written only on a match.
        if (v->m_name.length() == length && std::memcmp(v->m_name.c_str(), name, length) == 0) {
            if (outIndex) *outIndex = i;
            return v;
        }
    }
    return nullptr;
}

void FixedVehicles::Clear() {
    if (VehicleList* vehicles = m_vehicles.Get()) {
        // Emptied first, so Vehicles() stops handing out the list before its trees go. The vector
        // holds plain pointers, so deleting it alone would free no tree.
        m_vehicles = nullptr;
        for (VehiclePart* vehicle : *vehicles) DestroyPartTree(vehicle);
        delete vehicles;
    }
}

ImGuiFixedVehiclesWindow::ImGuiFixedVehiclesWindow(FixedVehicles& vehicles)
    : ImGuiDeveloperWindow("FixedVehicles"), m_vehicles(&vehicles) {}

const char* ImGuiFixedVehiclesWindow::GetCategory(int level) const {
    return level == 0 ? "Game" : level == 1 ? "Menu" : nullptr;
}

int ImGuiFixedVehiclesWindow::GetWindowFlags() const { return ImGuiVehiclePartsWindow::kAlwaysAutoResize; }

void ImGuiFixedVehiclesWindow::Draw() {
    const float size = ImGuiVehiclePartsWindow::kFirstUseSize;
    ImGui::SetWindowSize(ImVec2(size, size), ImGuiCond_FirstUseEver);
    ImGui::TextWrapped("FixedVehicles details");
    // Fetched on every draw, because Load and Clear replace the list.
    if (const FixedVehicles::VehicleList* vehicles = m_vehicles->Vehicles())
        ImGuiDrawVehicleList(vehicles->begin(), static_cast<unsigned>(vehicles->size()));
}

}  // namespace tavik
