/*
 * Drives a modal prompt as a two-state machine: losing the lock or the popup hides it, and either
 * button closes it.
 */
#include "scene/sim_paused_window.h"

#include <imgui.h>

#include "tavik/imgui/imgui_lock.h"

namespace tavik {

s32 SimPausedWindow::Update(const ImGuiLock* lock, bool escapePressed) {
    if (!lock || !*lock) {
        m_state = kHidden;
        return m_state;
    }
    if (escapePressed && m_state == kHidden) {
        ImGui::OpenPopup(kTitle);
        // Control falls through, so the prompt is drawn in the frame that opened it.
        m_state = kShown;
    }
    if (m_state != kShown) return m_state;
    // Closed from outside (another popup took over): nothing shows.
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        m_state = kHidden;
        return m_state;
    }
    const bool quit = ImGui::Button("Quit");
    ImGui::SameLine();
    // Both buttons are drawn before either answer is handled.
    const bool cancel = ImGui::Button("Cancel");
    if (quit) m_quit = true;
    if (quit || cancel) {
        ImGui::CloseCurrentPopup();
        m_state = kHidden;
    }
    ImGui::EndPopup();
    return m_state;
}

}  // namespace tavik
