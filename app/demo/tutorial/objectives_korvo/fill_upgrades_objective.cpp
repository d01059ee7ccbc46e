/*
 * Raises a vehicle's installed upgrades to the maximum level in a single check. It goes from the
 * vehicle row to its upgrades component, writes the new level slot by slot, and tells the upgrades
 * system about the kinds that have a change handler. Every path passes, so a missing vehicle,
 * system or component never holds the lesson up.
 */
#include "gameplay/ability_config.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/upgrades_system.h"
#include "tutorial/objectives_korvo/vehicle_objectives.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

TutorialObjective::Result FillUpgradesObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                       GameplayData& gameplay, GameSystems*, const FrameTimeSample&,
                                                       const VehicleUserInput&, const TutorialCallbacks&) {
    const GameVehicle* v = FindVehicleRow(gameplay, m_vehicle);
    UpgradesSystem* upgrades = gameplay.m_upgradesSystem;
    if (!v || !upgrades) return Pass;
    UpgradesComponent* c = upgrades->Find(v->m_upgrades.Get());
    if (!c) return Pass;
    for (u32 slot = 0; slot < UpgradesComponent::SLOTS; ++slot) {
        VehicleUpgrade& u = c->installedUpgrades[slot];
        // Track ability slots keep their level and get no change call.
        if (u.type == AbilityConfig::TrackAbility) continue;
        // Written before the handlers run, since they receive only the component and the slot and
        // would otherwise find the old level there.
        u.upgradeLevel = UpgradesComponent::MaxUpgrade;
        switch (u.type) {
            case AbilityConfig::VehicleEngine:
                // A handler runs only when the component links to the part it changes.
                if (c->links.vehicle.IsValid()) upgrades->OnChangedEngine(*c, slot, gameplay.m_vehicles);
                break;
            case AbilityConfig::VehicleWheels:
                if (c->links.kers.IsValid() && gameplay.m_kersSystem)
                    upgrades->OnChangedWheel(*c, slot, gameplay.m_kersSystem);
                break;
            case AbilityConfig::VehicleCapacitor:
                if (c->links.energy.IsValid() && gameplay.m_energySystem)
                    upgrades->OnChangedCapacitor(*c, slot, gameplay.m_energySystem);
                break;
            case AbilityConfig::VehicleBoost:
                if (c->links.booster.IsValid() && gameplay.m_boosterSystem)
                    upgrades->OnChangedBoost(*c, slot, gameplay.m_boosterSystem);
                break;
            default:
                break;
        }
    }
    return Pass;
}

}  // namespace tavik
