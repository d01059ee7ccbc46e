// The shared race widgets in races on the sample track "ring" on the real
// game loop: a time trial draws the leaderboard, a sector race the sector
// boxes and team statistics, both from the sample scripts' tables; both find
// the track's upgrade markers.
#include <gtest/gtest.h>

#include <string>

#include "app/loop/game_loop_rig.h"
#include "scene/gameframedata.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/race_state.h"
#include "hud/hud_manager.h"
#include "hud/race_hud_widgets.h"
#include "hud/track_checkpoint_ui.h"
#include "loop/game_states.h"
#include "scene/game_scene.h"
#include "support/harness.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// What the sample objects kept, read on the Lua thread's worker.
struct WidgetRaceSeen {
    // Counts frames after the start of the race and stops at the frame that takes the readings.
    u32 framesRacing = 0;
    bool quitRaised = false;
    bool hasLeaderboard = false;
    bool hasSectorBoxes = false;
    int leaderboardDraws = 0;
    // Stays -1 when the widget was missing or its field was no number, which keeps a failed
    // reading apart from a real count of 0.
    int leaderboardCount = -1;
    int boxesDraws = 0;
    int statsDraws = 0;
    int numVehicles = -1;
    int numTeams = -1;
    bool isSectorGame = false;
    u32 markersFound = 0;
};
// The frame hook is a static function without a context argument, so it reaches the record of the
// running test through this pointer. It must be set before the race runs, because the hook
// dereferences it unchecked.
WidgetRaceSeen* s_widgetRace = nullptr;

constexpr u32 kWidgetRaceFrames = 60;

// The object's field as an integer; -1 when it is not a number.
int WidgetField(lua_State* L, const LuaTableReference& object, const char* field) {
    // An empty reference has nothing to push. Otherwise the object and its field are both on the
    // stack, and popping two leaves the stack as it was found.
    if (object.Empty()) return -1;
    internal::PushValue(L, object);
    lua_getfield(L, -1, field);
    const int value = lua_isnumber(L, -1) ? int(lua_tointeger(L, -1)) : -1;
    lua_pop(L, 2);
    return value;
}

// Passed as a type to the race runner, which calls the hooks by name. Frame waits for the race to
// run a while, reads the widgets once and then asks the game loop to quit.
struct WidgetRaceSteer {
    static void Swapped() {}
    static void Frame(GameSystems& systems, internal::ThreadId&, const FrameTime&, GameFrameData& frame) {
        WidgetRaceSeen& seen = *s_widgetRace;
        const GameplayData* gameplay = frame.scene->m_gameplay;
        // The scene's gameplay and HUD do not exist in early frames, and frames after the reading
        // are ignored. A second pass would add to the marker count again.
        if (seen.quitRaised || !gameplay || !gameplay->m_gameplay || !gameplay->m_hudManager) return;
        // The order matters: the counter moves on only once the race has started, so loading and
        // countdown do not count towards the 60 frames.
        if (!gameplay->m_gameplay->m_raceStarted || ++seen.framesRacing < kWidgetRaceFrames) return;
        lua_State* L = systems.m_lua->L;
        const HudManager& hud = *SceneHudManager(gameplay->m_hudManager);
        // Which widget exists depends on the win condition. A missing one is no error here; the
        // flags let the two tests decide what they expect.
        if (const LeaderboardHud2* board = hud.m_leaderboardHud.Get()) {
            seen.hasLeaderboard = true;
            seen.leaderboardDraws = WidgetField(L, board->m_table, "draws");
            seen.leaderboardCount = WidgetField(L, board->m_table, "count");
        }
        if (const SectorBoxesHud2* boxes = hud.m_sectorBoxesHud.Get()) {
            seen.hasSectorBoxes = true;
            seen.boxesDraws = WidgetField(L, boxes->m_boxesTable, "draws");
            seen.statsDraws = WidgetField(L, boxes->m_teamStatsTable, "draws");
            seen.numVehicles = WidgetField(L, boxes->m_boxesTable, "numVehicles");
            seen.numTeams = WidgetField(L, boxes->m_teamStatsTable, "numTeams");
            // Read by hand because the field is a boolean, for which WidgetField would answer -1.
            // Both pushed values are popped again.
            internal::PushValue(L, boxes->m_boxesTable);
            lua_getfield(L, -1, "isSectorGame");
            seen.isSectorGame = lua_toboolean(L, -1);
            lua_pop(L, 2);
        }
        if (const TrackCheckpointUI* markers = frame.scene->m_renderData.m_trackCheckpointUI)
            for (u32 id : markers->m_nodeIds) seen.markersFound += id != 0 ? 1 : 0;
        systems.m_quit = 1;
        seen.quitRaised = true;
    }
};

// Runs a whole race and returns what the hook saw. The checks are EXPECT and not ASSERT because
// gtest allows ASSERT only in functions returning void.
WidgetRaceSeen RunWidgetRace(GameRules winCondition) {
    WidgetRaceSeen seen;
    s_widgetRace = &seen;
    RunSteeredRaceOnRing<WidgetRaceSteer>([&](RaceRules& rules) {
        rules.winCondition = winCondition;
        // Derived from the win condition so that a sector race really permits captures; a time
        // trial leaves it false.
        rules.sectorCaptureAllowed =
            winCondition == GameRules::AllSectorsCaptured || winCondition == GameRules::TeamSectorsCaptured;
    });
    s_widgetRace = nullptr;
    EXPECT_TRUE(seen.quitRaised) << "the race never started";
    EXPECT_EQ(seen.markersFound, TrackCheckpointUI::kNodes) << "every upgrade marker of the track";
    return seen;
}

TEST(RaceHudWidgetsRace, ATimeTrialDrawsTheLeaderboardOnly) {
    const WidgetRaceSeen seen = RunWidgetRace(GameRules::TimeTrial);
    ASSERT_TRUE(seen.hasLeaderboard);
    EXPECT_FALSE(seen.hasSectorBoxes);
    EXPECT_GT(seen.leaderboardDraws, 0);
    EXPECT_EQ(seen.leaderboardCount, 3) << "the live order of the three cars";
}

TEST(RaceHudWidgetsRace, ASectorRaceDrawsTheSectorBoxesAndTeamStatistics) {
    const WidgetRaceSeen seen = RunWidgetRace(GameRules::AllSectorsCaptured);
    ASSERT_TRUE(seen.hasSectorBoxes);
    EXPECT_FALSE(seen.hasLeaderboard);
    // Drawn before the start as well.
    EXPECT_GT(seen.boxesDraws, int(kWidgetRaceFrames));
    // One widget draws both objects, so equal counts show that neither was skipped in a frame.
    EXPECT_EQ(seen.statsDraws, seen.boxesDraws);
    EXPECT_EQ(seen.numVehicles, 3);
    EXPECT_GE(seen.numTeams, 1);
    EXPECT_TRUE(seen.isSectorGame);
}

}  // namespace
}  // namespace tavik::test
