#pragma once
// Developer window "Game": the running scene's time-scale settings. Made by
// the scene in its worker scope and gone with it.
#include "tavik/core/interface.h"
#include "tavik/imgui/imgui_developer_window.h"

namespace tavik {

class GameScene;
class ImGuiLock;

class GameSceneWindow : public Interface<GameSceneWindow> {
protected:
    GameSceneWindow() = default;
    ~GameSceneWindow() = default;
};

class ImGuiGameSceneWindow final : public GameSceneWindow, public ImGuiDeveloperWindow {
public:
    ImGuiGameSceneWindow();
    ~ImGuiGameSceneWindow() override;

    const char* GetCategory(int) const override { return "Game"; }

    // The collapsing header "Time scale" with the scene's settings; nothing
    // without a window, a lock, or while the window is closed.
    static void DrawTimeScale(ImGuiGameSceneWindow* window, const ImGuiLock* lock, GameScene& scene);
};

template <>
struct Implementation<GameSceneWindow> {
    using Type = ImGuiGameSceneWindow;
};

}  // namespace tavik
