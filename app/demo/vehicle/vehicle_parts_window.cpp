/*
 * Draws a developer window whose buttons act at once on the inventory or on VehicleParts. It holds
 * no copy of the lists but fetches them on each Draw, so the VehicleParts passed in must outlive
 * its use.
 */
#include "vehicle/vehicle_parts_window.h"

#include <imgui.h>

#include "vehicle/vehicle_part_tree_gui.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {

ImGuiVehiclePartsWindow::ImGuiVehiclePartsWindow(VehicleParts& parts)
    : ImGuiDeveloperWindow("VehicleParts"), m_parts(&parts) {}

ImGuiVehiclePartsWindow::~ImGuiVehiclePartsWindow() { Unregister(); }

const char* ImGuiVehiclePartsWindow::GetCategory(int level) const {
    return level == 0 ? "Game" : level == 1 ? "Menu" : nullptr;
}

void ImGuiVehiclePartsWindow::Draw() {
    // Applies only while ImGui has no stored size for this window, so a later resize is kept.
    ImGui::SetWindowSize(ImVec2(kFirstUseSize, kFirstUseSize), ImGuiCond_FirstUseEver);
    ImGui::TextWrapped("VehicleParts details");
    Inventory& inventory = m_parts->GetInventory();
    if (ImGui::Button("RefreshFromServer")) inventory.RefreshFromServer();
    if (ImGui::Button("GrantItems")) inventory.RequestGrantItems();
    if (ImGui::Button("ConsumeItems")) inventory.RequestConsumeItems();
    // Loading rebuilds the lists, so it comes before they are drawn.
    if (ImGui::Button("Load")) m_parts->LoadVehicles();

    // Both lists are null until a load succeeds, and then their headings are left out too.
    if (const VehicleParts::VehicleList* vehicles = m_parts->Vehicles())
        ImGuiDrawVehicleList(vehicles->begin(), static_cast<unsigned>(vehicles->size()));
    if (const VehicleParts::SpareList* spares = m_parts->SpareParts()) {
        ImGui::TextUnformatted("Spare Parts");
        // Definition id, then number of copies: three spares of definition 120 read "120 x 3".
        for (const SparePart* spare : *spares)
            ImGui::Text("%d x %d", static_cast<int>(spare->m_partDef->m_itemDefId),
                        static_cast<int>(spare->m_instances.size()));
    }
}

}  // namespace tavik
