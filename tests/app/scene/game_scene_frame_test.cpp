// What the physics task computes each frame: the HDR UI factor from the
// script, the leaderboard export, the scene's user count and the leaderboard
// upload target.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/scene/scene_rig.h"
#include "gameplay/controller_task.h"
#include "online/leaderboards.h"
#include "lua/lua_support.h"
#include "render/render_data.h"
#include "scene/sim_paused_window.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Calls the scene's per-frame and construction helpers with small tables of cases and compares the
// results. Most of them are static functions of GameScene that need just a Lua state, a heap scope
// or a config, so no scene is built for them. The quit check is the exception: it runs inside
// SceneRig's callback on a real scene, and there the flags and the popup it sets must be cleared
// again.
TEST(GameSceneFrame, HdrUiFactorFromTheScript) {
    struct Case {
        const char* script;
        float factor;
        int errors;
    };
    const Case cases[] = {
        {"uidata = { HdrUiNits = function() return 80 end }", 1.0f, 0},
        {"uidata = { HdrUiNits = function() return 200 end }", 2.5f, 0},
        {"uidata = {}", 0.0f, 0},              // no function: nothing called
        {"uidata = 5", 0.0f, 0},               // not a table
        {"uidata = nil", 0.0f, 0},
        {"uidata = { HdrUiNits = 3 }", 0.0f, 0},
        {"uidata = { HdrUiNits = function() error('bad') end }", 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ErrorAnswers errors;
        LuaErrorHandler handler{&errors, &ErrorAnswers::OnError};
        LuaState lua(nullptr, &handler);
        ASSERT_TRUE(LuaDoString(lua, c.script, "uidata"));
        const int top = lua_gettop(lua.L);
        // The factor is the script's nits over 80: 200 / 80 = 2.5, and 80 gives 1. A missing
        // table, a field that is not a function and a call that raises an error give 0, and of
        // these the raised error alone reaches the handler.
        EXPECT_FLOAT_EQ(GameScene::ReadHdrUiFactor(&lua), c.factor);
        EXPECT_EQ(errors.Calls(), c.errors);
        // The reader has to leave the Lua stack at its old height, also after the failed call.
        EXPECT_EQ(lua_gettop(lua.L), top);
    }
    EXPECT_FLOAT_EQ(GameScene::ReadHdrUiFactor(nullptr), 0.0f);
}

TEST(GameSceneFrame, TheHdrUiFactorIsProcessWide) {
    // The old value is put back at the end because the factor outlives the test. EXPECT does not
    // return early, so that line runs even after a mismatch.
    const float before = GetHdrUiFactor();
    SetHdrUiFactor(2.5f);
    EXPECT_FLOAT_EQ(GetHdrUiFactor(), 2.5f);
    SetHdrUiFactor(before);
}

TEST(GameSceneFrame, LeaderboardExportTakesOnlyTheRequestedFinishedDownload) {
    HeapScope scope(1u << 16);
    // Scores are in thousandths here and leave the export in whole units: 61234 becomes 61.234 and
    // 1500 becomes 1.5. The zero score and the empty name are exported like the others, not
    // skipped.
    LeaderboardEntry entries[] = {{"Ana", "", 61234, 1}, {"Bo", "", 0, 2}, {"", "", 1500, 3}};
    LeaderboardsUpload boards(scope.Get());
    EXPECT_TRUE(GameScene::ExportLeaderboard(scope.Get(), nullptr).Empty());

    struct Case {
        s32 state;
        u32 requested, finished, count;
        u32 exported;
    };
    const Case cases[] = {
        {LeaderboardsDownload::kFinished, 7, 7, 3, 3},
        {LeaderboardsDownload::kFinished, 7, 7, 0, 0},  // an empty board
        {LeaderboardsDownload::kFinished, 8, 7, 3, 0},  // an older download
        {2, 7, 7, 3, 0},                                // still running
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 100 + c.requested);
        // The rows share one boards object, so each round writes all the download fields. Entries
        // come out when state is kFinished and requested equals finished; 8 against 7 exports
        // nothing although three entries are there.
        boards.download.state = c.state;
        boards.download.requested = c.requested;
        boards.download.finished = c.finished;
        boards.download.entries = entries;
        boards.download.numEntries = c.count;
        const ArrayView<LeaderboardScore> pairs = GameScene::ExportLeaderboard(scope.Get(), &boards);
        ASSERT_EQ(pairs.Size(), c.exported);
        if (c.exported) {
            EXPECT_STREQ(pairs[0].name, "Ana");
            EXPECT_NEAR(pairs[0].score, 61.234f, 1e-4f);
            EXPECT_EQ(pairs[1].score, 0.0f);
            EXPECT_STREQ(pairs[2].name, "");
            EXPECT_NEAR(pairs[2].score, 1.5f, 1e-6f);
        }
    }
}

// Users are all players plus the AI drivers that fill the field: players + max(0, racers - players
// who race). With two players, one of them a spectator, and a field of 3, one player races, two
// drivers are added and 2 + 2 = 4. Four players in a field of 3 stay four.
TEST(GameSceneConstruction, UserCountFillsTheFieldFromTheRaceRules) {
    struct Case {
        u32 clients;
        u32 playersPerClient;
        u32 spectators;  // of the first client
        u32 racers;
        u32 users;
    };
    const Case cases[] = {
        {1, 1, 0, 0, 1},  // rules without a field size
        {1, 1, 0, 4, 4},  // three AI drivers fill it
        {2, 2, 0, 3, 4},  // more players than the field
        {1, 2, 1, 3, 4},  // a spectator does not race: two more drivers
        {1, 0, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clients * 1000 + c.playersPerClient * 100 + c.spectators * 10 + c.racers);
        GameSceneConfig config;
        config.numClients = c.clients;
        for (u32 i = 0; i < c.clients; ++i) config.clients[i].numPlayers = c.playersPerClient;
        for (u32 i = 0; i < c.spectators; ++i) config.clients[0].players[i].spectator = true;
        config.raceRules.numRacers = c.racers;
        EXPECT_EQ(GameScene::CountUsers(config), c.users);
    }
}

// A name comes out only in the rows that have a race interface, TimeTrial, a competition and a
// name. isEvent feeds leaderboardWithoutSeason: with it Ring stays Ring, without it the season is
// appended, as in Ring_2020.
TEST(GameSceneConstruction, LeaderboardTargetOnlyForNamedTimeTrialCompetitions) {
    HeapScope scope(1u << 16);
    struct Case {
        GameRules rules;
        bool raceInterface, competition, isEvent;
        const char* name;
        const char* wanted;
    };
    const Case cases[] = {
        {GameRules::TimeTrial, true, true, false, "Ring", "Ring_2020"},
        {GameRules::TimeTrial, true, true, true, "Ring", "Ring"},
        {GameRules::TimeTrial, true, true, false, "", ""},  // no name: cleared
        {GameRules::TimeTrial, true, false, false, "Ring", ""},
        {GameRules::FreeForAll, true, true, false, "Ring", ""},
        {GameRules::MainMenu, false, true, false, "Ring", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(c.rules)));
        LeaderboardsUpload upload(scope.Get());
        RaceRules rules;
        rules.winCondition = c.rules;
        rules.isCompetition = c.competition;
        rules.leaderboardWithoutSeason = c.isEvent;
        rules.leaderboardName = c.name;
        GameScene::PointLeaderboardUpload(upload, rules, c.raceInterface);
        EXPECT_STREQ(upload.wantedName.c_str(), c.wanted);
    }
}

TEST(GameSceneFrame, QuitRequestConditions) {
    Watchdog watchdog;
    SceneRig rig;
    rig.Run([&](GameSystems& systems, internal::ThreadId&, GameScene& scene) {
        struct Case {
            bool inputs, services, window;
        };
        const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.inputs * 100 + c.services * 10 + c.window);
            UserInputs inputs(1);
            inputs.quitRequested = c.inputs ? 1 : 0;
            systems.m_quit = c.services ? 1 : 0;
            systems.m_windowMessages.Quit() = c.window ? 1 : 0;
            EXPECT_EQ(scene.IsQuitRequested(systems, inputs), c.inputs || c.services || c.window);
        }
        // The last row leaves the window's quit value at 1. Without clearing both shared values
        // the popup check below would already see a quit request.
        systems.m_quit = 0;
        systems.m_windowMessages.Quit() = 0;

        // "Quit" in the paused simulator's popup ends the game; the popup alone does not.
        UserInputs inputs(1);
        SimPausedWindow popup;
        // The scene keeps a plain pointer to this local popup, so it is set back to null before
        // the popup goes out of scope.
        scene.m_simPausedWindow = &popup;
        EXPECT_FALSE(scene.IsQuitRequested(systems, inputs));
        popup.m_quit = true;
        EXPECT_TRUE(scene.IsQuitRequested(systems, inputs));
        scene.m_simPausedWindow = nullptr;
    });
    EXPECT_TRUE(rig.ran);
}

}  // namespace
}  // namespace tavik::test
