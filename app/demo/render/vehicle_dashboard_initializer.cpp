/*
 * Gives meshes with the "hud" material a state group that binds the dashboard's resource list, and
 * returns null for the rest.
 */
#include "render/vehicle_dashboard_initializer.h"

#include <cstring>

#include "tavik/core/assert.h"
#include "tavik/gx/model_asset.h"
#include "tavik/gx/state_group.h"

namespace tavik {

const gx::StateGroup* VehicleDashboardInitializer::InitializeMesh(Scope& scope, gx::GpuDevice& device,
                                                                  const gx::ModelAsset* asset, const gx::MdlNode*,
                                                                  const gx::MdlSubmesh* submesh, void* userData, u32,
                                                                  bool) {
    auto* self = static_cast<VehicleDashboardInitializer*>(userData);
    // All three pointers are used below; the node is not, so it may be null.
    if (!tqVerifyMsg(self && asset && submesh, "self && asset && submesh")) return nullptr;
    const char* material = asset->MaterialName(submesh->materialIndex);
    if (!material || strcmp(material, "hud") != 0) return nullptr;
    gx::StateGroupWriter writer;
    // The group is built with the caller's scope and sets nothing but this one resource list.
    writer.Begin(device, &scope);
    writer.SetResourceList(kResourceSlot, gx::AsResourceList(self->m_resources));
    return writer.End();
}

}  // namespace tavik
