/*
 * Resolves leaderboards by name, uploads scores to them and starts score downloads through the
 * platform API. A successful lookup also hands the client and board to the download, so requests
 * can start only after one. An upload that fails is kept as pending values for a retry.
 */
#include "game/leaderboards.h"

#include "tavik/platform/tarvel.h"

namespace tavik {

namespace {
void OnScores(void* user, const void*) { static_cast<LeaderboardsDownload*>(user)->pending = false; }
}  // namespace

bool LeaderboardsDownload::RequestScores(s32 count) {
    // One request at a time: pending blocks the next until OnScores clears it.
    if (!client || !board || pending || !TarvelApiAvailable()) return false;
    if (!g_tarvelApi->GetLeaderboardData(client, board, 0, count, &OnScores, this)) return false;
    pending = true;
    return true;
}

LeaderboardsUpload::LeaderboardsUpload(Scope&) {}

void LeaderboardsUpload::UploadScore(s32 score, const char* name) {
    if (!client || !TarvelApiAvailable()) return;
    if (name && currentName != name) FindLeaderboard(name);
    const s32 scores[1] = {score};
    if (board && g_tarvelApi->UploadLeaderboardData(client, board, scores, 1, nullptr, 0) == 1) {
        state = Found;
        return;
    }
    // Not resolved yet: the main tasks retry it.
    ++failedUploads;
    pendingScore = score;
    pendingName = name ? name : "";
    state = RetryUpload;
}

void LeaderboardsUpload::FindLeaderboard(const char* name) {
    if (!name) return;
    wantedName = name;
    if (!client || !TarvelApiAvailable()) return;
    // A failed lookup leaves board null, so UploadScore stores the score for a retry instead of
    // sending it to the previous board.
    board = g_tarvelApi->FindLeaderboard(client, name);
    if (!board) return;
    currentName = name;
    state = Found;
    download.client = client;
    download.board = board;
}

void LeaderboardsUpload::SetLeaderboard(const char* name, bool appendSeason) {
    rde::string full(name ? name : "");
    if (appendSeason) full.append(seasonName.c_str());
    if (full == currentName) return;
    FindLeaderboard(full.c_str());
}

}  // namespace tavik
