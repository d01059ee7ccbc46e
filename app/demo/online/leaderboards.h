#pragma once
// Leaderboards: the upload of a best lap's score to the race's board, and the
// download of a board's top rows, through the platform client of
// s_TarvelApi. Without a platform (no glue, no client, no library) nothing
// is sent, no request starts and nothing is logged. Upload and downloads are
// stepped by the main tasks on the Lua thread; completions run inside the
// scene's TarvelApi_Poll; no lock is taken, the frame's task order keeps them
// apart.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class Scope;
struct TarvelLeaderboardEntry;

// Board names of the seasons: season 0..3, a negative one takes the last.
struct LeaderboardHelper {
    static constexpr s32 numSeasons = 4;
    // The name followed by the season's suffix.
    static rde::string GetLeaderboardSeasonName(const char* name, s32 season);
    // The season's display text.
    static const char* GetSeasonDisplayName(s32 season);
};

// One downloaded row.
struct LeaderboardEntry {
    rde::string nickname;
    rde::string address;
    s32 score = 0;  // the first score, 0 when none; lap times in milliseconds
    s32 rank = 0;
};

class LeaderboardsDownload {
public:
    enum State : s32 { Init = 0, Finding = 1, Found = 2, Downloading = 3, Downloaded = 4 };
    static constexpr s32 kFinished = Downloaded;
    static constexpr u32 kMaxEntries = 16;

    // The record of one request, handed to the library; detached (download
    // null) once its download no longer waits for it.
    struct JobInfo {
        LeaderboardsDownload* download;
    };

    // The rows live in scope and are reused by every download.
    explicit LeaderboardsDownload(Scope& scope);
    // A request still in flight is detached: its completion only frees it.
    ~LeaderboardsDownload();
    LeaderboardsDownload(const LeaderboardsDownload&) = delete;
    LeaderboardsDownload& operator=(const LeaderboardsDownload&) = delete;

    // Looks the season's board up ("event_" boards keep their name).
    void FindLeaderboard(const char* name, s32 season);
    // Asks for the top count rows; only a Found download asks.
    bool RequestScores(s32 count);
    // The completion, inside TarvelApi_Poll; entries null when it failed.
    static void OnLeaderboardInfo(void* board, const TarvelLeaderboardEntry* entries, s32 count, void* user);

    void* board = nullptr;  // the board to download, null before a lookup
    s32 state = Init;
    LeaderboardEntry* entries = nullptr;  // kMaxEntries rows
    u32 numEntries = 0;
    JobInfo* jobInfo = nullptr;
    u32 requested = 0;  // requests made
    u32 finished = 0;   // the request the rows belong to
};

class LeaderboardsUpload {
public:
    enum State : s32 { Init = 0, Finding = 1, Found = 2, RetryUpload = 3 };

    explicit LeaderboardsUpload(Scope& scope);

    // Makes the named board, with the current season's suffix when asked,
    // the target, and the current board at once when it changed (one
    // lookup). Null clears the target.
    void SetLeaderboard(const char* name, bool withSeason);
    // Makes the named board the current one; false without a name or platform.
    bool FindLeaderboard(const char* name);
    // Uploads score to the named board: true when sent or kept for a retry.
    // A newer score replaces a pending one.
    bool UploadScore(s32 score, const char* name);
    // The per-frame step: the retry of a pending score once per cool-down,
    // else the lookup of a changed target and the HUD rows' download.
    void Update(float deltaSeconds);

    void* board = nullptr;    // the board uploads go to
    rde::string wantedName;   // the target set by SetLeaderboard
    rde::string currentName;  // the name of board
    s32 state = Init;
    float coolDown = 0.0f;  // seconds until the next lookup and download
    s32 failedUploads = 0;
    s32 pendingScore = 0;
    rde::string pendingName;
    LeaderboardsDownload download;  // the current board's rows for the race HUD
};

}  // namespace tavik
