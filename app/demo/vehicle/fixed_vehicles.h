#pragma once
// Whole vehicles the player owns as inventory items, each turned into a part
// tree from the vehicle part catalogue. Owned by the game systems next to
// VehicleParts; the trees are read-only for the menus.
#include "online/inventory.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/rde/vector.h"

namespace tavik {

class AssetScope;
class Scope;
class VehicleParts;
struct VehiclePart;
struct VehiclePartDef;

class FixedVehicles {
public:
    using VehicleList = rde::vector<VehiclePart*>;  // owns its chassis nodes

    // The asset scope is not used.
    FixedVehicles(Scope& scope, AssetScope& assets, Inventory& inventory);
    ~FixedVehicles();
    FixedVehicles(const FixedVehicles&) = delete;
    FixedVehicles& operator=(const FixedVehicles&) = delete;

    Inventory& GetInventory() const { return *m_inventory; }

    // Rebuilds every tree from the inventory's vehicle records; false (no
    // list) when the inventory cannot deliver them. Without vp, or without a
    // catalogue, no part is found: an empty list and true.
    bool Load(const VehicleParts* vp);
    // Null without a list or for an index at or past the count.
    const VehiclePart* GetVehicle(u32 idx) const;
    u32 GetNumVehicles() const { return m_vehicles ? static_cast<u32>(m_vehicles->size()) : 0; }
    // The first vehicle named exactly name, and its index.
    const VehiclePart* FindVehicle(const char* name, u32* outIndex) const;
    void Clear();
    // Null before the first load and after a failed one.
    const VehicleList* Vehicles() const { return m_vehicles.Get(); }

    // The first listed part the catalogue knows that goes into that body
    // slot (corner position).
    static const VehiclePartDef* FindBodyPartDef(const VehicleParts* vp, s32 slot, const FixedVehicleProperties& r);
    static const VehiclePartDef* FindCornerPartDef(const VehicleParts* vp, s32 position,
                                                   const FixedVehicleProperties& r);
    // A node's id made from its definition: these trees stand for no owned
    // instance, and the ids are never saved.
    static ItemInstanceId MakeId(u32 itemDefId, u32 slot, u32 place);

private:
    Inventory* m_inventory;
    Owner<VehicleList> m_vehicles;
    ImGuiDeveloperWindow* m_window = nullptr;
};

// Developer window "FixedVehicles" under "Game" / "Menu".
class ImGuiFixedVehiclesWindow final : public ImGuiDeveloperWindow {
public:
    explicit ImGuiFixedVehiclesWindow(FixedVehicles& vehicles);
    ~ImGuiFixedVehiclesWindow() override { Unregister(); }

    const char* GetCategory(int level) const override;
    int GetWindowFlags() const override;
    void Draw() override;

private:
    FixedVehicles* m_vehicles;
};

}  // namespace tavik
