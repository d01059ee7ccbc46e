/*
 * Switches the lap time display for one vehicle's HUD and passes in the same check.
 */
#include "gameplay/gameplay_data.h"
#include "hud/hud_manager.h"
#include "tutorial/objectives_korvo/input_objectives.h"

namespace tavik {

TutorialObjective::Result EnableLapTimeHUDObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                           GameplayData& gameplay, GameSystems*,
                                                           const FrameTimeSample&, const VehicleUserInput&,
                                                           const TutorialCallbacks&) {
    u32 hud = 0;
    HudManager* huds = FindVehicleHud(gameplay, m_vehicle, hud);
    // The index in hud is used only when the lookup gives a manager. Without one nothing is
    // switched, and the step still passes.
    if (huds) huds->SetLapTimeHUDEnabled(hud, m_enable);
    return Pass;
}

}  // namespace tavik
