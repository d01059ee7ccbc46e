// The developer views' link to a lane of the road network.
#include <imgui.h>

#include "track/vehicle_trigger_map.h"

namespace tavik {

LaneLinkSelection g_laneLinkSelection;

bool DrawLaneLink(const char* name, RoadLaneId id, LaneLinkSelection& selection) {
    // The lane id keeps rows with equal or empty names apart in ImGui; PopID below must match it.
    ImGui::PushID(int(id.Value()));
    const bool clicked = ImGui::Selectable(name ? name : "", selection.selected == id);
    if (clicked) selection.selected = id;
    if (ImGui::BeginPopupContextItem()) {
        ImGui::Text("Lane ID: #%d", int(id.Value()));
        if (ImGui::MenuItem("Select")) selection.selected = id;
        if (ImGui::MenuItem("Focus (3D View)")) selection.focusRequest = id;
        ImGui::EndPopup();
    }
    ImGui::PopID();
    // True only for a click on the row itself: choosing Select in the popup changes the selection
    // but returns false.
    return clicked;
}

}  // namespace tavik
