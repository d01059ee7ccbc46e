// What a new scene owns from its constructor on: the asset scope, the
// reprediction block and its scope, the gameplay and render data in the
// constructing worker's scope, the race interface for the local players the
// gameplay counts, and the records it writes or plays back.
#include <gtest/gtest.h>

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

// The configuration's copy never holds a record: the switch that loads a
// scene hands over the one to play back.
TEST(SceneSpineConstruction, RecordsWhenAskedAndPlaysBackWhatTheSwitchHandsOver) {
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
            GameSceneConfig config;
            config.recordGame = c.recordFlag;
            GameRecord* held = c.heldRecord ? GameRecord::Create() : nullptr;
            if (held) config.gameRecord = held;

            // A scene built straight from the configuration leaves its record with it.
            GameScene* direct = NewGameScene(t, systems, FrameTime{}, config);
            EXPECT_EQ(direct->m_recording != nullptr, c.recordFlag);
            EXPECT_EQ(direct->m_playbackRecord, nullptr);
            EXPECT_FALSE(direct->Config().gameRecord);
            EXPECT_EQ(config.gameRecord.Get(), held);
            FreeGameScene(direct);

            GameScene* next = scene.m_transition->Load(t, systems, FrameTime{}, config, scene);
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(next->m_recording != nullptr, c.recordFlag);
            if (held) {
                EXPECT_NE(next->m_recording, held);
            }
            EXPECT_EQ(next->m_playbackRecord, held);
            EXPECT_FALSE(config.gameRecord);
            scene.m_transition->m_nextSceneRequest.store(nullptr);
            FreeGameScene(next);
        });
        EXPECT_TRUE(rig.ran);
    }
}

}  // namespace
}  // namespace tavik::test
