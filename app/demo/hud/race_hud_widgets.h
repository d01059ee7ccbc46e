#pragma once
// The script-drawn HUD widgets that draw nothing yet: each holds its Lua
// object(s) and flags in their final place, so the HUD manager builds and
// calls them as it will once their panels are filled in.
//
// Threads: as the other script widgets (lua_hud_widgets.h).
#include "hud/lua_hud_widgets.h"
#include "tavik/core/array.h"

namespace tavik {

class ControlIconTracker;
class ExpoCompetition;
class JoystickDatabase;
struct LeaderboardScore;
struct UserInputs;

namespace lua_hud_widgets {
constexpr const char* kFlightHud = "FlightHud";
constexpr const char* kControlsHud = "ControlsHud";
constexpr const char* kSectorBoxesHud = "SectorBoxesHud";
constexpr const char* kTeamStatsHud = "TeamStatsHud";
constexpr const char* kLeaderboardHud = "LeaderboardHud";
constexpr const char* kLayout = "Layout";
}  // namespace lua_hud_widgets

// Per player: the flight read-out.
class FlightHud : public LuaHudWidget {
public:
    FlightHud(LuaState& lua, LuaTableReference& object) : LuaHudWidget(lua, object, true, false) {}
    void UpdateGui(LuaState& lua, GuiContext* gui, const LuaTableReference& layout, const FrameTimeSample& time,
                   const GameVisual& visual, s32 vehicle) {
        (void)lua, (void)gui, (void)layout, (void)time, (void)visual, (void)vehicle;
    }
};

// Per player: the control prompts. The script's icon tracker ("GetIconTracker")
// is taken with the prompts themselves.
class ControlsHud : public LuaHudWidget {
public:
    // The object's "GetIconTracker" gives the tracker (nil: none).
    ControlsHud(LuaState& lua, LuaTableReference& object);
    void Update(LuaState& lua, GuiContext* gui, const LuaTableReference& layout, const FrameTimeSample& time,
                const GameVisual& visual, s32 vehicle, u32 playerSlot, const UserInputs& inputs,
                const JoystickDatabase* joysticks) {
        (void)lua, (void)gui, (void)layout, (void)time, (void)visual, (void)vehicle, (void)playerSlot,
            (void)inputs, (void)joysticks;
    }

    // The script's: the widget only refreshes it.
    ControlIconTracker* m_iconTracker = nullptr;
};

// Shared: the sectors' boxes and the teams' statistics, two objects fed the
// same record.
class SectorBoxesHud2 {
public:
    SectorBoxesHud2(LuaState& lua, LuaTableReference& boxes, LuaTableReference& teamStats);
    ~SectorBoxesHud2();
    SectorBoxesHud2(const SectorBoxesHud2&) = delete;
    SectorBoxesHud2& operator=(const SectorBoxesHud2&) = delete;
    void UpdateGui(Scope& frameScope, LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                   const FrameTimeSample& time, const GameVisual& visual, u32 numLaps) {
        (void)frameScope, (void)lua, (void)gui, (void)layout, (void)time, (void)visual, (void)numLaps;
    }

    bool m_enabled = true;
    bool m_raceStarted = false;
    LuaTableReference m_boxesTable;
    LuaTableReference m_teamStatsTable;

private:
    LuaState* m_lua;
};

// Shared, time trials: the best times' table.
class LeaderboardHud2 : public LuaHudWidget {
public:
    LeaderboardHud2(LuaState& lua, LuaTableReference& object) : LuaHudWidget(lua, object, true, false) {}
    // vehicle: the first viewport's.
    void UpdateGui(LuaState& lua, GuiContext* gui, const LuaTableReference& layout, const FrameTimeSample& time,
                   const GameVisual& visual, s32 vehicle, ExpoCompetition* competition,
                   ArrayView<LeaderboardScore> entries) {
        (void)lua, (void)gui, (void)layout, (void)time, (void)visual, (void)vehicle, (void)competition,
            (void)entries;
    }

    bool m_dirty = false;  // a stored board has come in
};

}  // namespace tavik
