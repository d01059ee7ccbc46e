#pragma once
// Binds a dashboard's resources to the vehicle models' "hud" meshes. When
// one is attached to the render data, the scene registers its mesh
// initializer for the vehicle models; every other mesh is left alone.
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/model_list.h"

namespace tavik {

class VehicleDashboardInitializer {
public:
    // The resource slot the "hud" material reads the dashboard from.
    static constexpr u32 kResourceSlot = 0;

    explicit VehicleDashboardInitializer(ResourceId resources) : m_resources(resources) {}

    // Results are kept per mesh: the list is the same for every rerun.
    gx::MeshInitializer MeshInitializer() { return {&InitializeMesh, this, 1}; }

    // A state group carrying the dashboard's list for a mesh whose material
    // is named exactly "hud"; null for any other.
    static const gx::StateGroup* InitializeMesh(Scope& scope, gx::GpuDevice& device, const gx::ModelAsset* asset,
                                                const gx::MdlNode* node, const gx::MdlSubmesh* submesh,
                                                void* userData, u32 nodeId, bool rerun);

    ResourceId m_resources;
};

}  // namespace tavik
