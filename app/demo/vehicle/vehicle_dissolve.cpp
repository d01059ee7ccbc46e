// The dissolve option of a car's meshes, from the car's own record.
#include "vehicle/vehicle_dissolve.h"

#include "tavik/core/assert.h"
#include "tavik/gx/state_group.h"
#include "vehicle/game_vehicle_model.h"

namespace tavik {

bool VehicleDissolveShowing(const CB_ClippingPlanes& planes) {
    for (float v : planes.viewFade)
        if (v > 0.0f) return true;
    return false;
}

const gx::StateGroup* VehicleDissolveState(Scope& scope, gx::GpuDevice&, const gx::ModelAsset*, const gx::MdlNode*,
                                           const gx::MdlSubmesh*, void* model, u32, bool) {
    const auto* car = static_cast<const GameVehicleModel*>(model);
    if (!tqVerifyMsg(car, "model")) return nullptr;
    // No device state: the group is built straight from its descriptor.
    gx::StateGroupDescriptor desc;
    desc.flags = gx::StateGroupDescriptor::ShaderOptions;
    desc.optionValue = VehicleDissolveShowing(car->m_clippingPlanes) ? kVehicleDissolveOption : 0u;
    desc.optionMask = kVehicleDissolveOptionMask;
    return gx::BuildStateGroup(&scope, desc);
}

gx::MeshInitializer VehicleDissolveInitializer(GameVehicleModel& model) {
    return {&VehicleDissolveState, &model, 0};
}

}  // namespace tavik
