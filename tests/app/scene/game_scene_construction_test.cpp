// What a new scene builds: the race interface unless it is the main menu,
// the per-player objects for the first four local players, the user inputs
// and the feedback records, all in the constructing worker's scope.
#include <gtest/gtest.h>

#include "app/scene/scene_rig.h"
#include "gameplay/controller_task.h"
#include "online/leaderboards.h"
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "hud/results_menu.h"
#include "support/harness.h"
#include "tavik/input/controller_feedback.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

u32 CountSlots(const GameScene::Ui& ui, bool results) {
    u32 n = 0;
    for (u32 i = 0; i < GameScene::kMaxLocalPlayers; ++i)
        n += (results ? static_cast<const void*>(ui.m_resultsMenu[i])
                      : static_cast<const void*>(ui.m_trackSectorBillboards[i])) != nullptr;
    return n;
}

TEST(GameSceneConstruction, RaceInterfaceUnlessMainMenu) {
    struct Case {
        GameRules rules;
        bool built;
    };
    const Case cases[] = {{GameRules::MainMenu, false}, {GameRules::FreeForAll, true}, {GameRules::TimeTrial, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.rules));
        Watchdog watchdog;
        SceneRig rig;
        rig.config.raceRules.winCondition = c.rules;
        rig.config.raceRules.numRacers = 3;
        rig.Run([&](GameSystems&, internal::ThreadId&, GameScene& scene) {
            const GameScene::Ui& ui = scene.m_ui;
            EXPECT_EQ(ui.m_pauseMenu != nullptr, c.built);
            EXPECT_EQ(ui.m_playerNameBillboards != nullptr, c.built);
            // Without a gameplay player system the scene counts one local player.
            EXPECT_EQ(ui.m_hudManager != nullptr, c.built);
            EXPECT_EQ(CountSlots(ui, true), c.built ? 1u : 0u);
            EXPECT_EQ(CountSlots(ui, false), c.built ? 1u : 0u);
            // One local driver and two more to fill the field.
            ASSERT_NE(scene.m_userInputs, nullptr);
            EXPECT_EQ(scene.m_userInputs->numUsers, 3u);
            ASSERT_EQ(scene.m_feedbackInputs.Size(), GameScene::kFeedbackInputs);
            EXPECT_EQ(scene.m_feedbackInputs[255].rpmRedLine, 10000.0f);
            EXPECT_EQ(scene.m_fade, 1.0f);
            EXPECT_EQ(scene.m_timeScale.fast, 10.0f);
            EXPECT_EQ(scene.m_timeScale.current, 1.0f);
            ASSERT_NE(scene.m_initTask, nullptr);
            EXPECT_EQ(scene.m_initTask->m_tickRate, 300.0);
            EXPECT_EQ(scene.m_initTask->m_tickParam, 10);
        });
        EXPECT_TRUE(rig.ran);
    }
}

// A field larger than a frame's device inputs: an input row for every
// driver, kept by the frame's copy for the feedback too.
TEST(GameSceneConstruction, EveryDriverOfTheFieldHasAnInputRow) {
    Watchdog watchdog;
    SceneRig rig;
    rig.config.raceRules.winCondition = GameRules::FreeForAll;
    rig.config.raceRules.numRacers = 7;
    rig.Run([&](GameSystems&, internal::ThreadId&, GameScene& scene) {
        ASSERT_NE(scene.m_userInputs, nullptr);
        EXPECT_EQ(scene.m_userInputs->Count(), 7u);
        scene.m_userInputs->users[6].vehicle.accel.value = 0.5f;
        HeapScope frame(1u << 16);
        const UserInputs copy(frame.Get(), *scene.m_userInputs);
        ASSERT_EQ(copy.Count(), 7u);
        EXPECT_EQ(copy.users[6].vehicle.accel.value, 0.5f);
    });
    EXPECT_TRUE(rig.ran);
}

TEST(GameSceneConstruction, PerPlayerObjectsServeTheFirstFour) {
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
        struct Case {
            u32 players;
            bool hud;
            u32 slots;
            int assertions;  // five: the scene's two slot checks and the HUD manager's nine
        };
        const Case cases[] = {{0, false, 0, 0}, {1, true, 1, 0}, {2, true, 2, 0}, {4, true, 4, 0}, {5, true, 4, 11}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.players);
            HeapScope scope(1u << 16);
            scene.m_ui = GameScene::Ui{};
            ExpectAssertions asserts;
            scene.BuildRaceInterface(scope.Get(), systems, c.players);
            EXPECT_EQ(asserts.Count(), c.assertions);
            EXPECT_NE(scene.m_ui.m_pauseMenu, nullptr);
            EXPECT_NE(scene.m_ui.m_playerNameBillboards, nullptr);
            EXPECT_EQ(scene.m_ui.m_hudManager != nullptr, c.hud);
            EXPECT_EQ(CountSlots(scene.m_ui, true), c.slots);
            EXPECT_EQ(CountSlots(scene.m_ui, false), c.slots);
            for (u32 j = 0; j < c.slots; ++j) EXPECT_EQ(scene.m_ui.m_trackSectorBillboards[j]->m_localPlayer, j);
            scene.m_ui = GameScene::Ui{};
        }
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
