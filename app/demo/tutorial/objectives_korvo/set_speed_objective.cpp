/*
 * Sets the vehicle's forward speed in one tick and passes; without a vehicle row it passes with
 * nothing changed.
 */
#include "gameplay/gameplay_data.h"
#include "gameplay/reset_system.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

TutorialObjective::Result SetSpeedObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                   GameplayData& gameplay, GameSystems*, const FrameTimeSample&,
                                                   const VehicleUserInput&, const TutorialCallbacks&) {
    if (!FindVehicleRow(gameplay, m_vehicle)) return Pass;
    gameplay.m_vehicles->SetForwardSpeed(m_vehicle, m_speed);
    // The reset row is optional: without one the speed still changes and just the camera cut is
    // left out.
    if (ResetComponent* reset = FindResetRow(gameplay, m_vehicle)) reset->cameraCut = true;
    return Pass;
}

}  // namespace tavik
