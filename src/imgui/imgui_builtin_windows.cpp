#include "tavik/imgui/imgui_builtin_windows.h"

#include <imgui.h>

#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_renderer.h"

namespace tavik {

Atomic g_forceFeedbackOverlay{0};
Atomic g_eternalLoading{0};

namespace {
// Icon glyphs of the merged icon font, as UTF-8.
constexpr const char* kIconTerminal = "\xef\x84\xa0";   // U+F120
constexpr const char* kIconBarChart = "\xef\x82\x80";   // U+F080
constexpr const char* kIconDesktop = "\xef\x84\x88";    // U+F108
constexpr const char* kIconEyeSlash = "\xef\x81\xb0";   // U+F070
constexpr const char* kIconEye = "\xef\x81\xae";        // U+F06E
constexpr const char* kIconHeartbeat = "\xef\x88\x9c";  // U+F21C
constexpr const char* kIconCamera = "\xef\x80\xb0";     // U+F030

void ShowDemo() { ImGui::ShowDemoWindow(); }
void ShowStyle() { ImGui::ShowStyleEditor(); }
}  // namespace

void ImGuiQuit::Draw(const ImGuiLock& lock, float, gx::GpuDevice*) {
    if (!lock.Renderer()) return;
    // The menu item is a command: it asks, and the window closes again.
    if (IsOpen()) {
        ImGui::OpenPopup("Quit?");
        SetOpen(false);
    }
    if (ImGui::BeginPopupModal("Quit?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Are you sure?\n\n");
        ImGui::Separator();
        if (ImGui::Button("Quit", ImVec2(120, 0))) {
            ImGui::CloseCurrentPopup();
            m_quit = true;
        }
        ImGui::SetItemDefaultFocus();
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(120, 0))) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

ImGuiHide::ImGuiHide() : ImGuiBuiltInWindow("Hide ImGui", "Tools", 0, 1000, kIconEye) {}

const char* ImGuiHide::GetShortcut() const { return m_hidden ? kIconEyeSlash : kIconEye; }

void ImGuiHide::Draw(const ImGuiLock& lock, float, gx::GpuDevice*) {
    ImGuiRenderer* renderer = lock.Renderer();
    if (!renderer || !IsOpen()) return;
    m_hidden = !m_hidden;
    renderer->SetClosedMode(m_hidden ? ImGuiRenderer::Off : ImGuiRenderer::Minimal);
    renderer->SetOpenMode(ImGuiRenderer::Full);
    SetOpen(false);
}

void ImGuiSwitchWindow::Draw(const ImGuiLock& lock, float, gx::GpuDevice*) {
    if (lock.Renderer()) m_set(IsOpen());
}

ImGuiDevToolsImpl::BuiltInWindows::BuiltInWindows()
    : log("Log", "Tools", 0, 1000, kIconTerminal),
      performance("Performance", "Tools", 0, 1000, kIconBarChart),
      display("Display", "Hardware", 1000, 1000, kIconDesktop),
      forceFeedback("Force Feedback Tuning", "Hardware", 1000, kIconHeartbeat,
                    [](bool on) { g_forceFeedbackOverlay = on ? 1 : 0; }),
      hideHuds("Hide HUDs", "Tools", 0, kIconCamera, &SetImGuiScreenshotMode),
      eternalLoading("Eternal Loading", "Tools", 0, kIconCamera, [](bool on) { g_eternalLoading = on ? 1 : 0; }),
      demo("ImGui Demo", "Tools", 0, 1100, nullptr, &ShowDemo),
      style("ImGui Style Editor", "Tools", 0, 1100, nullptr, &ShowStyle),
      debugControl("Debug Control", "Tools", 0, 1000, nullptr),
      // Enabled once the analytics logger reaches the tools.
      analytics("Analytics", "Tools", 0, 1000, nullptr, nullptr, false, ImGuiWindowFlags_AlwaysAutoResize) {}

}  // namespace tavik
