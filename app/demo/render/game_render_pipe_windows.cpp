#include "render/game_render_pipe_windows.h"

#include "render/game_render_pipe.h"

namespace tavik {

ImGuiGameRenderPipeWindow::ImGuiGameRenderPipeWindow(const char* label)
    : ImGuiDeveloperWindow("GameRenderPipe"), m_label(label ? label : "") {}

const char* ImGuiGameRenderPipeWindow::GetCategory(int level) const {
    if (level == 0) return "Graphics";
    if (level == 1) return "Pipe";
    return nullptr;
}

// The settings panels come with the developer tools' pipeline work.
void ImGuiGameRenderPipeWindow::Draw(GameRenderPipe&) {}

ImGuiGameViewWindow::ImGuiGameViewWindow(GameRenderPipe* pipe) : ImGuiDeveloperWindow("3D View"), m_pipe(pipe) {
    SetOpen(true);
}

ImGuiGameViewWindow::~ImGuiGameViewWindow() = default;

const char* ImGuiGameViewWindow::GetCategory(int) const { return "Tools"; }

void ImGuiGameViewWindow::Draw() {}

}  // namespace tavik
