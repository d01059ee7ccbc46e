#pragma once
// The vehicle part catalogue (part_catalogue.h) and the player's assembled
// vehicles. The catalogue is read once from "vehicleparts.json", which the
// constructor claims in the game's asset scope (the game systems call
// OnLoaded when their assets have loaded). The vehicles are part trees built
// from the owned part items, one per owned chassis, plus the spare parts.
#include "online/inventory.h"
#include "tavik/core/array.h"
#include "tavik/core/blob/binary_factory.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "vehicle/car_config.h"
#include "vehicle/part_catalogue.h"

namespace tavik {

class AssetScope;
class ImGuiVehiclePartsWindow;
class Scope;
struct AssetStorage;

// A node of a part tree; owns the nodes in its child slots.
struct VehiclePart {
    VehiclePart(const VehiclePartDef& def, const ItemInstanceId& id, u32 childSlots, const rde::string& acquired);
    ~VehiclePart();
    VehiclePart(const VehiclePart&) = delete;
    VehiclePart& operator=(const VehiclePart&) = delete;

    u32 ChildSlots() const { return m_childSlots; }
    VehiclePart* Child(u32 slot) const { return slot < m_childSlots ? m_children[slot].Get() : nullptr; }
    // Every descendant's id (not this node's), in pre-order.
    void CollectDescendantIds(rde::vector<ItemInstanceId>& out) const;
    // Edits and queries: below this node only, the node itself not counted.
    bool ContainsPartDef(u32 itemDefId) const;
    u32 CountDescendants() const;

    const VehiclePartDef* m_partDef;
    ItemInstanceId m_id;
    Owner<VehiclePart>* m_children = nullptr;  // empty slots hold null
    rde::string m_acquired;
    rde::string m_name;     // chassis only
    rde::string m_loadout;  // chassis only

private:
    u32 m_childSlots;
};

// Deletes node and every part below it, children first.
void DestroyPartTree(VehiclePart* node);

// Owned instances of one definition that are in no tree.
struct SparePart {
    SparePart(const VehiclePartDef& def, rde::vector<ItemInstanceId> instances, const rde::string& acquired)
        : m_partDef(&def), m_acquired(acquired), m_instances(std::move(instances)) {}

    const VehiclePartDef* m_partDef;
    rde::string m_acquired;
    rde::vector<ItemInstanceId> m_instances;
};

// Edits and queries: one row of the editor's grid for a part fitted somewhere.
struct FittedPart {
    const VehiclePartDef* m_partDef = nullptr;
    rde::string m_acquired;
};

// Steps of VehicleParts::CollectPartProperties. The entry of that definition
// (appended when new) after adding data; an id already in the entry is
// reported and the first record kept.
PartProperties* AddToItemParents(rde::vector<PartProperties>& list, u32 itemDefId, const PartInstance& data);
void AddPartTreeToItemParents(rde::vector<PartProperties>& list, const VehiclePart& node, const VehiclePart* parent);

class VehicleParts {
public:
    using VehicleList = rde::vector<VehiclePart*>;  // owns its chassis nodes
    using SpareList = rde::vector<SparePart*>;      // owns its records

    static constexpr const char* kCatalogueName = kPartCatalogueName;
    // Child slots of a chassis: the body slots, then the four wheel corners.
    static constexpr u32 kChassisSlots = CarConfig::BodyPartModel_NumOf + 4;

    VehicleParts(Scope& scope, AssetScope& assets, Inventory& inventory);
    ~VehicleParts();
    VehicleParts(const VehicleParts&) = delete;
    VehicleParts& operator=(const VehicleParts&) = delete;

    // The claimed catalogue file; its data is the zero-ended JSON text.
    AssetStorage* CatalogueAsset() const { return m_file; }
    // Builds the catalogue in scope from the loaded file's bytes, which the
    // parse consumes: only the first call with data parses.
    void OnLoaded(Scope& scope, void* data);
    // Parses text in place (the catalogue borrows from it). On full success
    // the catalogue is replaced; failures are logged.
    void LoadPartDefs(Scope& scope, char* text);

    // A slot text: its body slot (corner 5) or corner position (body 31).
    bool FindPartID(const char* part, CarConfig::BodyPartModel* body, CarConfig::CornerPartModel* corner) const;
    const char* GetBodyPartName(s32 slot) const;
    const char* GetCornerPartName(s32 position) const;
    // The first entry of that item definition; null when none or not loaded.
    const VehiclePartDef* GetPartDef(u32 itemDefId) const;
    ArrayView<const VehiclePartDef> PartDefs() const { return {m_partDefs.Data(), m_partDefs.Size()}; }
    Inventory& GetInventory() const { return *m_inventory; }

    // Rebuilds the vehicles and spare parts from the inventory; false when
    // the catalogue is not loaded or the inventory is busy.
    bool LoadVehicles();
    void ClearVehicles();
    // Returns one node's instance (not its children) to the spare list.
    void AddToSpareParts(const VehiclePart& part);
    // The chain below parentId from corner position level + 1 on.
    VehiclePart* BuildCornerChain(s32 level, const ItemInstanceId& parentId,
                                  const rde::vector<PartProperties>& parts) const;
    rde::string MakeDefaultVehicleName() const;
    // Every instance of the trees and spare list, with its parent, to save.
    void CollectPartProperties(rde::vector<PartProperties>& out) const;

    // Null before the first load and after a failed one.
    const VehicleList* Vehicles() const { return m_vehicles.Get(); }
    const SpareList* SpareParts() const { return m_spareParts.Get(); }

    // Edits and queries of the editor and menus; changes stay in memory until
    // the editor saves through CollectPartProperties.
    // Takes a shelved chassis of that definition off the shelf.
    VehiclePart* AddVehicle(const VehiclePartDef* chassisPartDef);
    // Fits a spare copy into the empty slot; null, with the spare list as it
    // was, when the slot is taken or no copy is spare.
    VehiclePart* AddPart(Owner<VehiclePart>& slot, const VehiclePartDef* partToInstall, u32 childSlots);
    // Everything below parent goes back to the spare list; parent stays.
    void RemoveChildren(VehiclePart* parent);
    // Dismantles the vehicle and puts its chassis on the shelf.
    void RemoveVehicle(VehiclePart* chassis);
    // Slot 3 is the chassis itself; slots outside 2..30 give null.
    VehiclePart* FindBodyPartOn(VehiclePart* chassis, CarConfig::BodyPartModel bodyPartId) const;
    VehiclePart* FindCornerPartOn(const VehiclePart* chassis, CarConfig::CornerPartModel cornerPartId,
                                  u32 cornerIdx) const;
    // Parts that other vehicles (not of vehicle's chassis kind) carry in the
    // slots named, once per definition and not already in fitted, spare or out.
    void GetUsedParts(const VehiclePart* vehicle, const rde::vector<FittedPart>& fitted,
                      const rde::vector<SparePart>& spare, ArrayView<const char* const> slots,
                      rde::vector<FittedPart>& out, const char* series) const;
    // Copies of the spare entries for the slots named; with checkParent only
    // those that fit where vehicle would take them.
    void GetSpareParts(const VehiclePart* vehicle, ArrayView<const char* const> slots, rde::vector<SparePart>& out,
                       const char* series, bool checkParent) const;
    u32 GetChassisIdx(const VehiclePart* chassis) const;
    // An assembled vehicle by its exact name; shelved chassis never match.
    VehiclePart* GetChassis(const char* name, u32& index) const;
    VehiclePart* GetChassis(u32 idx) const;
    bool IsVehicleReadyToRace(const VehiclePart* chassis) const;

private:
    void AttachToChassis(VehiclePart& chassis, const PartProperties& entry, const PartInstance& part,
                         const rde::vector<PartProperties>& parts) const;

    Inventory* m_inventory;
    BinaryFactory m_factory;
    AssetStorage* m_file = nullptr;
    bool m_fileParsed = false;
    ArrayView<VehiclePartDef> m_partDefs;
    Owner<VehicleList> m_vehicles;
    Owner<SpareList> m_spareParts;
    ImGuiVehiclePartsWindow* m_window = nullptr;
};

}  // namespace tavik
