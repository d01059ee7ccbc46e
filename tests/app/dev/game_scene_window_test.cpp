// The scene's "Game" window: made and gone with its scene, drawing the
// scene's time-scale settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scene/scene_rig.h"
#include "dev/game_scene_window.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/imgui/imgui_lock.h"

namespace tavik::test {
namespace {

// Checks that a scene brings its own "Game" developer window and takes it away again. The helper
// walks the live developer windows and keeps those of that name; the test calls it while the rig
// runs the scene and once more afterwards. In between, the window is drawn headless, closed, open
// and without a lock, against the scene's time scale.
std::vector<std::string> ListedGameWindows() {
    std::vector<std::string> listed;
    ImGuiDeveloperWindow::ForEach([&](ImGuiDeveloperWindow& w) {
        if (std::string(w.GetName()) == "Game") listed.push_back(std::string(w.GetCategory(0)) + "/" + w.GetName());
    });
    return listed;
}

TEST(GameSceneWindow, LivesWithItsSceneAndShowsTheTimeScale) {
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems&, internal::ThreadId&, GameScene& scene) {
        const GameScene::TimeScale& s = scene.m_timeScale;
        EXPECT_EQ(s.fast, 10.0f);
        EXPECT_EQ(s.slow, 0.1f);
        EXPECT_EQ(s.normal, 1.0f);
        EXPECT_EQ(s.smoothingUp, 0.1f);
        EXPECT_EQ(s.smoothingDown, 0.1f);
        EXPECT_EQ(s.current, 1.0f);

        // The scene holds the window through a handle to a more general type, so the cast relies
        // on this member holding an ImGuiGameSceneWindow.
        auto* window = static_cast<ImGuiGameSceneWindow*>(scene.m_gameSceneWindow.Get());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(ListedGameWindows(), std::vector<std::string>{"Game/Game"});
        EXPECT_EQ(window->GetMenuDepth(), 1);
        EXPECT_EQ(window->GetWindowFlags(), 0);
        EXPECT_FALSE(window->ShowInMinimalGui());

        ImGuiHeadless gui(1280, 2000);
        auto draw = [&] {
            ImGuiLock lock;
            ImGuiGameSceneWindow::DrawTimeScale(window, &lock, scene);
        };
        gui.Frame(draw);
        EXPECT_EQ(gui.Id("Game", {"Time scale"}), 0u) << "closed: no window";
        window->SetOpen(true);
        gui.Frame(draw);
        const ImGuiID header = gui.Id("Game", {"Time scale"});
        ASSERT_NE(header, 0u);
        gui.Press(header, draw);  // opens the header: the sliders draw
        gui.Frames(2, draw);
        // The sliders have been drawn but not touched, so drawing alone must leave the value as it
        // was.
        EXPECT_EQ(scene.m_timeScale.current, 1.0f);

        // Nothing is drawn without a lock.
        gui.Frame([&] { ImGuiGameSceneWindow::DrawTimeScale(window, nullptr, scene); });
    });
    EXPECT_TRUE(rig.ran);
    // The run is over and its scene is gone, so the list must no longer hold the window.
    EXPECT_TRUE(ListedGameWindows().empty());
}

}  // namespace
}  // namespace tavik::test
