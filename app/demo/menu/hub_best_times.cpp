/*
 * Fills the hub's best-times page, one column per track, from a source fixed by whether the
 * constructor gets a competition client. The constructor starts the board lookups, Update asks for
 * rows or results, and RenderMarkup turns what has arrived into texts. Names, titles, scenes,
 * downloads and results share a column index from 0, while the document's ids count from 1. Texts
 * go through the markup cache, whose dirty flag decides whether the item is rendered again.
 */
#include "menu/hub_best_times.h"

#include <cstdio>

#include "menu/leaderboard_rows.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "ui/race_time.h"

namespace tavik {

HubBestTimes::HubBestTimes(Scope& scope, LuaState* lua, ExpoCompetition* competition) : m_expoCompetition(competition) {
    // Every slot is filled, even with a client or with fewer tracks, because RenderMarkup binds a
    // reference to the column's download in either case.
    for (LeaderboardsDownload*& download : m_downloads) download = scope.New<LeaderboardsDownload>(scope);
    m_trackNames = hub_pages::ReadBestTimesTrackNames(lua, competition != nullptr);
    if (competition) {
        m_maxRows = 12;
        return;
    }
    for (u32 i = 0; i < Columns(); ++i) m_downloads[i]->FindLeaderboard(m_trackNames[i].c_str(), -1);
}

void HubBestTimes::Update() {
    for (u32 i = 0; i < Columns(); ++i) {
        if (m_expoCompetition) {
            // A column is polled until its results arrive, and not at all while its scene name is
            // empty.
            if (!m_expoResultsReceived[i] && !m_scenes[i].empty())
                m_expoResultsReceived[i] |=
                    m_expoCompetition->GetLeaderboard(m_expoResults[i], m_scenes[i].c_str(), m_maxRows);
        } else if (m_downloads[i]->state == LeaderboardsDownload::Found) {
            m_downloads[i]->RequestScores(m_maxRows - 1);
        }
    }
}

void HubBestTimes::RenderMarkup(HubInfoItem& item) {
    // A reloaded document may take the old one's address: its cached texts
    // would hide what the new one lacks.
    const bool reloading = item.m_reloadRequested;
    item.ReloadDocument();
    if (reloading) m_markupCache.Bind(nullptr);
    m_markupCache.Bind(item.Document());

    char id[board_rows::kIdBytes];
    // Columns without a track are blanked: with two tracks this clears the headings and first
    // player cells of columns 3 and 4.
    for (u32 j = Columns() + 1; j <= kColumns; ++j) {
        snprintf(id, sizeof(id), "track%u_heading", j);
        m_markupCache.SetText(id, "");
        board_rows::FormatId(id, "track", int(j), "player", 1);
        m_markupCache.SetText(id, "");
    }
    char text[64];
    char rank[16];
    for (u32 j = 1; j <= Columns(); ++j) {
        const u32 i = j - 1;
        snprintf(id, sizeof(id), "track%u_heading", j);
        m_markupCache.SetText(id, m_titles[i].c_str());
        const LeaderboardsDownload& download = *m_downloads[i];
        const u32 n = m_expoCompetition ? u32(m_expoResults[i].size()) : download.numEntries;
        const bool ready =
            m_expoCompetition ? m_expoResultsReceived[i] : download.state == LeaderboardsDownload::Downloaded;
        if (!ready) {
            const bool waiting = !m_expoCompetition && download.state >= LeaderboardsDownload::Finding &&
                                 download.state <= LeaderboardsDownload::Downloading;
            board_rows::SetMessage(m_markupCache, "track", int(j), waiting ? kBoardDownloading : kBoardFailed);
            continue;
        }
        // A column that isn't ready never gets here, so its flag stays set until a pass with data.
        // With m_maxRows at 5, 3 entries give 3 rows and 8 give 5.
        if (m_layoutDirty[i]) {
            m_layoutDirty[i] = false;
            if (m_maxRows > 1) {
                const u32 rows = n < u32(m_maxRows) ? n : u32(m_maxRows);
                board_rows::Clone(item.Document(), "track", int(j), int(rows), m_rowSpacing);
            }
        }
        for (s32 k = 1; k <= m_maxRows && u32(k - 1) < n; ++k) {
            if (m_expoCompetition) {
                const ExpoLeaderboardEntry& result = m_expoResults[i][u32(k - 1)];
                snprintf(rank, sizeof(rank), "%d", k);
                FormatRaceTime(text, sizeof(text), result.time);
                board_rows::Set(m_markupCache, "track", int(j), k, rank,
                                board_rows::PlayerName(result.name.c_str(), 12).c_str(), "|", text);
            } else {
                const LeaderboardEntry& entry = download.entries[k - 1];
                snprintf(rank, sizeof(rank), "%d", entry.rank);
                // A zero time leaves the cell as it was.
                if (entry.score) FormatRaceTime(text, sizeof(text), float(entry.score) * 0.001f);
                // The score is in thousandths of what FormatRaceTime takes: 83456 becomes 83.456.
                // For a score of 0 the buffer may still hold an earlier row's time, so null is
                // passed instead.
                board_rows::Set(m_markupCache, "track", int(j), k, rank,
                                board_rows::PlayerName(entry.nickname.c_str(), 10).c_str(), "|",
                                entry.score ? text : nullptr);
            }
        }
    }
    // Cleared as the render is requested, so a later pass that changes no text asks for none.
    if (m_markupCache.m_dirty) {
        m_markupCache.m_dirty = false;
        item.m_needsRender = true;
    }
}

}  // namespace tavik
