// A physics material asks the vehicle model for its surface material.
#include <gtest/gtest.h>

#include "tavik/core/alloc/scope.h"
#include "tavik/phys/physics_actor.h"
#include "tavik/phys/physx_api.h"
#include "vehicle/model/phys_material.h"
#include "vehicle/vehicle_surface.h"

namespace tavik {
namespace {

// Builds a physics material while the vehicle hooks are installed on the api, then reads back the
// surface material attached to it and compares it with the desc value by value.
TEST(VehicleSurface, PhysicsMaterialsCarryAConfiguredSurface) {
    LocalScope<8192> scope;
    PhysXApi* api = scope->New<PhysXApi>(nullptr, false);
    api->SetVehicleModel(&VehicleSurfaceHooks());
    PhysicsMaterialDesc desc;
    desc.staticFriction = 0.9f;
    desc.dynamicFriction = 0.8f;
    desc.restitution = 0.1f;
    desc.rollingFriction = 0.02f;
    desc.bumpMin = -0.01f;
    desc.bumpMax = 0.03f;
    // Chosen below the floor of 1, so the surface must show 1.0 here, while the other values must
    // come through unchanged.
    desc.bumpScale = 0.5f;
    desc.diggable = 2;
    auto* material = scope->New<PhysicsMaterial>(*api, desc);
    EXPECT_STREQ(material->Name(), "?");
    // The cast is unchecked: it holds only because the surface comes from the vehicle hooks set on
    // the api above.
    auto* surface = static_cast<PhysMaterial*>(material->SurfaceMaterial());
    ASSERT_NE(surface, nullptr);
    const SurfaceMaterialValues& v = surface->values;
    EXPECT_FLOAT_EQ(v.staticFriction, 0.9f);
    EXPECT_FLOAT_EQ(v.dynamicFriction, 0.8f);
    EXPECT_FLOAT_EQ(v.restitution, 0.1f);
    EXPECT_FLOAT_EQ(v.rollingFriction, 0.02f);
    EXPECT_FLOAT_EQ(v.bumpMin, -0.01f);
    EXPECT_FLOAT_EQ(v.bumpMax, 0.03f);
    EXPECT_FLOAT_EQ(v.bumpScale, 1.0f);  // at least 1
    EXPECT_FLOAT_EQ(v.diggable, 2.0f);
}

}  // namespace
}  // namespace tavik
