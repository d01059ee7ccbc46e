#include "gameplay/component_tables.h"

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

CheckpointComponentId CheckpointSystem::Create(GameplayData& /*data*/, GameVehicleId vehicle,
                                               EnergyComponentId energy, s32 controllerId, bool local,
                                               bool noGlider) {
    const CheckpointComponentId id = Allocate();
    if (CheckpointComponent* row = Find(id)) {
        row->vehicle = vehicle;
        row->energy = energy;
        row->controllerId = controllerId;
        row->upload = local;
        row->spawningat = noGlider ? 0 : -1;
    }
    return id;
}

void TrackAbilitySystem::SetComponent(TrackAbilityComponentId id, const TrackAbilityComponent& effect) {
    TrackAbilityComponent* row = Find(id);
    if (!row) return;
    const GameVehicleId vehicle = row->vehicle;
    *row = effect;
    row->vehicle = vehicle;
}

}  // namespace tavik
