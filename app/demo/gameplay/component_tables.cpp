/*
 * Fills and updates the upgrade and track ability rows of vehicles. Allocate ties an upgrade row
 * to its vehicle and loadout, SetLoadout derives the slots' types and costs, and
 * SetAllUpgradeLevels then sets the levels. For track abilities, CanActivate reads the stored
 * description and the row's last use to tell how ready the ability is.
 */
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

// Puts every level back to 0, so levels have to be set again afterwards. A track ability's cost is
// in percent: 25 becomes 0.25. Other slots cost 0.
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

void TrackAbilitySystem::SetComponent(TrackAbilityComponentId id, const TrackEffectDescription& desc) {
    if (TrackAbilityComponent* row = Find(id)) row->desc = desc;
}

TrackAbilityComponentId TrackAbilitySystem::Create(GameVehicleId vehicle, const TrackEffectDescription& desc) {
    const TrackAbilityComponentId id = Allocate();
    if (TrackAbilityComponent* row = Find(id)) {
        row->vehicle = vehicle;
        row->desc = desc;
    }
    return id;
}

float TrackAbilitySystem::CanActivate(double now, TrackAbilityComponentId id, bool wheelsDown) const {
    const TrackAbilityComponent* row = Find(id);
    if (!row) return 0.0f;
    const TrackEffectDescription& d = row->desc;
    if (!wheelsDown && d.requireWheelsDown) return 0.0f;
    // Gives the progress of the cooldown: with cooldown 10, last use at 100 and now 104, left is
    // 0.6 and the result 0.4.
    if (d.cooldown != 0.0f && row->lastUseTime + d.cooldown > now) {
        const double left = (row->lastUseTime + d.cooldown - now) / d.cooldown;
        return static_cast<float>(1.0 - std::clamp(left, 0.0, 1.0));
    }
    // The row's own maximum caps the described limit; replaceOldest passes even when the limit is
    // reached.
    const u32 limit = std::min(d.maxInstances, TrackAbilityComponent::MAX_INSTANCES);
    return d.replaceOldest || row->numInstances < limit ? 1.0f : 0.0f;
}

}  // namespace tavik
