/*
 * Turns physics material descriptions into the vehicle model's surface materials and offers their
 * creation and destruction, with the creation of the vehicle system model, as one constant hook
 * table.
 */
#include "vehicle/vehicle_surface.h"

#include "vehicle/vd_vehicle.h"
#include "vehicle/model/car_manager.h"

namespace tavik {

void ConfigureVehicleSystemMaterial(VehicleSystemMaterial* material, const PhysicsMaterialDesc& desc) {
    if (!material) return;
    material->SetStaticFriction(desc.staticFriction);
    material->SetDynamicFriction(desc.dynamicFriction);
    material->SetRestitution(desc.restitution);
    material->SetRollingFriction(desc.rollingFriction);
    material->SetBumpMin(desc.bumpMin);
    material->SetBumpMax(desc.bumpMax);
    // A scale below 1 is raised to 1: 0.4 becomes 1 and 2.5 stays. A NaN fails the comparison and
    // also becomes 1.
    material->SetBumpScale(desc.bumpScale > 1.0f ? desc.bumpScale : 1.0f);
    material->SetDiggable(desc.diggable);
}

namespace {

VehicleSystemMaterial* CreateSurface(const PhysicsMaterialDesc& desc) {
    VehicleSystemMaterial* material = GetCarManager().CreateMaterial();
    // A null material passes through here untouched and is returned as null.
    ConfigureVehicleSystemMaterial(material, desc);
    return material;
}

void DestroySurface(VehicleSystemMaterial* material) { GetCarManager().DestroyMaterial(material); }

constexpr VehicleModelHooks kHooks = {&CreateSurface, &DestroySurface, &CreateVehicleSystemModel};

}  // namespace

const VehicleModelHooks& VehicleSurfaceHooks() { return kHooks; }

}  // namespace tavik
