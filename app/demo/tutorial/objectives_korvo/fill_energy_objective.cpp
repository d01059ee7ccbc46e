/*
 * Fills a vehicle's energy store in one step and passes, whether or not there was a store to fill.
 */
#include "gameplay/energy_system.h"
#include "gameplay/gameplay_data.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

TutorialObjective::Result FillEnergyObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                     GameplayData& gameplay, GameSystems*, const FrameTimeSample&,
                                                     const VehicleUserInput&, const TutorialCallbacks&) {
    const GameVehicle* v = FindVehicleRow(gameplay, m_vehicle);
    if (!v || !gameplay.m_energySystem) return Pass;
    // The target is the component's own maximum: with maxEnergy at 80 and 15 stored, the store
    // becomes 80.
    if (EnergyComponent* e = gameplay.m_energySystem->Find(v->m_energy.Get())) e->energystore = e->maxEnergy;
    return Pass;
}

}  // namespace tavik
