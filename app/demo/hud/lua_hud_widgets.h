#pragma once
// The race HUD's text panels that scripts draw: each widget holds one Lua
// object made by "New" of the widget's global table, works out its panel's
// values from the frame and hands them to the object's "Draw" inside the
// HUD's layout pass.
//
// m_enabled clear: the widget does nothing. m_raceStarted is the script's
// one-shot start flag: passed to "Draw" and cleared once the call returns; a
// frame skipped for lack of data keeps it.
//
// Threads: the HUD's layout pass, on the thread that runs the Lua state.
// Texts are formatted into the frame scope and live until "Draw" returns.
#include "tavik/core/types.h"
#include "tavik/lua/lua.h"

namespace tavik {

class GuiAssetScope;
class GuiContext;
class Scope;
struct FrameTimeSample;
struct GameVisual;
namespace gx {
class GpuDevice;
}

namespace lua_hud_widgets {
// The widgets' global tables and the method every frame calls.
constexpr const char* kSectorHud = "SectorHud";
constexpr const char* kLapTimeHud = "LapTimeHud";
constexpr const char* kRaceTimeHud = "RaceTimeHud";
constexpr const char* kPlayerNameHud = "PlayerNameHud";
constexpr const char* kDraw = "Draw";
}  // namespace lua_hud_widgets

// A widget's Lua object: "New" of the global table, called as a method with
// the scene scope, the device and the script GUI's assets as pointer
// userdata (nil for null). Empty when the table, its "New" or the call fails.
void NewLuaHudWidget(LuaTableReference& out, LuaState& lua, const char* table, Scope* scope,
                     gx::GpuDevice* device, GuiAssetScope* assets);
// The same for the widgets made without the scene scope.
void NewLuaHudWidget(LuaTableReference& out, LuaState& lua, const char* table, gx::GpuDevice* device,
                     GuiAssetScope* assets);

// What every Lua-drawn widget holds. It takes over the object's reference
// and releases it when it dies.
class LuaHudWidget {
public:
    LuaHudWidget(LuaState& lua, LuaTableReference& object, bool enabled, bool raceStarted);
    ~LuaHudWidget();
    LuaHudWidget(const LuaHudWidget&) = delete;
    LuaHudWidget& operator=(const LuaHudWidget&) = delete;

    LuaTableReference m_table;
    bool m_enabled;
    bool m_raceStarted;

protected:
    LuaState* m_lua;
};

// Per player: the four sectors' best times, this vehicle's difference to
// each, and with sector capture the owners' names.
class SectorHud2 : public LuaHudWidget {
public:
    SectorHud2(LuaState& lua, LuaTableReference& object, bool sectorCapture)
        : LuaHudWidget(lua, object, true, false), m_sectorCapture(sectorCapture) {}
    // Draws only while the race runs and vehicle has not finished.
    void UpdateGui(Scope& frameScope, LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                   const FrameTimeSample& time, const GameVisual& visual, s32 vehicle);

    bool m_sectorCapture;
};

// Per player: the current and best lap, and the difference to the fastest
// lap (or, before anyone has one, to the quickest vehicle at this sector).
class LapTimeHud2 : public LuaHudWidget {
public:
    LapTimeHud2(LuaState& lua, LuaTableReference& object) : LuaHudWidget(lua, object, false, false) {}
    void UpdateGui(Scope& frameScope, LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                   const FrameTimeSample& time, const GameVisual& visual, s32 vehicle);
};

// Shared: the race clock, counting down a time limit when there is one.
class RaceTimeHud2 : public LuaHudWidget {
public:
    RaceTimeHud2(LuaState& lua, LuaTableReference& object, float timeLimit)
        : LuaHudWidget(lua, object, false, false), m_timeLimit(timeLimit) {}
    void UpdateGui(Scope& frameScope, LuaState& lua, GuiContext* gui, const LuaTableReference& layout,
                   const FrameTimeSample& time, const GameVisual& visual);

    float m_timeLimit;  // seconds; 0 or less: none
};

// Per player: the driver's name and team. Its viewport is the first one
// that shows vehicle; none, or no name for it: nothing is drawn.
class PlayerNameHud : public LuaHudWidget {
public:
    PlayerNameHud(LuaState& lua, LuaTableReference& object) : LuaHudWidget(lua, object, true, true) {}
    void UpdateGui(LuaState& lua, GuiContext* gui, const LuaTableReference& layout, const FrameTimeSample& time,
                   const GameVisual& visual, s32 vehicle);
};

}  // namespace tavik
