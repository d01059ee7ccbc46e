/*
 * Switches notifications for one vehicle's HUD and passes in the same check.
 */
#include "gameplay/gameplay_data.h"
#include "hud/hud_manager.h"
#include "tutorial/objectives_korvo/input_objectives.h"

namespace tavik {

TutorialObjective::Result EnableNotificationsObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                              GameplayData& gameplay, GameSystems*,
                                                              const FrameTimeSample&, const VehicleUserInput&,
                                                              const TutorialCallbacks&) {
    u32 hud = 0;
    // With no manager for the vehicle the setting is skipped, but Pass is still returned, so the
    // exercise does not wait for a HUD.
    if (HudManager* huds = FindVehicleHud(gameplay, m_vehicle, hud)) huds->SetNotificationEnabled(hud, m_enable);
    return Pass;
}

}  // namespace tavik
