#pragma once
// The vehicle table's per-frame output: the visual record of every slot, the
// dissolve visuals, the trails to draw and the activity changes, built by
// GameVehicleSystem::PostUpdate on the physics task in the frame's scope and
// read by the render task (UpdateVehicleModelScenes) in the same frame.
#include "gameplay/vehicle_data.h"
#include "vehicle/cockpit_view_mask.h"
#include "vehicle/vehicle_disintegration.h"
#include "tavik/core/array.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/rendering/clipping_planes.h"
#include "vehicle/spoiler_rotation.h"

namespace tavik {

namespace gx {
class GpuContext;
}
class StreamingModelPool;
class VehicleParts;
class VehicleProbeHooks;
struct VehicleTrail;
struct VehicleViewpoint;

struct alignas(16) VehicleVisuals {
    ArrayView<const VehicleTrail*> trails;
    ArrayView<VehicleDisintegrationEffectVisual> disintegrations;
    ArrayView<VehicleData> vehicles;  // one per table slot, by slot
    ArrayView<GameVehicleId> activityChanged;
    StreamingModelPool* modelPool = nullptr;
    VehicleParts* vehicleParts = nullptr;
    SpoilerRotation spoilerRotation;
    CB_ClippingPlanes clippingPlanes;
};

// The cockpit byte of the last mask naming vehicle; 0 when none does.
u8 CockpitViews(ArrayView<const CockpitViewMask> masks, GameVehicleId vehicle);

// Render task, after the trails went to their renderer: every record with a
// model into its model's scene. probes may be null.
void UpdateVehicleModelScenes(gx::GpuContext& context, TextureId target, const VehicleVisuals& visuals, double time,
                              float timeStep, ArrayView<const VehicleViewpoint> viewpoints, VehicleProbeHooks* probes,
                              ArrayView<const CockpitViewMask> cockpits);

}  // namespace tavik
