#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "online/expo_competition.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "support/http_test_server.h"
#include "support/tarvel_standin.h"
#include "thread/test_pool.h"

namespace tavik {
namespace {

using ExpoServer = test::HttpTestServer;

// A text that is not one of the known words is taken as a server address and kept unchanged, as
// "expo.example:9000" shows. The flags are joined in array order, so moving or inserting a flag
// shifts the digits in the expected texts.
TEST(ExpoCompetitionConfig, ModeTextsChooseFlagsServerAndEvent) {
    const struct {
        const char* mode;
        const char* flags;  // '1' per set flag
        const char* server;
        const char* event;
    } cases[] = {
        {"local", "1001110", "", "expo"},
        {"1", "1001110", "", "expo"},
        {"tarvel", "0010001", "", "steam2021"},
        {"expo.example:9000", "0100000", "expo.example:9000", "expo"},
    };
    for (const auto& c : cases) {
        const ExpoCompetitionConfig config = ExpoCompetitionConfig::FromMode(c.mode);
        std::string flags;
        for (bool f : config.flags) flags += f ? '1' : '0';
        EXPECT_EQ(flags, c.flags) << c.mode;
        EXPECT_STREQ(config.server.c_str(), c.server) << c.mode;
        EXPECT_STREQ(config.eventName.c_str(), c.event) << c.mode;
    }
}

// A competition in the server set-up, pointed at a loopback server.
class ExpoServerTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the server already has its address and the pool
    // exists when expo is made from them.
    ExpoServerTest() : expo(ExpoCompetitionConfig::FromMode(server.Url("").c_str()), pool) {}

    // Steps the service until its queue is empty, at most 30 s.
    void Settle() {
        // Up to 30000 turns of 1 ms make the 30 s. Update gets 0 seconds, so settling does not age
        // a stored board. Running out of turns does not fail here; the caller's next check has to
        // show it.
        for (int i = 0; i < 30000 && (expo.m_requests.m_gets.size() || expo.m_requests.m_posts.size()); ++i) {
            expo.Update(0.0f);
            usleep(1000);
        }
    }
    // A copy of vehicle's stored answer, looked up as the HUD does.
    bool Answer(u16 vehicle, ExpoPlayerInfo& out) {
        // The pointer leads into shared storage, so the answer is copied before the lock goes.
        // False means that nothing is stored for the vehicle, which differs from a stored answer
        // whose valid is false.
        FutexLock lock(expo.m_lock);
        const ExpoPlayerInfo* info = expo.FindPlayerInfo(vehicle);
        if (info) out = *info;
        return info != nullptr;
    }

    // The order matters at both ends: expo is destroyed first, while the pool, the server and the
    // library it uses still exist.
    GlobalInitializer<CurlApiUser> library;
    ExpoServer server;
    test::TestPool pool;
    ExpoCompetitionImpl expo;
};

// A bad reply is stored too, as an answer with valid false, so a caller can tell a refused PIN
// from one still being looked up. The reply must be an object that repeats the asked PIN, has a
// text name and carries no error: {"pin":"9"} is refused because "1&2/ 3" was asked for.
TEST_F(ExpoServerTest, PlayerInfoRepliesStoreValidOnlyForTheirOwnPin) {
    const struct {
        int status;
        const char* body;
        bool valid;
    } cases[] = {
        {200, R"({"pin":"1&2/ 3","name":"Ann"})", true},
        {200, R"({"error":"x"})", false},
        {200, R"({"pin":"1&2/ 3","name":"Ann","error":"x"})", false},
        {200, R"({"pin":"9","name":"Ann"})", false},
        {200, R"({"pin":"1&2/ 3","name":4})", false},
        {200, R"({"name":"Ann"})", false},
        {200, R"(["pin"])", false},
        {200, "", false},
        {200, "{", false},
    };
    for (const auto& c : cases) {
        server.QueueReply(ExpoServer::Reply(c.status, c.body));
        expo.RequestPlayerInfo("1&2/ 3", 3);
        Settle();
        ExpoPlayerInfo info;
        ASSERT_TRUE(Answer(3, info)) << c.body;
        EXPECT_EQ(info.valid, c.valid) << c.body;
        EXPECT_STREQ(info.name.c_str(), c.valid ? "Ann" : "") << c.body;
        EXPECT_STREQ(info.pin.c_str(), c.valid ? "1&2/ 3" : "") << c.body;
        // An invalid answer is found under vehicle 3 although its own vehicle field reads 0, so
        // that field must not be used as the key.
        EXPECT_EQ(info.vehicle, c.valid ? 3 : 0) << c.body;
    }
    // The typed PIN stays one query value, whatever it holds.
    const auto requests = server.Requests();
    // Has to stop the test on a mismatch, because the next lines index the list.
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests[0].method, "GET");
    // '&' becomes %26, '/' %2F and the space %20. Left as it is, the '&' would end the PIN after
    // "1" and start another parameter.
    EXPECT_EQ(requests[0].target, "/player_info?pin=1%262%2F%203");
}

// Answers are kept by vehicle and not by PIN: vehicles 1 and 2 ask for the same PIN here, and a
// new request for 1 leaves the answer of 2 alone.
TEST_F(ExpoServerTest, ARequestDropsOnlyItsVehiclesAnswer) {
    server.SetDefaultReply(ExpoServer::Reply(200, R"({"pin":"7","name":"Bo"})"));
    expo.RequestPlayerInfo("7", 1);
    expo.RequestPlayerInfo("7", 2);
    Settle();
    ExpoPlayerInfo info;
    ASSERT_TRUE(Answer(1, info));
    // The delay keeps the reply away long enough for the next checks to run while the request is
    // still pending.
    server.SetDefaultReply(ExpoServer::Reply(200, "").WithDelay(200));
    expo.RequestPlayerInfo("8", 1);
    EXPECT_FALSE(Answer(1, info));  // no answer until the new one arrives
    ASSERT_TRUE(Answer(2, info));
    EXPECT_TRUE(info.valid);
    EXPECT_STREQ(info.name.c_str(), "Bo");
    Settle();
    ASSERT_TRUE(Answer(1, info));
    EXPECT_FALSE(info.valid);
}

TEST_F(ExpoServerTest, ABoardIsHandedOutOnceAndKeptTenSeconds) {
    // Times arrive in hundredths, so 7525 becomes 75.25 s. An element without both a name and a
    // time still takes a row, filled with "?" and 9000, so four elements give four rows; even
    // {"name":"C"} loses its name.
    server.SetDefaultReply(ExpoServer::Reply(200, R"([{"name":"A","time":7525},5,{"name":"C"},{"time":1}])"));
    rde::vector<ExpoLeaderboardEntry> rows;
    EXPECT_FALSE(expo.GetLeaderboard(rows, "SceneA", 5));
    EXPECT_FALSE(expo.GetLeaderboard(rows, "SceneA", 5));  // pending: nothing new starts
    Settle();
    ASSERT_TRUE(expo.GetLeaderboard(rows, "SceneA", 5));
    const struct {
        const char* name;
        float time;
    } want[] = {{"A", 75.25f}, {"?", 9000.0f}, {"?", 9000.0f}, {"?", 9000.0f}};
    ASSERT_EQ(rows.size(), std::size(want));
    for (u32 i = 0; i < rows.size(); ++i) {
        EXPECT_STREQ(rows[i].name.c_str(), want[i].name) << i;
        EXPECT_FLOAT_EQ(rows[i].time, want[i].time) << i;
    }
    // The rows were handed out above, so this returns false, and as the board is still fresh no
    // second request starts.
    EXPECT_FALSE(expo.GetLeaderboard(rows, "SceneA", 5));
    EXPECT_EQ(server.RequestCount(), 1u);
    expo.Update(9.5f);
    EXPECT_FALSE(expo.GetLeaderboard(rows, "SceneA", 5));
    EXPECT_EQ(server.RequestCount(), 1u);
    // 9.5 + 0.6 = 10.1 s passes the ten seconds, so the next call asks again; at 9.5 s it did not.
    expo.Update(0.6f);
    EXPECT_FALSE(expo.GetLeaderboard(rows, "SceneA", 5));
    ASSERT_TRUE(server.WaitForRequests(2, 10000));
    Settle();
    const auto requests = server.Requests();
    EXPECT_EQ(requests[0].target, "/index?view=json&limit=5&scene=SceneA");
    EXPECT_EQ(requests[1].target, requests[0].target);
}

TEST_F(ExpoServerTest, TheHudBoardIsItsOwnRequestAndNeedsTheLock) {
    // The queued reply goes to the first request and the default to later ones, so the order of
    // the calls below decides which board gets the rows.
    server.QueueReply(ExpoServer::Reply(200, R"([{"name":"H","time":100}])"));
    server.SetDefaultReply(ExpoServer::Reply(500, "not json"));
    rde::vector<ExpoLeaderboardEntry> rows;
    {
        FutexLock lock(expo.m_lock);
        // Called through the base type, so the interface is covered too; the later calls use the
        // implementation directly.
        EXPECT_FALSE(static_cast<ExpoCompetition&>(expo)._GetLeaderboard(rows, "SceneB", 5));
    }
    Settle();
    // The menus' board of the scene is another request; a reply that is no
    // array leaves its rows as they were.
    EXPECT_FALSE(expo.GetLeaderboard(rows, "SceneB", 3));
    Settle();
    EXPECT_FALSE(expo.GetLeaderboard(rows, "SceneB", 3));
    {
        FutexLock lock(expo.m_lock);
        // The limit is part of a board's identity: the failed request with limit 3 did not disturb
        // the board with limit 5, whose row is still waiting to be handed out.
        ASSERT_TRUE(expo._GetLeaderboard(rows, "SceneB", 5));
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].name.c_str(), "H");
    EXPECT_FLOAT_EQ(rows[0].time, 1.0f);
    // From here on failed assertions are recorded, which lets the call without the lock below be
    // checked by the text of its assertion.
    test::ExpectAssertions asserts;
    expo.Update(11.0f);
    EXPECT_FALSE(expo._GetLeaderboard(rows, "SceneB", 5));
    EXPECT_TRUE(asserts.Saw("lock.dbg_IsLocked()"));
    // Empties the queues before the fixture goes, as a request still running when the service ends
    // would be kept for ever.
    Settle();
}

TEST_F(ExpoServerTest, TheHudBoardWithoutASceneIsTheEnteredCompetitions) {
    rde::vector<ExpoLeaderboardEntry> rows;
    GameSceneConfig config;
    config.scene = "SceneC";
    // The order matters: the first pass enters a scene that is no competition and must send
    // nothing, so the single request counted at the end can only come from the second.
    const bool competition[] = {false, true};
    for (bool c : competition) {
        config.raceRules.isCompetition = c;
        expo.BeginEntry(config);
        FutexLock lock(expo.m_lock);
        EXPECT_FALSE(expo._GetLeaderboard(rows, nullptr, 5)) << c;
    }
    Settle();
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u) << "only the competition scene's board is asked for";
    EXPECT_EQ(requests[0].target, "/index?view=json&limit=5&scene=SceneC");
}

TEST(ExpoCompetitionScore, MillisecondsCappedToStayAnInt) {
    // Scores are milliseconds: 75.256 s gives 75256. The cap, 2147483520, lies 127 below the
    // largest s32, so 2147483.6 s is already cut although 2147483600 would still fit.
    const struct {
        double seconds;
        s32 score;
    } cases[] = {{75.256, 75256}, {0.0, 0}, {2147483.52, 2147483520}, {2147483.6, 2147483520}, {1e30, 2147483520}};
    for (const auto& c : cases) EXPECT_EQ(ExpoScore(c.seconds), c.score) << c.seconds;
}

// The scene a competition lap or race is run in.
void ExpoScene(ExpoCompetitionImpl& expo, const char* scene, GameRules mode) {
    // Sets the entered scene directly, without BeginEntry or the form. isCompetition is always
    // true here, so only the win condition decides whether a lap counts.
    FutexLock lock(expo.m_lock);
    expo.m_sceneConfig.scene = scene;
    expo.m_sceneConfig.raceRules.winCondition = mode;
    expo.m_sceneConfig.raceRules.isCompetition = true;
}

std::string ExpoResultsFolder() { return test::UserFolder() + "expo_results/"; }

TEST(ExpoCompetitionLocal, AConfirmedLapWritesOneResultFileAndSendsNothing) {
    test::TestPool pool;
    ExpoCompetitionImpl expo(ExpoCompetitionConfig::FromMode("local"), pool);
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Ann", "Ring__01_15_25__Ann.json"},
        {"a/b\\c", "Ring__01_15_25__a_b_c.json"},  // a typed name stays inside the folder
    };
    for (const auto& c : cases) {
        ExpoScene(expo, "Ring", GameRules::TimeTrial);
        strcpy(expo.m_gamerName, c.name);
        strcpy(expo.m_email, "a@b");
        // A new capture for each case, so a match can only come from this case's lap.
        test::LogCapture log;
        expo.SubmitLapTime(75.256f, 0);
        // Hundredths are cut and not rounded: 75.256 s is logged as 75.25, and 01:15:25 and the
        // file's fraction of 25 agree. The log keeps the name as typed; only the file name has '/'
        // and '\' replaced.
        EXPECT_TRUE(log.Has("Lap: Ring, a@b, " + std::string(c.name) + ", , 75.25")) << c.name;
        EXPECT_TRUE(log.Has(", 01:15:25")) << c.name;
        const std::string text = test::ReadFile(ExpoResultsFolder() + c.file);
        EXPECT_EQ(text.back(), '\n') << c.name;
        EXPECT_NE(text.find(R"("scene":"Ring","minutes":1,"seconds":15,"fraction":25)"), std::string::npos) << text;
        EXPECT_EQ(text.find("pin"), std::string::npos) << text;
        EXPECT_NE(text.find(R"("email":"a@b")"), std::string::npos) << text;
        EXPECT_EQ(text.find("phone"), std::string::npos) << text;  // empty texts are left out
        // This set-up has no server, so a confirmed lap must leave both queues empty.
        EXPECT_TRUE(expo.m_requests.m_posts.empty());
        EXPECT_TRUE(expo.m_requests.m_gets.empty());
    }
    // Only a competition time trial counts.
    test::LogCapture log;
    ExpoScene(expo, "Ring", GameRules::FreeForAll);
    expo.SubmitLapTime(10.0f, 0);
    EXPECT_FALSE(log.Has("Lap: "));
}

TEST_F(ExpoServerTest, LapsWinnersAndReplaysGoToTheServer) {
    // The players must be known first: the submissions below give only vehicle numbers, and the
    // PINs and names come from these stored answers. Settling after each request pairs it with its
    // own queued reply.
    server.QueueReply(ExpoServer::Reply(200, R"({"pin":"11","name":"Ann"})"));
    expo.RequestPlayerInfo("11", 1);
    Settle();
    server.QueueReply(ExpoServer::Reply(200, R"({"pin":"22","name":"Bo"})"));
    expo.RequestPlayerInfo("22", 2);
    Settle();
    server.SetDefaultReply(ExpoServer::Reply(200, "thanks"));

    ExpoScene(expo, "Ring", GameRules::TimeTrial);
    test::LogCapture log;
    expo.SubmitLapTime(61.5f, 1);
    Settle();
    EXPECT_TRUE(log.Has("thanks"));

    ExpoScene(expo, "Ring", GameRules::TeamRace);
    // In a team race the winning team decides the place, not the time: vehicle 1, of team 1, is
    // sent with place 1, and vehicle 2, of team 0, with place 2 despite its faster 70.0. Vehicle 3
    // has no stored player and is left out.
    const ExpoWinnerData winners[] = {{2, 0, 1, 70.0}, {1, 1, 2, 71.0}, {3, 1, 3, 72.0}};
    expo.SubmitRaceResult(2, 1, winners);
    Settle();
    EXPECT_TRUE(log.Has("Player: 22, Bo -- Place: 2"));
    EXPECT_TRUE(log.Has("Player: 11, Ann -- Place: 1"));

    const u8 replay[] = {'a', 'b', 'c', 'd'};
    expo.ReportReplay("lap.rpl", replay, 4, 1);
    expo.ReportReplay("lap.rpl", replay, 4, 9);  // no player: refused
    EXPECT_TRUE(log.Has("GameVehicleId 9 is not registered prior to ReportReplay"));
    Settle();
    const auto requests = server.Requests();
    // Two player lookups come first, so the three posts are at 2, 3 and 4; the refused replay adds
    // none. Settling between the posts fixes their order.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].target, "/submit");
    EXPECT_EQ(requests[2].body, R"({"scene":"Ring","minutes":1,"seconds":1,"fraction":50,"pin":"11","name":"Ann"})");
    EXPECT_EQ(requests[3].target, "/submit_win");
    EXPECT_EQ(requests[3].body, R"({"scene":"Ring","mode":"team","players":{"22":2,"11":1}})");
    EXPECT_EQ(requests[4].target, "/submit_replay");
    // The replay's bytes travel as Base64 inside the JSON. Four bytes are one group of three and
    // one left over, hence the two '=' at the end.
    EXPECT_EQ(requests[4].body, R"({"filename":"lap.rpl","pin":"11","data":"YWJjZA=="})");
}

TEST_F(ExpoServerTest, RacesWithoutKnownPlayersHaveNoWinners) {
    // No player was looked up, so vehicle 4 has no PIN to submit. An empty line means that no log
    // text is checked, only that nothing is posted.
    const struct {
        GameRules mode;
        const char* line;
    } cases[] = {{GameRules::FreeForAll, "No winners"}, {GameRules::TimeTrial, ""}};
    for (const auto& c : cases) {
        ExpoScene(expo, "Ring", c.mode);
        test::LogCapture log;
        const ExpoWinnerData winners[] = {{4, 0, 1, 70.0}};
        expo.SubmitRaceResult(4, 0, winners);
        if (*c.line) {
            EXPECT_TRUE(log.Has(c.line));
        }
        EXPECT_TRUE(expo.m_requests.m_posts.empty());
    }
}

// The platform set-up over the client stand-in, logged in.
class ExpoPlatformTest : public ::testing::Test {
protected:
    // The client is set once expo has been built, so expo has to look it up when it needs it and
    // not keep it from its constructor.
    ExpoPlatformTest() : expo(ExpoCompetitionConfig::FromMode("tarvel"), pool) {
        tarvel.m_client = standin.Api().Initialize_Steam(0, kSteamApplicationId, 4, "tick");
    }
    // A fatal check here skips the test's body; in the constructor it could not.
    void SetUp() override { ASSERT_NE(tarvel.m_client, nullptr); }
    void Poll() { standin.Api().Poll(tarvel.m_client); }
    TarvelStandinControl& Control() { return standin.Control(); }

    TarvelStandin standin;
    Tarvel tarvel;
    test::TestPool pool;
    ExpoCompetitionImpl expo;
};

TEST_F(ExpoPlatformTest, UnissuedLapUploadsWaitAndGoNewestFirst) {
    ExpoScene(expo, "Ring", GameRules::TimeTrial);
    Control().boardResolvePolls = 1;  // the board is known from the client's next poll
    expo.SubmitLapTime(75.256f, 0);
    // 3.0e6 s would be 3000000000 ms, past what an s32 holds, so this lap also shows the cap on
    // its way to the platform.
    expo.SubmitLapTime(3.0e6f, 0);
    // The board's name joins the mode's event name, the scene and "time".
    EXPECT_STREQ(Control().lastFind, "steam2021_Ring_time");
    EXPECT_EQ(Control().uploads, 0);
    ASSERT_EQ(expo.m_pendingUploads.size(), 2u);
    Poll();
    const s32 scores[] = {2147483520, 75256};  // one a frame, the newest first
    for (s32 i = 0; i < 2; ++i) {
        expo.Update(0.0f);
        EXPECT_EQ(Control().uploads, i + 1);
        EXPECT_EQ(Control().lastScore, scores[i]);
    }
    // A further frame uploads nothing, so an issued lap has left the waiting list and is not sent
    // twice.
    expo.Update(0.0f);
    EXPECT_EQ(Control().uploads, 2);
    // With the board known a lap goes up at once.
    expo.SubmitLapTime(61.0f, 0);
    EXPECT_EQ(Control().uploads, 3);
    EXPECT_EQ(Control().lastScore, 61000);
    EXPECT_TRUE(expo.m_pendingUploads.empty());
}

TEST_F(ExpoPlatformTest, TheTimeBoardComesFromThePlatformInSeconds) {
    // The platform's scores are milliseconds, unlike the server's hundredths: 65432 becomes 65.432
    // s. The control is given pointers only, so this array and the entry must outlive the last
    // Poll.
    const s32 score[] = {65432};
    const TarvelLeaderboardEntry rival = {"Rival", "user-9", nullptr, score, 1, 1, nullptr, 0, 0};
    Control().entries = &rival;
    Control().numEntries = 1;
    rde::vector<ExpoLeaderboardEntry> rows;
    EXPECT_FALSE(expo.GetLeaderboard(rows, "Ring", 5));
    EXPECT_STREQ(Control().lastFind, "steam2021_Ring_time");
    EXPECT_FALSE(expo.GetLeaderboard(rows, "Ring", 5));  // pending
    // The second call found the request pending and did not start another.
    EXPECT_EQ(Control().dataRequests, 1);
    Poll();
    ASSERT_TRUE(expo.GetLeaderboard(rows, "Ring", 5));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].name.c_str(), "Rival");
    EXPECT_FLOAT_EQ(rows[0].time, 65.432f);
}

// The competitor form through a headless Dear ImGui frame.
class ExpoFormTest : public ::testing::Test {
protected:
    // One frame's entry call; the texts it showed.
    std::string Frame(ExpoCompetitionImpl& expo, bool& result, bool& cancelled) {
        // The text is copied before LogFinish, which empties ImGui's buffer. Both flags describe
        // this one frame only.
        std::string text;
        gui.Frame([&] {
            ImGui::LogToBuffer();
            GameSceneConfig config;
            config.scene = "Ring";
            result = expo.EnterPlayerDetails(config, cancelled, 1.0);
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
    // The popup's items can be pressed from its second frame.
    void Open(ExpoCompetitionImpl& expo) {
        bool result = false, cancelled = false;
        Frame(expo, result, cancelled);
        Frame(expo, result, cancelled);
    }
    // Activates the button by its id, then runs two frames for the press to take effect. Their
    // flags are dropped, so a test that needs to see a cancel has to run the frames itself.
    void Press(ExpoCompetitionImpl& expo, const char* button) {
        bool result = false, cancelled = false;
        gui.Activate(gui.Id("Competition Details", {button}));
        Frame(expo, result, cancelled);
        Frame(expo, result, cancelled);
    }

    test::ImGuiHeadless gui;
    test::TestPool pool;
};

// The fields are set before the form first shows: an active field writes
// its own copy back.
TEST_F(ExpoFormTest, AnEmailWithoutAnAtSignOffersOnlyCancel) {
    ExpoCompetitionImpl expo(ExpoCompetitionConfig::FromMode("local"), pool);
    // Both start as true, so the checks below pass only if the frame really writes false.
    bool result = true, cancelled = true;
    strcpy(expo.m_gamerName, "Ann");
    strcpy(expo.m_email, "ann.example");
    Open(expo);
    Frame(expo, result, cancelled);
    EXPECT_FALSE(result);
    EXPECT_FALSE(cancelled);
    Press(expo, "OK");  // not offered: nothing happens
    EXPECT_FALSE(expo.m_reviewing);
    EXPECT_FALSE(expo.m_confirmed);
}

TEST_F(ExpoFormTest, AReviewedEntryIsConfirmed) {
    ExpoCompetitionImpl expo(ExpoCompetitionConfig::FromMode("local"), pool);
    bool result = true, cancelled = true;
    strcpy(expo.m_gamerName, "Ann");
    strcpy(expo.m_email, "ann@example");
    Open(expo);
    Press(expo, "OK");
    EXPECT_TRUE(expo.m_reviewing);
    // Reviewing alone is not enough: the entry call returns true only once CONFIRM has been
    // pressed.
    Frame(expo, result, cancelled);
    EXPECT_FALSE(result);
    test::LogCapture log;
    Press(expo, "CONFIRM");
    EXPECT_TRUE(expo.m_confirmed);
    EXPECT_TRUE(log.Has("Player Confirmed: ann@example, Ann, "));
    Frame(expo, result, cancelled);
    EXPECT_TRUE(result);
}

TEST_F(ExpoFormTest, CancelClearsTheEntryAndASilentServerHoldsTheReview) {
    ExpoCompetitionConfig config = ExpoCompetitionConfig::FromMode("local");
    // With an address set, the form waits for the server's answer before it offers CONFIRM; the
    // plain local set-up above confirms without one.
    config.server = "http://127.0.0.1:0";  // nothing answers
    {
        ExpoCompetitionImpl expo(config, pool);
        bool result = true, cancelled = false;
        strcpy(expo.m_gamerName, "Ann");
        strcpy(expo.m_email, "a@b");
        Open(expo);
        Press(expo, "OK");
        EXPECT_TRUE(expo.m_reviewing);
        Press(expo, "CONFIRM");  // the server has not answered: only its text shows
        EXPECT_FALSE(expo.m_confirmed);
        Frame(expo, result, cancelled);
        EXPECT_FALSE(result);
        Press(expo, "Back / Edit");
        EXPECT_FALSE(expo.m_reviewing);
        gui.Activate(gui.Id("Competition Details", {"Cancel"}));
        // The cancel may be reported in only one of the two frames and overwritten by the next, so
        // it is gathered over both.
        bool anyCancel = false;
        for (int i = 0; i < 2; ++i) {
            Frame(expo, result, cancelled);
            anyCancel |= cancelled;
        }
        EXPECT_TRUE(anyCancel);
        EXPECT_STREQ(expo.m_gamerName, "");
        EXPECT_STREQ(expo.m_email, "");
        // The refused checks end before the service does (one still running would be kept for ever).
        for (int i = 0; i < 30000 && !expo.m_requests.m_gets.empty(); ++i) {
            expo.Update(0.0f);
            usleep(1000);
        }
    }
}

}  // namespace
}  // namespace tavik
