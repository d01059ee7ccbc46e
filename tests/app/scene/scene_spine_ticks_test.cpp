// The scene's own work around the ticks: the results end once all local
// players but one are done (at once with AI drivers only), a reprediction
// leaves every presentation object alone, an open pause menu holds the HUD
// back, the pause menu opens until the race has ended, the hub skips a frame
// whose first player has no controller here, and a frame goes on without
// the interface objects a scene lacks.
#include <gtest/gtest.h>

#include <memory>

#include "app/scene/scene_rig.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/race_state.h"
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "hud/results_menu.h"
#include "lua/lua_support.h"
#include "menu/hub_menu.h"
#include "support/harness.h"
#include "tavik/input/controller_feedback.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// The frame records the callbacks write into, too large for a stack.
struct SpineFrame {
    // As the first member it is destroyed last, so it outlives the visual, the feedback and the
    // times that the scene fills while it is handed this scope.
    HeapScope scope{4u << 20};
    GameVisual visual;
    ControllerFeedback feedback;
    FixedTime fixed;
    FrameTime time;
};

// The scene's pre- and post-update of one frame, without ticks between.
void SpineUpdate(GameScene& scene, GameSystems& systems, internal::ThreadId& t, SpineFrame& frame, bool repredicting) {
    // Both halves get the same frame and the same reprediction flag, so what the pre-update writes
    // into the visual and the feedback is still there when the post-update runs.
    scene.OnPreUpdate(frame.scope, systems, frame.time, frame.fixed, 0, *scene.m_userInputs, frame.visual,
                      frame.feedback, repredicting);
    scene.OnPostUpdate(frame.scope, systems, t, frame.time, frame.fixed, *scene.m_userInputs, frame.visual,
                       frame.feedback, repredicting);
}

// Fills client 0 only and gives local driver i controller i, so two drivers get controllers 0 and
// 1. There may be more racers than drivers: 0 drivers and 2 racers make a race without any local
// player. Call it before the rig runs, since SpineGameplay builds its players from this
// configuration.
void SpineSetDrivers(GameSceneConfig& config, u32 drivers, u32 racers) {
    config.raceRules.winCondition = GameRules::FreeForAll;
    config.raceRules.numRacers = racers;
    config.clients[0].numPlayers = drivers;
    for (u32 i = 0; i < drivers; ++i) config.clients[0].players[i].localController = s32(i);
}

// The scene's gameplay over the test script, with the race interface for
// its local drivers; the scene gets its own back at the end.
struct SpineGameplay {
    GameScene& scene;
    GameSystems& systems;
    // Holds the test's gameplay and its race interface. Members are destroyed after the
    // destructor's body, so the scene has its own pointers back before this memory goes.
    HeapScope scope{16u << 20};
    GameplayData* game = nullptr;
    // Borrowed from the scene: it is only put back at the end, never disposed of here.
    GameplayData* own;
    // A copy of the whole set of interface pointers, taken before the constructor's body empties
    // the scene's set.
    GameScene::Ui ownUi;

    SpineGameplay(GameScene& s, GameSystems& sys, const GameSceneConfig& config)
        : scene(s), systems(sys), own(s.m_gameplay), ownUi(s.m_ui) {
        LuaState& lua = systems.GetLua();
        // The script has to run before GameplayData is made, which gets this Lua state through its
        // services. The check is an EXPECT because googletest's ASSERT macros return from the
        // function and cannot be used in a constructor.
        EXPECT_TRUE(LuaDoString(lua, ReadFile(TAVIK_GAMEPLAY_SCRIPT).c_str(), "gameplay"));
        GameplayData::Services services;
        services.lua = &lua;
        game = scope.Get().New<GameplayData>(scope.Get(), services, 0, config, nullptr);
        scene.m_gameplay = game;
        // Emptied first, so none of the scene's own interface objects mixes with the test's. With
        // rules that have no game type the set stays empty, and the test puts in what it needs.
        scene.m_ui = GameScene::Ui{};
        // Comes after the new gameplay is in place, because the number of local drivers is read
        // from its player system.
        if (!config.raceRules.HasNoGameType())
            scene.BuildRaceInterface(scope.Get(), systems, game->m_playerSystem->m_numLocalDrivers);
    }
    // Runs inside the rig's callback, where the scene and the systems still exist. The gameplay is
    // disposed of while its scope is alive, and then the scene gets back both pointers that the
    // constructor replaced.
    ~SpineGameplay() {
        game->DisposeScene(&systems.GetLua(), nullptr);
        scene.m_gameplay = own;
        scene.m_ui = ownUi;
    }
};

// Puts a race by hand into the state each case needs and calls UpdateRaceResults directly, without
// ticks. The number of players who must be done is the driver count less one, except that a single
// driver must be done too: 1 driver needs 1, 2 need 1, 3 need 2, 4 need 3, and none need 0.
TEST(SceneSpineTicks, ResultsEndOnceAllLocalPlayersButOneAreDone) {
    struct Case {
        u32 drivers, racers, done;
        bool raceFinished, ended;
    };
    // The pairs sit on either side of the limit: with 3 drivers, 1 done goes on and 2 done ends
    // it. The case with both of 2 drivers done shows that an unfinished race never ends its
    // results, whatever the menus say.
    const Case cases[] = {
        {1, 1, 0, true, false}, {1, 1, 1, true, true},  {2, 2, 1, true, true},  {3, 3, 1, true, false},
        {3, 3, 2, true, true},  {4, 4, 2, true, false}, {4, 4, 3, true, true},  {2, 2, 2, false, false},
        {0, 2, 0, true, true},  // AI drivers only: as soon as the race finishes
        {0, 2, 0, false, false},
    };
    for (const Case& c : cases) {
        // Packs the case into one number: 3 drivers, 2 done and a finished race read as 321, and 2
        // drivers, 2 done in an unfinished race as 220.
        SCOPED_TRACE(c.drivers * 100 + c.done * 10 + c.raceFinished);
        Watchdog watchdog;
        SceneRig rig;
        SpineSetDrivers(rig.config, c.drivers, c.racers);
        rig.Run([&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
            SpineGameplay gameplay(scene, systems, rig.config);
            GameplayData& game = *scene.m_gameplay;
            ASSERT_NE(game.m_checkpointSystem, nullptr);
            ASSERT_NE(game.m_playerSystem, nullptr);
            RaceState* race = game.m_gameplay.Get();
            ASSERT_NE(race, nullptr);
            game.m_state = GameSceneState::Gameplay;
            race->m_raceStartTime = 1.0;
            // A finish time of 0 stands for a race still running. The other value, 20, lies before
            // the frame's time of 30, so the race is already over when the results are updated.
            race->m_raceFinishTime = c.raceFinished ? 20.0 : 0.0;
            race->m_resultDecided = true;
            // Player 0 exists in the cases without local drivers as well, where the two racers are
            // both AI drivers.
            race->m_winner = game.m_playerSystem->GetPlayer(0)->vehicle;
            // Marks the first players as done. No case has more done than drivers, so each slot
            // touched here has a menu.
            for (u32 i = 0; i < c.done; ++i) scene.m_ui.m_resultsMenu[i]->m_state = ResultsMenu::kDone;

            auto frame = std::make_unique<SpineFrame>();
            // Unlike the start time 1 and the finish time 20, so the check below can tell that the
            // results' end was stamped with the frame's time and not with one of those.
            frame->fixed.time = 30.0;
            scene.UpdateRaceResults(frame->scope, systems, frame->time, frame->fixed, *scene.m_userInputs,
                                    frame->visual);
            EXPECT_EQ(race->m_raceResultsFinishedTime, c.ended ? 30.0 : 0.0);
            for (u32 i = 0; i < c.drivers && i < GameScene::kMaxLocalPlayers; ++i) {
                // Every local driver of a finished race sees the results
                // until the driver has left them.
                EXPECT_EQ(frame->visual.resultsMenu[i] != nullptr, c.raceFinished && i >= c.done);
                // Checked for drivers who are done as well: with 2 drivers and 1 done, menu 0 is
                // no longer in the visual but must still have been given the split-screen flag.
                if (c.raceFinished) {
                    EXPECT_EQ(scene.m_ui.m_resultsMenu[i]->m_lastInput.splitScreen, c.drivers > 1);
                }
            }
            // Once over, the results are left alone.
            race->m_raceResultsFinishedTime = 40.0;
            // The first call may have filled this slot, so it is emptied to show whether the
            // second call does. The end time of 40 differs from the frame's 30 for the same
            // reason: a second stamp would show.
            frame->visual.resultsMenu[0] = nullptr;
            scene.UpdateRaceResults(frame->scope, systems, frame->time, frame->fixed, *scene.m_userInputs,
                                    frame->visual);
            EXPECT_EQ(race->m_raceResultsFinishedTime, 40.0);
            EXPECT_EQ(frame->visual.resultsMenu[0], nullptr);
        });
        // The checks above live in the callback, and a failed ASSERT there leaves only the
        // callback. Without this line a rig that never called it would pass.
        EXPECT_TRUE(rig.ran);
    }
}

TEST(SceneSpineTicks, ARepredictionLeavesThePresentationAlone) {
    Watchdog watchdog;
    SceneRig rig;
    SpineSetDrivers(rig.config, 2, 2);
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        SpineGameplay gameplay(scene, systems, rig.config);
        GameScene::Ui& ui = scene.m_ui;
        ASSERT_NE(ui.m_pauseMenu, nullptr);
        ASSERT_NE(ui.m_hudManager, nullptr);
        ASSERT_NE(ui.m_trackSectorBillboards[1], nullptr);
        ASSERT_NE(ui.m_playerNameBillboards, nullptr);
        // The second pass is the control: the same scene with the same objects does present once
        // the flag is off, so the empty visual of the first pass is not due to a missing object.
        for (bool repredicting : {true, false}) {
            SCOPED_TRACE(repredicting);
            auto frame = std::make_unique<SpineFrame>();
            // The counter runs on over both passes, so each pass compares against its value at the
            // start.
            const u32 hudUpdates = ui.m_hudManager->m_postUpdates;
            // The gameplay's own script calls miss parts of the stand-in scripts.
            ExpectAssertions scriptGaps;
            SpineUpdate(scene, systems, t, *frame, repredicting);
            const u32 shown = repredicting ? 0u : 1u;
            EXPECT_EQ(ui.m_hudManager->m_postUpdates - hudUpdates, shown);
            EXPECT_EQ(frame->visual.hudManager != nullptr, !repredicting);
            EXPECT_EQ(frame->visual.m_trackSectorBillboardsVisual[1] != nullptr, !repredicting);
            // An ASSERT, unlike its neighbours, because the block below reads through this
            // pointer.
            ASSERT_EQ(frame->visual.playerNameBillboards != nullptr, !repredicting);
            if (!repredicting) {
                // Both drivers have a vehicle and a billboard.
                EXPECT_EQ(frame->visual.playerNameBillboards->positions.Size(), 2u);
            }
            // Has to come before the end of the pass, when the frame and its scope are destroyed.
            GameFrameData::ReleaseFrameViews(frame->visual);
        }
    });
    EXPECT_TRUE(rig.ran);
}

// The interface objects are the scene's to make: a race scene that has none
// of them steps its frame without them, and a controller past the results
// menus' slots finds none.
TEST(SceneSpineTicks, AFrameWithoutInterfaceObjectsLeavesThemOut) {
    Watchdog watchdog;
    SceneRig rig;
    SpineSetDrivers(rig.config, 1, 1);
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        SpineGameplay gameplay(scene, systems, rig.config);
        StepPresentationHooks& present = scene.Presentation();
        ASSERT_NE(scene.m_ui.m_resultsMenu[0], nullptr);
        // Shows that slot 0 has a menu to begin with, which gives the same question its meaning
        // once the interface has been emptied below.
        EXPECT_TRUE(present.HasResultsMenu(0));
        // kMaxLocalPlayers is one past the last slot, so both calls have to check the index before
        // they look into the menu array.
        EXPECT_FALSE(present.HasResultsMenu(GameScene::kMaxLocalPlayers));
        EXPECT_FALSE(present.IsResultsMenuDone(GameScene::kMaxLocalPlayers));

        // Only the pointers are dropped. The objects stay in the gameplay's scope, and its
        // destructor gives the scene its own set back.
        scene.m_ui = GameScene::Ui{};
        EXPECT_FALSE(present.IsPauseMenuOpen());
        EXPECT_FALSE(present.InHub());
        EXPECT_EQ(present.TickHud(), nullptr);
        EXPECT_EQ(present.TickHub(), nullptr);
        EXPECT_FALSE(present.IsHubVehicleShown());
        EXPECT_FALSE(present.HasResultsMenu(0));
        EXPECT_FALSE(present.HasNameBillboards());
        auto frame = std::make_unique<SpineFrame>();
        frame->time.delta = 0.01f;
        // The gameplay's own script calls miss parts of the stand-in scripts.
        ExpectAssertions scriptGaps;
        // Not a reprediction, so the empty visual below comes from the missing objects alone.
        SpineUpdate(scene, systems, t, *frame, false);
        EXPECT_EQ(frame->visual.hubMenu, nullptr);
        EXPECT_EQ(frame->visual.pauseMenu, nullptr);
        EXPECT_EQ(frame->visual.resultsMenu[0], nullptr);
        EXPECT_EQ(frame->visual.hudManager, nullptr);
        EXPECT_EQ(frame->visual.m_trackSectorBillboardsVisual[0], nullptr);
        EXPECT_EQ(frame->visual.playerNameBillboards, nullptr);
        GameFrameData::ReleaseFrameViews(frame->visual);
    });
    EXPECT_TRUE(rig.ran);
}

TEST(SceneSpineTicks, AnOpenPauseMenuHoldsTheHudBack) {
    Watchdog watchdog;
    SceneRig rig;
    SpineSetDrivers(rig.config, 1, 1);
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        SpineGameplay gameplay(scene, systems, rig.config);
        struct Case {
            bool pauseOpen, hold;
        };
        for (const Case& c : {Case{false, false}, Case{true, true}}) {
            SCOPED_TRACE(c.pauseOpen);
            auto frame = std::make_unique<SpineFrame>();
            frame->time.delta = 0.01f;
            // The test sets the hold itself, together with the open menu, before the pre-update
            // sees the visual.
            frame->visual.hold = c.hold;
            // Both passes share one menu, so its stack is emptied first and only the case decides
            // whether it is open.
            scene.m_ui.m_pauseMenu->m_model->m_state.clear();
            if (c.pauseOpen) scene.m_ui.m_pauseMenu->m_model->PushMenu(PauseMenuM::Pause);
            // The gameplay's own script calls miss parts of the stand-in scripts.
            ExpectAssertions scriptGaps;
            scene.OnPreUpdate(frame->scope, systems, frame->time, frame->fixed, 0, *scene.m_userInputs, frame->visual,
                              frame->feedback, false);
            // The step length is set between the two halves, which is why this test calls them
            // itself instead of using SpineUpdate.
            frame->fixed.dt = 0.01f;
            scene.OnPostUpdate(frame->scope, systems, t, frame->time, frame->fixed, *scene.m_userInputs,
                               frame->visual, frame->feedback, false);
            // Exactly one of the two is in the visual in either case: the pause menu when it is
            // open, otherwise the HUD.
            EXPECT_EQ(frame->visual.pauseMenu != nullptr, c.pauseOpen);
            EXPECT_EQ(frame->visual.hudManager == nullptr, c.pauseOpen);
            GameFrameData::ReleaseFrameViews(frame->visual);
        }
        scene.m_ui.m_pauseMenu->m_model->m_state.clear();
    });
    EXPECT_TRUE(rig.ran);
}

// Escape (the vehicle's "toMenu") opens the pause menu at any time of the
// race but after its end, when the results take the keys.
TEST(SceneSpineTicks, ThePauseMenuOpensUntilTheRaceHasEnded) {
    Watchdog watchdog;
    SceneRig rig;
    SpineSetDrivers(rig.config, 1, 1);
    rig.Run([&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
        SpineGameplay gameplay(scene, systems, rig.config);
        GameplayData& game = *scene.m_gameplay;
        RaceState* race = game.m_gameplay.Get();
        ASSERT_NE(race, nullptr);
        ASSERT_NE(scene.m_ui.m_pauseMenu, nullptr);
        // The racing and the finished case differ only in the finish time, 0 against 20, so that
        // value alone must turn the opening off. The countdown has a start time but has not
        // started, and still lets the menu open.
        const struct Case {
            const char* name;
            GameSceneState state;
            double start, finish;
            bool started, opens;
        } cases[] = {
            {"waiting for the drivers", GameSceneState::Waiting, 0.0, 0.0, false, true},
            {"counting down", GameSceneState::Gameplay, 10.0, 0.0, false, true},
            {"racing", GameSceneState::Gameplay, 1.0, 0.0, true, true},
            {"finished: the results", GameSceneState::Gameplay, 1.0, 20.0, true, false},
            {"leaving", GameSceneState::Outro, 1.0, 20.0, true, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            game.m_state = c.state;
            race->m_raceStartTime = c.start;
            race->m_raceFinishTime = c.finish;
            race->m_raceStarted = c.started;
            PauseMenuM& model = *scene.m_ui.m_pauseMenu->m_model;
            model.m_state.clear();
            auto frame = std::make_unique<SpineFrame>();
            const s32 controller = game.m_playerSystem->GetPlayer(0)->localController;
            // The index is cast to unsigned below, where -1 would become 4294967295 and reach far
            // outside the users.
            ASSERT_GE(controller, 0);
            scene.m_userInputs->users[u32(controller)].vehicle.toMenu.presses = 1;
            ExpectAssertions scriptGaps;
            // Only the pre-update runs, so the key press must take effect there.
            scene.OnPreUpdate(frame->scope, systems, frame->time, frame->fixed, 0, *scene.m_userInputs, frame->visual,
                              frame->feedback, false);
            // The inputs belong to the scene and outlive the case: a press left in would count for
            // the next one too.
            scene.m_userInputs->users[u32(controller)].vehicle.toMenu.presses = 0;
            EXPECT_EQ(model.IsOpen(), c.opens);
            if (c.opens) {
                // Asked only of an open menu, since an empty stack has no top.
                EXPECT_EQ(model.Top(), PauseMenuM::Pause);
            }
            GameFrameData::ReleaseFrameViews(frame->visual);
            model.m_state.clear();
        }
    });
    EXPECT_TRUE(rig.ran);
}

TEST(SceneSpineTicks, TheHubSkipsAFrameWithoutAControllerOfThisMachine) {
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        SpineGameplay gameplay(scene, systems, rig.config);
        ASSERT_NE(scene.m_gameplay->m_playerSystem, nullptr);
        Player* first = scene.m_gameplay->m_playerSystem->GetPlayer(0);
        ASSERT_NE(first, nullptr);
        // Lives on the callback's stack, and the scene only borrows it, so the pointer is taken
        // out again before the callback ends.
        HubMenu hub;
        scene.m_ui.m_hubMenu = &hub;
        struct Case {
            s32 controller;
            bool updated;
            int assertions;
        };
        // With controller 0 the hub is updated quietly. With -1 it is left out of the visual, and
        // the skip shows as one assertion and one log line.
        for (const Case& c : {Case{0, true, 0}, Case{-1, false, 1}}) {
            SCOPED_TRACE(c.controller);
            first->localController = c.controller;
            auto frame = std::make_unique<SpineFrame>();
            LogCapture log;
            ExpectAssertions asserts;
            scene.UpdateHubMenu(hub, frame->scope, *scene.m_userInputs, frame->fixed, frame->visual);
            EXPECT_EQ(asserts.Count(), c.assertions);
            EXPECT_EQ(frame->visual.hubMenu != nullptr, c.updated);
            EXPECT_EQ(log.Has("hub not updated"), !c.updated);
        }
        // The last case left -1 here, with which the pre-update below would skip the hub again.
        first->localController = 0;
        // The hub holds the pads still even while the game runs.
        auto frame = std::make_unique<SpineFrame>();
        SimTickCallbacks callbacks;
        const bool repredicting = false;
        // Only fills in the callbacks. The test then calls them itself, in the order of a frame:
        // the pre-update first, then one tick.
        scene.GetSimTickCallbacks(frame->scope, systems, t, callbacks, 0.01f, frame->fixed, frame->time, frame->visual, frame->feedback,
                                  repredicting);
        callbacks.preUpdate(0.0, 0.01f, 0);
        EXPECT_EQ(frame->feedback.paused, 1);
        EXPECT_NE(frame->visual.hubMenu, nullptr);
        callbacks.preTick(0.01, 0.01f);
        // One tick counts one: neither the direct updates above nor the pre-update adds to the
        // hub's ticks.
        EXPECT_EQ(hub.m_ticks, 1u);
        scene.m_ui.m_hubMenu = nullptr;
        GameFrameData::ReleaseFrameViews(frame->visual);
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
