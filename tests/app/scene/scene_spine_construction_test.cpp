// What a new scene owns from its constructor on: the asset scope, the
// reprediction block and its scope, the gameplay and render data in the
// constructing worker's scope, the race interface for the local players the
// gameplay counts, and the records it writes or plays back.
#include <gtest/gtest.h>

#include <utility>

#include "app/scene/scene_rig.h"
#include "scene/game_record.h"
#include "support/harness.h"
#include "tavik/core/blob/asset_scope.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

TEST(SceneSpineConstruction, OwnsItsAssetsRepredictionBlockAndRenderSide) {
    Watchdog watchdog;
    SceneRig rig;
    rig.workers = 3;
    rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
        ASSERT_NE(scene.m_assets, nullptr);
        EXPECT_STREQ(scene.m_assets->Name(), "GameScene");
        EXPECT_EQ(scene.m_assets->Parent(), systems.m_assetScope.Get());
        EXPECT_EQ(scene.m_assets->UserMask(), t.poolMask);

        EXPECT_STREQ(scene.m_repredictionScope.Name(), "PartialReprediction");
        EXPECT_EQ(scene.m_repredictionAlloc.Capacity(), GameScene::kRepredictionBlockSize);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(scene.m_repredictionBlock.p) % 8, 0u);
        EXPECT_EQ(scene.m_partialReprediction.buffer, nullptr);
        EXPECT_EQ(scene.m_partialReprediction.size, 0u);
        EXPECT_EQ(scene.m_partialReprediction.time, 0.0);
        EXPECT_STREQ(scene.m_luaScope.Get().Name(), "local");

        EXPECT_NE(scene.m_renderData.m_drawItemScene, nullptr);
        EXPECT_NE(scene.m_renderData.m_streamingModelPool, nullptr);
        EXPECT_EQ(scene.m_recording, nullptr);
        EXPECT_EQ(scene.m_playbackRecord, nullptr);
    });
    EXPECT_TRUE(rig.ran);
}

// The scene's configuration carries a held record into the scene, which
// plays it back; the scene's copy is left without it. A configuration copied
// in (not handed over) keeps its record.
TEST(SceneSpineConstruction, RecordsWhenAskedAndPlaysBackTheRecordItIsHanded) {
    struct Case {
        const char* name;
        bool recordFlag, heldRecord;
    };
    const Case cases[] = {
        {"neither", false, false},
        {"record flag", true, false},
        {"held record", false, true},
        {"both", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watchdog watchdog;
        SceneRig rig;
        rig.Run([&](GameSystems& systems, internal::ThreadId& t, GameScene& scene) {
            auto expectOwnRecords = [&](const GameScene& made, GameRecord* played) {
                EXPECT_EQ(made.m_recording != nullptr, c.recordFlag);
                if (made.m_recording) {
                    EXPECT_NE(made.m_recording, played);
                }
                EXPECT_EQ(made.m_playbackRecord, played);
                EXPECT_FALSE(made.Config().gameRecord);
            };
            GameSceneConfig config;
            config.recordGame = c.recordFlag;
            GameRecord* held = c.heldRecord ? GameRecord::Create() : nullptr;
            if (held) config.gameRecord = held;

            // Copied in: the record stays where it was.
            GameScene* copied = NewGameScene(t, systems, FrameTime{}, config);
            expectOwnRecords(*copied, nullptr);
            EXPECT_EQ(config.gameRecord.Get(), held);
            FreeGameScene(copied);

            // Handed over: the constructor takes it, and frees it with the scene.
            GameSceneConfig handed = config;
            handed.gameRecord = std::move(config.gameRecord);
            GameScene* moved = NewGameScene(t, systems, FrameTime{}, std::move(handed));
            expectOwnRecords(*moved, held);
            EXPECT_FALSE(config.gameRecord);
            FreeGameScene(moved);

            // A switch hands the record over the same way and leaves the
            // caller's other settings alone.
            held = c.heldRecord ? GameRecord::Create() : nullptr;
            if (held) config.gameRecord = held;
            config.scene = "switch_target";
            GameScene* next = scene.m_transition->Load(t, systems, FrameTime{}, config, scene);
            ASSERT_NE(next, nullptr);
            expectOwnRecords(*next, held);
            EXPECT_FALSE(config.gameRecord);
            EXPECT_STREQ(config.scene.c_str(), "switch_target");
            EXPECT_STREQ(next->Config().scene.c_str(), "switch_target");
            scene.m_transition->m_nextSceneRequest.store(nullptr);
            FreeGameScene(next);
        });
        EXPECT_TRUE(rig.ran);
    }
}

}  // namespace
}  // namespace tavik::test
