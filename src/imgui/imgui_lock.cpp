/*
 * Ties use of the ImGui frame and its windows to C++ scopes. A lock takes the renderer whose frame
 * the calling thread has open, if there is one, and keeps it locked until the scope ends; a window
 * is then begun through that lock and ended by its own destructor. Drawing code must test visible
 * before it submits widgets, and a lock has to outlive the windows begun through it.
 */
#include "tavik/imgui/imgui_lock.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "tavik/core/assert.h"
#include "tavik/imgui/imgui_developer_window.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/imgui/imgui_widgets.h"

namespace tavik {

ImGuiLock::ImGuiLock(ImGuiLockMode mode, bool countUse) {
    ImGuiRenderer* renderer = ImGuiRenderer::Current();
    // Without an open frame on this thread the lock stays empty, and windows begun through it do
    // nothing.
    if (!renderer) return;
    if (mode == ImGuiLockMode::FullOnly && renderer->IsMinimal()) return;
    renderer->Lock();
    m_renderer = renderer;
    if (countUse) renderer->CountUse();
    // Asked only after Lock(), because MinimalGuiIsOpen() asserts that the lock is held.
    if (mode == ImGuiLockMode::ShowsMinimalGui) m_minimal = renderer->MinimalGuiIsOpen();
}

ImGuiLock::~ImGuiLock() {
    if (m_renderer) m_renderer->Unlock();
}

void ImGuiStackCheck::PreOpen() {
    tqAssertMsg(depth == -1, "depth == -1");
    depth = GImGui ? GImGui->CurrentWindowStack.Size : -1;
}

// Runs after the body of ~ImGuiWindow, so End() has already popped the window and the depth must
// match again.
ImGuiStackCheck::~ImGuiStackCheck() {
    if (depth != -1 && GImGui)
        tqAssertMsg(depth == GImGui->CurrentWindowStack.Size,
                    "depth == -1 || depth == GImGui->CurrentWindowStack.Size");
}

ImGuiWindow::ImGuiWindow(const ImGuiLock& lock, const char* name, bool* openFlag, int flags, int font, float width,
                         float height, bool showInMinimalGui) {
    Begin(lock, name, openFlag, flags, font, width, height, showInMinimalGui);
}

ImGuiWindow::ImGuiWindow(const ImGuiLock& lock, ImGuiDeveloperWindow& window, int font, float width, float height) {
    open = wasOpen = window.IsOpen();
    Begin(lock, window.GetName(), &open, window.GetWindowFlags(), font, width, height, window.ShowInMinimalGui());
    // ImGui clears open when the close button is clicked; the window object is told only on that
    // change.
    if (wasOpen && !open) window.SetOpen(false);
}

void ImGuiWindow::Begin(const ImGuiLock& lock, const char* name, bool* openFlag, int flags, int font, float width,
                        float height, bool showInMinimalGui) {
    if (!tqVerifyMsg(name, "name")) return;
    ImGuiRenderer* renderer = lock.Renderer();
    if (!renderer) return;
    // Debian's Dear ImGui has no docking, so a minimal-GUI window needs no
    // flag against it.
    if (renderer->IsMinimal() && !showInMinimalGui) return;
    m_check.PreOpen();
    if (!openFlag || *openFlag) {
        if (width != 0.0f && height != 0.0f) ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_FirstUseEver);
        visible = ImGui::Begin(name, openFlag, flags);
        begun = true;
    }
    if (visible) {
        ImFont* f = ImGuiFontSlot(font);
        if (tqVerifyMsg(f, "p"))
            ImGui::PushFont(f);
        else
            visible = false;  // nothing was pushed, so nothing is drawn or popped
    }
}

ImGuiWindow::~ImGuiWindow() {
    if (visible) ImGui::PopFont();
    // ImGui wants an End() for each Begin(), even one that returned false, so begun is kept apart
    // from visible.
    if (begun) ImGui::End();
}

void ImGuiDeveloperWindow::Draw(const ImGuiLock& lock, float, gx::GpuDevice*) {
    ImGuiWindow window(lock, *this);
    if (window.visible) Draw();
}

}  // namespace tavik
