#pragma once
// The vehicle part catalogue: for every inventory item that is a vehicle
// part, where on a car it goes, what it is called, which model draws it and
// to which kinds of part it may be fitted. Read once from "vehicleparts.json",
// which the constructor claims in the game's asset scope; the game systems
// call OnLoaded when their assets have loaded.
#include "tavik/core/array.h"
#include "tavik/core/blob/binary_factory.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/hash_map.h"
#include "tavik/rde/vector.h"
#include "vehicle/car_config.h"

namespace tavik {

class AssetScope;
class Inventory;
class Scope;
struct AssetStorage;

struct VehiclePartDef {
    // A part's kind: up to three words.
    struct PartType {
        rde::string m_first;
        rde::string m_second;
        rde::string m_rest;
    };

    // Whether this part may be fitted to a part of parent's kind.
    bool CanBeParentedTo(const VehiclePartDef* parent) const;

    u32 m_itemDefId = 0;
    CarConfig::BodyPartModel m_bodyPartId = CarConfig::BodyPartModel_NumOf;
    CarConfig::CornerPartModel m_cornerPartId = CarConfig::CornerPartModel_NumOf;
    // Texts borrowed from the catalogue's copy of the file.
    const char* m_nameEnglish = nullptr;
    const char* m_descriptionEnglish = nullptr;
    const char* m_modelAsset = nullptr;
    PartType m_type;
    const char* m_parentTypesText = nullptr;
    rde::vector<PartType> m_parentTypes;
    const char* m_series = nullptr;
};

class VehicleParts {
public:
    static constexpr const char* kCatalogueName = "vehicleparts.json";

    VehicleParts(Scope& scope, AssetScope& assets, Inventory& inventory);
    ~VehicleParts();
    VehicleParts(const VehicleParts&) = delete;
    VehicleParts& operator=(const VehicleParts&) = delete;

    // The claimed catalogue file; its data is the zero-terminated JSON text.
    AssetStorage* CatalogueAsset() const { return m_file; }
    // Builds the catalogue from the loaded file; it lives in scope.
    void OnLoaded(Scope& scope, const void* data);
    // Parses text (kept unchanged; the catalogue borrows from a copy in
    // scope). On full success the catalogue is replaced; failures are logged.
    void LoadPartDefs(Scope& scope, const char* text);

    // A slot text: its body slot (corner 5) or corner position (body 31).
    bool FindPartID(const char* part, CarConfig::BodyPartModel* body, CarConfig::CornerPartModel* corner) const;
    const char* GetBodyPartName(s32 slot) const;
    const char* GetCornerPartName(s32 position) const;
    // The first entry of that item definition; null when none or not loaded.
    const VehiclePartDef* GetPartDef(u32 itemDefId) const;
    ArrayView<const VehiclePartDef> PartDefs() const { return {m_partDefs.Data(), m_partDefs.Size()}; }
    Inventory& GetInventory() const { return *m_inventory; }

private:
    Inventory* m_inventory;
    BinaryFactory m_factory;
    AssetStorage* m_file = nullptr;
    ArrayView<VehiclePartDef> m_partDefs;
    rde::hash_map<rde::string, s32> m_bodyPartsByName;
    rde::hash_map<rde::string, s32> m_cornerPartsByName;
};

}  // namespace tavik
