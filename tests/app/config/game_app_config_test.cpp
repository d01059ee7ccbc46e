// Defaults of the start-up configuration and how the game record travels.
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

#include "config/game_app_config.h"
#include "support/harness.h"
#include "app/config/fake_record.h"

namespace tavik {
namespace {

// Checks what a new start-up configuration contains and who owns the game record when one is
// copied, moved or destroyed. The default tests also build the nested types alone, because the
// outer configuration overrides some of their values. The ownership tests use a fake address that
// must not be freed, so each takes it back with Release before its owner dies. The last leaves it
// in on purpose and expects the report.
TEST(GameAppConfig, DefaultsLoadTheGarageWithOnePlayerAndNoCollisions) {
    const GameAppConfig c;
    EXPECT_STREQ(c.sceneConfig.scene.c_str(), "pits_garage_01");
    EXPECT_STREQ(c.sceneConfig.cars.c_str(), "all");
    EXPECT_EQ(c.sceneConfig.numClients, 1u);
    EXPECT_EQ(c.sceneConfig.clients[0].numPlayers, 1u);
    // Only client 0 has a player. The count of clients is 1, and the unused slots must be empty as
    // well.
    for (u32 i = 1; i < GameSceneConfig::kMaxClients; ++i) EXPECT_EQ(c.sceneConfig.clients[i].numPlayers, 0u);
    const RaceRules& rules = c.sceneConfig.raceRules;
    EXPECT_EQ(rules.numLaps, 3u);
    // Set by the outer configuration: RaceRules by itself starts with collisions on, as the next
    // test shows.
    EXPECT_FALSE(rules.collision);
    EXPECT_EQ(rules.winCondition, GameRules::MainMenu);
    EXPECT_FALSE(c.sceneConfig.gameRecord);

    EXPECT_STREQ(c.window.title, "Korvo");
    EXPECT_EQ(c.window.mode, WindowMode::Window);
    EXPECT_EQ(c.blobLoader.numLoadSlots, 1024u);
    EXPECT_TRUE(c.blobLoader.updateTask.IsMask());
    EXPECT_EQ(c.blobLoader.updateTask.WorkersUsed(), 1u);
    EXPECT_EQ(c.gpu.minFeatureLevel, 0x20u);
    // In decimal this is 82, the value the featurelevel option falls back to.
    EXPECT_EQ(c.gpu.maxFeatureLevel, 0x52u);
    EXPECT_TRUE(c.gpu.extensions);
    EXPECT_EQ(c.render.motionBlur, 1);
    EXPECT_EQ(c.motion, MotionMode::SharedMemory);
    EXPECT_TRUE(c.analytics);
    EXPECT_EQ(c.log, 1);
    EXPECT_FLOAT_EQ(c.vrresscale, 1.0f);
    EXPECT_STREQ(c.ip.c_str(), "127.0.0.1");
    // Zero is the unset port. CopyAppSettings turns it into 8022 when the address is 127.0.0.1.
    EXPECT_EQ(c.web, 0);
}

TEST(GameAppConfig, SceneConfigOnItsOwnHasAnEmptySceneAndCollisions) {
    const GameSceneConfig s;
    EXPECT_STREQ(s.scene.c_str(), "");
    EXPECT_STREQ(s.cars.c_str(), "all");
    EXPECT_TRUE(s.raceRules.collision);
}

TEST(GameAppConfig, RaceRulesDefaults) {
    const RaceRules r;
    EXPECT_EQ(r.difficulty, 1u);
    EXPECT_FLOAT_EQ(r.cellOwnerDrainRate, 0.02f);
    EXPECT_FLOAT_EQ(r.oppositionRates3, -0.015f);
    EXPECT_FLOAT_EQ(r.plasmaRateStage3, 0.009f);
    EXPECT_EQ(r.sectorStage2.barrier, RRCellAccess::NoOne);
    EXPECT_EQ(r.energyBonus.checkpoint, 25u);
    EXPECT_EQ(r.energyBonus.lap, 75u);
    EXPECT_TRUE(r.vehicleTrails);
    EXPECT_FLOAT_EQ(r.fixedThirdPersonFrom.z, -60.0f);
    // One unit beyond the start point on z, so the two points differ and give a direction.
    EXPECT_FLOAT_EQ(r.fixedThirdPersonTo.z, -61.0f);
    EXPECT_FLOAT_EQ(r.fixedThirdPersonFov, 90.0f);
    EXPECT_TRUE(r.inGameTeamSelect);
    EXPECT_TRUE(r.inGameVehicleSelect);
    EXPECT_EQ(alignof(RaceRules), 16u);
    // The vector needs a 16-byte boundary, which takes both this offset and the alignment of the
    // whole struct checked above.
    EXPECT_EQ(offsetof(RaceRules, fixedThirdPersonFrom) % 16, 0u);
}

using test::FakeRecord;

TEST(GameAppConfig, CopyCopiesEverythingButTheRecord) {
    // The harness fails the test on any leak report.
    GameAppConfig source;
    source.sceneConfig.scene = "tube_a";
    source.sceneConfig.raceRules.forcedVehicle = "x1";
    source.comp = "tarvel";
    // The address is of static storage and no real record lives there, so it may be held and
    // compared but not destroyed.
    source.sceneConfig.gameRecord = FakeRecord();
    {
        const GameAppConfig copy(source);
        EXPECT_STREQ(copy.sceneConfig.scene.c_str(), "tube_a");
        EXPECT_STREQ(copy.sceneConfig.raceRules.forcedVehicle.c_str(), "x1");
        EXPECT_STREQ(copy.comp.c_str(), "tarvel");
        // Different addresses show that the copy has its own characters and does not share those
        // of the source.
        EXPECT_NE(copy.comp.c_str(), source.comp.c_str());
        EXPECT_TRUE(copy.blobLoader.updateTask.IsMask());
        // A record has one owner. If the copy held it too, both destructors would answer for the
        // same address.
        EXPECT_FALSE(copy.sceneConfig.gameRecord);
    }
    EXPECT_EQ(source.sceneConfig.gameRecord.Get(), FakeRecord());
    // Takes the fake record out before source is destroyed. Left in, it would be reported as a
    // leak and fail the test.
    source.sceneConfig.gameRecord.Release();
}

TEST(GameAppConfig, MoveTakesTheRecordAndEmptiesTheSource) {
    GameAppConfig source;
    source.sceneConfig.gameRecord = FakeRecord();
    {
        GameAppConfig moved(std::move(source));
        // Reading the moved-from object is intended: it must have given up the record, or there
        // would be two owners.
        EXPECT_FALSE(source.sceneConfig.gameRecord);
        EXPECT_EQ(moved.sceneConfig.gameRecord.Release(), FakeRecord());
    }
    GameSceneConfig scene;
    scene.gameRecord = FakeRecord();
    // Repeats the move on the nested type alone, which has to hand over the record without help
    // from the outer one.
    GameSceneConfig taken = std::move(scene);
    EXPECT_FALSE(scene.gameRecord);
    EXPECT_EQ(taken.gameRecord.Release(), FakeRecord());
}

TEST(GameAppConfig, ARecordLeftInAConfigurationIsReportedAsALeak) {
    // Has to be in place before the inner scope closes, because the report comes from the
    // destructor of scene.
    test::ExpectAssertions expected;
    {
        GameSceneConfig scene;
        scene.gameRecord = FakeRecord();
    }
    // Exactly one report for one record left behind.
    EXPECT_EQ(expected.Count(), 1);
    EXPECT_TRUE(expected.Saw("p == 0"));
}

}  // namespace
}  // namespace tavik
