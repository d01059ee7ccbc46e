// Scene switches on the real game loop over the sample content: the play
// state with the test's hand on the Lua thread starts two switches through
// SceneTransition::Load and quits in the middle of the second, while the
// scene being entered still loads or while the scene being left still shuts
// down. Every scene ends, and none of their memory is left.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "app/loop/game_loop_rig.h"
#include "scene/gameframedata.h"
#include "loop/game_states.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "tavik/core/heap.h"
#include "tavik/core/memory_tags.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

enum class QuitDuring { Entering, Leaving };

// What the steering saw; written on the Lua thread's worker, read after the run.
struct SwitchPlan {
    QuitDuring quitDuring = QuitDuring::Entering;
    int loads = 0;
    bool quitRaised = false;
    std::atomic<int> swaps{0};  // counted by the preparations
};
SwitchPlan* s_switchPlan = nullptr;

struct SwitchSteer {
    static void Swapped() { ++s_switchPlan->swaps; }
    static void Frame(GameSystems& systems, internal::ThreadId& t, const FrameTime& time, GameFrameData& frame) {
        SwitchPlan& plan = *s_switchPlan;
        if (plan.quitRaised) return;
        GameScene& scene = *frame.scene;
        SceneTransition& transition = *scene.m_transition;
        const SceneTransitionData& record = *frame.sceneTransition;
        const int swaps = plan.swaps;
        // A scene starts one switch, once the one it replaced is gone.
        if (plan.loads < 2 && plan.loads == swaps && !transition.IsLoading() && !record.prevScene) {
            GameSceneConfig config = scene.Config();
            if (transition.Load(t, systems, time, config, scene)) ++plan.loads;
        }
        const bool quit = plan.quitDuring == QuitDuring::Entering ? plan.loads == 2 && swaps == 1
                                                                   : swaps == 2 && record.prevScene && !record.done;
        if (quit) {
            systems.m_quit = 1;
            plan.quitRaised = true;
        }
    }

};

struct SwitchQuitCase {
    s32 workers;
    QuitDuring quitDuring;
};

class SceneSwitchLoop : public ::testing::TestWithParam<SwitchQuitCase> {};

TEST_P(SceneSwitchLoop, TwoSwitchesThenAQuitMidSwitchEndEveryScene) {
    Watchdog watchdog(240);
    LogCapture log;
    SwitchPlan plan;
    plan.quitDuring = GetParam().quitDuring;
    s_switchPlan = &plan;
    const s64 sceneBytes = GetMemoryUsage(memory_tags::kScene.id - 1);
    GameLoopRig rig;
    rig.workers = GetParam().workers;
    std::atomic<bool> done{false};
    rig.RunGameStates<SteeredPlayState<SwitchSteer>>(done);
    s_switchPlan = nullptr;

    EXPECT_TRUE(plan.quitRaised);
    EXPECT_EQ(plan.loads, 2);
    EXPECT_EQ(plan.swaps.load(), plan.quitDuring == QuitDuring::Entering ? 1 : 2);
    EXPECT_EQ(log.Count("GameLoop : Scene "), 3) << "the start-up scene and two switches";
    EXPECT_TRUE(log.Has("Execute Shutdown"));
    EXPECT_EQ(GameScene::PendingRecordSaves(), 0u);
    EXPECT_EQ(GetMemoryUsage(memory_tags::kScene.id - 1), sceneBytes) << "a scene or its scopes outlived the game";
}

INSTANTIATE_TEST_SUITE_P(N, SceneSwitchLoop,
                         ::testing::Values(SwitchQuitCase{3, QuitDuring::Entering}, SwitchQuitCase{3, QuitDuring::Leaving},
                                           SwitchQuitCase{1, QuitDuring::Entering}));

}  // namespace
}  // namespace tavik::test
