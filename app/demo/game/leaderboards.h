#pragma once
// Leaderboard scores: the upload of a finished race's score and the download
// of the board's top entries, through the platform client. Without a
// platform session (no library, or option nosteam) nothing is sent and no
// request starts. Stepped by the main tasks on the Lua thread only.
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class Scope;

struct LeaderboardEntry {
    const char* name = "";
    s32 score = 0;  // milliseconds
};

class LeaderboardsDownload {
public:
    static constexpr s32 kFinished = 4;
    // Asks for the top count entries of board; false when no request started.
    bool RequestScores(s32 count);

    void* client = nullptr;  // the platform client's handle
    void* board = nullptr;
    bool pending = false;
    s32 state = 0;  // kFinished once the entries below arrived
    u32 requested = 0;  // the download asked for last
    u32 finished = 0;   // the download the entries belong to
    const LeaderboardEntry* entries = nullptr;
    u32 numEntries = 0;
};

class LeaderboardsUpload {
public:
    enum State : s32 { Init = 0, Found = 2, RetryUpload = 3 };

    explicit LeaderboardsUpload(Scope& scope);

    // Uploads score to the board named name; a board not resolved yet leaves
    // the upload for a retry (state RetryUpload).
    void UploadScore(s32 score, const char* name);
    // Resolves the board of that name.
    void FindLeaderboard(const char* name);
    // Makes the named board, with the season name appended when asked, the
    // upload target; looked up when the name changed.
    void SetLeaderboard(const char* name, bool appendSeason);
    rde::string seasonName;

    void* client = nullptr;  // set once a platform session exists
    void* board = nullptr;
    rde::string wantedName;
    rde::string currentName;
    s32 state = Init;
    float coolDown = 0.0f;  // seconds until the next lookup
    s32 failedUploads = 0;
    s32 pendingScore = 0;
    rde::string pendingName;
    LeaderboardsDownload download;
};

}  // namespace tavik
