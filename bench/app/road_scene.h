#pragma once
// A physics scene stepping at the given tick in 10 sub-steps over a ground
// plane of road, for the vehicle benchmarks.
#include "tavik/core/alloc/scope.h"
#include "tavik/core/math/mat4.h"
#include "tavik/phys/physx_actor.h"
#include "vehicle/vehicle_surface.h"

namespace tavik::bench {

struct RoadScene {
    PhysXScene* scene = nullptr;
    PhysicsMaterial* road = nullptr;
};

inline RoadScene NewRoadScene(Scope& scope, double tick) {
    auto* api = scope.New<PhysXApi>(nullptr, false);
    api->SetVehicleModel(&VehicleSurfaceHooks());
    RoadScene out;
    out.scene = scope.New<PhysXScene>(scope, *api, nullptr, tick, 0, 0.0, 10);
    PhysicsMaterialDesc desc;
    desc.name = "road";
    desc.staticFriction = desc.dynamicFriction = 1.0f;
    desc.bumpScale = 30.0f;
    desc.effect = PhysicsMaterialDesc::Road;
    out.road = scope.New<PhysicsMaterial>(*api, desc);
    PhysicsPlane plane;
    scope.New<PhysXActor>(*out.scene, plane, *out.road, Mat4Identity(), nullptr)->SetEnabled(true);
    return out;
}

}  // namespace tavik::bench
