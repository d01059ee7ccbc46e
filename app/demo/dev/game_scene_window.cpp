/*
 * Edits a scene's time-scale settings in place: the sliders write through a reference into the
 * scene's own struct, so there is no apply step.
 */
#include "dev/game_scene_window.h"

#include <imgui.h>

#include "scene/game_scene.h"
#include "tavik/imgui/imgui_lock.h"

namespace tavik {

ImGuiGameSceneWindow::ImGuiGameSceneWindow() : ImGuiDeveloperWindow("Game") {}

// Unregister runs first, while the object is still a complete ImGuiGameSceneWindow.
ImGuiGameSceneWindow::~ImGuiGameSceneWindow() { Unregister(); }

void ImGuiGameSceneWindow::DrawTimeScale(ImGuiGameSceneWindow* window, const ImGuiLock* lock, GameScene& scene) {
    if (!window || !lock || !*lock || !window->IsOpen()) return;
    ImGuiWindow guiWindow(*lock, *window);
    if (!guiWindow.IsVisible()) return;
    if (!ImGui::CollapsingHeader("Time scale")) return;
    GameScene::TimeScale& scale = scene.m_timeScale;
    // The ranges bound dragging only: a value typed after Ctrl+click can lie outside them, as
    // these sliders pass no clamp flag.
    ImGui::SliderFloat("Slow", &scale.slow, 0.0f, 1.0f, "%.3f");
    ImGui::SliderFloat("Normal", &scale.normal, 0.5f, 2.0f, "%.3f");
    ImGui::SliderFloat("Fast", &scale.fast, 0.0f, 10.0f, "%.3f");
    // The stepping owns the current scale: shown, never written.
    float current = scale.current;
    ImGui::SliderFloat("Current", &current, 0.0f, 10.0f, "%.3f");
    ImGui::SliderFloat("Smoothing Up", &scale.smoothingUp, 0.0f, 10.0f, "%.3f");
    ImGui::SliderFloat("Smoothing Down", &scale.smoothingDown, 0.0f, 10.0f, "%.3f");
}

}  // namespace tavik
