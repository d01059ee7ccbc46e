#pragma once
// The render pipeline's developer windows: the settings window
// ("GameRenderPipe"), drawn by the pipeline itself, and the "3D View", which
// shows the pipeline's capture and lets a click pick a ground point and a
// drag turn the camera.
//
// Threads: drawn inside the developer-tools frame of the window thread.
#include "tavik/core/types.h"
#include "tavik/imgui/imgui_developer_window.h"

namespace tavik {

class GameRenderPipe;

class ImGuiGameRenderPipeWindow : public ImGuiDeveloperWindow {
public:
    // label: the pipeline's name.
    explicit ImGuiGameRenderPipeWindow(const char* label);

    const char* GetCategory(int level) const override;
    int GetWindowFlags() const override { return 64; }  // always auto-resize
    // The framework draws nothing: the pipeline calls Draw(pipe).
    void Draw() override {}
    void Draw(GameRenderPipe& pipe);

    const char* m_label;
    bool m_drawSplits = false;          // "Draw splits"
    bool m_drawFrustra = false;         // "Draw frustra"
    bool m_freeze = false;              // "Freeze"
    bool m_lowQualitySettings = false;  // "Low Quality Settings"
};

class ImGuiGameViewWindow : public ImGuiDeveloperWindow {
public:
    explicit ImGuiGameViewWindow(GameRenderPipe* pipe);
    ~ImGuiGameViewWindow() override;

    const char* GetCategory(int level) const override;
    const char* GetShortcut() const override { return "\xEF\x80\xBD"; }
    int GetCategoryOrder() const override { return 0; }
    int GetItemOrder() const override { return 0; }
    int GetWindowFlags() const override { return 8; }  // no scrollbar
    void Draw() override;

    GameRenderPipe* m_pipe;
    bool m_mouseCaptured = false;
    bool m_dragging = false;
    float m_lastDrag[2] = {0.0f, 0.0f};
};

}  // namespace tavik
