#pragma once
// A competition race's first step for each local player: he types the PIN
// he registered with into the scripts' "PinEntry" panel; the competition
// service looks the competitor up, and a valid answer names the player.
// Until then the selects wait.
//
// Threads: the HUD manager's layout pass (the Lua thread); the service
// fills its answers from its request callbacks, read here under its lock.
#include "tavik/core/types.h"
#include "tavik/lua/lua.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class ExpoCompetition;
class GuiContext;
class PlayerSystem;
struct FrameTimeSample;
struct GameVisual;
struct UserInputs;

struct PinEntry {
    // True when nothing is left to enter for the viewport's player: the
    // entry is done, or that player has no controller or no vehicle (then
    // no script call is made and the entry stays active). Otherwise the
    // script's "Draw" with the menu's three axes (-1, 0, 1: ok - cancel,
    // right - left, down - up) and "IsFinished"; a finished PIN is sent to
    // the service once, and while it stays the same its stored answer is
    // polled: a valid one names the player and ends the entry, an invalid
    // one calls "InvalidPin".
    bool UpdateGui(LuaState& lua, GuiContext* gui, const LuaTableReference& layout, const FrameTimeSample& time,
                   const GameVisual& visual, const UserInputs& inputs, ExpoCompetition* competition,
                   PlayerSystem* players, u32 playerSlot);

    bool visible = false;  // active: until a valid PIN is taken
    bool exists = false;   // competition races over the service's PIN set-up
    LuaTableReference m_table;
    rde::string m_lastPin;  // the PIN last sent to the service
};

}  // namespace tavik
