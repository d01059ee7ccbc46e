#include "tavik/phys/vehicle_system.h"

#include "tavik/core/alloc/scope.h"
#include "tavik/core/profile.h"

namespace tavik::internal {

VehicleSystemData* VehicleSystemCreate(Scope& scope, const float (&gravity)[3], s32 substeps) {
    VehicleSystemData* system = scope.New<VehicleSystemData>();
    for (int i = 0; i < 3; ++i) system->gravity[i] = gravity[i];
    system->substeps = substeps;
    return system;
}

void VehicleSystemNoTickUpdate(VehicleSystemData&) {}

void VehicleSystemPreTick(VehicleSystemData& system, float, const VehicleSlots&) {
    tqPROFILE_ZONE("VehicleSystemPreTick");
    VehicleSystemNoTickUpdate(system);
}

void VehicleSystemPostUpdate(VehicleSystemData&, float, double, PhysicsScene&, const VehicleSlots&) {
    tqPROFILE_ZONE("VehicleSystemPostTick");
}

}  // namespace tavik::internal
