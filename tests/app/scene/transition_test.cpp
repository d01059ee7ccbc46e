// The scene switch's frame records: when the scene being left is destroyed,
// when the scene being entered counts as ready, and when the play state may
// swap the scenes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/scene/scene_rig.h"
#include "scene/scene_transition.h"
#include "support/harness.h"
#include "tavik/imgui/imgui_dev_tools.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik::test {
namespace {

// A scene taken through its whole shutdown, every worker in turn.
GameScene* ShutDownScene(GameSystems& systems, internal::ThreadId& t) {
    GameScene* scene = NewGameScene(t, systems, FrameTime{}, GameSceneConfig{});
    // Worker turns are nested inside frames: for one frame number, each index from 0 to poolSize -
    // 1 calls the shutdown before the number moves on. Six frames, 10 to 15, have to be enough,
    // which the check after the loop confirms.
    for (u32 frame = 10; frame < 16; ++frame) {
        for (s32 i = 0; i < t.poolSize; ++i) {
            // A copy keeps the caller's own thread id intact. Index and mask must name the same
            // worker, so index 2 goes with mask 4.
            internal::ThreadId w = t;
            w.index = i;
            w.mask = 1u << i;
            AsWorker as(w);
            scene->ShutdownScene_SPMD(systems, w, frame);
        }
    }
    EXPECT_TRUE(scene->IsShutdownDone());
    return scene;
}

TEST(SceneTransition, TheSceneBeingLeftDiesOnTheSecondFrameThatFindsItShutDown) {
    Watchdog watchdog;
    SceneRig rig;
    rig.workers = 3;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& other) {
        // None hands PrepareFrame a null record; the other three values fill in a record that
        // plays the previous frame.
        enum class Prev { None, SameFoundDone, SameStillRunning, AnotherTransition };
        struct Case {
            const char* name;
            bool shutDown;
            Prev prev;
            bool destroyed;
        };
        const Case cases[] = {
            {"first frame of the process", true, Prev::None, true},
            {"found shut down before", true, Prev::SameFoundDone, true},
            {"found running before", true, Prev::SameStillRunning, false},
            {"first frame after the switch", true, Prev::AnotherTransition, false},
            {"still shutting down", false, Prev::None, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            GameScene* left = c.shutDown ? ShutDownScene(systems, t)
                                         : NewGameScene(t, systems, FrameTime{}, GameSceneConfig{});
            SceneTransition transition;
            transition.m_prevScene = left;
            SceneTransitionData prev;
            // The fields run prevScene, nextScene, ready, done. The two Same records both name the
            // scene being left and differ in done alone, which decides between destroying it now
            // and keeping it for another frame.
            if (c.prev == Prev::SameFoundDone) prev = {left, nullptr, false, true};
            if (c.prev == Prev::SameStillRunning) prev = {left, nullptr, false, false};
            if (c.prev == Prev::AnotherTransition) prev = {nullptr, &other, true, true};
            LocalScope<4096> frame("frame");
            const SceneTransitionData* data =
                SceneTransition::PrepareFrame(&transition, frame, c.prev == Prev::None ? nullptr : &prev);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(transition.m_prevScene == nullptr, c.destroyed);
            EXPECT_EQ(data->prevScene == nullptr, c.destroyed);
            // A scene found shut down but kept is reported as done, and that record is what lets
            // the next frame destroy it. Once destroyed, prevScene is null and done is false
            // again.
            EXPECT_EQ(data->done, c.shutDown && !c.destroyed);
            EXPECT_EQ(data->nextScene, nullptr);
            if (c.destroyed) continue;
            if (!c.shutDown) {
                // The transition still holds a running scene, so the test frees it. In the
                // destroyed case above, left already dangles and must not be touched.
                FreeGameScene(left);
                continue;
            }
            // The next preparation, with this one's record, destroys it.
            LocalScope<4096> after("frame");
            // The old record lives in the first scope and is read here, so the new record gets a
            // scope of its own while the first is still open.
            data = SceneTransition::PrepareFrame(&transition, after, data);
            EXPECT_EQ(transition.m_prevScene, nullptr);
            EXPECT_EQ(data->prevScene, nullptr);
        }
        LocalScope<4096> frame("frame");
        // Even without a transition the caller gets a record, an empty one, and not a null
        // pointer.
        const SceneTransitionData* none = SceneTransition::PrepareFrame(nullptr, frame, nullptr);
        EXPECT_TRUE(none && !none->prevScene && !none->nextScene && !none->ready && !none->done);
    });
    EXPECT_TRUE(rig.ran);
}

TEST(SceneTransition, SwapOnlyWithNothingLeftAndTheNextSceneReady) {
    // Only an address, with no object behind it: CanSwitch has to decide from the record's fields
    // without reading through the scene pointers.
    GameScene* scene = reinterpret_cast<GameScene*>(uintptr_t(0x1000));
    struct Case {
        SceneTransitionData prev;
        bool swap;
    };
    const Case cases[] = {
        {{nullptr, scene, true, false}, true},
        {{nullptr, scene, false, false}, false},  // still loading
        {{scene, scene, true, false}, false},     // a scene still being left
        {{scene, scene, true, true}, false},
        {{nullptr, nullptr, true, false}, false},  // nothing requested
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(size_t(&c - cases));
        EXPECT_EQ(SceneTransition::CanSwitch(c.prev), c.swap);
    }
}

TEST(SceneTransition, EternalLoadingHoldsALoadedSceneBack) {
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        GameSceneConfig config = scene.Config();
        SceneTransition& transition = *scene.m_transition;
        GameScene* next = transition.Load(t, systems, FrameTime{}, config, scene);
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(transition.IsLoading());
        // Each record is read by the next preparation, so every frame's scope stays open to the
        // end of the test. Holding them by unique_ptr keeps their addresses fixed when the vector
        // grows.
        std::vector<std::unique_ptr<LocalScope<4096>>> frames;
        auto prepare = [&](const SceneTransitionData* prev) {
            frames.push_back(std::make_unique<LocalScope<4096>>("frame"));
            return SceneTransition::PrepareFrame(&transition, *frames.back(), prev);
        };
        const SceneTransitionData* data = prepare(nullptr);
        EXPECT_EQ(data->nextScene, next);
        EXPECT_FALSE(data->ready) << "not loaded yet";
        // Both flags are set by hand in place of real loading, so from here the eternal loading
        // switch alone decides ready.
        next->m_initTask->m_streamingReady = 1;
        next->m_initTask->m_inventoryReady = 1;
        struct Step {
            bool eternal, ready;
        };
        // On, off, on gives ready false, true, false: readiness is worked out anew each frame and
        // can be withdrawn, while nextScene stays the same.
        for (const Step& s : {Step{true, false}, Step{false, true}, Step{true, false}}) {
            // The "Eternal Loading" window writes the switch itself.
            g_eternalLoading = s.eternal ? 1 : 0;
            data = prepare(data);
            EXPECT_EQ(data->nextScene, next);
            EXPECT_EQ(data->ready, s.ready) << s.eternal;
        }
        SetEternalLoading(false);
        // The record passed in comes from the last step, where ready was false, yet Switch returns
        // the next scene. The readiness test therefore belongs to CanSwitch and has to come before
        // this call.
        EXPECT_EQ(SceneTransition::Switch(scene, *data), next);

        // A record that names a scene this one did not start keeps it running.
        {
            ExpectAssertions expect;
            // The next scene was loaded from scene, so its transition names scene as the one being
            // left. Switching from stranger fails that match, is reported, and returns stranger.
            SceneTransitionData foreign{nullptr, next, true, false};
            GameScene* stranger = NewGameScene(t, systems, FrameTime{}, config);
            EXPECT_EQ(SceneTransition::Switch(*stranger, foreign), stranger);
            EXPECT_TRUE(expect.Saw("prevFrame.nextScene->m_transition->m_prevScene == &from"));
            FreeGameScene(stranger);
        }
        // The request is cleared before the scene is freed, so the transition does not keep a
        // pointer to a dead scene.
        transition.m_nextSceneRequest = nullptr;
        FreeGameScene(next);
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
