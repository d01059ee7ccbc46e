#include "gameplay/component_tables.h"

#include <algorithm>

#include "vehicle/loadout.h"

namespace tavik {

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
    if (d.cooldown != 0.0f && row->lastUseTime + d.cooldown > now) {
        const double left = (row->lastUseTime + d.cooldown - now) / d.cooldown;
        return static_cast<float>(1.0 - std::clamp(left, 0.0, 1.0));
    }
    const u32 limit = std::min(d.maxInstances, TrackAbilityComponent::MAX_INSTANCES);
    return d.replaceOldest || row->numInstances < limit ? 1.0f : 0.0f;
}

}  // namespace tavik
