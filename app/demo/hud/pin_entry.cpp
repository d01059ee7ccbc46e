#include "hud/pin_entry.h"

#include "game/controller_task.h"
#include "game/gameframedata.h"
#include "gameplay/player_system.h"

namespace tavik {

bool PinEntry::UpdateGui(LuaState& lua, GuiContext* gui, const LuaTableReference& layout, const FrameTimeSample& time,
                         const GameVisual& visual, const UserInputs& inputs, ExpoCompetition* competition,
                         PlayerSystem* players, u32 playerSlot) {
    (void)lua, (void)gui, (void)layout, (void)time, (void)inputs, (void)competition, (void)players;
    if (!visible) return true;
    const PlayerVisual* pv = visual.players.Get();
    if (!pv || playerSlot >= pv->inputIndices.Size()) return true;
    s32 vehicle = -1;
    for (const PlayerVisual::Viewport& v : pv->viewports)
        if (v.playerIndex == playerSlot) {
            vehicle = v.vehicleIndex;
            break;
        }
    return pv->inputIndices[playerSlot] < 0 || vehicle < 0;
}

}  // namespace tavik
