#pragma once
// Whole vehicles the player owns as inventory items, each turned into a part
// tree from the vehicle part catalogue. Owned by the game systems next to
// VehicleParts.
namespace tavik {

class AssetScope;
class Inventory;
class Scope;

class FixedVehicles {
public:
    FixedVehicles(Scope& scope, AssetScope& assets, Inventory& inventory);
    ~FixedVehicles();
    FixedVehicles(const FixedVehicles&) = delete;
    FixedVehicles& operator=(const FixedVehicles&) = delete;

    Inventory& GetInventory() const { return *m_inventory; }

private:
    Inventory* m_inventory;
};

}  // namespace tavik
