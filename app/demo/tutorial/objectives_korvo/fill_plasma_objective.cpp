/*
 * Sets a vehicle's plasma to a fixed level in one step and passes, even if the vehicle or its
 * component is absent.
 */
#include "gameplay/gameplay_data.h"
#include "gameplay/plasma_system.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

TutorialObjective::Result FillPlasmaObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                     GameplayData& gameplay, GameSystems*, const FrameTimeSample&,
                                                     const VehicleUserInput&, const TutorialCallbacks&) {
    const GameVehicle* v = FindVehicleRow(gameplay, m_vehicle);
    if (!v || !gameplay.m_plasmaSystem) return Pass;
    // The level is the constant 1.0, not a maximum read from the component: 0.3 becomes 1.0.
    if (PlasmaComponent* p = gameplay.m_plasmaSystem->Find(v->m_plasma.Get())) p->plasma = 1.0f;
    return Pass;
}

}  // namespace tavik
