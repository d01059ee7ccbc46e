#include "gameplay/component_tables.h"

#include <algorithm>

#include "vehicle/loadout.h"

namespace tavik {

UpgradesComponentId UpgradesSystem::Allocate(Loadout* loadout, const UpgradeTargetSystems& /*targets*/,
                                             const UpgradableComponents& links) {
    const UpgradesComponentId id = Table::Allocate();
    if (UpgradesComponent* row = Find(id)) {
        row->vehicle = links.vehicle;
        row->links = links;
        row->loadout = loadout;
    }
    return id;
}

GliderComponentId GliderSystem::Create(GameVehicleId vehicle, EnergyComponentId energy, s32 controllerId,
                                       const char* name) {
    const GliderComponentId id = Allocate();
    if (GliderComponent* row = Find(id)) {
        row->vehicle = vehicle;
        row->energy = energy;
        row->controllerId = controllerId;
        row->aeroConfigName = name ? name : "";
    }
    return id;
}

void UpgradesComponent::SetLoadout(const Loadout& from) {
    for (u32 i = 0; i < SLOTS; ++i) {
        const AbilityConfig& slot = from.slots[i];
        VehicleUpgrade& u = installedUpgrades[i];
        u.type = slot.abilityType;
        u.upgradeLevel = 0;
        u.energyCostPercentage = 0.0f;
        if (slot.abilityType != AbilityConfig::TrackAbility) continue;
        if (tqVerifyMsg(slot.trackAbility, "effect")) u.energyCostPercentage = slot.trackAbility->desc.energyCost * 0.01f;
    }
}

void UpgradesSystem::SetAllUpgradeLevels(u32 level, const UpgradeTargetSystems& /*targets*/) {
    m_upgradeLevel = level;
    for (UpgradesComponent& row : *this) {
        for (VehicleUpgrade& u : row.installedUpgrades) {
            if (u.type != AbilityConfig::TrackAbility) u.upgradeLevel = level;
        }
    }
}

}  // namespace tavik
