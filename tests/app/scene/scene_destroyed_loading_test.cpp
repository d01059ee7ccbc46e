// A scene freed while its own assets load: the loader drops the requests it
// has not started and lets the running ones finish, then gives their assets
// back; nothing reaches the freed scope (ASan), nothing stays referenced,
// and a scene made afterwards loads the same assets.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/scene/scene_rig.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/texture_factory.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik::test {
namespace {

// Frames of the loop between the requests and the scene's destruction: the
// requests still in the pipe (taken two frames after they were made), then
// in the load slots, then some of them completed.
constexpr u32 kFramesBeforeDestroy[] = {0, 1, 2, 3, 4, 6, 10};
// Time a cancelled load may take to give its asset back. A frame count
// would not do: the loop's idle frames take microseconds, and a background
// read that has to wait for its core for a time slice or two outlasts
// thousands of them.
constexpr std::chrono::seconds kDrainTime{20};

void RequestSceneAssets(GameSystems& systems, GameScene& scene, internal::ThreadId& worker) {
    AsWorker as(worker);
    systems.m_modelFactory->Load(AssetName("sample.mdl"), *scene.m_assets);
    systems.m_textureFactory->Load(*scene.m_assets, AssetName(kSceneRigOverlayCircle.text));
    systems.m_textureFactory->Load(*scene.m_assets, AssetName(kSceneRigOverlayHex.text));
    scene.m_assets->Close();
}

class SceneDestroyedLoadingWorkers : public ::testing::TestWithParam<s32> {};

TEST_P(SceneDestroyedLoadingWorkers, CancelledLoadsGiveTheirAssetsBackAndALaterSceneLoads) {
    Watchdog watchdog;
    LogCapture log;
    SystemsRig rig;
    rig.workers = GetParam();
    enum class Stage { Request, Wait, Drain, Load, Shutdown, Done };
    Stage stage = Stage::Request;
    u32 point = 0;  // index into kFramesBeforeDestroy; its size: the scene that loads
    u32 frames = 0;
    u32 assetsBefore = 0;
    u32 destroyedInFlight = 0;
    u32 shutdownFrame = 900;
    GameScene* scene = nullptr;
    std::chrono::steady_clock::time_point since;
    auto pastDrainTime = [&] { return std::chrono::steady_clock::now() - since > kDrainTime; };
    rig.frame = [&](Scope&, GameSystems& systems, internal::ThreadId& t) {
        std::vector<internal::ThreadId> workers = WorkersLuaFirst(systems, t);
        switch (stage) {
            case Stage::Request:
                if (point == 0) assetsBefore = systems.m_assetRoot->NumAssets();
                scene = NewGameScene(t, systems, FrameTime{}, GameSceneConfig{});
                if (!scene->m_assets || !systems.m_modelFactory || !systems.m_textureFactory) {
                    ADD_FAILURE() << "no scene assets or factories";
                    FreeGameScene(scene);
                    return true;
                }
                RequestSceneAssets(systems, *scene, workers[0]);
                frames = 0;
                since = std::chrono::steady_clock::now();
                stage = point < std::size(kFramesBeforeDestroy) ? Stage::Wait : Stage::Load;
                if (stage == Stage::Load) return false;
                [[fallthrough]];
            case Stage::Wait:
                if (frames++ < kFramesBeforeDestroy[point]) return false;
                if (SceneLoadsInFlight(*scene)) ++destroyedInFlight;
                FreeGameScene(scene);
                scene = nullptr;
                since = std::chrono::steady_clock::now();
                stage = Stage::Drain;
                return false;
            case Stage::Drain:
                if (systems.m_assetRoot->NumAssets() != assetsBefore) {
                    if (!pastDrainTime()) return false;
                    ADD_FAILURE() << "destroyed after " << kFramesBeforeDestroy[point]
                                  << " frames: " << systems.m_assetRoot->NumAssets() - assetsBefore
                                  << " assets never given back";
                    return true;
                }
                ++point;
                stage = Stage::Request;
                return false;
            case Stage::Load: {
                bool loaded = true;
                for (internal::ThreadId& w : workers) {
                    AsWorker as(w);
                    loaded = scene->m_assets->Update(w) == AssetScope::kLoaded && loaded;
                }
                if (!loaded) {
                    if (!pastDrainTime()) return false;
                    ADD_FAILURE() << "the later scene never loaded";
                    stage = Stage::Shutdown;
                    return false;
                }
                const AssetStorage* model = scene->m_assets->Find(AssetName("sample.mdl"));
                EXPECT_TRUE(model && model->Data()) << "the later scene's model";
                stage = Stage::Shutdown;
                return false;
            }
            case Stage::Shutdown:
                for (internal::ThreadId& w : workers) {
                    AsWorker as(w);
                    scene->ShutdownScene_SPMD(systems, w, shutdownFrame);
                }
                ++shutdownFrame;
                if (!scene->IsShutdownDone()) return false;
                FreeGameScene(scene);
                scene = nullptr;
                EXPECT_EQ(systems.m_assetRoot->NumAssets(), assetsBefore) << "the later scene gave its assets back";
                stage = Stage::Done;
                return true;
            case Stage::Done:
                return true;
        }
        return true;
    };
    rig.Run();
    EXPECT_EQ(stage, Stage::Done);
    EXPECT_GE(destroyedInFlight, 3u) << "the early destructions met loads in flight";
    EXPECT_EQ(log.Count("still loading at destruction"), 0);
    EXPECT_EQ(log.Count("Leak detected"), 0);
}

INSTANTIATE_TEST_SUITE_P(N, SceneDestroyedLoadingWorkers, ::testing::Values(1, 3));

}  // namespace
}  // namespace tavik::test
