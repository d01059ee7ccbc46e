// The MIDI target draws no GUI: the developer tools' window base and window
// scope stand in here, so the board and its window link without the
// renderer and the GPU. The window is never shown, so none of these draws.
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_widgets.h"

namespace tavik {

ImGuiDeveloperWindow::ImGuiDeveloperWindow(const char* name) : m_name(name) {}
ImGuiDeveloperWindow::~ImGuiDeveloperWindow() = default;
void ImGuiDeveloperWindow::Unregister() {}
const char* ImGuiDeveloperWindow::GetCategory(int) const { return nullptr; }
int ImGuiDeveloperWindow::GetCategoryOrder(int) const { return 1000; }
int ImGuiDeveloperWindow::GetMenuDepth() const { return 0; }
void ImGuiDeveloperWindow::Draw(const ImGuiLock&, float, gx::GpuDevice*) {}

ImGuiStackCheck::~ImGuiStackCheck() = default;
ImGuiWindow::ImGuiWindow(const ImGuiLock&, ImGuiDeveloperWindow&, int, float, float) {}
ImGuiWindow::~ImGuiWindow() = default;

}  // namespace tavik

bool ImGui::Knob(const char*, float*, float, float) { return false; }
