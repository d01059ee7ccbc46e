#pragma once
// The scene's vehicle system as the physics step sees it: created with the
// scene, drained when a frame runs no tick, and run before and after every
// tick. Vehicles, their queues and the vehicle model job join it later; for
// now the three step hooks have nothing to do.
//
// The vehicle model (the game's) makes the surface materials; the physics
// layer reaches it only through VehicleModelHooks, which the game hands to
// the api. Without them a physics material has no surface material.
#include "tavik/core/bind.h"
#include "tavik/core/types.h"

namespace tavik {

class Scope;
class PhysicsScene;
class PhysicsVehicle;
class IVdMaterial;

// The vehicle model's surface material.
using VehicleSystemMaterial = IVdMaterial;

struct PhysicsMaterialDesc {
    enum EffectType : s32 {
        Default,
        Road,
        WetRoad,
        Grass,
        Dirt,
        Sand,
        Gravel,
        Snow,
        Ice,
        Metal,
        RumbleStrip,
    };
    const char* name = nullptr;   // may be null; a material copies it
    float staticFriction = 0;     // = 0
    float dynamicFriction = 0;    // = 0
    float rollingFriction = 0;    // = 0
    float restitution = 0;        // = 0
    float bumpMin = 0;            // = 0 // lowest bump offset added to the ground
    float bumpMax = 0;            // = 0 // highest bump offset
    float bumpScale = 0;          // = 0 // the surface takes at least 1
    float diggable = 0;           // = 0 // how far tyres dig in
    EffectType effect = Default;  // = Default // kind of surface for effects
};

// How the physics layer asks the game's vehicle model for surface materials.
struct VehicleModelHooks {
    // A new surface material, configured from desc; null when none was made.
    VehicleSystemMaterial* (*createMaterial)(const PhysicsMaterialDesc& desc);
    void (*destroyMaterial)(VehicleSystemMaterial* material);
};

// Sets, in this order, static friction, dynamic friction, restitution,
// rolling friction, bump min, bump max, max(bump scale, 1) and diggable.
// Defined beside the vehicle model.
void ConfigureVehicleSystemMaterial(VehicleSystemMaterial* material, const PhysicsMaterialDesc& desc);

// The scene's vehicle slots: one per physics vehicle, null when free.
struct VehicleSlots {
    PhysicsVehicle** slots = nullptr;
    u32 capacity = 0;
};

struct VehicleSystemData {
    float gravity[3] = {0, 0, 0};
    s32 substeps = 0;
};

namespace internal {
// In the scene's scope, with the scene's gravity and the configured substeps.
VehicleSystemData* VehicleSystemCreate(Scope& scope, const float (&gravity)[3], s32 substeps);
// A frame without a tick.
void VehicleSystemNoTickUpdate(VehicleSystemData& system);
// Before the rigid-body step of a tick.
void VehicleSystemPreTick(VehicleSystemData& system, float tickLength, const VehicleSlots& vehicles);
// After the rigid-body step of a tick.
void VehicleSystemPostUpdate(VehicleSystemData& system, float tickLength, double time, PhysicsScene& scene,
                             const VehicleSlots& vehicles);
}  // namespace internal

}  // namespace tavik

// The effect kind has no record of its own: its values are listed here.
tqREFLECT(tavik::PhysicsMaterialDesc, "struct tavik::PhysicsMaterialDesc", tqFIELD(name), tqFIELD(staticFriction),
          tqFIELD(dynamicFriction), tqFIELD(rollingFriction), tqFIELD(restitution), tqFIELD(bumpMin), tqFIELD(bumpMax),
          tqFIELD(bumpScale), tqFIELD(diggable), tqFIELD(effect), tqENUMERATOR(Default), tqENUMERATOR(Road),
          tqENUMERATOR(WetRoad), tqENUMERATOR(Grass), tqENUMERATOR(Dirt), tqENUMERATOR(Sand), tqENUMERATOR(Gravel),
          tqENUMERATOR(Snow), tqENUMERATOR(Ice), tqENUMERATOR(Metal), tqENUMERATOR(RumbleStrip));
