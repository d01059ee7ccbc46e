// What the hub's time boards read from the scripts: the tracks, rows and
// spacing, and each track's title and scene.
#include "menu/hub_script_calls.h"
#include "menu/hub_best_times.h"
#include "menu/hub_leaderboard.h"
#include "tavik/core/assert.h"
#include "tavik/lua/lua.h"

namespace tavik {

namespace hub_pages {

// A null or unopened Lua state gives an empty list, so this can be called before the scripts are
// loaded. The hub table reference lives only for this call and is released before returning.
ArrayData<rde::string> ReadBestTimesTrackNames(LuaState* lua, bool hasClient) {
    if (!lua || !lua->L) return ArrayData<rde::string>();
    LuaTableReference hub;
    TryGetGlobal(hub, lua->L, LuaGlobalKey("HubMenu", true));
    ArrayData<rde::string> names =
        LuaCallArray<rde::string, 1>(*lua, LuaTableFunction(&hub, "GetBestTimesTrackNames"), hasClient);
    if (!hub.Empty()) hub.Release(lua->L);
    return names;
}

// The track's name doubles as the name of its Lua global table, so title and scene both come from
// functions of that one table.
void ReadTrackInfo(LuaState& lua, const char* name, rde::string& title, rde::string& scene) {
    LuaTableReference track;
    TryGetGlobal(track, lua.L, LuaGlobalKey(name));
    title = LuaCallString<0>(lua, LuaTableFunction(&track, "TrackInfo"));
    scene = LuaCallString<0>(lua, LuaTableFunction(&track, "Scene"));
    if (!track.Empty()) track.Release(lua.L);
}

// Reads two integers returned by a single script call: the first result is the rows, the second
// the spacing.
void ReadRowsAndSpacing(LuaState& lua, const LuaTableReference& hub, const char* function, s32& rows, s32& spacing) {
    struct Two {
        s32 rows = 0;
        s32 spacing = 0;
    };
    const Two two = LuaPCallResult<0>(lua, LuaTableFunction(&hub, function), 2, Two(),
                                      [](lua_State* L, int first, Two& out, LuaErrorSink sink) {
                                          // Comparing the failure count before and after the first
                                          // fetch stops a bad row count from being followed by a
                                          // second report for the spacing. Without a sink, both
                                          // values are fetched.
                                          const u32 before = sink ? sink->failures : 0;
                                          hub_calls::FetchInt(L, first, out.rows, sink);
                                          if (!sink || sink->failures == before)
                                              hub_calls::FetchInt(L, first + 1, out.spacing, sink);
                                      });
    rows = two.rows;
    spacing = two.spacing;
}

}  // namespace hub_pages

void HubBestTimes::ReloadLuaData(LuaState& lua, const LuaTableReference& hub) {
    hub_pages::ReadRowsAndSpacing(lua, hub, "GetBestTimesData", m_maxRows, m_rowSpacing);
    // Two rows is the smallest count that passes; 1, 0 and negative values all trip the assert.
    tqAssertMsg(1 < m_maxRows, "1 < m_maxRows");
    tqAssertMsg(0 < m_rowSpacing, "0 < m_rowSpacing");
    for (u32 i = 0; i < Columns(); ++i) {
        m_layoutDirty[i] = true;
        hub_pages::ReadTrackInfo(lua, m_trackNames[i].c_str(), m_titles[i], m_scenes[i]);
    }
}

// The rows and scene must be read first, because the competition query at the end takes both as
// arguments.
void HubLeaderboard::ReloadLuaData(LuaState& lua, const LuaTableReference& hub) {
    hub_pages::ReadRowsAndSpacing(lua, hub, "GetLeaderboardData", m_maxRows, m_rowSpacing);
    tqAssertMsg(1 < m_maxRows, "1 < m_maxRows");
    tqAssertMsg(0 < m_rowSpacing, "0 < m_rowSpacing");
    m_layoutDirty = true;
    hub_pages::ReadTrackInfo(lua, m_name.c_str(), m_title, m_scene);
    if (!m_expoCompetition) {
        const char* season = LeaderboardHelper::GetSeasonDisplayName(m_season);
        // ReadTrackInfo has just overwritten the title, so repeated reloads don't pile up season
        // suffixes. An empty season name adds no trailing space.
        if (season[0]) {
            m_title.append(" ");
            m_title.append(season);
        }
        return;
    }
    m_expoResultsReceived = m_expoCompetition->GetLeaderboard(m_expoResults, m_scene.c_str(), m_maxRows);
}

}  // namespace tavik
