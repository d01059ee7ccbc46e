// The headless game on the real loop: a race scene's results vote restarts
// it, the restarted race's pause menu quits to the start-up scene, and the
// game then ends with every scene gone and none of their memory left.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/loop/game_loop_rig.h"
#include "config/game_app_config.h"
#include "scene/gameframedata.h"
#include "hud/pause_menu.h"
#include "hud/results_menu.h"
#include "loop/game_states.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Written on the Lua thread's worker (swaps by the preparations), read
// after the run.
struct VotePlan {
    std::atomic<int> swaps{0};
    bool restartVoted = false;
    bool quitChosen = false;
    bool quitRaised = false;
    std::string restartedScene;
    GameRules restartedRules = GameRules::MainMenu;
    std::string exitScene;
    GameRules exitRules = GameRules::FreeDrive;
};
VotePlan* s_votePlan = nullptr;

// The test's hand on the menus: it only sets their
// states, as the players would; the scene decides.
struct VoteSteer {
    static void Swapped() { ++s_votePlan->swaps; }
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        VotePlan& plan = *s_votePlan;
        GameScene& scene = *frame.scene;
        const bool settled = !frame.sceneTransition->prevScene;  // the scene left before is gone
        const int swaps = plan.swaps;
        if (swaps == 0 && !plan.restartVoted && scene.m_ui.m_resultsMenu[0]) {
            scene.m_ui.m_resultsMenu[0]->m_state = ResultsMenu::kRestart;
            plan.restartVoted = true;
        }
        if (swaps == 1 && settled && !plan.quitChosen && scene.m_ui.m_pauseMenu) {
            plan.restartedScene = scene.Config().scene.c_str();
            plan.restartedRules = scene.Config().raceRules.winCondition;
            PauseMenu& pause = *scene.m_ui.m_pauseMenu;
            pause.m_model->m_state.clear();
            pause.m_model->m_state.push_back(PauseMenuM::Pause);
            pause.m_model->m_state.push_back(PauseMenuM::ReturnToPits);
            plan.quitChosen = true;
        }
        if (swaps == 2 && settled && !plan.quitRaised) {
            plan.exitScene = scene.Config().scene.c_str();
            plan.exitRules = scene.Config().raceRules.winCondition;
            systems.m_quit = 1;
            plan.quitRaised = true;
        }
    }

};

TEST(SceneSwitchLoop, ARaceRestartsFromItsVoteThenQuitsToTheStartUpScene) {
    Watchdog watchdog(240);
    LogCapture log;
    VotePlan plan;
    s_votePlan = &plan;
    const s64 sceneBytes = GetMemoryUsage(memory_tags::kScene.id - 1);
    GameLoopRig rig;
    rig.workers = 2;
    rig.config.sceneConfig.raceRules.winCondition = GameRules::FreeDrive;
    const std::string raceScene = rig.config.sceneConfig.scene.c_str();
    std::atomic<bool> done{false};
    rig.RunGameStates<SteeredPlayState<VoteSteer>>(done);
    s_votePlan = nullptr;

    EXPECT_TRUE(done);
    EXPECT_TRUE(plan.restartVoted);
    EXPECT_TRUE(plan.quitChosen);
    EXPECT_TRUE(plan.quitRaised);
    EXPECT_EQ(plan.swaps.load(), 2);
    EXPECT_EQ(plan.restartedScene, raceScene);
    EXPECT_EQ(plan.restartedRules, GameRules::FreeDrive) << "the restart keeps the race's configuration";
    const GameAppConfig defaults;
    EXPECT_EQ(plan.exitScene, defaults.sceneConfig.scene.c_str());
    EXPECT_EQ(plan.exitRules, defaults.sceneConfig.raceRules.winCondition);
    EXPECT_EQ(log.Count("GameLoop : Scene "), 3) << "the start-up race, its restart and the start-up scene";
    EXPECT_TRUE(log.Has("Execute Shutdown"));
    EXPECT_EQ(GameScene::PendingRecordSaves(), 0u);
    EXPECT_EQ(GetMemoryUsage(memory_tags::kScene.id - 1), sceneBytes) << "a scene or its scopes outlived the game";
}

}  // namespace
}  // namespace tavik::test
