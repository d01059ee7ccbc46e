#pragma once
// The hub page of the best lap times of up to four tracks side by side: per
// column the track's name and rows of rank, player, separator and time,
// from the track's online board of the current season or, with an
// event-competition client, from its results for the track's scene. The
// hub home panel's markup pass calls RenderMarkup for the item showing the
// page ("besttimes") just before the item renders.
//
// Threads: construction and ReloadLuaData on the Lua thread; Update in the
// hub's update; RenderMarkup in the markup pass. Downloads complete inside
// the platform's poll.
#include "online/leaderboards.h"
#include "menu/hub_info_item.h"
#include "online/expo_competition.h"
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "ui/markup_cache.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class Scope;

class HubBestTimes {
public:
    static constexpr u32 kColumns = 4;

    // The downloads live in scope; their boards are looked up at once
    // (without a client).
    HubBestTimes(Scope& scope, LuaState* lua, ExpoCompetition* competition);
    HubBestTimes(const HubBestTimes&) = delete;
    HubBestTimes& operator=(const HubBestTimes&) = delete;

    // Rows, spacing and the tracks' titles and scenes; the rows are laid out
    // again at the next render with data.
    void ReloadLuaData(LuaState& lua, const LuaTableReference& hub);
    // Asks for the rows of every board that was found (again after a failed
    // reply); with a client, for the results until they arrive.
    void Update();
    void RenderMarkup(HubInfoItem& item);
    // The page's UpdateRMLData callback.
    static void RenderMarkupFor(void* page, HubInfoItem& item) { static_cast<HubBestTimes*>(page)->RenderMarkup(item); }

    u32 Columns() const { return m_trackNames.Length() < kColumns ? m_trackNames.Length() : kColumns; }

    MarkupCache m_markupCache;
    ArrayData<rde::string> m_trackNames;
    LeaderboardsDownload* m_downloads[kColumns] = {};
    rde::string m_titles[kColumns];
    rde::string m_scenes[kColumns];
    bool m_layoutDirty[kColumns] = {};
    s32 m_maxRows = 5;
    s32 m_rowSpacing = 25;
    ExpoCompetition* m_expoCompetition = nullptr;
    rde::vector<ExpoLeaderboardEntry> m_expoResults[kColumns];
    bool m_expoResultsReceived[kColumns] = {};
};

namespace hub_pages {
// HubMenu.GetBestTimesTrackNames(hasClient); empty without a state.
ArrayData<rde::string> ReadBestTimesTrackNames(LuaState* lua, bool hasClient);
// "TrackInfo"'s first text and "Scene" of the track table named name.
void ReadTrackInfo(LuaState& lua, const char* name, rde::string& title, rde::string& scene);
// Two integers from HubMenu.<function>(); 0 and 0 when missing or failing.
void ReadRowsAndSpacing(LuaState& lua, const LuaTableReference& hub, const char* function, s32& rows, s32& spacing);
}  // namespace hub_pages

}  // namespace tavik
