// The main tasks' leaderboard step over a fake platform client.
#include <gtest/gtest.h>

#include "game/leaderboards.h"
#include "loop/game_interrupt.h"
#include "tavik/platform/tarvel.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

struct FakeBoards {
    static inline int finds = 0, uploads = 0, downloads = 0;
    static inline s32 uploadResult = 0;
    static inline s32 lastScore = 0;
    static TarvelApiLeaderboard Find(TarvelApiHandle, const char*) {
        ++finds;
        return reinterpret_cast<TarvelApiLeaderboard>(0x10);
    }
    static s32 Upload(TarvelApiHandle, TarvelApiLeaderboard, const s32* scores, s32, const s32*, s32) {
        ++uploads;
        lastScore = scores[0];
        return uploadResult;
    }
    static s32 Download(TarvelApiHandle, TarvelApiLeaderboard, s32, s32, TarvelApiLeaderboardCallback, void*) {
        ++downloads;
        return 1;
    }
};

// The process's table swapped for the fake while it lives.
class FakePlatform {
public:
    FakePlatform() : m_saved(g_tarvelApi) {
        m_table.FindLeaderboard = &FakeBoards::Find;
        m_table.UploadLeaderboardData = &FakeBoards::Upload;
        m_table.GetLeaderboardData = &FakeBoards::Download;
        g_tarvelApi = &m_table;
        FakeBoards::finds = FakeBoards::uploads = FakeBoards::downloads = 0;
    }
    ~FakePlatform() { g_tarvelApi = m_saved; }

private:
    TarvelApiFunctions m_table{};
    const TarvelApiFunctions* m_saved;
};

void* const kClient = reinterpret_cast<void*>(0x1);
void* const kBoard = reinterpret_cast<void*>(0x10);

TEST(LeaderboardStep, Table) {
    struct Case {
        const char* what;
        s32 state;
        float coolDown;
        bool boardKnown;
        s32 failedBefore;
        const char* wanted;
        const char* current;
        s32 uploadResult;
        // Expected.
        s32 state2;
        int finds, uploads, downloads;
        float coolDown2;  // < -1000: only "still negative"
    };
    const Case cases[] = {
        {"retry not due waits", LeaderboardsUpload::RetryUpload, 30.0f, true, 1, "b", "b", 1,
         LeaderboardsUpload::RetryUpload, 0, 0, 0, 29.5f},
        {"due retry fails: kept for a whole cool-down", LeaderboardsUpload::RetryUpload, 0.1f, true, 1, "b", "b", 0,
         LeaderboardsUpload::RetryUpload, 0, 1, 0, 60.0f},
        {"after 101 failures still kept", LeaderboardsUpload::RetryUpload, 0.1f, true, 150, "b", "b", 0,
         LeaderboardsUpload::RetryUpload, 0, 1, 0, 60.0f},
        {"due retry succeeds", LeaderboardsUpload::RetryUpload, 0.1f, true, 1, "b", "b", 1, LeaderboardsUpload::Found,
         0, 1, 0, -1001.0f},
        {"found: lookup and scores once per cool-down", LeaderboardsUpload::Found, 0.1f, true, 0, "b", "b", 1,
         LeaderboardsUpload::Found, 1, 0, 1, 60.0f},
        {"not due: nothing", LeaderboardsUpload::Found, 5.0f, true, 0, "b", "b", 1, LeaderboardsUpload::Found, 0, 0, 0,
         4.5f},
        {"init, same board: no lookup, nothing to download", LeaderboardsUpload::Init, 0.1f, false, 0, "b", "b", 1,
         LeaderboardsUpload::Init, 0, 0, 0, -1001.0f},
        {"init, new board: lookup then scores", LeaderboardsUpload::Init, 0.1f, false, 0, "new", "old", 1,
         LeaderboardsUpload::Found, 1, 0, 1, 60.0f},
    };
    for (const Case& c : cases) {
        FakePlatform platform;
        FakeBoards::uploadResult = c.uploadResult;
        HeapScope scope;
        LeaderboardsUpload boards(scope);
        boards.client = kClient;
        boards.state = c.state;
        boards.coolDown = c.coolDown;
        boards.failedUploads = c.failedBefore;
        boards.wantedName = c.wanted;
        boards.currentName = c.current;
        if (c.boardKnown) {
            boards.board = kBoard;
            boards.download.client = kClient;
            boards.download.board = kBoard;
        }
        boards.pendingScore = 4711;
        boards.pendingName = c.wanted;
        StepLeaderboards(boards, 0.5f);
        EXPECT_EQ(boards.state, c.state2) << c.what;
        EXPECT_EQ(FakeBoards::finds, c.finds) << c.what;
        EXPECT_EQ(FakeBoards::uploads, c.uploads) << c.what;
        EXPECT_EQ(FakeBoards::downloads, c.downloads) << c.what;
        if (c.coolDown2 < -1000.0f) {
            EXPECT_LT(boards.coolDown, 0.0f) << c.what;
        } else {
            EXPECT_FLOAT_EQ(boards.coolDown, c.coolDown2) << c.what;
        }
        if (c.uploads) {
            EXPECT_EQ(FakeBoards::lastScore, 4711) << c.what;
        }
    }
}

// A failed upload is kept over many cool-downs, and a newer score takes the
// place of the pending one.
TEST(LeaderboardStep, PendingScoreSurvivesAndIsReplacedByANewerOne) {
    FakePlatform platform;
    FakeBoards::uploadResult = 0;
    HeapScope scope;
    LeaderboardsUpload boards(scope);
    boards.client = kClient;
    boards.UploadScore(100, "b");
    ASSERT_EQ(boards.state, LeaderboardsUpload::RetryUpload);
    for (int frame = 0; frame < 60 * 60 * 10; ++frame) StepLeaderboards(boards, 1.0f / 60.0f);
    EXPECT_EQ(boards.state, LeaderboardsUpload::RetryUpload);
    EXPECT_GE(FakeBoards::uploads, 10);
    EXPECT_LE(FakeBoards::uploads, 12);  // once per minute, not once per frame
    boards.UploadScore(90, "b");
    EXPECT_EQ(boards.pendingScore, 90);
    FakeBoards::uploadResult = 1;
    for (int frame = 0; frame < 60 * 61; ++frame) StepLeaderboards(boards, 1.0f / 60.0f);
    EXPECT_EQ(boards.state, LeaderboardsUpload::Found);
    EXPECT_EQ(FakeBoards::lastScore, 90);
}

}  // namespace
}  // namespace tavik::test
