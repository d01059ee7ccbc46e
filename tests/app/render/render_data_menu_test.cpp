// The render data's menu renderer in a real scene: its shader pack and
// stream formats are requested with the scene's other assets on the Lua
// thread, the name tags' two menu materials come out of them, and the
// scene's shutdown over all workers gives every asset back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/scene/scene_rig.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "render/menu_renderer.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/gx/model_factory.h"
#include "tavik/rendering/pipeline_assets.h"
#include "thread/support.h"
#include "thread/task_support.h"

namespace tavik::test {
namespace {

constexpr const char* kMenuSceneScript = R"(
function GetHudConfig()
  return { geo = { GcNew.AssetName('hud_a'), GcNew.AssetName('hud_b'), GcNew.AssetName('hud_c') },
           texture = GcNew.AssetName('') }
end
function GetMenuConfig()
  local none = GcNew.AssetName('')
  return { loadingIconGeo = none, geo = none, vehicleSelectGeo = none, inGameGeo = none,
           pitChangerGeo = none, pitChangerAMDGeo = none, pitChangerZSRGeo = none, pitAdZSRGeo = none }
end
)";

// Every worker's shutdown call per frame, then the window thread's present.
bool ShutDownMenuScene(GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
    std::vector<internal::ThreadId> workers = WorkersLuaFirst(systems, t);
    for (u32 frame = 300; frame < 320; ++frame) {
        for (internal::ThreadId& w : workers) {
            AsWorker as(w);
            scene.ShutdownScene_SPMD(systems, w, frame);
        }
        systems.m_gpuDevice->Present();
        if (scene.IsShutdownDone()) return true;
    }
    return false;
}

class RenderDataMenuWorkers : public ::testing::TestWithParam<s32> {};

// With more than one worker the precache runs on another worker than the
// one that made the device and the services' asset requests.
TEST_P(RenderDataMenuWorkers, TheSceneMenuRendererHasBothMaterialsAndGivesItsAssetsBack) {
    Watchdog watchdog;
    LogCapture log;
    SceneRig rig;
    rig.workers = GetParam();
    rig.config.raceRules.winCondition = GameRules::TeamRace;
    u32 assetsBefore = 0;
    const auto prepare = [&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
        ASSERT_TRUE(LuaDoString(systems.GetLua(), kMenuSceneScript, "render_data_menu"));
        PlayerNameBillboards* names = scene.m_ui.m_playerNameBillboards;
        ASSERT_NE(names, nullptr);
        names->m_config.textureWidth = 128;
        names->m_config.textureHeight = 64;
        names->m_config.rml = "playernames.rml";
        assetsBefore = systems.m_assetRoot->NumAssets();
    };
    // The race's gameplay loads models into the scene's scope: over frames.
    rig.RunLoaded(prepare, [&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        ASSERT_TRUE(rig.loaded);
        PlayerNameBillboards* names = scene.m_ui.m_playerNameBillboards;
        MenuRenderer* menu = scene.m_renderData.m_menuRenderer;
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(scene.m_assets, nullptr);
        EXPECT_EQ(menu->Quads().shaders.Storage(), scene.m_assets->Find(kMaterialEffectAsset));
        EXPECT_GE(menu->Quads().shaders.Slot(), 0);
        EXPECT_NE(scene.m_assets->Find(kTestShaderFormatAsset), nullptr);
        EXPECT_NE(menu->Quads().streamFormat, 0u);
        // The name billboards' two, one per sector screen of the one player,
        // the player's two popup sizes, notifications, reset prompt, team
        // select panel and the car choice's three panels, then the pause
        // menu's full-screen picture.
        EXPECT_EQ(menu->Quads().materials.size(), 2u + 4u + 4u + 4u + 1u);
        EXPECT_EQ(names->m_nameMaterial, 0);
        EXPECT_EQ(names->m_teamMaterial, 1);
        EXPECT_EQ(scene.m_ui.m_pauseMenu->m_view->m_fullScreenMaterial, 14);
        for (const MenuRenderer::QuadData::Material& material : menu->Quads().materials)
            EXPECT_NE(material.stateGroup.Get(), nullptr);

        ASSERT_TRUE(ShutDownMenuScene(systems, t, scene));
        EXPECT_EQ(systems.m_assetRoot->NumAssets(), assetsBefore) << "the scene's assets went back to the root";
    });
    EXPECT_TRUE(rig.ran);
    EXPECT_EQ(log.Count("Leak detected"), 0);
    EXPECT_EQ(log.Count("still loading at destruction"), 0);
}

// A load of the scene's own still in flight: the shutdown does not start
// under it, and starts once the workers have completed it in their frames.
// Requests reach the reads two frames after they were made, so the scene
// lives over real frames of the loop here.
TEST_P(RenderDataMenuWorkers, ALoadInFlightHoldsTheShutdownStart) {
    Watchdog watchdog;
    LogCapture log;
    SystemsRig rig;
    rig.workers = GetParam();
    GameScene* scene = nullptr;
    u32 assetsBefore = 0;
    u32 frame = 700;
    u32 heldFrames = 0;
    bool done = false;
    rig.frame = [&](Scope&, GameSystems& systems, internal::ThreadId& t) {
        std::vector<internal::ThreadId> workers = WorkersLuaFirst(systems, t);
        if (!scene) {
            scene = NewGameScene(t, systems, FrameTime{}, GameSceneConfig{});
            assetsBefore = systems.m_assetRoot->NumAssets();
            if (!scene->m_assets || !systems.m_modelFactory) {
                ADD_FAILURE() << "no scene assets or model factory";
                FreeGameScene(scene);
                return true;
            }
            AsWorker as(workers[0]);
            systems.m_modelFactory->Load(AssetName("sample.mdl"), *scene->m_assets);
            scene->m_assets->Close();
        }
        const bool inFlight = scene->m_assets && scene->m_assets->LoadsInProgress() != AssetScope::kAllLoaded;
        for (internal::ThreadId& w : workers) {
            AsWorker as(w);
            scene->ShutdownScene_SPMD(systems, w, frame);
        }
        ++frame;
        if (inFlight) {
            ++heldFrames;
            EXPECT_EQ(int(scene->m_shutdownStartFrame), 0) << "started under a load";
        }
        // Freeing the scene under its loads would pull them from under the
        // workers: keep running frames, the watchdog bounds the wait.
        if (!scene->IsShutdownDone()) return false;
        done = true;
        EXPECT_EQ(systems.m_assetRoot->NumAssets(), assetsBefore) << "the scene's assets went back to the root";
        FreeGameScene(scene);
        return true;
    };
    rig.Run();
    EXPECT_TRUE(done);
    EXPECT_GT(heldFrames, 0u) << "the load was in flight for at least the first frame";
    EXPECT_EQ(log.Count("Leak detected"), 0);
}

INSTANTIATE_TEST_SUITE_P(N, RenderDataMenuWorkers, ::testing::Values(1, 3));

}  // namespace
}  // namespace tavik::test
