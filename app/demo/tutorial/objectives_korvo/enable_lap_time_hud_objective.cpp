#include "gameplay/gameplay_data.h"
#include "hud/hud_manager.h"
#include "hud/lua_hud_widgets.h"
#include "tutorial/objectives_korvo/input_objectives.h"

namespace tavik {

TutorialObjective::Result EnableLapTimeHUDObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                           GameplayData& gameplay, GameSystems*,
                                                           const FrameTimeSample&, const VehicleUserInput&,
                                                           const TutorialCallbacks&) {
    u32 hud = 0;
    HudManager* huds = FindVehicleHud(gameplay, m_vehicle, hud);
    if (!huds) return Pass;
    // The player's lap-time HUD, as the HUD manager's widgets hold it.
    if (LapTimeHud2* lapTime = huds->m_lapTimeHud[hud].Get()) lapTime->m_enabled = m_enable;
    return Pass;
}

}  // namespace tavik
