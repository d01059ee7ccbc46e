// The scene's worker scopes and the world step: each worker its own scope,
// a fatal error for a thread that is not exactly one worker, and the "World"
// group built from the list the scene script filled, also when it fails.
#include <gtest/gtest.h>

#include <string>

#include "app/scene/scene_rig.h"
#include "gameplay/gameplay_data.h"
#include "support/harness.h"
#include "tavik/core/assert.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/pipeline.h"
#include "tavik/lua/bindlua.h"
#include "thread/support.h"
#include "thread/task_support.h"
#include "track/track.h"

namespace tavik::test {
namespace {

// Checks two parts of the scene that depend on who calls and on what a script does. GetWorkerScope
// picks its scope by the calling thread's worker mask, so the tests pose as a worker with AsWorker
// instead of starting threads. The world test makes a new scene for each row, lends it a local
// gameplay, pipelines and draw items, lets InitializeWorld run the script's OnLoaded, and gives
// the scene its own gameplay back before freeing it.
TEST(GameSceneWorkerScopes, TheNamedWorkersGetScopesOfTheirOwn) {
    Watchdog watchdog;
    SceneRig rig;
    rig.workers = 3;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        internal::ThreadId lua = LogicalWorker(t, systems.m_luaThread);
        internal::ThreadId gui = LogicalWorker(t, systems.m_guiThread);
        // The two names must land on different workers here; if they shared one, they would share
        // its scope and the comparisons below would fail for the wrong reason.
        ASSERT_NE(lua.mask, gui.mask);
        Scope* own = &scene.GetWorkerScope();
        Scope* luaScope = nullptr;
        Scope* guiScope = nullptr;
        {
            // The pose ends with the block, so the Lua and GUI workers are asked one after the
            // other, each under its own mask.
            AsWorker as(lua);
            luaScope = &scene.GetWorkerScope();
        }
        {
            AsWorker as(gui);
            guiScope = &scene.GetWorkerScope();
        }
        EXPECT_NE(own, luaScope);
        EXPECT_NE(own, guiScope);
        EXPECT_NE(luaScope, guiScope);
        EXPECT_EQ(luaScope->Capacity(), GameScene::kWorkerScopeSize);
        // The same worker always gets the same scope.
        AsWorker as(lua);
        EXPECT_EQ(&scene.GetWorkerScope(), luaScope);
    });
    EXPECT_TRUE(rig.ran);
}

TEST(GameSceneWorkerScopesDeathTest, AThreadThatIsNotExactlyOneWorkerIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No worker, two workers, a worker past the scopes of a two-worker pool.
    const u32 masks[] = {0u, 3u, 1u << 5};
    for (u32 mask : masks) {
        SCOPED_TRACE(mask);
        // The threadsafe style runs the test anew in a child process, where the hook is installed
        // before the rig is made. The hook prints the fatal text to stderr, the stream EXPECT_EXIT
        // matches, so both the message and the exit code 255 are checked.
        EXPECT_EXIT(
            {
                internal::SetFatalErrorHook(
                    +[](const char*, const char* text) { fprintf(stderr, "fatal: %s\n", text); });
                SceneRig rig;
                rig.workers = 2;
                rig.Run([&](GameSystems&, internal::ThreadId& t, GameScene& scene) {
                    internal::ThreadId bad = t;
                    // Each bit stands for a worker: 3 sets two of them, and 1u << 5 is the sixth,
                    // beyond a pool of two. The mask goes into a copy, which leaves the rig's own
                    // t as it was.
                    bad.mask = mask;
                    AsWorker as(bad);
                    ExpectAssertions expect;
                    scene.GetWorkerScope();
                });
            },
            ::testing::ExitedWithCode(255), "fatal: GetWorkerScope");
    }
}

// A pipeline without stages: enough for a draw-item scene and its groups.
class NoStagesPipeline : public gx::Pipeline {
public:
    gx::StageMask InitStages(gx::PipelineStagesInitializer&) override { return 0; }
    gx::StageMask GetDirtyStages(ArrayView<const u32>) override { return 0; }
    gx::StageMask RenderedStages() override { return 0; }
    gx::StageMask StageSubset(int) override { return 0; }
};

TEST(GameSceneWorld, TheWorldHoldsWhatTheScriptAddedAlsoWhenItFails) {
    Watchdog watchdog;
    struct Case {
        const char* name;
        const char* onLoaded;  // the body of the script's OnLoaded(scope, gpu, list)
        u32 models;
        bool failed;
    };
    const Case cases[] = {
        {"adds a model", "list:AddAssets({ worldModel })", 1, false},
        {"fails after adding", "list:AddAssets({ worldModel }) error('OnLoaded failed')", 1, true},
        {"fails at once", "error('OnLoaded failed')", 0, true},
    };
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene&) {
        ASSERT_TRUE(systems.m_gpuDevice);
        LuaState& lua = systems.GetLua();
        gx::ModelAsset model;
        // The script is given the model's address, and the same address must come back in
        // track.m_models. The global is set to nil at the end because the model is a local of this
        // callback.
        LuaPushPointer(lua.L, &model);
        lua_setglobal(lua.L, "worldModel");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            HeapScope heap(4 << 20);
            NoStagesPipeline pipeline;
            gx::Pipeline* pipelinePtr = &pipeline;
            gx::PipelineCollection pipelines(heap, pipelinePtr);
            gx::DrawItemScene items(heap, *systems.m_gpuDevice, pipelines);
            GameplayData gameplay;
            Track track;
            gameplay.m_track = &track;
            // The row's text becomes the whole body of OnLoaded, so the second row raises its
            // error when the list already holds one model.
            const std::string script =
                std::string("WorldTestScene = {}\nfunction WorldTestScene:OnLoaded(scope, gpu, list) ") +
                c.onLoaded + " end";
            ASSERT_TRUE(LuaDoString(lua, script.c_str(), "world_test"));
            TryGetGlobal(gameplay.m_luaScene, lua.L, LuaGlobalKey("WorldTestScene", true));
            ASSERT_FALSE(gameplay.m_luaScene.Empty());

            GameScene* scene = NewGameScene(t, systems, FrameTime{}, rig.config);
            GameplayData* const own = scene->m_gameplay;
            scene->m_gameplay = &gameplay;
            scene->m_renderData.m_drawItemScene = &items;
            scene->m_renderData.m_pipelines = &pipelines;
            // The answer to a message box is queued before the script gets a chance to fail.
            SetMessageBoxAnswers({os::MessageBoxAnswer::Cancel});
            LogCapture log;
            const int top = lua_gettop(lua.L);
            GameScene::InitializeWorld(*scene, systems);
            EXPECT_EQ(lua_gettop(lua.L), top);
            // A script error shows in the log, but the stack is still balanced and the world group
            // still exists, with no models if the script failed before adding one.
            EXPECT_EQ(log.Has("Lua: "), c.failed);

            gx::ModelGroup* world = scene->m_renderData.m_worldGroup;
            ASSERT_NE(world, nullptr);
            EXPECT_EQ(world->NumModels(), c.models);
            ASSERT_EQ(track.m_models.Length(), c.models);
            if (c.models) {
                EXPECT_EQ(track.m_models[0], &model);
            }

            // gameplay is a local of this loop and not the scene's to free, so the scene's own is
            // put back first.
            scene->m_gameplay = own;
            FreeGameScene(scene);
            gameplay.m_luaScene.Release(lua.L);
        }
        lua_pushnil(lua.L);
        lua_setglobal(lua.L, "worldModel");
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
