#include "online/leaderboards.h"

#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/platform/tarvel.h"

namespace tavik {

namespace {

struct LeaderboardSeason {
    const char* suffix;
    const char* display;
};
constexpr LeaderboardSeason kLeaderboardSeasons[LeaderboardHelper::numSeasons] = {
    {"", "Q2 2018"}, {"_2018Q3", "2018-2019"}, {"_2019", "2019"}, {"_2020", "_2020"}};

// Negative seasons are the current one, the table's last row; seasons past
// the table have no row.
const LeaderboardSeason* SeasonRow(s32 season) {
    if (!tqVerifyMsg(season < LeaderboardHelper::numSeasons, "season < numSeasons")) return nullptr;
    return &kLeaderboardSeasons[season < 0 ? LeaderboardHelper::numSeasons - 1 : season];
}

// The platform client, or null when there is no platform to call.
TarvelApiHandle LeaderboardClient() {
    if (!TarvelApiAvailable() || !s_TarvelApi) return nullptr;
    return s_TarvelApi->m_client;
}

constexpr float kLeaderboardUploadHold = 5.0f;
constexpr float kLeaderboardCoolDown = 60.0f;
constexpr s32 kLeaderboardHudRows = 9;

}  // namespace

rde::string LeaderboardHelper::GetLeaderboardSeasonName(const char* name, s32 season) {
    const LeaderboardSeason* row = SeasonRow(season);
    // Without a season there is no board: the plain name would be season 0's.
    if (!row) return rde::string();
    rde::string full(name ? name : "");
    full.append(row->suffix);
    return full;
}

const char* LeaderboardHelper::GetSeasonDisplayName(s32 season) {
    const LeaderboardSeason* row = SeasonRow(season);
    return row ? row->display : "";
}

LeaderboardsDownload::LeaderboardsDownload(Scope& scope) : entries(scope.New<LeaderboardEntry[]>(kMaxEntries)) {}

LeaderboardsDownload::~LeaderboardsDownload() {
    if (jobInfo) jobInfo->download = nullptr;
    jobInfo = nullptr;
}

void LeaderboardsDownload::FindLeaderboard(const char* name, s32 season) {
    tqAssertMsg(Init == state, "Init == m_state");
    const bool event = name && strncmp(name, "event_", 6) == 0;
    // A season past the table has no board: nothing to download.
    if (!event && !tqVerifyMsg(season < LeaderboardHelper::numSeasons, "season < numSeasons")) return;
    state = Finding;
    TarvelApiHandle client = LeaderboardClient();
    if (!client || !name) return;
    const rde::string full = event ? rde::string(name) : LeaderboardHelper::GetLeaderboardSeasonName(name, season);
    board = g_tarvelApi->FindLeaderboard(client, full.c_str());
    tqAssertMsg(board, "m_currentLeaderboard");
    if (!board) return;
    state = Found;
}

bool LeaderboardsDownload::RequestScores(s32 count) {
    TarvelApiHandle client = LeaderboardClient();
    if (!board || state != Found || !client) return false;
    if (jobInfo) jobInfo->download = nullptr;
    jobInfo = new JobInfo{this};
    const s32 result = g_tarvelApi->GetLeaderboardData(client, board, 0, count, &OnLeaderboardInfo, jobInfo);
    if (result > 0) {
        state = Downloading;
        ++requested;
        return true;
    }
    delete jobInfo;
    jobInfo = nullptr;
    if (result < 0) state = Init;
    return false;
}

void LeaderboardsDownload::OnLeaderboardInfo(void* board, const TarvelLeaderboardEntry* entries, s32 count,
                                             void* user) {
    auto* job = static_cast<JobInfo*>(user);
    if (!job) return;
    LeaderboardsDownload* d = job->download;
    if (d && d->jobInfo == job) d->jobInfo = nullptr;
    if (d && board == d->board) {
        if (entries) {
            const u32 n = count > 0 ? (u32(count) < kMaxEntries ? u32(count) : kMaxEntries) : 0;
            d->numEntries = d->entries ? n : 0;
            for (u32 i = 0; i < d->numEntries; ++i) {
                const TarvelLeaderboardEntry& from = entries[i];
                LeaderboardEntry& row = d->entries[i];
                row.nickname = from.nickname ? from.nickname : "";
                row.address = from.address ? from.address : "";
                row.rank = from.rank;
                row.score = from.scores && from.scoreCount > 0 ? from.scores[0] : 0;
            }
            d->state = Downloaded;
            d->finished = d->requested;
        } else {
            d->state = Found;
            tqLogError("Leaderboards", "Score could not be downloaded");
        }
    }
    delete job;
}

LeaderboardsUpload::LeaderboardsUpload(Scope& scope) : download(scope) {}

void LeaderboardsUpload::SetLeaderboard(const char* name, bool withSeason) {
    if (!name) {
        wantedName = "";
        return;
    }
    const rde::string target = withSeason ? LeaderboardHelper::GetLeaderboardSeasonName(name, -1) : rde::string(name);
    if (target == wantedName) return;
    wantedName = target;
    if (!LeaderboardClient() || state == Finding) return;
    // The new board becomes current at once: the best lap reported right
    // after this call goes to it, not to the previous race's board. A
    // waiting score keeps its own board and its retry.
    const bool waiting = state == RetryUpload;
    if (waiting) state = Found;
    FindLeaderboard(wantedName.c_str());
    if (waiting) state = RetryUpload;
}

bool LeaderboardsUpload::FindLeaderboard(const char* name) {
    if (!name || !name[0]) return false;
    if (currentName == name && state == Found) return true;
    tqAssertMsg(Found == state || Init == state, "Found == m_state || Init == m_state");
    state = Finding;
    board = nullptr;
    TarvelApiHandle client = LeaderboardClient();
    if (!client) return false;
    board = g_tarvelApi->FindLeaderboard(client, name);
    tqAssertMsg(board, "m_currentLeaderboard");
    if (!board) return false;  // stays Finding: a live client always has a handle
    currentName = name;
    download.board = board;
    download.state = LeaderboardsDownload::Found;
    state = Found;
    coolDown = 0.0f;
    return true;
}

bool LeaderboardsUpload::UploadScore(s32 score, const char* name) {
    // A newer score takes the place of one waiting for its retry.
    if (state == RetryUpload) state = Found;
    TarvelApiHandle client = LeaderboardClient();
    if (state != Found || !name || !name[0] || !client) return false;
    tqAssertMsg(score, "score");
    if (!score) return false;
    // Copied: name may be one of our own texts that the lookup replaces.
    const rde::string target(name);
    if (FindLeaderboard(target.c_str())) {
        const s32 scores[1] = {score};
        const TarvelApiTextPair tag{"leaderboard", target.c_str()};
        if (g_tarvelApi->UploadLeaderboardData(client, board, scores, 1, &tag, 1)) {
            coolDown = kLeaderboardUploadHold;
            return true;
        }
    }
    pendingScore = score;
    pendingName = target;
    ++failedUploads;
    state = RetryUpload;
    return true;
}

void LeaderboardsUpload::Update(float deltaSeconds) {
    coolDown -= deltaSeconds;
    if (state == RetryUpload) {
        // A refused score is kept and tried again once per cool-down, for as
        // long as the game runs; a newer best replaces it.
        if (coolDown >= 0.0f) return;
        state = Found;
        const rde::string name = pendingName;
        UploadScore(pendingScore, name.c_str());
        if (state == RetryUpload) coolDown = kLeaderboardCoolDown;
        return;
    }
    if (coolDown >= 0.0f) return;
    if (state == Found || (state == Init && currentName != wantedName)) {
        const rde::string wanted = wantedName;  // the lookup may replace texts it is given
        FindLeaderboard(wanted.c_str());
    }
    if (board && download.RequestScores(kLeaderboardHudRows)) coolDown = kLeaderboardCoolDown;
}

}  // namespace tavik
