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

}  // namespace tavik
