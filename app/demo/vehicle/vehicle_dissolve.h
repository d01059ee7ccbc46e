#pragma once
// The dissolve option of a car's meshes: its shaders clip and fade only while
// the car's dissolve record shows it in some view. The scene update marks the
// car's models dirty when that changes, which re-runs this initializer.
#include "tavik/gx/model_list.h"
#include "tavik/rendering/clipping_planes.h"

namespace tavik {

class GameVehicleModel;

inline constexpr u32 kVehicleDissolveOption = 0x200000u;
inline constexpr u32 kVehicleDissolveOptionMask = 0x1200000u;

// True when any per-view dissolve value of planes is above 0.
bool VehicleDissolveShowing(const CB_ClippingPlanes& planes);

// Mesh initializer (userData: the GameVehicleModel): a state group that sets
// the dissolve option while the model's own record shows the dissolve, and
// clears it otherwise.
const gx::StateGroup* VehicleDissolveState(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                           const gx::MdlNode* node, const gx::MdlSubmesh* submesh, void* model,
                                           u32 nodeId, bool rerun);
// The same as the initializer a model request takes; never cached, so each
// recompile asks again.
gx::MeshInitializer VehicleDissolveInitializer(GameVehicleModel& model);

}  // namespace tavik
