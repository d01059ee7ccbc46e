#include "online/inventory_window.h"

#include <imgui.h>

namespace tavik {

ImGuiInventoryWindow::ImGuiInventoryWindow(Inventory& inventory)
    : ImGuiDeveloperWindow("Inventory"), m_inventory(&inventory) {}

// The developer tools have begun the window with its name and flags.
void ImGuiInventoryWindow::Draw() {
    ImGui::SetWindowSize(ImVec2(kFirstUseSize, kFirstUseSize), ImGuiCond_FirstUseEver);
    ImGui::TextUnformatted("Inventory details");
    ImGui::Checkbox("Show Parts", &m_showParts);
}

}  // namespace tavik
