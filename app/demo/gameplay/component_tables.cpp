#include "gameplay/component_tables.h"

namespace tavik {

void TrackAbilitySystem::SetComponent(TrackAbilityComponentId id, const TrackAbilityComponent& effect) {
    TrackAbilityComponent* row = Find(id);
    if (!row) return;
    const GameVehicleId vehicle = row->vehicle;
    *row = effect;
    row->vehicle = vehicle;
}

}  // namespace tavik
