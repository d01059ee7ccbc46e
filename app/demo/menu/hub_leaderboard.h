#pragma once
// A hub page with one track's board of one season as a single column: the
// title (the track's name and the season's) above rows of rank, player,
// separator and time. With an event-competition client the rows are its
// results for the track's scene and the title has no season.
//
// Threads: as the best-times board (hub_best_times.h).
#include "online/leaderboards.h"
#include "menu/hub_info_item.h"
#include "online/expo_competition.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "ui/markup_cache.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class Scope;

class HubLeaderboard {
public:
    // Without a client the board is looked up at once; a season past the
    // table has no board and nothing is looked up.
    HubLeaderboard(Scope& scope, const char* name, s32 season, ExpoCompetition* competition);
    HubLeaderboard(const HubLeaderboard&) = delete;
    HubLeaderboard& operator=(const HubLeaderboard&) = delete;

    void ReloadLuaData(LuaState& lua, const LuaTableReference& hub);
    // Whether a download request was made.
    bool Update();
    void RenderMarkup(HubInfoItem& item);
    static void RenderMarkupFor(void* page, HubInfoItem& item) {
        static_cast<HubLeaderboard*>(page)->RenderMarkup(item);
    }
    // Row i + 1 from a downloaded entry.
    void SetRow(u32 i, const LeaderboardEntry& entry);

    MarkupCache m_markupCache;
    rde::string m_name;
    LeaderboardsDownload* m_download = nullptr;
    rde::vector<ExpoLeaderboardEntry> m_expoResults;
    bool m_expoResultsReceived = false;
    rde::string m_title;
    rde::string m_scene;
    ExpoCompetition* m_expoCompetition = nullptr;
    bool m_layoutDirty = false;
    s32 m_season;
    s32 m_maxRows = 10;
    s32 m_rowSpacing = 25;

private:
    void Layout(MarkupDocument* document);
    void ClearRows(s32 from);
};

}  // namespace tavik
