/*
 * Fills one markup document with ranked rows, taken from an event client's results when there is a
 * client and from a leaderboard download otherwise. Text goes through a markup cache, and the item
 * is asked to render again only when the cache reports a change. Update drives the requests, while
 * RenderMarkup shows either rows or a message, depending on how far they have come.
 */
#include "menu/hub_leaderboard.h"

#include <cstdio>

#include "menu/leaderboard_rows.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "ui/race_time.h"

namespace tavik {

namespace {
constexpr const char* kColumn = "column";
}  // namespace

HubLeaderboard::HubLeaderboard(Scope& scope, const char* name, s32 season, ExpoCompetition* competition)
    : m_name(name ? name : ""), m_expoCompetition(competition), m_season(season) {
    // Made even when a client supplies the rows, because Update calls it without a test.
    m_download = scope.New<LeaderboardsDownload>(scope);
    if (!competition) m_download->FindLeaderboard(m_name.c_str(), m_season);
}

bool HubLeaderboard::Update() {
    // Asks again on each update until the results arrive, then never again. The return value below
    // speaks for the download alone.
    if (m_expoCompetition && !m_expoResultsReceived)
        m_expoResultsReceived |= m_expoCompetition->GetLeaderboard(m_expoResults, m_scene.c_str(), m_maxRows);
    return m_download->RequestScores(m_maxRows);
}

void HubLeaderboard::Layout(MarkupDocument* document) {
    if (!m_layoutDirty) return;
    m_layoutDirty = false;
    board_rows::Clone(document, kColumn, 1, m_maxRows, m_rowSpacing);
}

void HubLeaderboard::ClearRows(s32 from) {
    // Rows count from 1 and the end is inclusive: with 7 results and 10 rows, rows 8 to 10 are
    // blanked. A start past m_maxRows does nothing.
    for (s32 k = from; k <= m_maxRows; ++k) board_rows::Set(m_markupCache, kColumn, 1, k, "", "", "", "");
}

void HubLeaderboard::SetRow(u32 i, const LeaderboardEntry& entry) {
    char rank[16];
    char time[64] = "";
    snprintf(rank, sizeof(rank), "%u", i + 1);
    // A score of 0 leaves the time blank. Others are scaled by 0.001 first, so 83456 is formatted
    // as 83.456.
    if (entry.score) FormatRaceTime(time, sizeof(time), float(entry.score) * 0.001f);
    board_rows::Set(m_markupCache, kColumn, 1, s32(i + 1), rank,
                    board_rows::PlayerName(entry.nickname.c_str(), 30).c_str(), "|", time);
}

void HubLeaderboard::RenderMarkup(HubInfoItem& item) {
    // Read before ReloadDocument acts on the request. Binding null then makes the next bind a
    // change of document, even if the new one has the old one's address.
    const bool reloading = item.m_reloadRequested;
    item.ReloadDocument();
    if (reloading) m_markupCache.Bind(nullptr);
    m_markupCache.Bind(item.Document());
    m_markupCache.SetText("title", m_title.c_str());

    if (m_expoCompetition) {
        if (!m_expoResultsReceived)
            m_expoResultsReceived |= m_expoCompetition->GetLeaderboard(m_expoResults, m_scene.c_str(), m_maxRows);
        if (!m_expoResultsReceived) {
            board_rows::SetMessage(m_markupCache, kColumn, 1, kBoardFailed);
        } else {
            Layout(item.Document());
            const s32 n = s32(m_expoResults.size());
            char rank[16];
            char time[64];
            // Declared outside the loop because ClearRows continues from the first row left
            // unfilled.
            s32 k = 1;
            for (; k <= m_maxRows && k <= n; ++k) {
                const ExpoLeaderboardEntry& result = m_expoResults[u32(k - 1)];
                snprintf(rank, sizeof(rank), "%d", k);
                FormatRaceTime(time, sizeof(time), result.time);
                board_rows::Set(m_markupCache, kColumn, 1, k, rank,
                                board_rows::PlayerName(result.name.c_str(), 12).c_str(), "", time);
            }
            ClearRows(k);
        }
    } else {
        const LeaderboardsDownload& download = *m_download;
        if (download.state == LeaderboardsDownload::Downloaded) {
            Layout(item.Document());
            const s32 n = s32(download.numEntries);
            const s32 rows = n < m_maxRows ? n : m_maxRows;
            for (s32 k = 1; k <= rows; ++k) SetRow(u32(k - 1), download.entries[k - 1]);
            ClearRows(rows + 1);
        } else {
            // A range test that relies on the order of the state enumerators: everything outside
            // it, apart from Downloaded, shows the failure text.
            const bool waiting =
                download.state >= LeaderboardsDownload::Finding && download.state <= LeaderboardsDownload::Downloading;
            board_rows::SetMessage(m_markupCache, kColumn, 1, waiting ? kBoardDownloading : kBoardFailed);
        }
    }
    if (m_markupCache.m_dirty) {
        m_markupCache.m_dirty = false;
        item.m_needsRender = true;
    }
}

}  // namespace tavik
