/*
 * Lists the descendants of a part depth first, one item definition id per line, with as many
 * bullets as the depth; the starting node itself is not printed.
 */
#include "menu/vehicle_part_tree_gui.h"

#include <imgui.h>

#include "vehicle/vehicle_parts.h"

namespace tavik {

void ImGuiDrawVehiclePartTree(const VehiclePart& node, int depth) {
    for (u32 i = 0; i < node.ChildSlots(); ++i) {
        const VehiclePart* child = node.Child(i);
        if (!child) continue;
        for (int d = 0; d < depth; ++d) {
            ImGui::Bullet();
            ImGui::SameLine();
        }
        ImGui::Text("%d", static_cast<int>(child->m_partDef->m_itemDefId));
        ImGuiDrawVehiclePartTree(*child, depth + 1);
    }
}

}  // namespace tavik
