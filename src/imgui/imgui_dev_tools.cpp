#include "tavik/imgui/imgui_dev_tools.h"

#include <imgui.h>

#include "tavik/core/service_life.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/imgui/imgui_renderer.h"

namespace tavik {

bool ImGuiDevTools::QuitRequested() const { return static_cast<const ImGuiDevToolsImpl*>(this)->m_quitRequested != 0; }

ImGuiDevToolsImpl::ImGuiDevToolsImpl(Scope&) { internal::ReportServiceLife("ImGuiDevTools", this, true); }

ImGuiDevToolsImpl::~ImGuiDevToolsImpl() { internal::ReportServiceLife("ImGuiDevTools", this, false); }

void ImGuiDevToolsImpl::Initialize(ImGuiRenderer& renderer) { m_renderer = &renderer; }

void ImGuiDevToolsImpl::Draw(float, gx::GpuDevice&) {
    if (!tqVerifyMsg(m_renderer && ImGui::GetCurrentContext() == m_renderer->Context(), "m_renderer")) return;
    // The minimal GUI has no menu, and only the windows that ask for it.
    const bool minimal = m_renderer->IsMinimal();
    if (!minimal && ImGui::BeginMainMenuBar()) {
        if (ImGui::BeginMenu("File")) {
            if (ImGui::MenuItem("Quit")) m_quitRequested = 1;
            ImGui::EndMenu();
        }
        // One menu per top-level category, its windows as check items.
        ImGuiDeveloperWindow::ForEach([](ImGuiDeveloperWindow& w) {
            const char* category = w.GetCategory(0);
            if (!category || !w.IsEnabled()) return;
            if (ImGui::BeginMenu(category)) {
                bool open = w.IsOpen();
                if (ImGui::MenuItem(w.GetName(), w.GetShortcut(), &open)) w.SetOpen(open);
                ImGui::EndMenu();
            }
        });
        ImGui::EndMainMenuBar();
    }
    ImGuiDeveloperWindow::ForEach([minimal](ImGuiDeveloperWindow& w) {
        if (!w.IsOpen() || (minimal && !w.ShowInMinimalGui())) return;
        bool open = true;
        if (ImGui::Begin(w.GetName(), &open, w.GetWindowFlags())) w.Draw();
        ImGui::End();
        if (!open) w.SetOpen(false);
    });
}

namespace {
constinit Atomic s_screenshotMode{0};
}  // namespace

bool ImGuiScreenshotModeActive() { return s_screenshotMode != 0; }
void SetImGuiScreenshotMode(bool on) { s_screenshotMode = on ? 1 : 0; }

}  // namespace tavik
