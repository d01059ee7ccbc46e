/*
 * Drives a script-drawn PIN panel and turns a finished PIN into a player's name. Each call of
 * UpdateGui feeds the buttons to the script, asks it for the result and then takes one step: send
 * a new PIN, keep waiting, report a bad one or finish. What carries over between calls is
 * m_lastPin, the visible flag and the script's own table. The service answers later, so a PIN is
 * never settled in the call that sends it.
 */
#include "hud/pin_entry.h"

#include "gameplay/controller_task.h"
#include "scene/gameframedata.h"
#include "gameplay/frame_time_sample.h"
#include "gameplay/player_system.h"
#include "hud/lua_hud_widgets.h"
#include "online/expo_competition.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/futex.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua_call.h"
#include "tavik/ui/gui_lua_types.h"

namespace tavik {

namespace {

constexpr const char* kPinIsFinished = "IsFinished";
constexpr const char* kPinInvalid = "InvalidPin";

// Pressing both buttons of a pair in one frame cancels out to 0.
int PinAxis(const InputSlot& plus, const InputSlot& minus) {
    return (plus.presses != 0 ? 1 : 0) - (minus.presses != 0 ? 1 : 0);
}

struct PinResult {
    bool finished = false;
    rde::string pin;
};

}  // namespace

bool PinEntry::UpdateGui(LuaState& lua, GuiContext* gui, const LuaTableReference& layout, const FrameTimeSample& time,
                         const GameVisual& visual, const UserInputs& inputs, ExpoCompetition* competition,
                         PlayerSystem* players, u32 playerSlot) {
    if (!visible) return true;
    const PlayerVisual* pv = visual.players.Get();
    if (!pv || playerSlot >= pv->inputIndices.Size()) return true;
    const s32 controller = pv->inputIndices[playerSlot];
    s32 vehicle = -1;
    for (const PlayerVisual::Viewport& v : pv->viewports)
        if (v.playerIndex == playerSlot) {
            // Stays -1 when no viewport shows this player, which the test below treats as nothing
            // to enter.
            vehicle = v.vehicleIndex;
            break;
        }
    // A controller beyond the frame's users has no buttons to read either.
    if (controller < 0 || vehicle < 0 || u32(controller) >= inputs.Count())
        return true;

    tqPROFILE_ZONE("PinEntry_UpdateGui");
    const MenuUserInput& menu = inputs.users[controller].menu;
    const int confirm = PinAxis(menu.ok, menu.cancel);
    const int horizontal = PinAxis(menu.right, menu.left);
    const int vertical = PinAxis(menu.down, menu.up);
    // Comes before the IsFinished call so that this frame's buttons already count in its result.
    LuaPCall8(lua, LuaTableKey(&m_table, lua_hud_widgets::kDraw), m_table, gui, layout, time.dt, false, confirm,
              horizontal, vertical);

    const PinResult entered = LuaPCallResult<1>(
        lua, LuaTableKey(&m_table, kPinIsFinished), 2, PinResult(),
        [](lua_State* L, int first, PinResult& out, LuaErrorSink sink) {
            FetchLuaResult(L, first, out.finished, sink);
            FetchLuaResult(L, first + 1, out.pin, sink);
        },
        m_table);
    if (!entered.finished || !competition) return false;

    // The request and the lookup below must use the same number: vehicle 0 asks and is answered
    // under slot 1.
    const u16 slot = u16(vehicle + 1);
    if (entered.pin != m_lastPin) {
        m_lastPin = entered.pin;
        competition->RequestPlayerInfo(m_lastPin.c_str(), slot);
        return false;
    }
    bool answered = false, valid = false;
    rde::string name;
    {
        // The answer is copied out while the lock is held, because info points into the service's
        // data. The script call and SetPlayerName then run without the lock.
        FutexLock lock(competition->m_lock);
        if (const ExpoPlayerInfo* info = competition->FindPlayerInfo(slot)) {
            answered = true;
            valid = info->valid;
            name = info->name;
        }
    }
    if (!answered) return false;
    // The rejected PIN stays in m_lastPin, so this call repeats each time until the script reports
    // another PIN or stops reporting a finished one.
    if (!valid) {
        LuaPCall1(lua, LuaTableKey(&m_table, kPinInvalid), m_table);
        return false;
    }
    if (players) players->SetPlayerName(int(playerSlot), name.c_str());
    visible = false;
    return true;
}

}  // namespace tavik
