/*
 * Ends the held-in-air state of a vehicle and sends it off at a set forward speed with gravity on,
 * all in one passing check.
 */
#include "gameplay/gameplay_data.h"
#include "gameplay/reset_system.h"
#include "gameplay/heldinair.h"
#include "tutorial/objectives_korvo/track_point_objectives.h"
#include "tutorial/tutorial_module.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

TutorialObjective::Result EndHeldInAirObjective::Check(Scope&, TutorialModule& module, ObjectiveContext&,
                                                       GameplayData& gameplay, GameSystems*, const FrameTimeSample&,
                                                       const VehicleUserInput&, const TutorialCallbacks&) {
    // Stop comes before the row test, so it is called even when the vehicle has no row.
    if (module.m_heldInAir) module.m_heldInAir->Stop(gameplay, m_vehicle);
    if (!FindVehicleRow(gameplay, m_vehicle)) return Pass;
    gameplay.m_vehicles->SetForwardSpeed(m_vehicle, m_speed);
    // The camera cut is requested only if the vehicle has a reset row; speed and gravity do not
    // depend on it.
    if (ResetComponent* reset = FindResetRow(gameplay, m_vehicle)) reset->cameraCut = true;
    gameplay.m_vehicles->SetGravityEnabled(m_vehicle, true);
    return Pass;
}

}  // namespace tavik
