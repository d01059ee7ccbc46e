// What a new scene owns from its constructor on: the asset scope, the
// reprediction block and its scope, the gameplay and render data in the
// constructing worker's scope, the race interface for the local players the
// gameplay counts, and the records it writes or plays back.
#include <gtest/gtest.h>

#include "app/scene/scene_rig.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "hud/hud_manager.h"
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

        // The gameplay reads its models from the render data's pool.
        ASSERT_NE(scene.m_gameplay, nullptr);
        EXPECT_NE(scene.m_renderData.m_drawItemScene, nullptr);
        ASSERT_NE(scene.m_renderData.m_streamingModelPool, nullptr);
        EXPECT_EQ(scene.m_gameplay->m_modelPool, scene.m_renderData.m_streamingModelPool);
        EXPECT_EQ(scene.m_recording, nullptr);
        EXPECT_EQ(scene.m_playbackRecord, nullptr);
    });
    EXPECT_TRUE(rig.ran);
}

// Local drivers on two clients of one machine (the first holds four).
void SpineSetLocalDrivers(GameSceneConfig& config, u32 drivers, u32 spectators) {
    const u32 total = drivers + spectators;
    config.numClients = total > GameClientConfig::kMaxPlayers ? 2 : 1;
    for (u32 i = 0; i < total; ++i) {
        GameClientConfig& client = config.clients[i / GameClientConfig::kMaxPlayers];
        GameClientPlayer& p = client.players[i % GameClientConfig::kMaxPlayers];
        p.localController = s32(i);
        p.spectator = i >= drivers;
        client.numPlayers = i % GameClientConfig::kMaxPlayers + 1;
    }
    if (total == 0) config.clients[0].numPlayers = 0;
}

TEST(SceneSpineConstruction, RaceInterfaceForTheGameplaysLocalPlayers) {
    struct Case {
        const char* name;
        GameRules rules;
        u32 drivers, spectators;
        bool pause, hud;
        u32 perPlayer;
        int assertions;
    };
    const Case cases[] = {
        {"main menu", GameRules::MainMenu, 1, 0, false, false, 0, 0},
        {"only a spectator", GameRules::FreeForAll, 0, 1, true, false, 0, 0},
        {"one driver", GameRules::FreeForAll, 1, 0, true, true, 1, 0},
        {"two drivers", GameRules::TeamRace, 2, 0, true, true, 2, 0},
        {"five drivers", GameRules::FreeForAll, 5, 0, true, true, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watchdog watchdog;
        SceneRig rig;
        rig.expectAssertions = true;
        rig.config.raceRules.winCondition = c.rules;
        rig.config.raceRules.numRacers = c.drivers;
        SpineSetLocalDrivers(rig.config, c.drivers, c.spectators);
        rig.Run([&](GameSystems&, internal::ThreadId&, GameScene& scene) {
            ASSERT_NE(scene.m_gameplay, nullptr);
            const GameScene::Ui& ui = scene.m_ui;
            EXPECT_EQ(ui.m_pauseMenu != nullptr, c.pause);
            EXPECT_EQ(ui.m_playerNameBillboards != nullptr, c.pause);
            EXPECT_EQ(ui.m_hudManager != nullptr, c.hud);
            EXPECT_EQ(scene.m_gameplay->m_hudManager, ui.m_hudManager);
            u32 results = 0, billboards = 0;
            for (u32 i = 0; i < GameScene::kMaxLocalPlayers; ++i) {
                results += ui.m_resultsMenu[i] != nullptr;
                billboards += ui.m_trackSectorBillboards[i] != nullptr;
            }
            EXPECT_EQ(results, c.perPlayer);
            EXPECT_EQ(billboards, c.perPlayer);
        });
        EXPECT_TRUE(rig.ran);
        EXPECT_EQ(rig.constructionAssertions, c.assertions);
    }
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
            EXPECT_NE(next->m_recording, held);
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
