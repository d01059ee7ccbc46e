// The scene's shutdown over its last frames, on the workers of a real pool
// stepped one after another: the start waits for streaming loads, the phases
// run in their frames on every worker, each worker unwinds its own scope in
// reverse, and the shutdown state also ends the scenes of a switch the quit
// interrupted.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "app/scene/scene_rig.h"
#include "gameplay/controller_task.h"
#include "gx/scene_test_support.h"
#include "loop/game_states.h"
#include "scene/game_record.h"
#include "support/harness.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/pipeline.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik::test {
namespace {

void ShutdownFrame(GameSystems& systems, std::vector<internal::ThreadId>& workers, GameScene& scene, u32 frame) {
    for (internal::ThreadId& w : workers) {
        AsWorker as(w);
        scene.ShutdownScene_SPMD(systems, w, frame);
    }
}

// Notes its end, so the test sees who unwound what and in which order.
struct UnwindProbe {
    UnwindProbe(std::vector<std::pair<s32, int>>* out_, s32 worker_, int id_) : out(out_), worker(worker_), id(id_) {}
    UnwindProbe(const UnwindProbe&) = delete;
    UnwindProbe& operator=(const UnwindProbe&) = delete;
    ~UnwindProbe() { out->push_back({worker, id}); }
    std::vector<std::pair<s32, int>>* out;
    s32 worker;
    int id;
};

bool ShutdownPhaseDone(const GameScene& scene, int phase) { return internal::IsTaskSectionDone(scene.m_shutdownPhases[phase]); }

class SceneShutdownWorkers : public ::testing::TestWithParam<s32> {};

TEST_P(SceneShutdownWorkers, PhasesRunThreeFramesAfterTheStartOnEveryWorker) {
    Watchdog watchdog;
    SceneRig rig;
    rig.workers = GetParam();
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        std::vector<internal::ThreadId> workers = WorkersLuaFirst(systems, t);
        std::vector<std::pair<s32, int>> unwound;
        for (internal::ThreadId& w : workers) {
            AsWorker as(w);
            Scope& scope = scene.GetWorkerScope();
            for (int id = 0; id < 3; ++id) scope.New<UnwindProbe>(&unwound, w.index, id);
        }
        const size_t probes = 3 * workers.size();
        constexpr u32 N = 100;  // no streaming pool: the first call starts
        struct Row {
            u32 frame;
            bool phase0, phase1, phase2;
        };
        const Row rows[] = {
            {N, false, false, false},     {N + 1, false, false, false}, {N + 2, false, false, false},
            {N + 3, true, false, false},  {N + 4, true, true, false},   {N + 5, true, true, true},
            {N + 6, true, true, true},    {N + 7, true, true, true},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.frame - N);
            ShutdownFrame(systems, workers, scene, row.frame);
            EXPECT_EQ(u32(int(scene.m_shutdownStartFrame)), N + 1);
            EXPECT_EQ(ShutdownPhaseDone(scene, 0), row.phase0);
            EXPECT_EQ(ShutdownPhaseDone(scene, 1), row.phase1);
            EXPECT_EQ(scene.IsShutdownDone(), row.phase2);
            EXPECT_EQ(unwound.size(), row.phase1 ? probes : 0u);
        }
        // Each worker ended its own objects, once each, newest first.
        for (const internal::ThreadId& w : workers) {
            std::vector<int> order;
            for (const auto& [worker, id] : unwound)
                if (worker == w.index) order.push_back(id);
            EXPECT_EQ(order, (std::vector<int>{2, 1, 0})) << "worker " << w.index;
        }
        EXPECT_EQ(scene.m_initTask, nullptr) << "nothing points into the freed scopes";
        EXPECT_EQ(scene.m_userInputs, nullptr);
        for (const u32 steps : scene.m_shutdownCounters) EXPECT_LE(steps, 4u);
    });
    EXPECT_TRUE(rig.ran);
}

// A streaming group that has not loaded holds the start back for as long as
// it loads; the frame that finds every load finished is frame N. The group
// leaves the scene and its slot in phase 0, whatever the disposal ran before.
TEST_P(SceneShutdownWorkers, AStreamingLoadHoldsTheStartAndPhaseZeroFreesTheGroups) {
    Watchdog watchdog;
    SceneRig rig;
    rig.workers = GetParam();
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        ASSERT_TRUE(systems.m_gpuDevice && systems.m_assetScope && systems.m_modelFactory);
        std::vector<internal::ThreadId> workers = WorkersLuaFirst(systems, t);
        HeapScope heap(32u << 20);
        FakePipeline pipeline({0});
        gx::Pipeline* pipelinePtr = &pipeline;
        gx::PipelineCollection pipelines(heap, pipelinePtr);
        gx::DrawItemScene items(heap, *systems.m_gpuDevice, pipelines);
        auto* pool = heap.Get().New<StreamingModelPool>(heap, systems.m_windowThread, items, *systems.m_assetScope,
                                                          *systems.m_modelFactory);
        scene.m_renderData.m_streamingModelPool = pool;
        StreamingModelId id;
        {
            AsWorker as(t);
            id = pool->Open("held", 0, 0);
        }
        ASSERT_TRUE(id.IsValid());
        LogCapture log;
        u32 frame = 200;
        for (; frame < 203; ++frame) ShutdownFrame(systems, workers, scene, frame);
        EXPECT_EQ(int(scene.m_shutdownStartFrame), 0) << "an open group has not loaded";
        (*pool)[id]->Close();
        for (; frame < 240 && int(scene.m_shutdownStartFrame) == 0; ++frame)
            ShutdownFrame(systems, workers, scene, frame);
        const u32 found = u32(int(scene.m_shutdownStartFrame)) - 1;
        ASSERT_GE(found, 203u);
        EXPECT_NE(items.NumLayers(), 0u) << "the group was built before the start";
        // The window thread's disposal any number of times releases once.
        {
            internal::ThreadId window = LogicalWorker(t, systems.m_windowThread);
            AsWorker as(window);
            scene.DisposeGraphics(systems);
            scene.DisposeGraphics(systems);
        }
        EXPECT_EQ(items.NumLayers(), 0u);
        for (frame = found + 1; frame <= found + 3; ++frame) ShutdownFrame(systems, workers, scene, frame);
        EXPECT_TRUE(ShutdownPhaseDone(scene, 0));
        EXPECT_EQ(pool->NumGroups(), 0u) << "freed in phase 0";
        EXPECT_EQ(items.Layers().Slots().Count(), 0u);
        for (; frame <= found + 5; ++frame) ShutdownFrame(systems, workers, scene, frame);
        EXPECT_TRUE(scene.IsShutdownDone());
        EXPECT_EQ(scene.m_renderData.m_streamingModelPool, nullptr);
        EXPECT_FALSE(log.Has("still in progress"));
        EXPECT_FALSE(log.Has("not live"));
    });
    EXPECT_TRUE(rig.ran);
}

INSTANTIATE_TEST_SUITE_P(N, SceneShutdownWorkers, ::testing::Values(1, 3));

// The quit came while a switch was under way: the scene being left is part
// way through its shutdown, the one being entered is still loading, and the
// running scene records. The shutdown state finishes the left scene, lets the
// entered one load before it shuts down, destroys both after their last
// phase, and ends once the running scene is shut down and its record saved.
class QuitMidSwitchWorkers : public ::testing::TestWithParam<s32> {};

TEST_P(QuitMidSwitchWorkers, TheShutdownStateEndsEveryScene) {
    Watchdog watchdog;
    SceneRig rig;
    rig.workers = GetParam();
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene&) {
        std::vector<internal::ThreadId> workers = WorkersLuaFirst(systems, t);
        GameSceneConfig config;
        GameScene* left = NewGameScene(t, systems, FrameTime{}, config);
        GameScene* running = NewGameScene(t, systems, FrameTime{}, config);
        GameScene* entered = NewGameScene(t, systems, FrameTime{}, config);
        running->m_transition->m_prevScene = left;
        entered->m_transition->m_prevScene = running;
        running->m_transition->m_nextSceneRequest = entered;
        running->m_recording = GameRecord::Create(&config);
        ASSERT_FALSE(entered->IsLoaded());

        u32 frame = 500;
        // The last play frames began the left scene's shutdown.
        ShutdownFrame(systems, workers, *left, frame++);
        ShutdownFrame(systems, workers, *left, frame++);

        auto* state = NewGameState<ShutdownState>(running);
        StateData previous = 0;
        GameState* next = state;
        bool enteredShutDownBeforeLoading = false;
        int frames = 0;
        for (; frames < 200 && next; ++frames, ++frame) {
            auto frameScope = std::make_unique<LocalScope<1 << 14>>();
            auto control = std::make_unique<ControllerTask>();
            next = nullptr;
            previous = state->PrepareFrame(*frameScope, systems, workers[0], previous, &next);
            {
                AsWorker as(workers[0]);
                tqTASKLIST_BEGIN(, control->m_inputs.Task(), workers[0])
                    control->m_inputs.Write();
                tqTASKLIST_END
            }
            for (internal::ThreadId& w : workers) {
                AsWorker as(w);
                state->ExecuteFrame(frameScope->Get(), systems, w, FrameTime{0.0, 0.0, 0.016f, frame}, *control,
                                    previous, false);
            }
            systems.m_gpuDevice->Present();  // the window thread's end of frame
            if (state->m_entering.scene == entered && int(entered->m_shutdownStartFrame) != 0 &&
                !entered->IsLoaded())
                enteredShutDownBeforeLoading = true;
        }
        EXPECT_EQ(next, nullptr) << "still shutting down after " << frames << " frames";
        EXPECT_EQ(state->m_leaving.scene, nullptr) << "the left scene was destroyed";
        EXPECT_EQ(state->m_entering.scene, nullptr) << "the entered scene was destroyed";
        EXPECT_FALSE(enteredShutDownBeforeLoading);
        EXPECT_TRUE(running->IsShutdownDone());
        EXPECT_EQ(running->m_recording, nullptr);
        EXPECT_EQ(GameScene::PendingRecordSaves(), 0u);
        EXPECT_EQ(running->m_transition->m_prevScene, nullptr) << "the state took the left scene over";
        ShutdownState::Destroy(state, systems, t);  // worker 0 frees
    });
    EXPECT_TRUE(rig.ran);
}

INSTANTIATE_TEST_SUITE_P(N, QuitMidSwitchWorkers, ::testing::Values(1, 3));

// A recording scene's destruction hands the record to a background job: the
// destroying thread does no file work, and the job ends with the record.
TEST(SceneShutdown, TheRecordIsSavedAndFreedByABackgroundJob) {
    Watchdog watchdog;
    SceneRig rig;
    const GameSceneConfig kRecordedConfig{};
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene&) {
        GameScene* scene = NewGameScene(t, systems, FrameTime{}, kRecordedConfig);
        ASSERT_NE(scene->m_recordSaveJobs, nullptr);
        scene->m_recording = GameRecord::Create(&kRecordedConfig);
        FreeGameScene(scene);
        for (int i = 0; i < 5000 && GameScene::PendingRecordSaves() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(GameScene::PendingRecordSaves(), 0u);
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
