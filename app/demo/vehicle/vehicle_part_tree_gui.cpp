/*
 * Prints part trees as ImGui text, one line per node, without changing them. The vehicle list
 * writes each chassis and its direct parts itself and leaves what lies deeper to the recursive
 * function, which walks a node's child slots in order.
 */
#include "vehicle/vehicle_part_tree_gui.h"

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

void ImGuiDrawVehicleList(const VehiclePart* const* vehicles, unsigned count) {
    ImGui::TextUnformatted("Vehicles");
    for (unsigned v = 0; v < count; ++v) {
        const VehiclePart* chassis = vehicles[v];
        const int id = static_cast<int>(chassis->m_partDef->m_itemDefId);
        if (chassis->m_name.empty())
            ImGui::Text("%d", id);
        else
            ImGui::Text("%d [%s]", id, chassis->m_name.c_str());
        for (u32 i = 0; i < chassis->ChildSlots(); ++i) {
            const VehiclePart* part = chassis->Child(i);
            if (!part) continue;
            ImGui::BulletText("%d", static_cast<int>(part->m_partDef->m_itemDefId));
            // Starts at two because BulletText has drawn the part's own bullet: a chassis's child
            // shows one, a grandchild two, a great-grandchild three.
            ImGuiDrawVehiclePartTree(*part, 2);
        }
    }
}

}  // namespace tavik
