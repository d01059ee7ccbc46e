// Leaderboards over the platform client stand-in: the season names, the
// upload with its retry, the HUD rows' download and its completions.
#include <gtest/gtest.h>

#include <string>

#include "online/leaderboards.h"
#include "loop/game_interrupt.h"
#include "support/harness.h"
#include "support/tarvel_standin.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

TEST(LeaderboardSeasons, NamesAndDisplayTexts) {
    struct Case {
        s32 season;
        const char* name;
        const char* display;
        bool asserts;
    };
    // Season 0 keeps the bare board name and later ones add a suffix, so season 1 turns "ring"
    // into "ring_2018Q3". Season -1 gives the same result as 3, the last valid one. From 4 upwards
    // both texts are empty.
    const Case cases[] = {
        {0, "ring", "Q2 2018", false},        {1, "ring_2018Q3", "2018-2019", false}, {2, "ring_2019", "2019", false},
        {3, "ring_2020", "_2020", false},     {-1, "ring_2020", "_2020", false},      {4, "", "", true},
        {1000, "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.season);
        ExpectAssertions expect;
        EXPECT_STREQ(LeaderboardHelper::GetLeaderboardSeasonName("ring", c.season).c_str(), c.name);
        EXPECT_STREQ(LeaderboardHelper::GetSeasonDisplayName(c.season), c.display);
        // Two helpers are called per case, so 2 is the total for both of them.
        EXPECT_EQ(expect.Count(), c.asserts ? 2 : 0);
    }
}

// A logged-in platform: the glue with a stand-in client.
class Leaderboards : public ::testing::Test {
protected:
    // The client is put straight into the glue. If it is null, the fatal failure here keeps the
    // test body from running.
    void SetUp() override {
        m_tarvel.m_client = m_standin.Api().Initialize_Steam(0, kSteamApplicationId, 4, "tick");
        ASSERT_NE(m_tarvel.m_client, nullptr);
    }
    TarvelStandinControl& Control() { return m_standin.Control(); }
    void Poll() { m_standin.Api().Poll(m_tarvel.m_client); }
    // Steps the upload for the given seconds at 60 frames a second, polling
    // the client after each frame as the scene does.
    void Run(LeaderboardsUpload& upload, float seconds) {
        // Adding 0.5 rounds to the nearest frame, so a product that lands just under a whole
        // number does not lose one: 58 seconds give 3480 frames. Stepping comes before polling, so
        // a request made in a step can complete in the same frame.
        for (int frame = 0; frame < int(seconds * 60.0f + 0.5f); ++frame) {
            StepLeaderboards(upload, 1.0f / 60.0f);
            Poll();
        }
    }

    TarvelStandin m_standin;
    Tarvel m_tarvel;
    HeapScope m_scope;
};

TEST_F(Leaderboards, DownloadLooksEventBoardsUpUnchanged) {
    // All three use season 1. The underscore matters: "event_cup" is looked up as it is, but
    // "eventcup" gets the season suffix like an ordinary board.
    const struct {
        const char* name;
        const char* looked;
    } cases[] = {{"event_cup", "event_cup"}, {"eventcup", "eventcup_2018Q3"}, {"ring", "ring_2018Q3"}};
    for (const auto& c : cases) {
        LeaderboardsDownload download(m_scope);
        download.FindLeaderboard(c.name, 1);
        EXPECT_EQ(download.state, LeaderboardsDownload::Found);
        EXPECT_STREQ(Control().lastFind, c.looked);
    }
}

TEST_F(Leaderboards, TheSameTargetTwiceIsLookedUpOnce) {
    LeaderboardsUpload upload(m_scope);
    upload.SetLeaderboard("ring", true);
    upload.SetLeaderboard("ring", true);
    EXPECT_EQ(Control().findCalls, 1);
    EXPECT_STREQ(Control().lastFind, "ring_2020");
    EXPECT_EQ(upload.download.state, LeaderboardsDownload::Found);
    // The name is unchanged, but the flag alone picks another board ("ring" instead of
    // "ring_2020"), so a second lookup is due.
    upload.SetLeaderboard("ring", false);
    EXPECT_EQ(Control().findCalls, 2);
    // A null name is accepted and clears the wanted board.
    upload.SetLeaderboard(nullptr, false);
    EXPECT_STREQ(upload.wantedName.c_str(), "");
}

TEST_F(Leaderboards, AnAcceptedUploadHoldsTheRefreshFiveSeconds) {
    LeaderboardsUpload upload(m_scope);
    upload.SetLeaderboard("ring", false);
    ASSERT_TRUE(upload.UploadScore(61234, "ring"));
    EXPECT_EQ(upload.state, LeaderboardsUpload::Found);
    EXPECT_FLOAT_EQ(upload.coolDown, 5.0f);
    EXPECT_EQ(Control().uploads, 1);
    EXPECT_EQ(Control().lastScore, 61234);
    EXPECT_STREQ(Control().lastTag[0], "leaderboard");
    EXPECT_STREQ(Control().lastTag[1], "ring");
    ExpectAssertions expect;
    // A score of 0 is refused with an assertion before it reaches the client, so the upload count
    // below stays at 1.
    EXPECT_FALSE(upload.UploadScore(0, "ring"));
    EXPECT_TRUE(expect.Saw("score"));
    EXPECT_EQ(Control().uploads, 1);
}

TEST_F(Leaderboards, HudRowsAreDownloadedOnceUntilTheBoardChanges) {
    s32 scores[] = {61234, 7};
    // The score is the first value of the array, here 61234. The second entry has a null array
    // with a count of 3 and the third a valid array with a count of 0, so pointer and count must
    // each be checked before reading; both give a score of 0.
    const TarvelLeaderboardEntry entries[] = {
        {"Ana", "0xA", nullptr, scores, 2, 1, nullptr, 0, 0},
        {nullptr, nullptr, nullptr, nullptr, 3, 2, nullptr, 0, 0},  // no texts, no scores
        {"Cy", "0xC", nullptr, scores, 0, 3, nullptr, 0, 0},        // a count of 0
    };
    Control().entries = entries;
    Control().numEntries = 3;
    LeaderboardsUpload upload(m_scope);
    upload.SetLeaderboard("ring", false);
    Run(upload, 1.0f);
    const LeaderboardsDownload& d = upload.download;
    ASSERT_EQ(d.state, LeaderboardsDownload::Downloaded);
    EXPECT_EQ(d.finished, d.requested);
    ASSERT_EQ(d.numEntries, 3u);
    EXPECT_STREQ(d.entries[0].nickname.c_str(), "Ana");
    EXPECT_STREQ(d.entries[0].address.c_str(), "0xA");
    EXPECT_EQ(d.entries[0].score, 61234);
    EXPECT_EQ(d.entries[0].rank, 1);
    EXPECT_STREQ(d.entries[1].nickname.c_str(), "");
    EXPECT_EQ(d.entries[1].score, 0);
    EXPECT_EQ(d.entries[2].score, 0);
    EXPECT_EQ(Control().dataRequests, 1);

    // Two minutes is well past the one-minute retry, which shows that rows already downloaded are
    // not asked for again.
    Run(upload, 120.0f);
    EXPECT_EQ(Control().dataRequests, 1);
    upload.SetLeaderboard("ring2", false);
    // d refers to the upload's own download, so it follows the change of board. Falling back to
    // Found is what lets the next steps request rows again.
    EXPECT_EQ(d.state, LeaderboardsDownload::Found);
    Run(upload, 1.0f);
    EXPECT_EQ(Control().dataRequests, 2);
    EXPECT_EQ(d.state, LeaderboardsDownload::Downloaded);
}

// The HUD rows of a board are downloaded once when it becomes current; a
// best lap uploaded later is on the board for the next download of it.
TEST_F(Leaderboards, AnUploadedLapIsInTheBoardsNextRows) {
    LeaderboardsUpload upload(m_scope);
    upload.SetLeaderboard("ring", true);
    Run(upload, 1.0f);
    EXPECT_EQ(upload.download.state, LeaderboardsDownload::Downloaded);
    // No rows is still a successful download, so it does not start the retry.
    EXPECT_EQ(upload.download.numEntries, 0u);  // an empty board
    ASSERT_TRUE(upload.UploadScore(61234, upload.currentName.c_str()));
    EXPECT_STREQ(Control().lastTag[1], "ring_2020");
    Run(upload, 70.0f);
    EXPECT_EQ(Control().dataRequests, 1);

    LeaderboardsDownload page(m_scope);
    // Season -1 resolves to "ring_2020", the name the upload got with its flag set, so both end up
    // with the same board handle.
    page.FindLeaderboard("ring", -1);
    EXPECT_EQ(page.board, upload.board);
    ASSERT_TRUE(page.RequestScores(16));
    // Rows arrive only with the completion that Poll delivers, so they can't be read straight
    // after RequestScores.
    Poll();
    ASSERT_EQ(page.state, LeaderboardsDownload::Downloaded);
    ASSERT_EQ(page.numEntries, 1u);
    EXPECT_EQ(page.entries[0].score, 61234);
    EXPECT_EQ(page.entries[0].rank, 1);
    EXPECT_STREQ(page.entries[0].nickname.c_str(), "Player One");
}

TEST_F(Leaderboards, AFailedCompletionIsAskedAgainAMinuteLater) {
    Control().boardRequestsFail = 1;
    LeaderboardsUpload upload(m_scope);
    upload.SetLeaderboard("ring", false);
    LogCapture log;
    Run(upload, 1.0f);
    // A failure goes back to Found, not Downloaded, and so leaves the board open to another
    // request.
    EXPECT_EQ(upload.download.state, LeaderboardsDownload::Found);
    EXPECT_EQ(log.Count("Score could not be downloaded"), 1);
    EXPECT_EQ(Control().dataRequests, 1);
    // The times straddle the minute: 1 + 58 = 59 seconds brings no new request, and 2 more make
    // 61, which brings the second.
    Run(upload, 58.0f);
    EXPECT_EQ(Control().dataRequests, 1);
    Run(upload, 2.0f);
    EXPECT_EQ(Control().dataRequests, 2);
}

TEST_F(Leaderboards, AtMostSixteenRowsAndBadCountsCountAsNone) {
    TarvelLeaderboardEntry many[20] = {};
    for (int i = 0; i < 20; ++i) many[i].rank = i + 1;
    // 20 rows are cut to the 16 kept, and a count of -3 is treated as 0, so it can't turn into a
    // huge unsigned number of rows.
    const struct {
        const TarvelLeaderboardEntry* entries;
        s32 count;
        u32 rows;
    } cases[] = {{many, 20, 16}, {many, -3, 0}, {many, 0, 0}};
    for (const auto& c : cases) {
        LeaderboardsDownload download(m_scope);
        download.FindLeaderboard("ring", 0);
        ASSERT_TRUE(download.RequestScores(16));
        EXPECT_FALSE(download.RequestScores(16));  // in flight
        // The completion is called directly with the request's record, so the count arrives
        // exactly as given. Afterwards jobInfo must be null, since the record is used up.
        LeaderboardsDownload::OnLeaderboardInfo(download.board, c.entries, c.count, download.jobInfo);
        EXPECT_EQ(download.state, LeaderboardsDownload::Downloaded);
        EXPECT_EQ(download.numEntries, c.rows);
        EXPECT_EQ(download.jobInfo, nullptr);
        if (c.rows) {
            EXPECT_EQ(download.entries[15].rank, 16);
        }
    }
}

TEST_F(Leaderboards, APageGoneWhileItsRequestIsInFlightOnlyFreesTheRecord) {
    Control().entries = nullptr;
    {
        // The page and the heap scope it was built on both end here with the request still
        // pending, so its completion must not touch either.
        HeapScope pageScope;
        LeaderboardsDownload page(pageScope);
        page.FindLeaderboard("ring", 0);
        ASSERT_TRUE(page.RequestScores(16));
    }
    // A completion for another board, or a replaced request, leaves rows alone.
    LeaderboardsDownload download(m_scope);
    download.FindLeaderboard("ring", 2);
    ASSERT_TRUE(download.RequestScores(16));
    // Setting the state back by hand gets past the in-flight check, so a second request can
    // replace the first.
    download.state = LeaderboardsDownload::Found;
    ASSERT_TRUE(download.RequestScores(16));  // the first request is detached
    // With the board cleared, the second request's completion no longer matches this download.
    download.board = nullptr;
    // The three completions are the vanished page's, the replaced request's and the one for the
    // other board. None of them may change the state or add rows.
    EXPECT_EQ(m_standin.Api().Poll(m_tarvel.m_client), 3);
    EXPECT_EQ(download.state, LeaderboardsDownload::Downloading);
    EXPECT_EQ(download.numEntries, 0u);
}

TEST(LeaderboardsOffline, WithoutAPlatformNothingIsCalledOrLogged) {
    const TarvelApiFunctions* saved = g_tarvelApi;
    TarvelApiFunctions empty{};  // any call through it would crash
    g_tarvelApi = &empty;
    LogCapture log;
    {
        HeapScope scope;
        LeaderboardsUpload upload(scope);
        upload.SetLeaderboard("ring", true);
        EXPECT_STREQ(upload.wantedName.c_str(), "ring_2020");
        // At one second a step this covers two minutes, so the one-minute retry would have come
        // round as well.
        for (int frame = 0; frame < 120; ++frame) StepLeaderboards(upload, 1.0f);
        EXPECT_EQ(upload.state, LeaderboardsUpload::Finding);
        // Without a platform the score is turned down outright; it is not kept for a retry.
        EXPECT_FALSE(upload.UploadScore(100, "ring_2020"));
        EXPECT_EQ(upload.download.state, LeaderboardsDownload::Init);
        LeaderboardsDownload page(scope);
        page.FindLeaderboard("ring", 0);
        EXPECT_EQ(page.state, LeaderboardsDownload::Finding);
        EXPECT_FALSE(page.RequestScores(16));
    }
    EXPECT_TRUE(log.Lines().empty());
    // The checks above are all EXPECTs, so the global table is put back even when one fails.
    g_tarvelApi = saved;
}

// A refused score waits and is retried once a minute for as long as the game
// runs; a newer best takes its place.
TEST_F(Leaderboards, ARefusedScoreIsRetriedEachMinuteAndReplacedByANewerBest) {
    // 600 seconds at 60 polls each make 36000 polls, far below this number, so the board stays
    // unresolved until the count is set to 0 further down.
    Control().boardResolvePolls = 1000000;
    LeaderboardsUpload upload(m_scope);
    upload.SetLeaderboard("ring", false);
    // True here means the score was taken on, not that it was sent: the state is RetryUpload.
    ASSERT_TRUE(upload.UploadScore(100, "ring"));
    ASSERT_EQ(upload.state, LeaderboardsUpload::RetryUpload);
    const s32 finds = Control().findCalls;
    Run(upload, 600.0f);
    EXPECT_EQ(upload.state, LeaderboardsUpload::RetryUpload);
    // 600 seconds hold ten one-minute retries; the range up to 12 leaves room for the first
    // refusal and for rounding in the frame times.
    EXPECT_GE(upload.failedUploads, 10);
    EXPECT_LE(upload.failedUploads, 12);  // once per minute, not once per frame
    EXPECT_EQ(Control().findCalls, finds);  // the board was already current
    EXPECT_TRUE(upload.UploadScore(90, "ring"));
    EXPECT_EQ(upload.pendingScore, 90);
    Control().boardResolvePolls = 0;
    // 61 seconds is longer than one retry interval, so a retry falls into it wherever the timer
    // stands. A single upload with 90 shows that the replaced 100 was not sent.
    Run(upload, 61.0f);
    EXPECT_EQ(upload.state, LeaderboardsUpload::Found);
    EXPECT_EQ(Control().uploads, 1);
    EXPECT_EQ(Control().lastScore, 90);
}

}  // namespace
}  // namespace tavik::test
